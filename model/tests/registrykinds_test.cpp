// The registries and filtered views of the object kinds, one row per kind: every kind must be added,
// found by Id and by name, replaced through its edit handle, erased and counted alike, and a save that
// keeps failing must write the object error report naming the kind.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/registry/lffilteredobjectmap.h"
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

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

class CKindsApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return true; }
};

// Empties every registry and view of the table, views first (they reach their base registries).
void ClearAll()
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
                               &CRestriction::EraseAll, &COutboundGroup::EraseAll, &CInboundGroup::EraseAll, &CCapiGroup::EraseAll,
                               &CCodingGroup::EraseAll, &CSkill::EraseAll})
        pfnClear();
}

struct CKindRow;
using PFNEXERCISE = void (*)(const CKindRow& row, CKindsApp& app);

struct CKindRow {
    const char* pszKind;  // the class text in reports: the name of the edited class without its C
    SHORT nObjectType;    // of the objects the row makes
    bool bSharedState;
    bool bNamesUnique;  // a second object with a stored name is refused
    PFNEXERCISE pfnExercise;
};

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
     &Exercise<CVBScriptTask, CVBScriptTask, CVBScriptTask>},
    {"VxScriptTask", Code(EObjectType::VxScriptTask), true, true,
     &Exercise<CVxScriptTask, CVxScriptTask, CVxScriptTask>},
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
     &Exercise<CSpeechJobLink, CSpeechJobLink, CSpeechJobLink>},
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
    {"Location", Code(EObjectType::Location), true, true, &Exercise<CLocation, CLocation, CLocation>},
    {"Module", Code(EObjectType::Module), false, true, &Exercise<CModule, CModule, CModule>},
    {"Restriction", Code(EObjectType::Restriction), false, true, &Exercise<CRestriction, CRestriction, CRestriction>},
    {"OutboundGroup", Code(EObjectType::OutboundGroup), true, true, &Exercise<COutboundGroup, COutboundGroup, COutboundGroup>},
    {"InboundGroup", Code(EObjectType::InboundGroup), true, true, &Exercise<CInboundGroup, CInboundGroup, CInboundGroup>},
    {"CapiGroup", Code(EObjectType::CapiGroup), true, true, &Exercise<CCapiGroup, CCapiGroup, CCapiGroup>},
    {"CodingGroup", Code(EObjectType::CodingGroup), true, true, &Exercise<CCodingGroup, CCodingGroup, CCodingGroup>},
    {"Skill", Code(EObjectType::Skill), false, true, &Exercise<CSkill, CSkill, CSkill>},
};

class RegistryKindsTest : public xmltest::CAssertCounter {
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

// The job views share the job registry's Ids and names; each lists only its own members, lowest Id first.
TEST_F(RegistryKindsTest, JobViewsShareTheJobRegistry)
{
    Stored<CSpeechJob>(9, u"Import");
    Stored<CSpeechJob>(2, u"Nightly");
    auto pMail = Stored<CContactListJobEmail>(5, u"Mailing");
    CSpeechJob::Loop loop(false);
    EXPECT_EQ((std::vector<LONG>{2, 9}), LoopIds(loop));
    CJobs::Loop all(false);
    EXPECT_EQ((std::vector<LONG>{2, 5, 9}), LoopIds(all));

    // Ids go to the head of the caller's list, which is not emptied.
    CList<LONG, LONG> listIds;
    listIds.AddTail(5);
    listIds.AddTail(7);
    CSpeechJob::GetIds(listIds, false);
    std::vector<LONG> vecIds;
    for (POSITION pos = listIds.GetHeadPosition(); pos != nullptr;)
        vecIds.push_back(listIds.GetNext(pos));
    EXPECT_EQ((std::vector<LONG>{9, 2, 5, 7}), vecIds);

    auto& mailView = CContactListJobEmail::GetRegistry();
    EXPECT_EQ(nullptr, mailView.LookupByName(u"Import"));
    EXPECT_NE(nullptr, CSpeechJob::GetRegistry().LookupByName(u"import"));
    EXPECT_EQ("Import (2)", mailView.MakeUniqueName(u"Import").ToUtf8());
    EXPECT_TRUE(mailView.IsNameUsed(u"Import"));
    EXPECT_FALSE(mailView.Contains(9));
    EXPECT_FALSE(mailView.IsIdFree(9));
    EXPECT_EQ("Import", mailView.GetNameOf(9, true).ToUtf8());
    int nError = 0;
    EXPECT_TRUE(CContactListJobEmail::ValidateObject(*Make<CContactListJobEmail, CContactListJobEmail>(6, u"Nightly"),
                                                     nError));
    EXPECT_EQ(601, nError);

    // A view's erase without the base flag leaves the job in the registry.
    EXPECT_TRUE(CContactListJobEmail::Erase(5, false));
    EXPECT_EQ(pMail, CJobs::GetObject(5));
    EXPECT_EQ(nullptr, mailView.Lookup(5));
    EXPECT_FALSE(CContactListJobEmail::Erase(5, true));
    EXPECT_EQ(pMail, CJobs::GetObject(5));

    // Adding a stored job through a view that does not hold it: only the very object joins.
    EXPECT_TRUE(CContactListJobEmail::Add(pMail, true));
    EXPECT_EQ(pMail, mailView.Lookup(5));
    EXPECT_TRUE(m_app.Errors().empty());
    // A member's Id again: refused by the view without a report; by the registry with one.
    auto pCopy = std::make_shared<CSpeechJob>(*CSpeechJob::GetObject(9));
    EXPECT_FALSE(CSpeechJob::Add(pCopy, true));
    EXPECT_TRUE(m_app.Errors().empty());
    EXPECT_FALSE(CJobs::Add(pCopy, true));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (ID: 9, ObjectType: Job) already in map!", m_app.Errors()[0]);

    // Replaced through the view, the job changes in the job registry, whose report names the Job kind: a
    // new object is no version of the stored one, which checked builds report and still store.
    auto pFresh = Make<CSpeechJob, CSpeechJob>(9, u"Import");
    EXPECT_TRUE(CSpeechJob::Replace(CSpeechJob::GetObject(9), pFresh));
    EXPECT_EQ(pFresh, CJobs::GetObject(9));
    ASSERT_EQ(2u, m_app.Errors().size());
    EXPECT_EQ("Object (Type: Job, ID:9) replace failed because state change detected!", m_app.Errors()[1]);
    // The mail job is no member of the speech view: refused without touching the job registry.
    EXPECT_FALSE(CSpeechJob::Replace(nullptr, Make<CSpeechJob, CSpeechJob>(5, u"")));
    EXPECT_EQ(pMail, CJobs::GetObject(5));

    // A member erased from the registry directly still counts in the view, but its loop skips it.
    CJobs::Erase(2);
    EXPECT_EQ(2, CSpeechJob::GetCount());
    CSpeechJob::Loop after(true);
    EXPECT_EQ((std::vector<LONG>{9}), LoopIds(after));
    EXPECT_EQ(AssertsInDebug(5), g_nAsserts);
}

// The supervisors are agents recorded in the supervisor view, by the view's Add or by AddFilter.
TEST_F(RegistryKindsTest, SupervisorsAreAgentsOfTheView)
{
    auto pAgent = Stored<CAgent>(4, u"Ann");
    Stored<CAgent>(6, u"Bob");
    EXPECT_TRUE(CSupervisors::AddFilter(6));
    EXPECT_FALSE(CSupervisors::AddFilter(6));
    EXPECT_FALSE(CSupervisors::AddFilter(8));
    EXPECT_TRUE(CSupervisors::Add(pAgent, true));
    CSupervisors::Loop loop(false);
    EXPECT_EQ((std::vector<LONG>{4, 6}), LoopIds(loop));
    EXPECT_EQ(pAgent, CSupervisors::GetRegistry().LookupByName(u"ANN"));

    // Another instance under a stored Id is refused and reported under the view's name.
    auto pOther = std::make_shared<CAgent>(*pAgent);
    EXPECT_TRUE(CSupervisors::Remove(4, false));
    EXPECT_FALSE(CSupervisors::Add(pOther, true));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (ID: 4, ObjectType: Supervisor) Trying to add filter for other object!", m_app.Errors()[0]);

    // The agent rule: names and accounts clash ignoring case.
    auto pCandidate = Make<CAgent, CAgent>(9, u"ann");
    int nError = 0;
    EXPECT_TRUE(CSupervisors::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(601, nError);
    EXPECT_FALSE(CSupervisors::GetRegistry().IsNameUsed(u"ann"));
    pCandidate->SetName(u"Cyd");
    pCandidate->SetNTAccount(u"DOMAIN\\bob");
    auto pBob = std::make_shared<CAgent>(*CAgent::GetObject(6));
    pBob->SetNTAccount(u"domain\\BOB");
    ASSERT_TRUE(CAgent::Replace(CAgent::GetObject(6), pBob));
    EXPECT_TRUE(CAgent::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(602, nError);
    pCandidate->SetNTAccount(u"");
    EXPECT_FALSE(CAgent::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(0, nError);
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

// Copies of jobs, links and tasks keep their own kind; a kind the copy does not know gives nothing.
TEST_F(RegistryKindsTest, CopiesKeepTheDerivedKind)
{
    std::shared_ptr<const CJob> pJob = std::make_shared<CContactListJobSwitchContactMode>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CContactListJobSwitchContactMode>(CJob::CreateCopy(pJob)));
    EXPECT_EQ(nullptr, CJob::CreateCopy(std::make_shared<CJob>()));
    std::shared_ptr<const CJobLink> pLink = std::make_shared<CSpeechJobLink>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CSpeechJobLink>(CJobLink::CreateCopy(pLink)));
    EXPECT_EQ(nullptr, CJobLink::CreateCopy(std::make_shared<CJobLink>()));
    std::shared_ptr<const CTask> pTask = std::make_shared<CVxScriptTask>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CVxScriptTask>(CTask::CreateCopy(pTask)));
    EXPECT_EQ(nullptr, CTask::CreateCopy(std::make_shared<CTask>()));
    EXPECT_EQ(nullptr, CTask::CreateCopy(nullptr));
    EXPECT_EQ(AssertsInDebug(3), g_nAsserts);

    // Unnamed jobs never clash; recordings never clash at all.
    Stored<CSpeechJob>(1, u"");
    int nError = 7;
    EXPECT_FALSE(CJobs::ValidateObject(*Make<CSpeechJob, CJob>(2, u""), nError));
    EXPECT_EQ(7, nError);
    Stored<CRecording>(1, u"call.wav");
    EXPECT_FALSE(CRecording::ValidateObject(*Make<CRecording, CRecording>(2, u"call.wav"), nError));
    EXPECT_EQ(7, nError);
}

}  // namespace
