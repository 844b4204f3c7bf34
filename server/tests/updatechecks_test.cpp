// The checks of an object update before it is stored: the acting source's rights, and the uniqueness of
// the new version among its kind's stored objects.
#include <gtest/gtest.h>

#include <memory>

#include "model/core/saveerror.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;

class UpdateRightsTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        AddOutboundGroup(5);
    }
    // A supervisor console's source for an agent with a profile built by fill (no profile when null).
    std::shared_ptr<CSupervisorActionSource> Source(const std::function<void(CRestrictionManagement&)>& fill)
    {
        const LONG nAgent = ++m_nNextAgent;
        CString strName;
        strName.Format(u"s%ld", nAgent);
        if (fill) AddProfile(nAgent, strName, fill);
        AddSupervisor(nAgent, strName, fill ? nAgent : -1);
        return FindSupervisorActionSource(
            RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, nAgent, nAgent));
    }
    static std::shared_ptr<COutboundGroup> Group(LONG nId, bool bDeleted = false)
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetDeleted(bDeleted);
        return pGroup;
    }
    int Check(std::shared_ptr<CSupervisorActionSource> pSource, std::shared_ptr<COutboundGroup> pGroup, bool bNew,
              bool bDefault)
    {
        int nError = 0;
        const bool bPassed = m_app->UpdateObject_CheckRights(pSource, pGroup, bNew, bDefault, nError);
        EXPECT_EQ(bPassed, nError == 0);
        return nError;
    }

    LONG m_nNextAgent = 100;
};

TEST_F(UpdateRightsTest, EachRefusalHasItsCode)
{
    const SHORT nGroup = Code(EObjectType::OutboundGroup);
    // One right missing at a time from a profile that has them all.
    enum EMissing { None, View, Edit, Delete, New, ViewDefault, EditDefault };
    auto profile = [nGroup](EMissing nMissing) {
        return [=](CRestrictionManagement& m) {
            m.SetObjectSettings(nGroup, nMissing != New, nMissing != Delete, nMissing != ViewDefault,
                                nMissing != EditDefault);
            Allow(m, CRestrictionManagement::OPTION_VIEW, nGroup, nMissing != View, true);
            Allow(m, CRestrictionManagement::OPTION_EDIT, nGroup, nMissing != Edit, true);
        };
    };
    struct {
        EMissing nMissing;
        bool bDeleted;
        bool bNew;
        bool bDefault;
        int nError;
    } cases[] = {
        // existing object
        {None, false, false, false, 0},
        {View, false, false, false, 111},
        {Edit, false, false, false, 112},
        {Delete, false, false, false, 0},
        {Delete, true, false, false, 112},
        {View, true, false, false, 111},
        {None, true, false, false, 0},
        // new object
        {New, false, true, false, 112},
        {None, true, true, false, 114},
        {New, true, true, false, 112},
        {View, false, true, false, 0},
        // default object, judged by the default rights alone, also when new is passed too
        {ViewDefault, false, false, true, 112},
        {EditDefault, false, false, true, 112},
        {None, true, false, true, 115},
        {New, false, true, true, 0},
        {View, false, false, true, 0},
    };
    for (const auto& c : cases) {
        const LONG nId = c.bDefault ? 0 : (c.bNew ? -1 : 5);
        EXPECT_EQ(c.nError, Check(Source(profile(c.nMissing)), Group(nId, c.bDeleted), c.bNew, c.bDefault))
            << "missing " << c.nMissing << (c.bDeleted ? " deleted" : "") << (c.bNew ? " new" : "")
            << (c.bDefault ? " default" : "");
    }
}

TEST_F(UpdateRightsTest, SourcesWithoutRightsAndTheServersOwn)
{
    EXPECT_EQ(111, Check(nullptr, Group(5), false, false));
    EXPECT_EQ(111, Check(Source(nullptr), Group(5), false, false));  // an agent without a profile
    EXPECT_EQ(111, Check(Source(nullptr), Group(-1), true, false));
    // The server's own sources pass everything, a deleted default object too.
    for (int nSourceId : {m_app->GetLocalSupervisorSessionId(), m_app->GetServerActionSourceId()}) {
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        ASSERT_TRUE(pSource);
        EXPECT_EQ(-3, pSource->GetAgentId());
        EXPECT_EQ(0, Check(pSource, Group(0, true), false, true));
    }
}

TEST(SupervisorActionSourceTest, SameIdentityKeepsItsIdAndRemovedIdsAreNotGivenAgain)
{
    const int nFirst = RegisterSupervisorActionSource(2, -1, 4, 501, 7);
    EXPECT_EQ(nFirst, RegisterSupervisorActionSource(2, -1, 9, 501, 7));  // the module is not compared
    EXPECT_NE(nFirst, RegisterSupervisorActionSource(2, -1, 4, 501, 8));
    const int nApi = RegisterSupervisorActionSource(3, 77, 1, 501, 7);
    RegisterSupervisorActionSource(8, 77, -1, -3, -1);  // same key, another kind
    std::list<std::shared_ptr<CSupervisorActionSource>> listApi;
    GetApiActionSourcesOfConnection(77, listApi);
    ASSERT_EQ(1u, listApi.size());
    EXPECT_EQ(nApi, listApi.front()->GetId());

    EXPECT_TRUE(RemoveSupervisorActionSource(nFirst));
    EXPECT_FALSE(RemoveSupervisorActionSource(nFirst));
    EXPECT_FALSE(FindSupervisorActionSource(nFirst));
    EXPECT_FALSE(FindSupervisorActionSource(0));
    EXPECT_FALSE(FindSupervisorActionSource(-1));
    EXPECT_GT(RegisterSupervisorActionSource(2, -1, 4, 501, 7), nApi);
}

class UniquenessTest : public updatetest::CUpdateTest {
protected:
    template <class T>
    static std::shared_ptr<T> Named(LONG nId, const char16_t* pszName, bool bDeleted = false)
    {
        auto p = std::make_shared<T>();
        p->SetId(nId);
        p->SetName(CString(pszName));
        p->SetDeleted(bDeleted);
        return p;
    }
    static std::shared_ptr<CAgent> Agent(LONG nId, const char16_t* pszUser, const char16_t* pszAccount = u"")
    {
        auto p = std::make_shared<CAgent>();
        p->SetId(nId);
        p->SetUserName(CString(pszUser));
        p->SetNTAccount(CString(pszAccount));
        return p;
    }
    int Validate(std::shared_ptr<const CQelObject> pObject, SHORT nType = -1)
    {
        int nError = -7;
        const bool bUnique = m_app->UpdateObject_ValidateUniqueness(pObject, nType < 0 ? pObject->GetObjectType() : nType,
                                                                   nError);
        EXPECT_EQ(bUnique, nError == 0 || nError == -7) << nError;
        return bUnique ? 0 : nError;
    }
};

TEST_F(UniquenessTest, ClashRulesFollowTheStoredObjectsKind)
{
    ASSERT_TRUE(CAgent::Add(Agent(1, u"Sue", u"CORP\\sue"), true));
    EXPECT_EQ(601, Validate(Agent(2, u"sue")));  // agents ignore case
    EXPECT_EQ(0, Validate(Agent(1, u"SUE")));    // the stored version itself
    EXPECT_EQ(602, Validate(Agent(2, u"Tom", u"corp\\SUE")));
    ASSERT_TRUE(CAgent::Add(Agent(3, u"Vic"), true));
    EXPECT_EQ(0, Validate(Agent(4, u"Bea")));  // an empty account never clashes

    ASSERT_TRUE(CModule::Add(Named<CModule>(100, u"Dialler"), true));
    EXPECT_EQ(0, Validate(Named<CModule>(101, u"dialler")));  // modules compare exactly
    EXPECT_EQ(601, Validate(Named<CModule>(101, u"Dialler")));
    ASSERT_TRUE(CModule::Add(Named<CModule>(102, u"Old", true), true));
    EXPECT_EQ(0, Validate(Named<CModule>(103, u"Old")));  // a deleted stored object never clashes

    // Jobs of every kind share one name space; a job without a name never clashes.
    ASSERT_TRUE(CContactListJobEmail::Add(Named<CContactListJobEmail>(10, u"Nightly"), true));
    ASSERT_TRUE(CContactListJobEmail::Add(Named<CContactListJobEmail>(11, u""), true));
    EXPECT_EQ(601, Validate(Named<CSpeechJob>(12, u"Nightly")));
    EXPECT_EQ(0, Validate(Named<CSpeechJob>(12, u"")));

    // A kind this check does not handle, the plain job code among them.
    EXPECT_EQ(114, Validate(Named<CSpeechJob>(13, u"x"), Code(EObjectType::Job)));
    EXPECT_EQ(114, Validate(Named<CModule>(13, u"x"), Code(EObjectType::Route)));
}

}  // namespace
