// Coding commands of one batch: applied survey by survey (the group's own first), recorded with the
// group and the time of processing, and failures logged without stopping the batch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/groups/codingcommand.h"
#include "model/groups/codinggroup.h"
#include "model/groups/codinggroupstate.h"
#include "model/tasks/surveytask.h"
#include "server/groups/codingcommands.h"

namespace {

// One call of WriteCodingCommand, whether it succeeded or not.
struct Written {
    LONG nSurveyId;
    LONG nInterviewId;
};

// Replaces the surveys, the database and the log. A test scripts failures through nNotReady and
// mapErrors, then reads from the vectors what was attempted, posted and logged, in order.
class FakeServices : public ICodingCommandServices {
public:
    bool MakeSurveyReady(LONG nSurveyId) override { return nSurveyId != nNotReady; }
    bool WriteCodingCommand(LONG nSurveyId, const CCodingCommand& command, CString& strBefore, int& nError) override
    {
        // Noted before the error lookup, so vecWritten also holds the attempts that fail.
        vecWritten.push_back({nSurveyId, command.GetInterviewId()});
        const auto it = mapErrors.find(command.GetQuestionId());
        // Being in the map is what makes a write fail; the mapped error may be 0.
        if (it != mapErrors.end()) {
            nError = it->second;
            return false;
        }
        // The old value is built from the interview Id, "old3" for interview 3, so a posted
        // command carrying another one's value would be noticed.
        strBefore.Format(u"old%ld", command.GetInterviewId());
        return true;
    }
    void PostCodingOperation(LONG nSessionApiId, std::unique_ptr<CCodingCommand> pCommand) override
    {
        EXPECT_EQ(77, nSessionApiId);
        // The fake takes ownership, which keeps the posted commands alive for the checks after the
        // call.
        vecPosted.push_back(std::move(pCommand));
    }
    void LogError(const CString& strText) override { vecLog.push_back(strText); }
    COleDateTime GetCurrentTimeUTC() override { return odtNow; }

    // No test uses survey -100, so by default every survey is ready.
    LONG nNotReady = -100;
    std::map<LONG, int> mapErrors;  // question Id -> error
    COleDateTime odtNow{2025, 3, 4, 10, 0, 0};
    std::vector<Written> vecWritten;
    std::vector<std::unique_ptr<CCodingCommand>> vecPosted;
    std::vector<CString> vecLog;
};

// Surveys 3 and 4 exist, 5 is registered but deleted, and group 6 belongs to survey 3. The surveys
// live in static registries, which TearDown empties for the next test.
class CodingCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (LONG nId : {3, 4, 5}) AddSurvey(nId, nId == 5);
        m_group.SetId(6);
        m_group.SetSurveyId(3);
        m_group.Lock();
    }
    void TearDown() override
    {
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    // Returns void because ASSERT_TRUE needs that; a failure there leaves only this helper.
    static void AddSurvey(LONG nId, bool bDeleted)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        CString strName;
        strName.Format(u"Survey %ld", nId);
        pTask->SetName(strName);
        pTask->SetDeleted(bDeleted);
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    // Question 1 is in no test's mapErrors, so a command added without a question is written
    // successfully.
    void Add(LONG nSurveyId, LONG nInterviewId, LONG nQuestionId = 1)
    {
        auto pCommand = std::make_unique<CCodingCommand>();
        pCommand->SetSurveyId(nSurveyId);
        pCommand->SetInterviewId(nInterviewId);
        pCommand->SetQuestionId(nQuestionId);
        pCommand->SetDataFromText(3, CString(u"new"));
        m_arrCommands.push_back(std::move(pCommand));
    }
    // Commands that are processed leave m_arrCommands; whatever is still there afterwards was not
    // reached.
    bool Process(int& nError)
    {
        return codinggroups::ProcessCodingCommands(m_group, m_arrCommands, 77, nError, m_services);
    }
    std::vector<std::pair<LONG, LONG>> WrittenOrder() const
    {
        std::vector<std::pair<LONG, LONG>> vec;
        for (const Written& w : m_services.vecWritten) vec.emplace_back(w.nSurveyId, w.nInterviewId);
        return vec;
    }

    CCodingGroup m_group;
    CCodingCommandArray m_arrCommands;
    FakeServices m_services;
};

// Survey 0 counts as the group's survey 3, so the first pass takes interviews 1, 3 and 5 and the
// second takes 2 and 4 of survey 4. Within a survey the order of the batch is kept.
TEST_F(CodingCommandsTest, GroupSurveyFirstThenOthersInOrderOfFirstCommand)
{
    Add(0, 1);
    Add(4, 2);
    Add(3, 3);
    Add(4, 4);
    Add(0, 5);
    int nError = 0;
    EXPECT_TRUE(Process(nError));
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{3, 1}, {3, 3}, {3, 5}, {4, 2}, {4, 4}}), WrittenOrder());
    ASSERT_EQ(5u, m_services.vecPosted.size());
    for (const auto& pCommand : m_services.vecPosted) {
        // Add sets neither group nor time, so both must come from the processing.
        EXPECT_EQ(6, pCommand->GetGroupId());
        EXPECT_EQ(m_services.odtNow, pCommand->GetTime());
        CString strBefore;
        strBefore.Format(u"old%ld", pCommand->GetInterviewId());
        EXPECT_EQ(strBefore, pCommand->GetDataBefore());
    }
    EXPECT_EQ(3, m_services.vecPosted[0]->GetSurveyId());  // "Survey" 0 takes the group's survey
    EXPECT_TRUE(m_arrCommands.empty());
    EXPECT_TRUE(m_services.vecLog.empty());
}

// In each case the command for survey 3 is posted first, then the second survey ends the call. Its
// two commands give one log line, as the survey is checked once for its pass and not per command.
TEST_F(CodingCommandsTest, MissingSurveyStopsTheCallAfterEarlierPasses)
{
    struct Case {
        LONG nSecondSurvey;
        const char16_t* pszLog;
    } cases[] = {
        {9, u"Problem when processing coding command for survey 9: Survey doesn't exist."},
        {5, u"Problem when processing coding command for survey 5: Survey doesn't exist."},  // deleted
        {-1, u"Problem when processing coding command for survey -1: Survey doesn't exist."},  // no "Survey" given
        {4, u"Problem when processing coding command for survey 4: Survey not ready."},
    };
    for (const Case& c : cases) {
        // Drops the records of the previous case. It also resets nNotReady to -100, so the 4 has
        // to be set after it.
        m_services = FakeServices();
        m_services.nNotReady = 4;
        m_arrCommands.clear();
        Add(3, 1);
        Add(c.nSecondSurvey, 2);
        Add(c.nSecondSurvey, 3);
        int nError = 0;
        EXPECT_FALSE(Process(nError));
        EXPECT_EQ(1u, m_services.vecPosted.size());
        ASSERT_EQ(1u, m_services.vecLog.size());
        EXPECT_EQ(CString(c.pszLog), m_services.vecLog[0]);
        // The commands not processed stay with the caller.
        EXPECT_EQ(2u, m_arrCommands.size());
    }
}

// Interviews 1 and 3 fail with errors 0 and 2 while interview 2 between them is posted. The call
// still returns true, and nError ends as 2.
TEST_F(CodingCommandsTest, FailingCommandsAreLoggedAndKeepTheLastError)
{
    m_services.mapErrors = {{20, 0}, {21, 2}};
    Add(3, 1, 20);
    Add(3, 2);
    Add(3, 3, 21);
    int nError = 0;
    EXPECT_TRUE(Process(nError));
    EXPECT_EQ(2, nError);
    EXPECT_EQ(1u, m_services.vecPosted.size());
    ASSERT_EQ(2u, m_services.vecLog.size());
    EXPECT_EQ(CString(u"Problem when processing coding command for survey 3, interview 1, question 20: Error 0"),
              m_services.vecLog[0]);

    m_services.vecLog.clear();
    // With error 0 as the only failure nError stays 0, so just the log line tells that a command
    // failed.
    m_services.mapErrors = {{20, 0}};
    nError = 0;
    Add(3, 4, 20);
    EXPECT_TRUE(Process(nError));
    EXPECT_EQ(0, nError);
    EXPECT_EQ(1u, m_services.vecLog.size());
}

// Both interviews are first given a status and cached XML. Then the command for interview 1
// succeeds and the one for 2 fails, and the state must drop both all the same.
TEST_F(CodingCommandsTest, EveryCommandMakesTheGroupForgetItsInterview)
{
    auto pState = std::dynamic_pointer_cast<CCodingGroupState>(m_group.GetState());
    ASSERT_NE(nullptr, pState);
    CCodingCandidateFilter all;
    all.nIncludedInterviews = CCodingGroup::ALL_INTERVIEWS;
    CString strScratch;
    for (LONG nId : {1, 2}) {
        // An interview is claimed before its examination is finished; the two calls together leave
        // the status and XML that should disappear.
        ASSERT_TRUE(pState->ClaimCandidate(nId, true, all));
        pState->FinishExamining(nId, true, CString(u"<I/>"), 0, strScratch);
    }
    m_services.mapErrors = {{20, 1}};
    Add(3, 1);
    Add(3, 2, 20);
    int nError = 0;
    EXPECT_TRUE(Process(nError));
    for (LONG nId : {1, 2}) {
        // Status 0 is that of an interview not examined yet, so a later search can take it up
        // again.
        EXPECT_EQ(0, pState->GetInterviewStatus(nId)) << nId;
        EXPECT_FALSE(pState->HasInterviewXml(nId)) << nId;
    }
}

}  // namespace
