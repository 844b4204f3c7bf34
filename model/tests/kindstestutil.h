// Helpers of the registry-kind tests: a check-build application, emptying every registry of the kinds,
// objects of any kind with an Id and a name, and the exercise that every row of a table of kinds runs:
// added, found by Id and by name, replaced through its edit handle, erased and counted alike, and a
// save that keeps failing writes the object error report naming the kind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/settings/agentsetting.h"
#include "model/agents/blacklist.h"
#include "model/callresults/callresulttemplate.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/messages/messageheader.h"
#include "model/core/objecttype.h"
#include "model/messages/predefinedmessage.h"
#include "model/tasks/project.h"
#include "model/jobs/recording.h"
#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"
#include "model/rights/route.h"
#include "model/rights/sla.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/rights/skill.h"
#include "model/reports/workspace.h"
#include "testapp.h"
#include "xmltestutil.h"

namespace kindstest {

class CKindsApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return true; }
};

// Empties every registry and view of the table, views first (they reach their base registries).
inline void ClearAll()
{
    for (void (*pfnClear)(bool) : {&CSupervisors::EraseAll, &CVBScriptTask::EraseAll, &CSurveyTask::EraseAll,
                                   &CVxScriptTask::EraseAll, &CSpeechJob::EraseAll, &CContactListJobEmail::EraseAll,
                                   &CContactListJobSwitchContactMode::EraseAll, &CContactListJobUpdateData::EraseAll,
                                   &CSpeechJobLink::EraseAll})
        pfnClear(false);
    for (void (*pfnClear)() : {&CAgent::EraseAll, &CTasks::EraseAll, &CJobs::EraseAll, &CJobLinks::EraseAll,
                               &CBlackList::EraseAll, &CJobSchedule::EraseAll, &CPredefinedMessage::EraseAll,
                               &CProject::EraseAll, &CRecording::EraseAll, &CReport::EraseAll,
                               &CReportFieldType::EraseAll, &CRoute::EraseAll, &CSLA::EraseAll,
                               &CSpeechKeywordGroup::EraseAll, &CWeb::EraseAll, &CWorkspace::EraseAll,
                               &CAgentSetting::EraseAll, &CGeneralSetting::EraseAll, &CCallResultTemplate::EraseAll,
                               &CMessageHeader::EraseAll, &CTimezoneMatchingSet::EraseAll,
                               &CDatabaseConnectionConfiguration::EraseAll, &CLocation::EraseAll, &CModule::EraseAll,
                               &CRestriction::EraseAll, &COutboundGroup::EraseAll, &CInboundGroup::EraseAll,
                               &CCapiGroup::EraseAll, &CCodingGroup::EraseAll, &CSkill::EraseAll})
        pfnClear();
}

// Mail message headers have no name; every other kind has one.
template <class TKind>
constexpr bool kNamed = requires(TKind& object) { object.SetName(CString()); };

template <class TMake, class TObject>
std::shared_ptr<TObject> Make(LONG nId, const char16_t* pszName)
{
    auto pObject = std::make_shared<TMake>();
    lfobjectmap::SetIdOf(*pObject, nId);
    if constexpr (kNamed<TMake>)
        pObject->SetName(CString(pszName));
    if constexpr (std::is_same_v<TMake, CJobLink>)
        pObject->SetJobType(2);
    return pObject;
}

template <class TKind>
std::shared_ptr<TKind> Stored(LONG nId, const char16_t* pszName)
{
    auto pObject = Make<TKind, TKind>(nId, pszName);
    EXPECT_TRUE(TKind::Add(pObject, true)) << nId;
    return pObject;
}

template <class TObject>
std::vector<LONG> LoopIds(CLFObjectLoop<TObject>& loop)
{
    std::vector<LONG> vecIds;
    while (loop.HasNext())
        vecIds.push_back(loop.GetNextId());
    return vecIds;
}

struct CKindRow;
using PFNEXERCISE = void (*)(const CKindRow& row, CKindsApp& app);

struct CKindRow {
    const char* pszKind;  // the class text in reports: the name of the edited class without its C
    SHORT nObjectType;    // of the objects the row makes
    bool bSharedState;
    bool bNamesUnique;  // a second object with a stored name is refused
    PFNEXERCISE pfnExercise;
    LONG nLockKeepId = 0;  // the Id of the kind's default object, whose Lock keeps its token
    // Debug assertions beyond the failing save's: a kind whose Lock attaches a new state every time is
    // refused the second state when its default object is locked again.
    int nExtraAsserts = 0;
};

template <class Access>
bool EraseOne(LONG nId)
{
    if constexpr (requires { Access::Erase(nId, true); })
        return Access::Erase(nId, true);
    else
        return Access::Erase(nId);
}

// TObject: the kind handed out; Access: the class side of its registry or view; TMake: the class the
// row's objects are made of.
template <class TObject, class Access, class TMake>
void Exercise(const CKindRow& row, CKindsApp& app)
{
    auto& registry = Access::GetRegistry();
    auto pAlpha = Make<TMake, TObject>(11, u"Alpha");
    auto pBeta = Make<TMake, TObject>(12, u"Beta");
    ASSERT_TRUE(Access::Add(pAlpha, true));
    ASSERT_TRUE(Access::Add(pBeta, true));
    if constexpr (requires { pAlpha->GetObjectType(); }) {
        EXPECT_EQ(row.nObjectType, pAlpha->GetObjectType());
        EXPECT_EQ(row.bSharedState, pAlpha->UsesSharedState());
        // Locked means token and run-time state: kinds without a state never count as locked above Id 0.
        EXPECT_EQ(row.bSharedState, pAlpha->IsLocked());
    } else {
        // Value kinds: one flag stands for token and state.
        EXPECT_TRUE(pAlpha->IsLocked());
    }
    EXPECT_EQ(2, registry.GetCount());

    // The kind's default object keeps its token when locked again, so its copies stay its versions.
    if constexpr (requires { pAlpha->GetLockKeepId(); }) {
        auto pDefault = Make<TMake, TMake>(row.nLockKeepId, u"Default");
        EXPECT_EQ(row.nLockKeepId, pDefault->GetLockKeepId());
        pDefault->Lock();
        const TMake copy(*pDefault);
        pDefault->Lock();
        EXPECT_TRUE(copy.IsVersionOf(*pDefault));
    }
    // The registry finds equal objects among those of the same Id only: the kind's equality includes it.
    auto pOtherId = std::make_shared<TMake>(*std::static_pointer_cast<TMake>(pAlpha));
    lfobjectmap::SetIdOf(*pOtherId, 99);
    EXPECT_FALSE(lfobjectmap::IsEqual<TObject>(*pAlpha, *pOtherId));

    EXPECT_EQ(pAlpha, registry.Lookup(11));
    EXPECT_EQ(nullptr, registry.Lookup(13));
    if constexpr (kNamed<TMake>) {
        EXPECT_EQ(pBeta, registry.LookupByName(u"BETA"));
        EXPECT_EQ("Alpha", registry.GetNameOf(11, true).ToUtf8());
        EXPECT_EQ("Alpha (2)", registry.MakeUniqueName(u"Alpha").ToUtf8());
    } else {
        EXPECT_EQ(nullptr, registry.LookupByName(u"BETA"));
        EXPECT_EQ("", registry.GetNameOf(11, true).ToUtf8());
        EXPECT_EQ("Alpha", registry.MakeUniqueName(u"Alpha").ToUtf8());
    }

    // The name of a stored object, under a new Id.
    auto pClash = Make<TMake, TObject>(13, u"Beta");
    EXPECT_EQ(!row.bNamesUnique, Access::Add(pClash, true));
    if (!row.bNamesUnique) {
        EXPECT_TRUE(EraseOne<Access>(13));
    }

    // Replaced through the edit handle: a new version under the Id; the old one stays as it was.
    CLFObjectEdit<TObject> edit(registry.Lookup(11));
    ASSERT_FALSE(edit == nullptr);
    if constexpr (kNamed<TMake>)
        edit->SetName(CString(u"Gamma"));
    ASSERT_TRUE(edit.Save(true));
    std::shared_ptr<const TObject> pGamma = registry.Lookup(11);
    ASSERT_NE(nullptr, pGamma);
    EXPECT_NE(pAlpha, pGamma);
    EXPECT_EQ(pAlpha, edit.GetPrevious());
    if constexpr (kNamed<TMake>) {
        EXPECT_EQ("Gamma", pGamma->GetName().ToUtf8());
        EXPECT_EQ("Alpha", pAlpha->GetName().ToUtf8());
        EXPECT_EQ(pGamma, registry.LookupByName(u"gamma"));
        EXPECT_EQ(nullptr, registry.LookupByName(u"Alpha"));
    }
    EXPECT_EQ(2, registry.GetCount());

    EXPECT_TRUE(EraseOne<Access>(12));
    EXPECT_EQ(nullptr, registry.Lookup(12));
    EXPECT_EQ(1, registry.GetCount());

    // A save that loses to another writer 21 times in a row gives up with the report.
    const size_t nErrorsBefore = app.Errors().size();
    CLFObjectEdit<TObject> stale(registry.Lookup(11));
    for (int nTry = 1; nTry <= 21; ++nTry) {
        CLFObjectEdit<TObject> other(registry.Lookup(11));
        ASSERT_TRUE(other.Save(true));
        if constexpr (requires { stale->SetDescription(CString()); })
            stale->SetDescription(CString(u"100% stale"));
        ASSERT_EQ(nTry == 21, stale.Save(true)) << nTry;
    }
    const std::vector<std::string> vecErrors = app.Errors();
    ASSERT_EQ(nErrorsBefore + 1, vecErrors.size());
    const std::string strExpected = std::string("Saving of an object repeatedly failed!\n\tClass: ") + row.pszKind +
                                    "\n\t(*this).ToString(): " + lfobjectmap::TextForm(*stale.GetWorking()).ToUtf8() +
                                    "\n\tStack Trace:\n";
    EXPECT_EQ(0u, vecErrors.back().rfind(strExpected, 0)) << vecErrors.back();
    EXPECT_EQ(1, registry.GetCount());
    if constexpr (requires { pAlpha->GetDescription(); }) {
        EXPECT_NE("100% stale", registry.Lookup(11)->GetDescription().ToUtf8());
    }
}

// The debug assertions a table of kinds raises: the give-up of each row's failing save and the extras.
inline int ExpectedAsserts(const CKindRow* pBegin, const CKindRow* pEnd)
{
    int nAsserts = 0;
    for (const CKindRow* pRow = pBegin; pRow != pEnd; ++pRow)
        nAsserts += 1 + pRow->nExtraAsserts;
    return nAsserts;
}

// Runs every row of a table of kinds, emptying the registries after each.
inline void ExerciseKinds(const CKindRow* pBegin, const CKindRow* pEnd, CKindsApp& app)
{
    int nRow = 0;
    for (const CKindRow* pRow = pBegin; pRow != pEnd; ++pRow) {
        SCOPED_TRACE(testing::Message() << "row " << nRow++ << " (" << pRow->pszKind << ")");
        pRow->pfnExercise(*pRow, app);
        ClearAll();
    }
}

// Every registry of the kinds empty before and after each test, in a check build.
class CKindsTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        ClearAll();
    }
    void TearDown() override
    {
        ClearAll();
        CAssertCounter::TearDown();
    }

    CKindsApp m_app;
};

}  // namespace kindstest
