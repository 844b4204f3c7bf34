// The registries and filtered views of the object kinds, one row per kind: every kind must be added,
// found by Id and by name, replaced through its edit handle, erased and counted alike, and a save that
// keeps failing must write the object error report naming the kind.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kindstestutil.h"
#include "model/LFFilteredObjectMap.h"
#include "model/LFObjectEdit.h"
#include "model/LFObjectMap.h"
#include "model/objecttype.h"
#include "xmltestutil.h"

using namespace kindstest;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

struct CKindRow;
using PFNEXERCISE = void (*)(const CKindRow& row, CKindsApp& app);

struct CKindRow {
    const char* pszKind;  // the class text in reports: the name of the edited class without its C
    SHORT nObjectType;    // of the objects the row makes
    bool bSharedState;
    bool bNamesUnique;  // a second object with a stored name is refused
    PFNEXERCISE pfnExercise;
    LONG nLockKeepId = 0;  // the Id of the kind's default object, whose Lock keeps its token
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

constexpr SHORT Code(EObjectType nType)
{
    return static_cast<SHORT>(nType);
}

// One row per kind. Base kinds of views are exercised with objects of one of their kinds.
const CKindRow kKinds[] = {
    {"Agent", Code(EObjectType::Agent), true, true, &Exercise<CAgent, CAgent, CAgent>},
    {"Agent", Code(EObjectType::Agent), true, true, &Exercise<CAgent, CSupervisors, CAgent>},
    {"Task", Code(EObjectType::SurveyTask), true, true, &Exercise<CTask, CTasks, CSurveyTask>},
    {"SurveyTask", Code(EObjectType::SurveyTask), true, true, &Exercise<CSurveyTask, CSurveyTask, CSurveyTask>},
    {"VBScriptTask", Code(EObjectType::VBScriptTask), true, true,
     &Exercise<CVBScriptTask, CVBScriptTask, CVBScriptTask>, -1},
    {"VxScriptTask", Code(EObjectType::VxScriptTask), true, true,
     &Exercise<CVxScriptTask, CVxScriptTask, CVxScriptTask>, -2},
    {"BlackList", Code(EObjectType::BlackList), false, true, &Exercise<CBlackList, CBlackList, CBlackList>},
    {"Job", Code(EObjectType::ContactListJobEmail), false, true, &Exercise<CJob, CJobs, CContactListJobEmail>},
    {"SpeechJob", Code(EObjectType::SpeechJob), false, true, &Exercise<CSpeechJob, CSpeechJob, CSpeechJob>},
    {"ContactListJobEmail", Code(EObjectType::ContactListJobEmail), false, true,
     &Exercise<CContactListJobEmail, CContactListJobEmail, CContactListJobEmail>},
    {"ContactListJobSwitchContactMode", Code(EObjectType::ContactListJobSwitchContactMode), false, true,
     &Exercise<CContactListJobSwitchContactMode, CContactListJobSwitchContactMode, CContactListJobSwitchContactMode>},
    {"ContactListJobUpdateData", Code(EObjectType::ContactListJobUpdateData), false, true,
     &Exercise<CContactListJobUpdateData, CContactListJobUpdateData, CContactListJobUpdateData>},
    {"JobLink", Code(EObjectType::JobLink), true, true, &Exercise<CJobLink, CJobLinks, CJobLink>},
    {"SpeechJobLink", Code(EObjectType::SpeechJobLink), true, true,
     &Exercise<CSpeechJobLink, CSpeechJobLink, CSpeechJobLink>, -1},
    {"JobSchedule", Code(EObjectType::JobSchedule), true, true, &Exercise<CJobSchedule, CJobSchedule, CJobSchedule>},
    {"PredefinedMessage", Code(EObjectType::PredefinedMessage), false, true,
     &Exercise<CPredefinedMessage, CPredefinedMessage, CPredefinedMessage>},
    {"Project", Code(EObjectType::Project), true, true, &Exercise<CProject, CProject, CProject>},
    {"Recording", Code(EObjectType::Recording), false, false, &Exercise<CRecording, CRecording, CRecording>},
    {"Report", Code(EObjectType::Report), true, true, &Exercise<CReport, CReport, CReport>},
    {"ReportFieldType", Code(EObjectType::ReportFieldType), false, true,
     &Exercise<CReportFieldType, CReportFieldType, CReportFieldType>},
    {"Route", Code(EObjectType::Route), false, true, &Exercise<CRoute, CRoute, CRoute>},
    {"SLA", Code(EObjectType::SLA), false, true, &Exercise<CSLA, CSLA, CSLA>},
    {"SpeechKeywordGroup", Code(EObjectType::SpeechKeywordGroup), false, true,
     &Exercise<CSpeechKeywordGroup, CSpeechKeywordGroup, CSpeechKeywordGroup>},
    {"Web", Code(EObjectType::Web), false, true, &Exercise<CWeb, CWeb, CWeb>},
    {"Workspace", -1, false, true, &Exercise<CWorkspace, CWorkspace, CWorkspace>},
    // Settings are known by their Id alone: their names never clash.
    {"AgentSetting", Code(EObjectType::AgentSetting), false, false,
     &Exercise<CAgentSetting, CAgentSetting, CAgentSetting>},
    {"GeneralSetting", Code(EObjectType::GeneralSetting), false, false,
     &Exercise<CGeneralSetting, CGeneralSetting, CGeneralSetting>},
    {"CallResultTemplate", -1, false, true, &Exercise<CCallResultTemplate, CCallResultTemplate, CCallResultTemplate>},
    {"MessageHeader", -1, false, false, &Exercise<CMessageHeader, CMessageHeader, CMessageHeader>},
    {"TimezoneMatchingSet", Code(EObjectType::TimezoneMatchingSet), false, true,
     &Exercise<CTimezoneMatchingSet, CTimezoneMatchingSet, CTimezoneMatchingSet>},
    {"DatabaseConnectionConfiguration", Code(EObjectType::DatabaseConnectionConfiguration), false, true,
     &Exercise<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>},
};

// What the registries may assume of each kind's ValidateAgainst and SharesNothingWith (clashrule.h): a
// kind that changes its rule must change its promise, which these lines then show.
using lfobjectmap::ClashRuleOf;
using lfobjectmap::EClash;
using lfobjectmap::EShare;
using lfobjectmap::ShareRuleOf;
static_assert(ClashRuleOf<CAgent>() == EClash::NameOrKey);
static_assert(ClashRuleOf<CTask>() == EClash::NameOnly && ClashRuleOf<CVxScriptTask>() == EClash::NameOnly);
static_assert(ClashRuleOf<CJob>() == EClash::NameOnly && ClashRuleOf<CSpeechJob>() == EClash::NameOnly);
static_assert(ClashRuleOf<CJobLink>() == EClash::NameOnly && ClashRuleOf<CJobSchedule>() == EClash::NameOnly);
static_assert(ClashRuleOf<CSpeechKeywordGroup>() == EClash::NameOnly);
static_assert(ClashRuleOf<CReportFieldType>() == EClash::NameOnly);
static_assert(ClashRuleOf<CCallResultTemplate>() == EClash::NameOnly);
static_assert(ClashRuleOf<CProject>() == EClash::NameOnly && ClashRuleOf<CWeb>() == EClash::NameOnly);
static_assert(ClashRuleOf<CRecording>() == EClash::Never && ClashRuleOf<CMessageHeader>() == EClash::Never);
static_assert(ClashRuleOf<CGeneralSetting>() == EClash::Never && ClashRuleOf<CAgentSetting>() == EClash::Never);
static_assert(ShareRuleOf<CAgent>() == EShare::TokenAndState && ShareRuleOf<CTask>() == EShare::TokenAndState);
static_assert(ShareRuleOf<CCallResultTemplate>() == EShare::Never && ShareRuleOf<CMessageHeader>() == EShare::Never);

class RegistryKindsTest : public CKindsTest {};

TEST_F(RegistryKindsTest, EveryKindIsAddedFoundReplacedErasedAndReportedAlike)
{
    int nRow = 0;
    for (const CKindRow& row : kKinds) {
        SCOPED_TRACE(testing::Message() << "row " << nRow++ << " (" << row.pszKind << ")");
        row.pfnExercise(row, m_app);
        ClearAll();
    }
    // One debug assertion per row: the give-up of the failing save.
    EXPECT_EQ(AssertsInDebug(static_cast<int>(std::size(kKinds))), g_nAsserts);
}


}  // namespace
