// The statistics writer thread over a scripted store: how each retry form tries again, reconnects and
// logs; the start-up checks with the script run once; the idle close and end and the restart by a post;
// a message queued behind the idle end; and the call messages' ownership and order.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/settings/databaseconnectionconfiguration.h"
#include "platform/lasterror.h"
#include "platform/timeutil.h"
#include "server/app/statalarmwriter.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "server/stats/statstorebase.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"
#include "testsupport/logcapture.h"

namespace statdbthreadtest {

namespace {

// The hexadecimal literals of both codes lie above the range of a signed LONG, so the casts turn
// them into the negative values that a store reports. In the retry table E_CONNECTION is waited
// out by the full form, while E_DUPLICATE ends it after one attempt.
constexpr LONG E_CONNECTION = static_cast<LONG>(0x80004005);  // E_FAIL: what a lost connection reports
constexpr LONG E_DUPLICATE = static_cast<LONG>(0x80040E2F);

// What every store the thread makes shares: the failures still to come and a journal of the calls.
struct CScript {
    // Guards the fields below, which the writer thread and the test's own thread both use. It is
    // not recursive: code that holds it must not call Note, Journal or Count.
    std::mutex mtx;
    // Counts down by one with each failing save; at 0 saves succeed. Set to 2, it gives two
    // failures and then a success on the third attempt.
    int nFailures = 0;
    // The code a failing save leaves as the last error. 0 is allowed and stands for a failure
    // without a code.
    LONG nCode = E_CONNECTION;
    bool bVerifyDatabase = true;
    bool bNumbersTable = true;
    // Counts constructions and is never reduced, so the difference between two readings is the
    // number of stores made in between.
    int nStores = 0;
    std::vector<std::string> journal;

    void Note(const std::string& strEntry)
    {
        std::lock_guard<std::mutex> lock(mtx);
        journal.push_back(strEntry);
    }
    // Returns a copy, so a test can walk through the entries without the lock while the writer
    // thread goes on adding to the journal.
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return journal;
    }
    // Compares whole entries, so counting "call 5" leaves out "agent 31 of 5" and "call 5" is not
    // found inside a longer number.
    int Count(const std::string& strEntry)
    {
        std::lock_guard<std::mutex> lock(mtx);
        int n = 0;
        for (const std::string& s : journal) n += s == strEntry;
        return n;
    }
};

// A store without a database: each call leaves an entry in the shared script and takes its result
// from there. The state is kept outside the store because a reconnect replaces the store, and the
// countdown of failures has to go on across that.
class CScriptedStore : public CStatStoreBase {
public:
    // The lock is taken through the member because the parameter is empty once it has been moved
    // from.
    explicit CScriptedStore(std::shared_ptr<CScript> pScript) : m_pScript(std::move(pScript))
    {
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        ++m_pScript->nStores;
    }
    bool Close() override
    {
        m_pScript->Note("close");
        return true;
    }
    bool VerifyDatabase() override
    {
        // Note takes and releases the mutex itself, so it must come before the lock on the next
        // line; the other way round the thread would block on itself.
        m_pScript->Note("verify");
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        return m_pScript->bVerifyDatabase;
    }
    bool VerifyCreateNumbersTable() override
    {
        m_pScript->Note("numbers");
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        return m_pScript->bNumbersTable;
    }
    bool FindStatisticTableNamesWithXmlColumn(std::vector<CString>& lstTables) override
    {
        m_pScript->Note("find xml");
        // One table name is enough to give the thread a list that it can keep and hand to later
        // stores.
        lstTables = {CString(u"Statistic_Call")};
        return true;
    }
    void SetStatisticTableNamesWithXmlColumn(const std::vector<CString>& lstTables) override
    {
        // An empty list leaves no entry, so "xml tables" in the journal means that a store
        // received at least one name.
        if (!lstTables.empty()) m_pScript->Note("xml tables");
    }
    bool VerifyCreateViewsForTableNamesWithXmlColumn() override
    {
        m_pScript->Note("views");
        return true;
    }
    bool RebuildIndexes() override
    {
        m_pScript->Note("rebuild");
        return true;
    }
    bool SaveCallStat(CKvCall& call, const COleDateTime& /*odtRef*/) override
    {
        return Attempt("call " + std::to_string(call.GetCallId()));
    }
    bool SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& /*odtRef*/) override
    {
        return Attempt("agent " + std::to_string(agent.m_nAgentId) + " of " + std::to_string(call.GetCallId()));
    }
    bool SaveOutboundGroupStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& /*odtRef*/) override
    {
        return Attempt("outbound " + std::to_string(agent.m_nAgentId) + " of " + std::to_string(call.GetCallId()));
    }

private:
    // The common end of the three save methods. The entry is made before the outcome is known, so
    // the journal counts attempts, not successes: with nFailures at 2, three calls leave three
    // entries, and the third returns true.
    bool Attempt(const std::string& strEntry)
    {
        m_pScript->Note(strEntry);
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        if (m_pScript->nFailures == 0) {
            // A success clears the last error, so that the code of an earlier failure is not taken
            // for this attempt's.
            ClearLastError();
            return true;
        }
        --m_pScript->nFailures;
        // The text is what the tests search for in the log to count the lines written about a
        // failure.
        SetLastError(m_pScript->nCode, CString(u"scripted failure"));
        return false;
    }

    std::shared_ptr<CScript> m_pScript;
};

// Notes its own deletion, so that a test sees when and how often the writer frees it.
class CNotedCall : public CKvCall {
public:
    CNotedCall(LONG nCallId, std::shared_ptr<CScript> pScript) : CKvCall(false), m_pScript(std::move(pScript))
    {
        SetCallId(nCallId);
    }
    // The script is still there when this runs: the object holds its own share, and members are
    // destroyed only after the destructor's body.
    ~CNotedCall() override { m_pScript->Note("call deleted"); }
    std::shared_ptr<CScript> m_pScript;
};

// The agent's counterpart, with the Id in the entry, so that the order of deletion among several
// agents can be seen.
class CNotedAgent : public CKvCallAgent {
public:
    CNotedAgent(LONG nAgentId, std::shared_ptr<CScript> pScript)
        : CKvCallAgent(1, nAgentId, COleDateTime(2026, 3, 2, 10, 0, 0)), m_pScript(std::move(pScript))
    {
    }
    ~CNotedAgent() override { m_pScript->Note("agent " + std::to_string(m_nAgentId) + " deleted"); }
    std::shared_ptr<CScript> m_pScript;
};

class StatDbThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No statistics database: the index check, which connects on its own, fails quietly enough.
        CDatabaseConnectionConfiguration::EraseAll();
        // The factory holds its own share of the script, and each call to it makes a new facade on
        // a new store. That is how a reconnect shows up as one more store. The thread is only
        // constructed here; each test decides when it starts.
        m_pThread = std::make_unique<CStatDBThread>(
            [pScript = m_pScript] { return std::make_unique<CStatDb>(std::make_unique<CScriptedStore>(pScript)); });
    }
    void TearDown() override
    {
        if (m_pThread->IsRunning()) {
            // The handle is copied before the quit message is posted, because the thread object
            // lets go of its own as the thread ends.
            CSyncHandle hThread = m_pThread->m_hThread;
            // The wait has no time limit, so it is entered only if the quit message was really
            // queued.
            if (m_pThread->PostRangeMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
        }
        m_pThread.reset();
    }
    // Count and code change under one lock, so a save on the writer thread cannot pair the new
    // count with the old code.
    void Fail(int nTimes, LONG nCode)
    {
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        m_pScript->nFailures = nTimes;
        m_pScript->nCode = nCode;
    }
    int Stores()
    {
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        return m_pScript->nStores;
    }
    // As the application posts: a thread that ended is started first.
    bool Post(UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        if (!m_pThread->IsRunning() && !m_pThread->Start(true)) return false;
        return m_pThread->PostRangeMessage(nMsg, wParam, lParam) != FALSE;
    }
    // Posting returns before the message is handled, so tests call this before they read the
    // journal. The assertion leaves only this function, not the test that called it.
    void WaitIdle() { ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID)); }
    // The record is on the heap because the handler reads it after the posting function has
    // returned. A call's own message carries the call in wParam and passes null here; an agent's
    // message names the call it belongs to.
    static LPARAM TimeRecord(CKvCall* pCall)
    {
        return reinterpret_cast<LPARAM>(new CKvCallStatPayload{COleDateTime(2026, 3, 2, 10, 5, 0), pCall});
    }
    size_t ErrorLines()
    {
        size_t n = 0;
        for (const auto& [nLevel, strText] : m_log.Lines()) n += strText.Find(u"scripted failure") >= 0;
        return n;
    }

    // The clock is declared first and the thread last. Members are destroyed in reverse order, so
    // the thread object goes before the script, the log and the clock it runs on.
    CTestClock m_clock;
    CMemoryAppLog m_log{5};
    std::shared_ptr<CScript> m_pScript = std::make_shared<CScript>();
    std::unique_ptr<CStatDBThread> m_pThread;
};

TEST_F(StatDbThreadTest, EachRetryFormTriesReconnectsSleepsAndLogsAsItsTableSays)
{
    using F = CStatDBThread::ERetry;
    struct Case {
        const char* pszName;
        F eForm;
        // 100 stands for a failure that outlasts the form: the limited forms in the table give up
        // after seven attempts at most.
        int nFailures;
        LONG nCode;
        bool bResult;
        int nAttempts;
        // Stores made beyond the first one, which the first attempt needs in any case.
        int nReconnects;
        ULONGLONG nSleptMs;
        size_t nLines;
    };
    // Sleeps are 60000 ms for the full, fixed and bounded forms. Full with 8 failures reconnects
    // and sleeps 8 times and succeeds on attempt 9, after 480000 ms. Fixed makes six attempts but
    // does nothing after the last, hence 5 reconnects and 5 sleeps; bounded reconnects and sleeps
    // after the sixth too, hence 6 and 6. Query makes seven attempts without sleeping. An error in
    // the data or command costs the full form a reconnect and a log line but no second attempt;
    // "not supported" ends at once with neither.
    const Case cases[] = {
        // A lost connection is waited out, however long it lasts: no record is dropped.
        {"full, connection lost for 8 attempts", F::Full, 8, E_CONNECTION, true, 9, 8, 8 * 60000, 0},
        {"full, failure without a code", F::Full, 2, 0, true, 3, 2, 2 * 60000, 0},
        {"full, duplicate key", F::Full, 1, E_DUPLICATE, false, 1, 1, 0, 1},
        {"full, errors in the command", F::Full, 1, static_cast<LONG>(0x80040E14), false, 1, 1, 0, 1},
        {"full, no such table", F::Full, 1, static_cast<LONG>(0x80040E37), false, 1, 1, 0, 1},
        {"full, data overflow", F::Full, 1, static_cast<LONG>(0x80040E57), false, 1, 1, 0, 1},
        {"full, not supported", F::Full, 1, static_cast<LONG>(E_NOTIMPL), false, 1, 0, 0, 0},
        {"fixed, always failing", F::Fixed, 100, E_CONNECTION, false, 6, 5, 5 * 60000, 0},
        {"fixed, tests no code", F::Fixed, 100, E_DUPLICATE, false, 6, 5, 5 * 60000, 0},
        {"fixed, succeeds on the third", F::Fixed, 2, E_CONNECTION, true, 3, 2, 2 * 60000, 0},
        {"fixed, not supported", F::Fixed, 100, static_cast<LONG>(E_NOTIMPL), false, 1, 0, 0, 0},
        {"once after 1 s", F::OnceAfterOneSecond, 100, E_CONNECTION, false, 1, 1, 1000, 0},
        {"once at once", F::OnceAtOnce, 100, E_CONNECTION, false, 1, 1, 0, 0},
        {"once", F::Once, 100, E_CONNECTION, false, 1, 0, 0, 0},
        {"query, always failing", F::Query, 100, E_CONNECTION, false, 7, 6, 0, 0},
        {"query, succeeds on the third", F::Query, 2, E_CONNECTION, true, 3, 2, 0, 0},
        {"query, not supported", F::Query, 100, static_cast<LONG>(E_NOTIMPL), false, 1, 0, 0, 0},
        {"full, first attempt succeeds", F::Full, 0, E_CONNECTION, true, 1, 0, 0, 0},
        // A sender waits for the bounded form: six attempts at most, each failure followed by a reconnect.
        {"bounded, always failing", F::Bounded, 100, E_CONNECTION, false, 6, 6, 6 * 60000, 0},
        {"bounded, succeeds on the sixth", F::Bounded, 5, E_CONNECTION, true, 6, 5, 5 * 60000, 0},
        {"bounded, duplicate key", F::Bounded, 1, E_DUPLICATE, false, 1, 1, 0, 1},
        {"bounded, not supported", F::Bounded, 100, static_cast<LONG>(E_NOTIMPL), false, 1, 0, 0, 0},
    };
    CNotedCall call(5, m_pScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A log for each case, so that the lines counted below come from this case alone.
        CMemoryAppLog log;
        // A new thread object has no facade yet, so each case starts by making its first store. It
        // is never started: the operation runs directly on the test's thread.
        m_pThread = std::make_unique<CStatDBThread>(
            [pScript = m_pScript] { return std::make_unique<CStatDb>(std::make_unique<CScriptedStore>(pScript)); });
        // The script is shared by all cases and its counters keep growing, so each case compares
        // differences.
        const int nStoresBefore = Stores();
        const int nAttemptsBefore = m_pScript->Count("call 5");
        // Also clears what the case before left over: after six attempts out of 100 failures, 94
        // would still be waiting.
        Fail(c.nFailures, c.nCode);
        const ULONGLONG nStart = GetTickCount64();
        // The operation receives the facade as an argument on each attempt, so after a reconnect
        // it works on the new one.
        EXPECT_EQ(m_pThread->RunStatOperation(c.eForm, [&](CStatDb& db) { return db.SaveCallStat(call, COleDateTime()); }),
                  c.bResult);
        EXPECT_EQ(m_pScript->Count("call 5") - nAttemptsBefore, c.nAttempts);
        // The first facade is made for the first attempt; each reconnect makes one more.
        EXPECT_EQ(Stores() - nStoresBefore - 1, c.nReconnects);
        // The comparison can be exact because ticks and sleeps both run on the test clock.
        EXPECT_EQ(GetTickCount64() - nStart, c.nSleptMs);
        size_t nLines = 0;
        for (const auto& [nLevel, strText] : log.Lines()) nLines += strText.Find(u"scripted failure") >= 0;
        EXPECT_EQ(nLines, c.nLines);
    }
}

TEST_F(StatDbThreadTest, FromTheServersStopOnTheFullFormGivesUpAfterItsSixAttempts)
{
    CNotedCall call(5, m_pScript);
    m_pThread = std::make_unique<CStatDBThread>(
        [pScript = m_pScript] { return std::make_unique<CStatDb>(std::make_unique<CScriptedStore>(pScript)); });
    // Without this call the full form would wait out all 100 failures and succeed on attempt 101.
    m_pThread->BoundRetriesForStop();
    Fail(100, E_CONNECTION);
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(m_pThread->RunStatOperation(CStatDBThread::ERetry::Full,
                                             [&](CStatDb& db) { return db.SaveCallStat(call, COleDateTime()); }));
    EXPECT_EQ(m_pScript->Count("call 5"), 6);
    // Six sleeps of 60000 ms make 360000 ms: a sleep follows the last failure as well, as in the
    // bounded form.
    EXPECT_EQ(GetTickCount64() - nStart, 6u * 60000u);
}

TEST_F(StatDbThreadTest, TheFirstMessageIsTheInitialisationAndItChecksInOrder)
{
    auto* pCall = new CNotedCall(7, m_pScript);
    // The thread is not running yet, so Post starts it first, and the message has to wait until
    // the initialisation is done.
    ASSERT_TRUE(Post(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pCall), TimeRecord(nullptr)));
    WaitIdle();
    // The check of the extra indexes has no entry, since it does not go through the scripted
    // store. Only the log lines below show its place between the numbers table and the rebuild.
    const std::vector<std::string> expected = {"verify", "numbers", "rebuild", "find xml", "xml tables", "views", "call 7"};
    EXPECT_EQ(m_pScript->Journal(), expected);
    std::vector<std::string> lines;
    // The text is cut from where the phrase begins, so whatever the log puts before it does not
    // enter the comparison.
    for (const auto& [nLevel, strText] : m_log.Lines())
        if (const int nAt = strText.Find(u"Initialize statistics thread"); nAt >= 0) lines.push_back(strText.Mid(nAt).ToUtf8());
    const std::vector<std::string> expectedLines = {
        "Initialize statistics thread - verifying database",
        "Initialize statistics thread - verifying numbers table",
        "Initialize statistics thread - verifying extra indexes",
        "Initialize statistics thread - rebuilding indexes",
        "Initialize statistics thread - creating views for tables with XML columns",
        "Initialize statistics thread - DONE",
    };
    EXPECT_EQ(lines, expectedLines);
    EXPECT_EQ(m_log.CountContaining(u"Running StatisticsCreateAndCheck.sql"), 1u)
        << "the index check cannot connect here: the script runs for it, once";
    // The pointer is converted to CObject before it becomes a number, because a conversion between
    // base and derived class can no longer adjust the address afterwards.
    ASSERT_TRUE(Post(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pCall)), 0));
    WaitIdle();
    EXPECT_EQ(m_pScript->Journal().back(), "call deleted");
}

TEST_F(StatDbThreadTest, TheScriptRunsOncePerInitialisationEvenWhenEveryCheckFails)
{
    {
        std::lock_guard<std::mutex> lock(m_pScript->mtx);
        // Both flags stay false for the whole test, so the check repeated after the script fails
        // as well and the sequence has to go on regardless.
        m_pScript->bVerifyDatabase = false;
        m_pScript->bNumbersTable = false;
    }
    ASSERT_TRUE(m_pThread->Start(true));
    WaitIdle();
    EXPECT_EQ(m_log.CountContaining(u"Running StatisticsCreateAndCheck.sql"), 1u);
    EXPECT_EQ(m_pScript->Count("verify"), 2) << "checked again on the new facade after the script";
    EXPECT_EQ(m_pScript->Count("numbers"), 1) << "a check after the script has run is passed over";
    EXPECT_EQ(m_pScript->Count("rebuild"), 1) << "the sequence goes on";
    EXPECT_EQ(m_pScript->Count("views"), 1);
    EXPECT_EQ(m_log.CountContaining(u"Initialize statistics thread - DONE"), 1u);
}

TEST_F(StatDbThreadTest, IdleClosesAfter15sEndsAfter5MinAndAPostRestartsWithAFreshInitialisation)
{
    ASSERT_TRUE(m_pThread->Start(true));
    WaitIdle();
    const int nStoresAfterStart = Stores();

    // A message restarts the countdown.
    m_clock.Advance(14000);
    // Posted 14 s after the start, 1 s before the idle close would be due.
    auto* pFirst = new CNotedCall(8, m_pScript);
    ASSERT_TRUE(Post(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pFirst), TimeRecord(nullptr)));
    ASSERT_TRUE(Post(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pFirst)), 0));
    WaitIdle();
    // 28 s have now passed since the start but only 14 s since the last messages, so a countdown
    // that was not restarted would have closed the connection by now.
    m_clock.Advance(14000);
    WaitIdle();
    EXPECT_EQ(m_pScript->Count("close"), 0) << "15 s have not passed since the last message";
    // Moves to the thread's own next deadline, which is the close timer 15 s after the last
    // message.
    ASSERT_TRUE(m_clock.AdvanceToDeadlineOf(m_pThread->m_nThreadID));
    WaitIdle();
    EXPECT_EQ(m_pScript->Count("close"), 1);
    EXPECT_TRUE(m_pThread->IsRunning()) << "the connection is closed, the thread keeps running";

    // The quit timer, armed with the first close timer, ends the thread 5 minutes after the last message.
    CSyncHandle hThread = m_pThread->m_hThread;  // the object lets go of it as the thread ends
    // 15 s of the idle time are already used, so this stops 1 s short of the end: with five
    // minutes, 15000 + 284000 = 299000 ms. The 1000 ms further down complete it.
    m_clock.Advance(CStatDBThread::QUIT_TIMER_MS - 16000);
    WaitIdle();
    EXPECT_TRUE(m_pThread->IsRunning());
    // Read again just before the end, so the check does not depend on how many closes the idle
    // minutes brought.
    const int nClosesBeforeEnd = m_pScript->Count("close");
    m_clock.Advance(1000);
    // Waits run on the test clock: no time-out that could pass.
    ASSERT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(m_pThread->IsRunning());
    EXPECT_EQ(m_pScript->Count("close"), nClosesBeforeEnd + 1) << "the thread's end closes the connection too";

    auto* pSecond = new CNotedCall(9, m_pScript);
    // Post finds the thread ended and starts it again on the same thread object, which is why the
    // list of tables survives while the facade does not.
    ASSERT_TRUE(Post(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pSecond), TimeRecord(nullptr)));
    WaitIdle();
    EXPECT_EQ(m_pScript->Count("verify"), 2) << "the restart initialises again";
    EXPECT_GT(Stores(), nStoresAfterStart) << "with a new facade";
    EXPECT_EQ(m_pScript->Count("find xml"), 1) << "the views are made once per thread object";
    // Only a lower bound is checked, because the entry appears once for each store that receives
    // the list and not once for each start.
    EXPECT_GE(m_pScript->Count("xml tables"), 2) << "the kept table list goes to every new store";
    const std::vector<std::string> journal = m_pScript->Journal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal.back(), "call 9") << "the post is handled after the initialisation";
    ASSERT_TRUE(Post(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pSecond)), 0));
    WaitIdle();
}

TEST_F(StatDbThreadTest, AMessageQueuedBehindTheIdleEndIsStillWritten)
{
    ASSERT_TRUE(m_pThread->Start(true));
    WaitIdle();
    // The quit timer's WM_QUIT is queued, then a message lands behind it before the loop ends.
    ASSERT_TRUE(m_pThread->Suspend());
    // The messages go directly to the queue and not through Post, which could start a thread.
    // While the thread is suspended the order is fixed: quit, save, delete.
    ASSERT_TRUE(m_pThread->PostRangeMessage(WM_QUIT, 0, 0));
    auto* pCall = new CNotedCall(11, m_pScript);
    ASSERT_TRUE(m_pThread->PostRangeMessage(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pCall), TimeRecord(nullptr)));
    ASSERT_TRUE(m_pThread->PostRangeMessage(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pCall)), 0));
    // Taken before the thread resumes, since from then on it may end at any moment and the object
    // would no longer hold the handle.
    CSyncHandle hThread = m_pThread->m_hThread;
    ASSERT_TRUE(m_pThread->Resume());
    ASSERT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
    std::vector<std::string> journal = m_pScript->Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "close") << "the connection is not left open";
    // Removes every "close", so the comparison of the last two entries does not depend on where
    // the connection was closed. The check that the very last entry is a close has to come before
    // this.
    std::erase(journal, std::string("close"));
    ASSERT_GE(journal.size(), 2u);
    const std::vector<std::string> tail(journal.end() - 2, journal.end());
    const std::vector<std::string> expected = {"call 11", "call deleted"};
    EXPECT_EQ(tail, expected) << "written, then freed, on the ending thread";
}

TEST_F(StatDbThreadTest, TheCallMessagesFreeEachPartOnceAndTheCallLastEvenThroughRetries)
{
    ASSERT_TRUE(m_pThread->Start(true));
    WaitIdle();
    auto* pCall = new CNotedCall(21, m_pScript);
    // The connection is away for the call row's first two attempts.
    Fail(2, E_CONNECTION);
    // With the thread suspended, all six messages are queued before the first is handled, so the
    // agents' messages and the deletion are already waiting behind the call while its row is being
    // retried.
    ASSERT_TRUE(m_pThread->Suspend());
    ASSERT_TRUE(Post(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pCall), TimeRecord(nullptr)));
    for (LONG nAgent : {31, 32}) {
        auto* pAgent = new CNotedAgent(nAgent, m_pScript);
        // The outbound row must be posted before the agent row: the agent is freed once its agent
        // row is handled, as the expected journal shows, and both messages carry the same pointer.
        ASSERT_TRUE(Post(WM_STAT_SAVE_OUTBOUND_GROUP_STAT, reinterpret_cast<WPARAM>(pAgent), TimeRecord(pCall)));
        ASSERT_TRUE(Post(WM_STAT_SAVE_AGENT_STAT, reinterpret_cast<WPARAM>(pAgent), TimeRecord(pCall)));
    }
    // Comes last because the time records of the agents' messages point to the call.
    ASSERT_TRUE(Post(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pCall)), 0));
    // The writer's sleeps through the outage pass at once on the test clock.
    const ULONGLONG nStart = GetTickCount64();
    ASSERT_TRUE(m_pThread->Resume());
    WaitIdle();
    // Two failed attempts, each followed by a sleep of 60000 ms, make 120000 ms; the agents' rows
    // add none.
    EXPECT_EQ(GetTickCount64() - nStart, 2u * 60000u);
    std::vector<std::string> journal;
    // The reconnects of the outage leave entries of their own between the attempts; they are
    // dropped so that only rows and deletions are compared.
    for (const std::string& s : m_pScript->Journal())
        if (s != "close" && s != "xml tables") journal.push_back(s);
    const std::vector<std::string> expected = {
        "call 21", "call 21", "call 21",
        "outbound 31 of 21", "agent 31 of 21", "agent 31 deleted",
        "outbound 32 of 21", "agent 32 of 21", "agent 32 deleted",
        "call deleted",
    };
    ASSERT_GE(journal.size(), expected.size());
    // Only the end of the journal is compared, because the entries of the initialisation stand
    // before it. The size is cast to a signed type as it is subtracted from an iterator.
    EXPECT_EQ(std::vector<std::string>(journal.end() - static_cast<long>(expected.size()), journal.end()), expected);
    // An outage that is waited out writes no error line, as in the retry table.
    EXPECT_EQ(ErrorLines(), 0u);
}

// A new alarm is sent and waited for, and takes the Id the writer stored; a stored one is posted. A
// delivery that fails leaves the copy with the alarm's side, which frees it (the leak check sees it).
TEST(StatAlarmWriter, ANewAlarmTakesTheStoredIdAStoredOneIsPostedAndARefusedCopyStaysWithTheSender)
{
    struct Case {
        const char* pszName;
        // 0 marks an alarm that has not been stored yet.
        LONG nAlarmId;
        BOOL bDelivered;
        UINT nExpectedMsg;
        // A new alarm takes 77 if delivered and stays at 0 if refused; a stored one keeps its 5
        // either way.
        LONG nExpectedId;
        bool bHandedOver;
    };
    const Case cases[] = {
        {"new alarm, sent", 0, TRUE, WM_STAT_SAVE_ALARM_1072, 77, true},
        {"new alarm, send refused", 0, FALSE, WM_STAT_SAVE_ALARM_1072, 0, false},
        {"stored alarm, posted", 5, TRUE, WM_STAT_SAVE_ALARM, 5, true},
        {"stored alarm, post refused", 5, FALSE, WM_STAT_SAVE_ALARM, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Starts at 0, so a case in which nothing is delivered fails the check of the message.
        UINT nMsg = 0;
        // Stands in for the writer thread's handlers, which own the copy once it is delivered.
        auto deliver = [&](UINT nMessage, WPARAM wParam, LPARAM lParam) -> BOOL {
            nMsg = nMessage;
            // The message is noted before the refusal, so the refused cases can check it too. The
            // copy is left alone here because it still belongs to the sender.
            if (!c.bDelivered) return FALSE;
            // A non-zero lParam is the address of the LONG that takes the new Id. It can be
            // written to here because the sender is still waiting.
            if (lParam != 0) *reinterpret_cast<LONG*>(lParam) = 77;
            delete reinterpret_cast<CAlarm*>(wParam);
            return TRUE;
        };
        // The same function serves for sending and for posting, so the message number tells which
        // way the alarm took.
        CStatAlarmWriter writer(deliver, deliver);
        CAlarm::SetStatisticsWriter(&writer);
        CAlarm alarm;
        alarm.SetId(c.nAlarmId);
        // Starts as the opposite of the expected value, so the check passes only if PostUpdate
        // really sets it.
        bool bHandedOver = !c.bHandedOver;
        EXPECT_EQ(alarm.PostUpdate(&bHandedOver), c.nExpectedId);
        EXPECT_EQ(bHandedOver, c.bHandedOver);
        EXPECT_EQ(nMsg, c.nExpectedMsg);
        // The registration is static while the writer lives only for this round of the loop, so it
        // has to be taken back before the writer is destroyed.
        CAlarm::SetStatisticsWriter(nullptr);
    }
}

}  // namespace

}  // namespace statdbthreadtest
