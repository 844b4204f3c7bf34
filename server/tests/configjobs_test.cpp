// Jobs in the configuration database on both backends: the three contact-list kinds and the speech jobs
// with their workflows, analytics settings, keyword groups and links, the default speech job, and the copy
// of older speech jobs into [Jobs].
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "server/configdb/qryjob.h"
#include "server/configdb/qryjoblink.h"
#include "server/configdb/qryjoblinkspeechsettings.h"
#include "server/configdb/qryjobschedules.h"
#include "server/configdb/qrylistsjobsemail.h"
#include "server/configdb/qrylistsjobsswitchcontactmode.h"
#include "server/configdb/qrylistsjobsupdatedata.h"
#include "server/configdb/qryspeechjob.h"
#include "server/configdb/qryspeechjobanalyticssetting.h"
#include "server/configdb/qryspeechjobkeywordcriteria.h"
#include "server/configdb/qryspeechjobkeywordgroup.h"
#include "server/configdb/qryspeechjobworkflow.h"
#include "server/configdb/qryspeechjobworkflownode.h"
#include "server/configdb/qryspeechjobworkflownodelink.h"
#include "server/configdb/qryspeechkeywordgroup.h"
#include "server/configdb/qryspeechkeywordvariant.h"
#include "server/tests/configjobstestenv.h"

namespace {

// Fixture for the tests below: it adds a builder for a full speech job and a comparison of
// workflows to what the base class offers. Most checks run in the same order, SaveJob or raw SQL
// first, then GetJobList, then a lookup by ID, because the objects looked up reflect the rows as
// they were at the last load.
class ConfigJobsTest : public CConfigJobsTest {
protected:
    // A speech job with two workflows: one with nodes keyed 7, 3 and 12 (links and criteria on them), one
    // without nodes.
    static std::shared_ptr<CSpeechJob> MakeSpeechJob()
    {
        auto pJob = std::make_shared<CSpeechJob>();
        pJob->SetName(CString(u"Quality"));
        pJob->SetDescription(CString(u"keywords of complaints"));
        pJob->SetEnableEmailReporting(true);
        pJob->SetEnableRealTimeProcessing(true);
        // The repeated 4 is deliberate. The job in memory holds three entries, while the save test
        // expects two rows and the reloaded list {4, 9}.
        pJob->GetKeywordGroupIds() = {4, 4, 9};
        CSpeechJobAnalyticsSetting first(2);
        first.SetNumberOfOccurencesBeforeNotifyingAgent(3);
        first.SetNumberOfOccurencesBeforeNotifyingSupervisor(5);
        first.SetMinimum(-1);
        first.SetMaximum(10);
        // 0.1 has no exact binary form, so a narrowing to single precision shows in the reloaded
        // value; a weight such as 0.5 would hide it.
        first.SetWeight(0.1);
        CSpeechJobAnalyticsSetting sameType(2);  // a second one of a type is not kept
        sameType.SetWeight(0.7);
        // Type 6 keeps its default values. Of these three entries two reach the table, those of
        // type 2 with weight 0.1 and of type 6.
        pJob->GetAnalyticsSettings() = {first, sameType, CSpeechJobAnalyticsSetting(6)};

        CSpeechJobWorkflow workflow;
        workflow.SetName(CString(u"Greeting"));
        workflow.SetComment(CString(u"said early"));
        workflow.SetAllBranchesToBeFulfilled(true);
        // Each numeric field gets its own value so that swapped columns show up. Key 7 gives
        // offset 7, length 14, 8 criteria and 9 previous nodes; key 3 gives 3, 6, 4 and 5. The two
        // codes, 1 and 2, differ for the same reason.
        for (LONG nKey : {7, 3, 12}) {
            auto pNode = std::make_shared<CSpeechJobWorkflowNode>();
            pNode->SetName(CString(u"Node ") + Num(nKey));
            // Node 3 is the disabled one. The column defaults to enabled, so a save that left the
            // flag out would be noticed on this node.
            pNode->SetEnabled(nKey != 3);
            pNode->SetComment(CString(u"c") + Num(nKey));
            pNode->SetAnonymizeStartOffset(nKey);
            pNode->SetAnonymizeLength(2 * nKey);
            pNode->SetShouldBeSaidBy(1);
            pNode->SetOccurenceType(2);
            pNode->SetNumberOfKeywordCriteriaToBeFulfilled(nKey + 1);
            pNode->SetNumberOfPreviousNodesToBeFulfilled(nKey + 2);
            workflow.GetWorkflowNodes()[nKey] = pNode;
        }
        // The length 5000 is used by this link alone, which lets the save test pick its rows by
        // [Length].
        const CSpeechJobWorkflowNodeLink fromStart(1, -1, CString(u"startOfRecording"), -1, 0, 5000);
        // The loop must have stored nodes 3 and 12 before this point, since links and criteria are
        // added through the pointers kept under those keys.
        workflow.GetWorkflowNodes()[3]->AddNodeLink(fromStart);
        workflow.GetWorkflowNodes()[3]->AddNodeLink(fromStart);  // equal links are all kept
        workflow.GetWorkflowNodes()[12]->AddNodeLink(CSpeechJobWorkflowNodeLink(0, 2, CString(), 3, 100, 200));
        workflow.GetWorkflowNodes()[12]->AddKeywordCriteria(CSpeechKeywordCriteria(4, 1, 2));
        workflow.GetWorkflowNodes()[12]->AddKeywordCriteria(CSpeechKeywordCriteria(9, -1, -1));
        CSpeechJobWorkflow empty;
        empty.SetName(CString(u"Empty"));
        // The workflow without nodes has to survive a reload too, in second place:
        // ExpectSameWorkflows compares the number of workflows and then matches them by position.
        pJob->GetWorkflows() = {workflow, empty};
        return pJob;
    }

    // Compares workflows pairwise by index and their nodes pairwise in iteration order. A failed
    // ASSERT leaves just this helper, so the calling test goes on after it; the helper returns
    // void because ASSERT needs that.
    static void ExpectSameWorkflows(const std::vector<CSpeechJobWorkflow>& actual, const std::vector<CSpeechJobWorkflow>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            // Adds the workflow's index to each failure message from this round, as the node
            // checks do not name it themselves.
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].GetName(), expected[i].GetName());
            EXPECT_EQ(actual[i].GetComment(), expected[i].GetComment());
            EXPECT_EQ(actual[i].IsAllBranchesToBeFulfilled(), expected[i].IsAllBranchesToBeFulfilled());
            ASSERT_EQ(actual[i].GetWorkflowNodes().size(), expected[i].GetWorkflowNodes().size());
            // Walks the actual nodes in step with the expected ones. The size check above has to
            // be an ASSERT, as with fewer actual nodes this iterator would run past the end.
            auto it = actual[i].GetWorkflowNodes().begin();
            for (const auto& [nKey, pExpected] : expected[i].GetWorkflowNodes()) {
                const CSpeechJobWorkflowNode& node = *(it->second);
                EXPECT_EQ(it->first, nKey);
                EXPECT_EQ(node.GetName(), pExpected->GetName());
                EXPECT_EQ(node.IsEnabled(), pExpected->IsEnabled());
                EXPECT_EQ(node.GetComment(), pExpected->GetComment());
                EXPECT_EQ(node.GetAnonymizeStartOffset(), pExpected->GetAnonymizeStartOffset());
                EXPECT_EQ(node.GetAnonymizeLength(), pExpected->GetAnonymizeLength());
                EXPECT_EQ(node.GetShouldBeSaidBy(), pExpected->GetShouldBeSaidBy());
                EXPECT_EQ(node.GetOccurenceType(), pExpected->GetOccurenceType());
                EXPECT_EQ(node.GetNumberOfKeywordCriteriaToBeFulfilled(), pExpected->GetNumberOfKeywordCriteriaToBeFulfilled());
                EXPECT_EQ(node.GetNumberOfPreviousNodesToBeFulfilled(), pExpected->GetNumberOfPreviousNodesToBeFulfilled());
                // The lists are compared whole, so order and repeats count: node 3 must come back
                // with both of its equal links.
                EXPECT_EQ(node.GetNodeLinkList(), pExpected->GetNodeLinkList());
                EXPECT_EQ(node.GetKeywordCriteriaList(), pExpected->GetKeywordCriteriaList());
                ++it;
            }
        }
    }
};

// Saves one job of each contact-list kind, checks the raw columns, reloads, and compares the
// objects. Checking the columns as well as the objects matters because a save and a load that made
// the same mistake would still agree with each other.
TEST_P(ConfigJobsTest, ListJobsOfEachKindSaveAndReloadWithTheirSettings)
{
    CContactListJobEmail mailing;
    mailing.SetName(CString(u"Reminder 3"));
    CContactListMailingParameters& parameters = mailing.GetMailingParameters();
    // Type and number share one column: reminder number 3 is stored as [EmailType] 3, while 0
    // stands for an invitation.
    parameters.m_nType = CContactListMailingParameters::MAILTYPE_REMINDER;
    parameters.m_nMailNumber = 3;
    parameters.m_nNumberOfMails = 500;
    parameters.SetTimeSinceLastReminderMinutes(90);
    // Together with the result filter set below, this is stored as [TelIncludeSettings] 2. With
    // the flag off, the second save further down stores 0.
    parameters.m_bIncludeTelephonyContacts = true;
    // Given out of order on purpose: the column is expected to hold the sorted form "5:0;7:2;".
    parameters.SetFromFilterResultsText(CString(u"7:2;5:0;"));
    ASSERT_TRUE(m_pDb->SaveJob(mailing));

    CContactListJobUpdateData update;
    update.SetName(CString(u"Update"));
    update.SetAddCount(-1);
    // The field names are separated by a carriage return and stored as one text. The test sets no
    // update type; the FieldUpdateSelected expected after the reload follows from this text being
    // plain names and not a marker.
    update.SetUpdateFieldsText(CString(u"Name\rCity"));
    ASSERT_TRUE(m_pDb->SaveJob(update));

    CContactListJobSwitchContactMode switching;
    switching.SetName(CString(u"To the web"));
    switching.SetSwitchContactModeType(CContactListJobSwitchContactMode::SwitchTelephonyToWeb);
    // This flag and the next get opposite values, so a mix-up of their two columns would be seen
    // both in the table and after the reload.
    switching.SetWebIncludeMailedNoReply(true);
    switching.SetWebIncludeAbandoned(false);
    switching.SetTelIncludeOptions(5);
    switching.SetCalledResultsText(CString(u"3:1;"));
    ASSERT_TRUE(m_pDb->SaveJob(switching));
    EXPECT_GT(mailing.GetId(), 0);
    EXPECT_NE(mailing.GetId(), update.GetId());

    // The columns as stored.
    const CString strMail = CString(u"[JobID]=") + Num(mailing.GetId());
    EXPECT_EQ(Int(CString(u"SELECT [Type] FROM [Jobs] WHERE ") + strMail), 3);
    EXPECT_EQ(Int(CString(u"SELECT [EmailType] FROM [ListsJobsEmail] WHERE ") + strMail), 3);
    EXPECT_EQ(Int(CString(u"SELECT [MinTimeSinceLastCall] FROM [ListsJobsEmail] WHERE ") + strMail), 90);
    EXPECT_EQ(Int(CString(u"SELECT [TelIncludeSettings] FROM [ListsJobsEmail] WHERE ") + strMail), 2);
    EXPECT_EQ(Text(CString(u"SELECT [TelIncludeResults] FROM [ListsJobsEmail] WHERE ") + strMail), CString(u"5:0;7:2;"));
    EXPECT_EQ(Text(CString(u"SELECT [UpdateFields] FROM [ListsJobsUpdateData] WHERE [JobID]=") + Num(update.GetId())),
              CString(u"Name\rCity"));
    const CString strSwitch = CString(u" FROM [ListsJobsSwitchContactMode] WHERE [JobID]=") + Num(switching.GetId());
    EXPECT_EQ(Int(CString(u"SELECT [WebIncludeMailedNoReply]") + strSwitch), 1);
    EXPECT_EQ(Int(CString(u"SELECT [WebIncludeAbandoned]") + strSwitch), 0);

    ASSERT_TRUE(m_pDb->GetJobList());
    auto pMailing = CContactListJobEmail::GetObject(mailing.GetId());
    ASSERT_NE(pMailing, nullptr);
    EXPECT_EQ(pMailing->GetName(), CString(u"Reminder 3"));
    EXPECT_TRUE(pMailing->GetMailingParameters().IsEqual(parameters));
    auto pUpdate = CContactListJobUpdateData::GetObject(update.GetId());
    ASSERT_NE(pUpdate, nullptr);
    EXPECT_EQ(pUpdate->GetAddCount(), -1);
    EXPECT_EQ(pUpdate->GetFieldUpdateType(), CContactListJobUpdateData::FieldUpdateSelected);
    EXPECT_EQ(pUpdate->GetUpdateFields(), update.GetUpdateFields());
    auto pSwitch = CContactListJobSwitchContactMode::GetObject(switching.GetId());
    ASSERT_NE(pSwitch, nullptr);
    EXPECT_EQ(pSwitch->GetName(), CString(u"To the web"));
    EXPECT_EQ(pSwitch->GetSwitchContactModeType(), CContactListJobSwitchContactMode::SwitchTelephonyToWeb);
    EXPECT_TRUE(pSwitch->IsWebIncludeMailedNoReply());
    EXPECT_FALSE(pSwitch->IsWebIncludeAbandoned());
    EXPECT_EQ(pSwitch->GetTelIncludeOptions(), 5);
    EXPECT_EQ(pSwitch->GetCalledResultsText(), CString(u"3:1;"));
    // All three kinds are held in the one CJobs registry. The default speech job, whose row the
    // load also creates, is not counted.
    EXPECT_EQ(CJobs::GetRegistry().GetCount(), 3);

    // Saved again, a job keeps its rows.
    CContactListJobEmail again(*pMailing);
    // The change is made on a copy, so the loaded object stays as read. The copy carries the same
    // ID, which is why the save must update the existing row and leave the count at 1.
    again.GetMailingParameters().m_bIncludeTelephonyContacts = false;
    ASSERT_TRUE(m_pDb->SaveJob(again));
    EXPECT_EQ(Count(u"ListsJobsEmail"), 1);
    EXPECT_EQ(Int(CString(u"SELECT [TelIncludeSettings] FROM [ListsJobsEmail] WHERE ") + strMail), 0);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Puts the rows in by SQL and not through SaveJob, so the load is checked against chosen column
// values, including forms that a save would write differently, such as unsorted results or an
// upper-case marker.
TEST_P(ConfigJobsTest, ListJobRowsAreReadAsStored)
{
    // The first three fields are what goes into the table; the last four are what the loaded job
    // must show for it.
    struct CEmailRow {
        LONG nEmailType;
        LONG nTelSettings;
        const char16_t* pszResults;
        LONG nType, nMailNumber;
        bool bIncludeTelephony;
        const char16_t* pszLoadedResults;
    };
    // [EmailType] 0 loads as an invitation with number 0, and 3 as reminder number 3. In the last
    // row the results are sorted and the entry "9;", which has no second part, is dropped:
    // "7:2;5:0;9;" becomes "5:0;7:2;".
    const CEmailRow emailRows[] = {
        {0, 0, u"", CContactListMailingParameters::MAILTYPE_INVITATION, 0, false, u""},
        {3, 1, u"5:0;", CContactListMailingParameters::MAILTYPE_REMINDER, 3, true, u""},  // results not read with 1
        {1, 2, u"7:2;5:0;9;", CContactListMailingParameters::MAILTYPE_REMINDER, 1, true, u"5:0;7:2;"},
    };
    LONG nId = 10;
    for (const CEmailRow& row : emailRows) {
        // The ID is raised before use, so these rows get 11, 12 and 13. The checking loop starts
        // from 10 again and must go through the array in the same order.
        InsertJobRow(++nId, CJob::JOBTYPE_LIST_EMAIL);
        Exec(CString(u"INSERT INTO [ListsJobsEmail] ([JobID], [EmailType], [MaxNrOfMails], [TelIncludeSettings], [TelIncludeResults]) "
                     u"VALUES (") + Num(nId) + u", " + Num(row.nEmailType) + u", 7, " + Num(row.nTelSettings) + u", '" +
             row.pszResults + u"')");
    }
    // Rows whose job is deleted or of another kind are not loaded.
    InsertJobRow(20, CJob::JOBTYPE_LIST_EMAIL, true);
    InsertJobRow(21, CJob::JOBTYPE_LIST_UPDATE_DATA);
    for (LONG nOther : {20, 21}) Exec(CString(u"INSERT INTO [ListsJobsEmail] ([JobID]) VALUES (") + Num(nOther) + u")");

    // The markers start with a vertical tab, which sets them apart from plain field names.
    // <EXPORT> in capitals is recognised as well; the save at the end writes it in lower case.
    const struct {
        const char16_t* pszFields;
        LONG nFieldUpdateType;
    } updateRows[] = {{u"", CContactListJobUpdateData::FieldUpdateNone},
                      {u"\v<EXPORT>", CContactListJobUpdateData::FieldUpdateExport},
                      {u"\v<dynamic>", CContactListJobUpdateData::FieldUpdateDynamic},
                      {u"\v<all>", CContactListJobUpdateData::FieldUpdateAll},
                      {u"Name", CContactListJobUpdateData::FieldUpdateSelected}};
    nId = 30;
    for (const auto& row : updateRows) {
        // These jobs get the IDs 31 to 35: 31 has no fields, 32 the export marker, 33 dynamic, 34
        // all and 35 a plain name.
        InsertJobRow(++nId, CJob::JOBTYPE_LIST_UPDATE_DATA);
        Exec(CString(u"INSERT INTO [ListsJobsUpdateData] ([JobID], [AddCount], [UpdateFields]) VALUES (") + Num(nId) + u", 4, '" +
             row.pszFields + u"')");
    }

    ASSERT_TRUE(m_pDb->GetJobList());
    nId = 10;
    for (const CEmailRow& row : emailRows) {
        auto pJob = CContactListJobEmail::GetObject(++nId);
        ASSERT_NE(pJob, nullptr) << nId;
        const CContactListMailingParameters& parameters = pJob->GetMailingParameters();
        EXPECT_EQ(parameters.m_nType, row.nType) << nId;
        EXPECT_EQ(parameters.m_nMailNumber, row.nMailNumber) << nId;
        EXPECT_EQ(parameters.m_nNumberOfMails, 7);
        EXPECT_EQ(parameters.m_bIncludeTelephonyContacts, row.bIncludeTelephony) << nId;
        EXPECT_EQ(parameters.GetFilterResultsText(), CString(row.pszLoadedResults)) << nId;
        EXPECT_EQ(pJob->GetName(), CString(u"Job ") + Num(nId));
    }
    EXPECT_EQ(CContactListJobEmail::GetCount(), 3);
    nId = 30;
    for (const auto& row : updateRows) {
        auto pJob = CContactListJobUpdateData::GetObject(++nId);
        ASSERT_NE(pJob, nullptr) << nId;
        EXPECT_EQ(pJob->GetFieldUpdateType(), row.nFieldUpdateType) << nId;
        EXPECT_EQ(pJob->GetAddCount(), 4);
    }

    // What was read is written back the same way: the invitation as 0, the markers and no fields.
    for (LONG nSaved : {11, 32, 31}) {
        // The copy is held as a plain CJob, so both CreateCopy and SaveJob have to find the actual
        // kind at run time. A copy cut down to the base class would lose the columns checked
        // below.
        std::shared_ptr<CJob> pCopy = CJob::CreateCopy(CJobs::GetObject(nSaved));
        ASSERT_TRUE(m_pDb->SaveJob(*pCopy));
    }
    EXPECT_EQ(Int(CString(u"SELECT [EmailType] FROM [ListsJobsEmail] WHERE [JobID]=11")), 0);
    EXPECT_EQ(Text(CString(u"SELECT [UpdateFields] FROM [ListsJobsUpdateData] WHERE [JobID]=32")), CString(u"\v<export>"));
    EXPECT_TRUE(Text(CString(u"SELECT [UpdateFields] FROM [ListsJobsUpdateData] WHERE [JobID]=31")).IsEmpty());
}

// Saves the same job three times: as new, unchanged after a reload, and with its lists emptied.
// Row counts are checked along with the objects, as leftover rows from an earlier save might not
// show in the loaded job.
TEST_P(ConfigJobsTest, SpeechJobWithWorkflowsSavesAndReloadsEqual)
{
    std::shared_ptr<CSpeechJob> pJob = MakeSpeechJob();
    // With the ID -1 the job counts as not yet stored, and SaveJob puts the new positive ID into
    // the object passed to it.
    pJob->SetId(-1);
    ASSERT_TRUE(m_pDb->SaveJob(*pJob));
    ASSERT_GT(pJob->GetId(), 0);
    EXPECT_EQ(Int(CString(u"SELECT [Type] FROM [Jobs] WHERE [JobID]=") + Num(pJob->GetId())), 1);
    EXPECT_EQ(Count(u"SpeechJob", CString(u"[SpeechJobID]=") + Num(pJob->GetId())), 1);
    EXPECT_EQ(Count(u"SpeechJobKeyWordGroup"), 2);        // 4, 4, 9: each group once
    EXPECT_EQ(Count(u"SpeechJobAnalyticsSetting"), 2);    // one per analytics type
    EXPECT_EQ(Count(u"SpeechJobWorkflow"), 2);
    EXPECT_EQ(Count(u"SpeechJobWorkflowNode"), 3);
    EXPECT_EQ(Count(u"SpeechJobWorkflowNodeLink"), 3);
    EXPECT_EQ(Count(u"SpeechJobKeywordCriteria"), 2);
    // Node 3 has two equal links that both match the node and the length, so the condition on the
    // lowest link ID narrows the result to one row.
    EXPECT_EQ(Int(CString(u"SELECT [SourceNodeID] FROM [SpeechJobWorkflowNodeLink] WHERE [SpeechJobWorkflowNodeID]=3 AND [Length]=5000 "
                          u"AND [SpeechJobWorkflowNodeLinkID] = (SELECT MIN([SpeechJobWorkflowNodeLinkID]) FROM [SpeechJobWorkflowNodeLink])")),
              -1);

    ASSERT_TRUE(m_pDb->GetJobList());
    auto pLoaded = CSpeechJob::GetObject(pJob->GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Quality"));
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"keywords of complaints"));
    EXPECT_TRUE(pLoaded->IsEnableEmailReporting());
    EXPECT_FALSE(pLoaded->IsEnableDemographicInformation());
    EXPECT_TRUE(pLoaded->IsEnableRealTimeProcessing());
    // The load promises no order for the groups, so a copy is sorted before the comparison.
    std::vector<LONG> vecGroups = pLoaded->GetKeywordGroupIds();
    std::sort(vecGroups.begin(), vecGroups.end());
    EXPECT_EQ(vecGroups, (std::vector<LONG>{4, 9}));
    ASSERT_EQ(pLoaded->GetAnalyticsSettings().size(), 2u);
    // The order of the settings is not relied on either: of the two left, the one of type 2 is
    // picked wherever it stands.
    const CSpeechJobAnalyticsSetting& setting = pLoaded->GetAnalyticsSettings()[0].GetSpeechJobAnalyticsType() == 2
                                                    ? pLoaded->GetAnalyticsSettings()[0]
                                                    : pLoaded->GetAnalyticsSettings()[1];
    EXPECT_EQ(setting.GetNumberOfOccurencesBeforeNotifyingAgent(), 3);
    EXPECT_EQ(setting.GetNumberOfOccurencesBeforeNotifyingSupervisor(), 5);
    EXPECT_EQ(setting.GetMinimum(), -1);
    EXPECT_EQ(setting.GetMaximum(), 10);
    // The comparison is exact. The float nearest 0.1 widens to about 0.10000000149, which differs
    // from the double 0.1 set on the job.
    EXPECT_EQ(setting.GetWeight(), static_cast<double>(0.1f));  // stored in single precision
    ExpectSameWorkflows(pLoaded->GetWorkflows(), pJob->GetWorkflows());

    // Saved again unchanged: new workflow, link and criterion rows; the node keys stay.
    const int64_t nFirstWorkflow = Int(CString(u"SELECT MIN([SpeechJobWorkflowID]) FROM [SpeechJobWorkflow]"));
    // The save starts from the reloaded job, so it also shows that a loaded job can be stored
    // again. The lowest workflow ID can rise only if the row that held it is gone.
    CSpeechJob again(*pLoaded);
    ASSERT_TRUE(m_pDb->SaveJob(again));
    EXPECT_GT(Int(CString(u"SELECT MIN([SpeechJobWorkflowID]) FROM [SpeechJobWorkflow]")), nFirstWorkflow);
    EXPECT_EQ(Count(u"SpeechJobWorkflowNode", CString(u"[SpeechJobWorkflowNodeID] IN (3, 7, 12)")), 3);
    EXPECT_EQ(Count(u"SpeechJobWorkflowNodeLink"), 3);

    // No workflows: every row below the job goes.
    again.GetWorkflows().clear();
    // The analytics settings are not cleared, so their table is not in the list checked below.
    again.GetKeywordGroupIds().clear();
    ASSERT_TRUE(m_pDb->SaveJob(again));
    for (const char16_t* pszTable : {u"SpeechJobWorkflow", u"SpeechJobWorkflowNode", u"SpeechJobWorkflowNodeLink",
                                     u"SpeechJobKeywordCriteria", u"SpeechJobKeyWordGroup"})
        EXPECT_EQ(Count(pszTable), 0) << CString(pszTable).ToUtf8();
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Leaves the code columns out of the inserts, so that the load meets nulls where it expects
// numbers. Such a job must still load, with its workflow, node and link.
TEST_P(ConfigJobsTest, StoredCodesThatAreNullReadAsZero)
{
    InsertJobRow(5, CJob::JOBTYPE_SPEECH);
    Exec(CString(u"INSERT INTO [SpeechJob] ([SpeechJobID]) VALUES (5)"));
    Exec(CString(u"INSERT INTO [SpeechJobWorkflow] ([Name], [SpeechJobID]) VALUES ('W', 5)"));
    // The database numbers the workflow itself, so the ID is read back for the rows below. No
    // condition is needed, as the table holds this one row.
    const CString strWorkflow = Num(Int(CString(u"SELECT [SpeechJobWorkflowID] FROM [SpeechJobWorkflow]")));
    Exec(CString(u"INSERT INTO [SpeechJobWorkflowNode] ([SpeechJobWorkflowNodeID], [SpeechJobWorkflowID]) VALUES (1, ") + strWorkflow + u")");
    Exec(CString(u"INSERT INTO [SpeechJobWorkflowNodeLink] ([SpeechJobWorkflowID], [SpeechJobWorkflowNodeID], [TimeOffset]) VALUES (") +
         strWorkflow + u", 1, 4)");
    ASSERT_TRUE(m_pDb->GetJobList());
    auto pJob = CSpeechJob::GetObject(5);
    ASSERT_NE(pJob, nullptr);
    ASSERT_EQ(pJob->GetWorkflows().size(), 1u);
    const CSpeechJobWorkflowNode& node = *pJob->GetWorkflows()[0].GetWorkflowNodes().at(1);
    EXPECT_EQ(node.GetShouldBeSaidBy(), 0);
    EXPECT_EQ(node.GetOccurenceType(), 0);
    EXPECT_TRUE(node.IsEnabled());  // the column's default
    ASSERT_EQ(node.GetNodeLinkList().size(), 1u);
    EXPECT_EQ(node.GetNodeLinkList()[0].GetSourceLinkType(), 0);
    EXPECT_EQ(node.GetNodeLinkList()[0].GetTimeOffset(), 4);
}

// The first load on an empty database creates the default speech job as job 0 in both [Jobs] and
// [SpeechJob]. Its [Jobs] row is marked deleted, and the job is reached through GetDefaultObject
// and not through the registry.
TEST_P(ConfigJobsTest, DefaultSpeechJobIsMadeOnceAndThenRead)
{
    ASSERT_TRUE(m_pDb->GetJobList());
    auto pDefault = CSpeechJob::GetDefaultObject();
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->GetId(), 0);
    EXPECT_FALSE(pDefault->IsEnableEmailReporting());
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [Jobs] WHERE [JobID]=0")), 1);
    EXPECT_EQ(Int(CString(u"SELECT [Type] FROM [Jobs] WHERE [JobID]=0")), 1);
    EXPECT_EQ(Count(u"SpeechJob", CString(u"[SpeechJobID]=0")), 1);
    EXPECT_EQ(CSpeechJob::GetCount(), 0);  // never in the registry

    // The next load reads the row that is there.
    Exec(CString(u"UPDATE [SpeechJob] SET [IsTextBasedAnalytics]=1 WHERE [SpeechJobID]=0"));
    // The flag was changed by SQL, so it can come out true only if this load read the row. A
    // default made afresh would lack it or add a second row to [Jobs].
    ASSERT_TRUE(m_pDb->GetJobList());
    EXPECT_TRUE(CSpeechJob::GetDefaultObject()->IsEnableTextBasedAnalytics());
    EXPECT_EQ(Count(u"Jobs"), 1);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Recreates the older layout, in which [SpeechJob] itself held the name, the deleted flag and the
// times. With [Jobs] still empty, the load must carry these over under the same IDs.
TEST_P(ConfigJobsTest, OlderSpeechJobsAreCopiedIntoJobsOnce)
{
    for (const char16_t* pszColumn : {u"[Name] varchar(255)", u"[Description] varchar(255)", u"[Deleted] integer",
                                      u"[CreationTime] timestamp", u"[LastModificationTime] timestamp"})
        Exec(CString(u"ALTER TABLE [SpeechJob] ADD ") + (m_bPg ? u"COLUMN " : u"") + pszColumn);
    // PostgreSQL gets a typed literal, the other backend a text with milliseconds; both mean the
    // same time, which is checked after the load to the second.
    const CString strNow = m_bPg ? CString(u"TIMESTAMP '2020-05-06 07:08:09'") : CString(u"'2020-05-06 07:08:09.000'");
    // Only the first entry names std::tuple: the list's element type is deduced from it, and the
    // other braces are converted to that type.
    for (const auto& [nId, pszName, nDeleted] : {std::tuple{4, u"Old four", 0}, {9, u"Old nine", 0}, {6, u"Gone", 1}})
        Exec(CString(u"INSERT INTO [SpeechJob] ([SpeechJobID], [Name], [Deleted], [CreationTime], [LastModificationTime]) VALUES (") +
             Num(nId) + u", '" + pszName + u"', " + Num(nDeleted) + u", " + strNow + u", " + strNow + u")");

    ASSERT_TRUE(m_pDb->GetJobList());
    // The condition on the ID leaves out the default job 0. The count is 3 and not 2 because the
    // deleted job 6 is copied too, though it is not registered.
    EXPECT_EQ(Count(u"Jobs", CString(u"[JobID]>0 AND [Type]=1")), 3);
    ASSERT_NE(CSpeechJob::GetObject(9), nullptr);
    EXPECT_EQ(CSpeechJob::GetObject(9)->GetName(), CString(u"Old nine"));
    EXPECT_EQ(CSpeechJob::GetObject(9)->GetDateCreated().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2020-05-06 07:08:09"));
    EXPECT_EQ(CSpeechJob::GetObject(6), nullptr);  // deleted

    // [Jobs] holds rows now: nothing is copied again, and new jobs are numbered above the copied ones.
    Exec(CString(u"INSERT INTO [SpeechJob] ([SpeechJobID], [Name], [Deleted]) VALUES (12, 'Later', 0)"));
    ASSERT_TRUE(m_pDb->GetJobList());
    EXPECT_EQ(Count(u"Jobs", CString(u"[JobID]=12")), 0);
    CSpeechJob fresh;
    fresh.SetName(CString(u"Fresh"));
    ASSERT_TRUE(m_pDb->SaveJob(fresh));
    EXPECT_GT(fresh.GetId(), 9);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// A job's save is whole: when a part of it fails, its rows stay as they were and it reports the failure.
TEST_P(ConfigJobsTest, SaveThatFailsPartWayKeepsTheStoredJob)
{
    std::shared_ptr<CSpeechJob> pJob = MakeSpeechJob();
    ASSERT_TRUE(m_pDb->SaveJob(*pJob));
    const int64_t nNodes = Count(u"SpeechJobWorkflowNode");

    // The missing table makes the save fail in SaveSpeechJobKeyWordGroups, while the changes to
    // the name and the workflows belong to the same save.
    Exec(CString(u"DROP TABLE [SpeechJobKeyWordGroup]"));
    CSpeechJob changed(*pJob);
    changed.SetName(CString(u"Renamed"));
    // Without workflows a completed save would remove the node rows, so an unchanged node count
    // shows that no such removal lasted.
    changed.GetWorkflows().clear();
    // Cleared here so that the single error expected below is the one from this save.
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveJob(changed));
    EXPECT_EQ(Text(CString(u"SELECT [Name] FROM [Jobs] WHERE [JobID]=") + Num(pJob->GetId())), CString(u"Quality"));
    EXPECT_EQ(Count(u"SpeechJobWorkflowNode"), nNodes);
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_NE(m_log.Errors()[0].Find(u"' in CQelDbODBC::SaveSpeechJobKeyWordGroups"), -1) << m_log.Errors()[0].ToUtf8();

    // A new job whose kind cannot be saved leaves no [Jobs] row.
    CSpeechJob fresh;
    fresh.SetName(CString(u"Fresh"));
    // This job has no keyword groups, yet its save fails as well on the dropped table. Its [Jobs]
    // row must not remain, as it would be a job without its speech part.
    EXPECT_FALSE(m_pDb->SaveJob(fresh));
    EXPECT_EQ(Count(u"Jobs", CString(u"[Name]='Fresh'")), 0);

    // A job of no stored kind is refused before anything is written.
    CJob bare;
    bare.SetName(CString(u"Bare"));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveJob(bare));
    EXPECT_EQ(Count(u"Jobs", CString(u"[Name]='Bare'")), 0);
    EXPECT_EQ(m_log.Errors().size(), 1u);
}

// A speech job whose lists cannot be read is left out rather than registered without them, which its next
// save would store; a table that is missing fails the load.
TEST_P(ConfigJobsTest, SpeechJobWhoseListsCannotBeReadIsLeftOut)
{
    ASSERT_TRUE(m_pDb->GetJobList());  // the default speech job exists from now on
    // Jobs 5 and 6 get the same rows apart from the ID, so any difference in how they load comes
    // from the view created below.
    for (LONG nId : {5, 6}) {
        InsertJobRow(nId, CJob::JOBTYPE_SPEECH);
        Exec(CString(u"INSERT INTO [SpeechJob] ([SpeechJobID]) VALUES (") + Num(nId) + u")");
        Exec(CString(u"INSERT INTO [SpeechJobAnalyticsSetting] ([SpeechJobID], [SpeechJobAnalyticType], [Weight]) VALUES (") + Num(nId) +
             u", 1, 1)");
    }
    // An expression that is valid as SQL but fails when it is evaluated for a row. On PostgreSQL,
    // job 6 gives the text '6x', which cannot be cast to an integer; the other backend is given
    // 'x6' as a date.
    const CString strFailing = m_bPg ? CString(u"CAST(CAST([SpeechJobID] AS text) || 'x' AS integer)")
                                     : CString(u"qel_dateadd('day', 1, 'x' || [SpeechJobID])");
    // The view takes over the table's name, so the load's own query runs unchanged. The CASE
    // applies the failing expression to job 6 alone, and job 5 still reads its stored [Max]. The
    // default job had to be made before this, while the name still belonged to a table.
    Exec(CString(u"ALTER TABLE [SpeechJobAnalyticsSetting] RENAME TO [SpeechJobAnalyticsSettingData]"));
    Exec(CString(u"CREATE VIEW [SpeechJobAnalyticsSetting] AS SELECT [SpeechJobID], [SpeechJobAnalyticType], "
                 u"[AmountOfOccurenceBeforeNotifyingAgent], [AmountOfOccurenceBeforeNotifyingSupervisor], [Min], CASE WHEN "
                 u"[SpeechJobID] = 6 THEN ") + strFailing + u" ELSE [Max] END AS [Max], [Weight] FROM [SpeechJobAnalyticsSettingData]");

    // One unreadable job does not fail the load: it returns true, registers job 5 and logs one
    // error that begins with the text checked below.
    ASSERT_TRUE(m_pDb->GetJobList());
    EXPECT_NE(CSpeechJob::GetObject(5), nullptr);
    EXPECT_EQ(CSpeechJob::GetObject(6), nullptr);
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0].Find(u"CQelDbODBC::GetSpeechJobList: the row of [SpeechJob] with the ID 6 could not be read"), 0)
        << m_log.Errors()[0].ToUtf8();

    // The real table was renamed, so nothing answers to the old name once the view is gone. Here
    // the load returns false, unlike the case above where a single row was at fault.
    Exec(CString(u"DROP VIEW [SpeechJobAnalyticsSetting]"));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->GetJobList());
    ASSERT_FALSE(m_log.Errors().empty());
    EXPECT_NE(m_log.Errors()[0].Find(u"' in CQelDbODBC::GetSpeechJobList"), -1) << m_log.Errors()[0].ToUtf8();
}

// Runs the tests above once for each backend. TEST_P bodies run only through such an
// instantiation, so a new test in this suite needs no further registration.
QEL_INSTANTIATE_BACKENDS(ConfigJobsTest);

}  // namespace
