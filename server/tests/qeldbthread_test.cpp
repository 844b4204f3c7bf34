// The configuration-database thread: quota writes collected from other threads and written in batches on
// its timers, with the longer query time-out, and an agent's stored messages handed to its client.
#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <mutex>
#include <vector>

#include "model/agents/agent.h"
#include "model/messages/message.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/qeldbthread.h"
#include "server/tests/configtablestestenv.h"
#include "tevcmn/quota.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace qeldbthreadtest {

namespace {

CContactCategory Category(std::vector<BYTE> arrBytes)
{
    CContactCategory category;
    category.SetBytes(arrBytes.data(), arrBytes.size());
    return category;
}

class QelDbThreadTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The time-out each time the configured one is asked for, as the asking connection has it.
        SetConfigDbQueryTimeoutSource([this] {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (m_pThreadDb && m_pThreadDb->GetDatabase().IsOpen())
                m_vecTimeouts.push_back(m_pThreadDb->GetDatabase().GetConnection().GetQueryTimeout());
            return DWORD(7);
        });
        m_pThread = std::make_unique<CQelDbThread>([this] {
            auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
            std::lock_guard<std::mutex> lock(m_mtx);
            m_pThreadDb = pDb;
            return pDb;
        });
    }
    void TearDown() override
    {
        if (m_pThread) m_pThread->Stop(true);
        m_pThread.reset();
        m_pThreadDb.reset();
        SetConfigDbQueryTimeoutSource({});
        CConfigTablesTest::TearDown();
    }
    // Lets the thread's next timer fire and waits until the thread has handled it.
    void FireNextTimer()
    {
        ASSERT_TRUE(m_clock.AdvanceToDeadlineOf(m_pThread->m_nThreadID));
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    }
    std::vector<DWORD> Timeouts()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_vecTimeouts;
    }

    CTestClock m_clock;
    std::mutex m_mtx;
    std::vector<DWORD> m_vecTimeouts;
    std::shared_ptr<CQelDbODBC> m_pThreadDb;
    std::unique_ptr<CQelDbThread> m_pThread;
};

TEST_P(QelDbThreadTest, CategoryMappingsGoOutOnceThreeSecondsAfterTheFirstWithTheLongerTimeout)
{
    m_pThread->QueueQuotaCategoryMapping(31, Category({1, 2}), {4, 5});
    m_pThread->QueueQuotaCategoryMapping(31, Category({1, 2}), {4, 5});
    m_pThread->QueueQuotaCategoryMapping(31, Category({3, 4}), {6});
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    EXPECT_EQ(m_pThread->GetName(), CString(u"Qel DB Thread"));
    // An equal item is held once, and nothing is written before the timer.
    EXPECT_EQ(m_pThread->GetQueuedCategoryMappingCount(), 2u);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [SurveysQuotaCategory]")), 0);
    const size_t nAsked = Timeouts().size();

    const int64_t nBefore = GetClockNs();
    FireNextTimer();
    EXPECT_EQ((GetClockNs() - nBefore) / 1000000, 3000);
    EXPECT_EQ(m_pThread->GetQueuedCategoryMappingCount(), 0u);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [SurveysQuotaCategory] WHERE [SurveyId]=31")), 3);
    // Raised to ten times general setting 45 for the batch, put back after it.
    const std::vector<DWORD> vecTimeouts = Timeouts();
    ASSERT_EQ(vecTimeouts.size(), nAsked + 2);
    EXPECT_EQ(vecTimeouts.back(), 70u);
    EXPECT_EQ(m_pThreadDb->GetDatabase().GetConnection().GetQueryTimeout(), 7u);
}

TEST_P(QelDbThreadTest, RunningCountsAreWrittenPerPeriodAndWhatIsQueuedWhenTheThreadEnds)
{
    CQuota quota;
    const int nQuestion = quota.AddQuestion(0, std::make_unique<CQuotaQuestion>());
    const int nToken = quota.AddResponse(nQuestion, std::make_unique<CQuotaResponse>(), false);
    ASSERT_TRUE(m_pDb->SaveSurveyQuota(31, quota));
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(31);
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pLive = std::make_shared<CQuotaQel>(31);
    *pLive = quota;
    pLive->FindResponse(nToken)->SetCompletedCount(12);
    pSurvey->SetQuota(pLive);

    CSettings::SetQuotaRunningCountsSaveDelay(5);
    const CString strCount =
        u"SELECT [CompletedCount] FROM [SurveysQuota] WHERE [SurveyId]=31 AND [QuotaToken]=" + CString::FromUtf8(std::to_string(nToken));
    m_pThread->QueueQuotaRunningCounts(31, {nToken, nToken});
    m_pThread->QueueQuotaRunningCounts(31, {nToken});
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    EXPECT_EQ(m_pThread->GetQueuedRunningCountCount(), 1u);
    const int64_t nBefore = GetClockNs();
    FireNextTimer();
    EXPECT_EQ((GetClockNs() - nBefore) / 1000000, 5000);
    EXPECT_EQ(m_pThread->GetQueuedRunningCountCount(), 0u);
    EXPECT_EQ(Int(strCount), 12);
    EXPECT_EQ(Timeouts().back(), 70u);

    // A change of the setting re-arms the timer with the new period.
    CSettings::SetQuotaRunningCountsSaveDelay(8);
    m_pThread->UpdateRunningCountsPeriod();
    pLive->FindResponse(nToken)->SetCompletedCount(13);
    m_pThread->QueueQuotaRunningCounts(31, {nToken});
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    const int64_t nRearmed = GetClockNs();
    FireNextTimer();
    EXPECT_EQ((GetClockNs() - nRearmed) / 1000000, 8000);
    EXPECT_EQ(Int(strCount), 13);

    // Queued and then the thread ends: the ending thread writes it.
    pLive->FindResponse(nToken)->SetCompletedCount(14);
    m_pThread->QueueQuotaRunningCounts(31, {nToken});
    ASSERT_TRUE(m_pThread->Stop(true));
    EXPECT_EQ(Int(strCount), 14);
}

QEL_INSTANTIATE_BACKENDS(QelDbThreadTest);

// A configuration database whose message read the test programs.
class CMessageDb : public CQelDbODBC {
public:
    CMessageDb() : CQelDbODBC(false, false, false) {}
    bool GetMessageListForAgent(LONG /*nAgentId*/, std::vector<std::shared_ptr<CMessage>>& messages) override
    {
        ++s_nReads;
        if (!s_bSucceed) return false;
        for (LONG nId : s_vecIds) {
            auto pMessage = std::make_shared<CMessage>();
            pMessage->SetId(nId);
            messages.push_back(pMessage);
        }
        return true;
    }
    static inline int s_nReads = 0;
    static inline bool s_bSucceed = true;
    static inline std::vector<LONG> s_vecIds;
};

class CRecordingDelivery : public CAgentMessageDelivery {
public:
    void SendCapiLine(LONG /*nAgentId*/, const CString& strLine) override { Add(CString(u"line ") + strLine); }
    bool SendMessageToCati(LONG /*nAgentId*/, const CMessage& message) override
    {
        Add(Text(u"cati ", message.GetId()));
        return message.GetId() != m_nFailingId;
    }
    void SendMessageToSupervisor(LONG /*nAgentId*/, const CMessage& message) override { Add(Text(u"supervisor ", message.GetId())); }
    bool HasCapiSocket(LONG /*nAgentId*/) override { return true; }
    void SendMessageToCapi(LONG /*nAgentId*/, const CMessage& message, int nNumber) override
    {
        Add(Text(u"capi ", message.GetId()) + Text(u" #", nNumber));
    }
    void QueueSetMessageRead(LONG /*nAgentId*/, LONG nMessageId) override { Add(Text(u"read ", nMessageId)); }

    std::vector<CString> Take()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return std::move(m_vecEvents);
    }
    LONG m_nFailingId = -1;
    // The clock when the last line was delivered; -1 before any.
    std::atomic<int64_t> m_nLastNs{-1};

private:
    static CString Text(const char16_t* pszWhat, LONG n)
    {
        CString str;
        str.Format(u"%s%ld", pszWhat, n);
        return str;
    }
    void Add(const CString& str)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_vecEvents.push_back(str);
        m_nLastNs = GetClockNs();
    }
    std::mutex m_mtx;
    std::vector<CString> m_vecEvents;
};

TEST(QelDbThreadMessages, StoredMessagesReachTheClientOfTheirKind)
{
    CTestClock clock;
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(42);
    ASSERT_TRUE(CAgent::Add(pAgent, false));
    CQelDbThread thread([] { return std::make_shared<CMessageDb>(); });
    auto pDelivery = std::make_shared<CRecordingDelivery>();
    CMessageDb::s_vecIds = {7, 8, 9};

    // Without a way to the client the messages stay stored.
    ASSERT_TRUE(thread.Post(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, CQelDbThread::CLIENT_CAPI, 42));
    ASSERT_TRUE(clock.WaitUntilThreadWaits(thread.m_nThreadID));
    EXPECT_EQ(CMessageDb::s_nReads, 0);
    thread.SetAgentMessageDelivery(pDelivery);

    struct CCase {
        WPARAM nKind;
        std::vector<LONG> vecIds;
        std::vector<CString> vecExpected;
    };
    const CCase cases[] = {
        {CQelDbThread::CLIENT_CAPI, {7, 8, 9},
         {u"line SNDMSG 3\r", u"capi 7 #1", u"read 7", u"capi 8 #2", u"read 8", u"capi 9 #3", u"read 9", u"line SNDMSG\r"}},
        {CQelDbThread::CLIENT_CAPI, {}, {u"line SNDMSG\r"}},
        // A message that could not be sent is not marked read.
        {CQelDbThread::CLIENT_CATI, {7, 8}, {u"cati 7", u"read 7", u"cati 8"}},
        {CQelDbThread::CLIENT_SUPERVISOR, {7}, {u"supervisor 7"}},
    };
    pDelivery->m_nFailingId = 8;
    for (const CCase& c : cases) {
        CMessageDb::s_vecIds = c.vecIds;
        ASSERT_TRUE(thread.Post(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, c.nKind, 42));
        ASSERT_TRUE(clock.WaitUntilThreadWaits(thread.m_nThreadID));
        EXPECT_EQ(pDelivery->Take(), c.vecExpected);
    }

    // A read that keeps failing is tried seven times, a minute and a new connection apart.
    CMessageDb::s_bSucceed = false;
    CMessageDb::s_nReads = 0;
    // The clock stands still while the thread works, so the idle time starts when the failure line is
    // delivered; advancing past that only reaches the idle timers, which count from there.
    pDelivery->m_nLastNs = -1;
    ASSERT_TRUE(thread.Post(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, CQelDbThread::CLIENT_CAPI, 42));
    while (pDelivery->m_nLastNs < 0) ASSERT_TRUE(clock.AdvanceToDeadlineOf(thread.m_nThreadID));
    const int64_t nIdleFrom = pDelivery->m_nLastNs;

    // After five minutes without work the thread ends (the idle close of the connection comes back every
    // 15 s meanwhile); the next message starts it again.
    CSyncHandle hRun = thread.m_hThread;
    while (GetClockNs() - nIdleFrom < 300000 * int64_t(1000000)) ASSERT_TRUE(clock.AdvanceToDeadlineOf(thread.m_nThreadID));
    ASSERT_EQ(WaitForSingleObject(hRun, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ((GetClockNs() - nIdleFrom) / 1000000, 300000);
    EXPECT_EQ(CMessageDb::s_nReads, 7);
    EXPECT_EQ(pDelivery->Take(), (std::vector<CString>{u"line SNDMSG\r"}));
    CMessageDb::s_bSucceed = true;
    EXPECT_FALSE(thread.IsRunning());
    CMessageDb::s_vecIds = {5};
    ASSERT_TRUE(thread.Post(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, CQelDbThread::CLIENT_SUPERVISOR, 42));
    ASSERT_TRUE(clock.WaitUntilThreadWaits(thread.m_nThreadID));
    EXPECT_EQ(pDelivery->Take(), (std::vector<CString>{u"supervisor 5"}));
    thread.Stop(true);
    CAgent::EraseAll();
}

}  // namespace

}  // namespace qeldbthreadtest
