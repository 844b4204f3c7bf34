// The SLA thread: each pass runs every SLA's procedure for all agents and for every inbound group, stores
// what lies in range, hands the values to the main thread and refreshes the SLA view; passes follow the
// refresh rate and a pass that takes longer pushes the next one back. Time is the test clock's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/webserver.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/sla.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/app/qelapp.h"
#include "server/app/slathread.h"
#include "server/stats/statstorebase.h"
#include "tevcmn/propertylist.h"

namespace {

// What the store was asked, and what it answers: by default the group id of the call plus 10.
struct CStoreScript {
    // Held by the store and by TakeCalls, which may run on different threads. The tests assign
    // fnAnswer without it, so an answer has to be in place before a started thread can call the
    // store.
    std::mutex mtx;
    std::vector<std::string> calls;
    std::function<int(const std::string&)> fnAnswer;
};

// The thread object owns its store, but the script is shared with the fixture, so a test can still
// read the calls after the thread and its store are gone.
class CScriptedStore : public CStatStoreBase {
public:
    explicit CScriptedStore(std::shared_ptr<CStoreScript> pScript) : m_pScript(std::move(pScript)) {}
    int RunStoredProcedure(const CString& strStatement) override
    {
        const std::string str = strStatement.ToUtf8();
        std::function<int(const std::string&)> fn;
        {
            // The answer is copied under the lock and called after its release. An answer may
            // therefore edit an SLA or move the clock without holding up another user of the
            // script.
            std::lock_guard lock(m_pScript->mtx);
            m_pScript->calls.push_back(str);
            fn = m_pScript->fnAnswer;
        }
        return fn ? fn(str) : 0;
    }

private:
    std::shared_ptr<CStoreScript> m_pScript;
};

class CCountingView : public ISLAView {
public:
    void Refresh() override { ++m_nRefreshes; }
    // Atomic because a started thread may refresh the view while the test reads the count.
    std::atomic<int> m_nRefreshes{0};
};

// Its log lines are kept: the application is the process's log.
class CSlaApp : public CQelApp {
public:
    // The application is a member of the fixture and not made with new, so it must not delete
    // itself.
    CSlaApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    void WriteLogLine(const CString& strText, int) override
    {
        std::lock_guard lock(m_mtx);
        m_arrLines.push_back(strText);
    }
    size_t CountContaining(const char16_t* pszPart)
    {
        std::lock_guard lock(m_mtx);
        size_t n = 0;
        // Find gives the position or -1, so a match at position 0 counts too. A line counts once,
        // however often it contains the text.
        for (const CString& strLine : m_arrLines) n += strLine.Find(pszPart) >= 0 ? 1 : 0;
        return n;
    }

private:
    std::mutex m_mtx;
    std::vector<CString> m_arrLines;
};

// The activator is passed as a plain function pointer, which cannot carry a counter of its own,
// hence the global. It outlives a test, so the test that uses it sets it to 0 first.
std::atomic<int> g_nActivations{0};
void CountActivation()
{
    ++g_nActivations;
}

// Of the three SLAs only number 1 is live and has a procedure, and of the groups 4 and 5 are live.
// One full pass therefore makes three calls: for 0 (all agents), 4 and 5.
class SlaThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DrainMainThread();  // the test thread's queue exists before the SLA thread posts to it
        m_app.SetSLAView(&m_view);
        AddSla(1, u"SLA_A");
        AddSla(2, u"");
        AddSla(3, u"SLA_C", true);
        AddGroup(4);
        AddGroup(5);
        AddGroup(6, true);
        // In "{call dbo.SLA_A(4)}" the text after the bracket is "4)}". stoi stops at the closing
        // bracket and gives 4, so the answer is 14; for all agents it is 10.
        m_pScript->fnAnswer = [](const std::string& str) {
            const size_t nOpen = str.find('(');
            return std::stoi(str.substr(nOpen + 1)) + 10;
        };
    }
    // The SLAs, groups, settings and the activator live in static registries and would otherwise
    // carry over into the next test. Draining also frees the result texts still waiting in the
    // queue.
    void TearDown() override
    {
        DrainMainThread();
        CSLA::EraseAll();
        CInboundGroup::EraseAll();
        CGeneralSetting::EraseAll();
        CWebServer::SetActivator(nullptr);
    }
    static void AddSla(LONG nId, const char16_t* pszProcedure, bool bDeleted = false)
    {
        auto pSla = std::make_shared<CSLA>();
        pSla->SetId(nId);
        pSla->SetName(CString::FromUtf8("sla " + std::to_string(nId)));
        pSla->SetStoredProcedure(CString(pszProcedure));
        pSla->SetDeleted(bDeleted);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(CSLA::Add(pSla, true));
    }
    static void AddGroup(LONG nId, bool bDeleted = false)
    {
        auto pGroup = std::make_shared<CInboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString::FromUtf8("group " + std::to_string(nId)));
        pGroup->SetDeleted(bDeleted);
        ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    }
    // Each thread object gets a store of its own, but all of them write to the one script. Until
    // Start is called, CalculateSLAs runs on the test's own thread and needs no waiting.
    std::unique_ptr<CSLAThread> MakeThread() { return std::make_unique<CSLAThread>(std::make_unique<CScriptedStore>(m_pScript)); }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard lock(m_pScript->mtx);
        // The list is emptied as it is returned, so each call yields just the calls made since the
        // one before.
        return std::exchange(m_pScript->calls, {});
    }
    // The SLA values the main thread was handed, as "id: text", in posting order.
    std::vector<std::pair<LONG, CString>> TakeResults()
    {
        std::vector<std::pair<LONG, CString>> results;
        MSG msg;
        // The same message as lower and upper bound takes only SLA results and leaves other
        // messages in the queue.
        while (PeekMessage(&msg, WM_MAIN_SLA_RESULT, WM_MAIN_SLA_RESULT, PM_REMOVE)) {
            // lParam carries a text on the heap whose ownership goes to the receiver, so it is
            // freed here after the copy.
            std::unique_ptr<CString> pText(reinterpret_cast<CString*>(msg.lParam));
            results.emplace_back(static_cast<LONG>(msg.wParam), *pText);
        }
        return results;
    }
    void DrainMainThread() { TakeResults(); }
    // Gives up after 1000 rounds of 10 ms, about ten seconds. Results are added to what the vector
    // already holds, so it has to be cleared before waiting for a new pass.
    bool WaitForResults(size_t nCount, std::vector<std::pair<LONG, CString>>& results)
    {
        // Real time, not the test clock's: Sleep would move the clock and run the thread's timers early.
        for (int i = 0; i < 1000 && results.size() < nCount; ++i) {
            for (auto& result : TakeResults()) results.push_back(result);
            if (results.size() < nCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return results.size() >= nCount;
    }
    static LONG Now() { return static_cast<LONG>(GetWallClockSeconds()); }

    CTestClock m_clock{2026, 7, 14, 11, 10, 20};
    CSlaApp m_app;
    CCountingView m_view;
    std::shared_ptr<CStoreScript> m_pScript = std::make_shared<CStoreScript>();
};

TEST_F(SlaThreadTest, APassComputesEveryLiveSlaForAllAndEachLiveGroup)
{
    m_pScript->fnAnswer = [](const std::string& str) {
        if (str == "{call dbo.SLA_A(0)}") return 80;
        if (str == "{call dbo.SLA_A(4)}") return 150;  // out of range: not stored
        return 40;
    };
    const auto pThread = MakeThread();
    pThread->CalculateSLAs();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"{call dbo.SLA_A(0)}", "{call dbo.SLA_A(4)}", "{call dbo.SLA_A(5)}"}))
        << "no call for the SLA without procedure, the deleted SLA or the deleted group";
    const std::shared_ptr<const CSLA> pSla = CSLA::GetObject(1);
    EXPECT_EQ(pSla->GetSlaValue(0), 80);
    EXPECT_EQ(pSla->GetSlaValue(5), 40);
    // The 150 answered for group 4 is dropped and not cut down to a limit, so the group reads as
    // if it had never been computed.
    EXPECT_EQ(pSla->GetSlaValue(4), 100) << "a group without a value reads 100";

    const auto results = TakeResults();
    ASSERT_EQ(results.size(), 1u) << "the SLA without procedure is not posted";
    EXPECT_EQ(results[0].first, 1);
    const CPropertyList values(results[0].second);
    // The text is a property list keyed by group id. Group 4 has no entry, which leaves 0 and 5.
    EXPECT_EQ(values.GetCount(), 2);
    EXPECT_EQ(values.GetPropertyLong(u"0", -1), 80);
    EXPECT_EQ(values.GetPropertyLong(u"5", -1), 40);
    EXPECT_EQ(m_view.m_nRefreshes.load(), 1);
}

TEST_F(SlaThreadTest, TheNextPassFollowsTheRateOrTheDurationOfALongPass)
{
    // Rate and pass length are in milliseconds, the next run time in whole seconds: a rate of 1500
    // gives 1. In the third case the pass takes 75 s against a rate of 60 s, so the next one
    // starts 75 s after its end.
    struct {
        LONG nRate;
        DWORD dwPassMs;
        LONG nNextAfterEnd;
        bool bWarning;
    } cases[] = {
        {1500, 0, 1, false},
        {60000, 0, 60, false},
        {60000, 75000, 75, true},
        {5000, 5000, 5, false},  // as long as the rate: no warning
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nRate);
        CSettings::SetInt(GS_SLA_REFRESH_RATE, c.nRate);
        bool bFirst = true;
        m_pScript->fnAnswer = [&](const std::string&) {
            // Only the first call moves the clock. The three calls of a pass then take dwPassMs
            // together and not three times that, and the later passes take no time.
            if (bFirst && c.dwPassMs) m_clock.Advance(c.dwPassMs);
            bFirst = false;
            return 50;
        };
        const char16_t* pszWarning = u"SLA Calculation needs 75 sec. This time is higher then the SLA refresh rate. "
                                     u"The refresh rate will be adjusted from 60000 to 75000.";
        // The log is kept over all cases, so each case compares counts from before and after its
        // own pass.
        const size_t nWarnings = m_app.CountContaining(u"SLA Calculation needs");
        const size_t nLongWarnings = m_app.CountContaining(pszWarning);
        const auto pThread = MakeThread();
        pThread->CalculateSLAs();
        const LONG nEnd = Now();
        EXPECT_EQ(pThread->GetNextRunTime(), nEnd + c.nNextAfterEnd);
        EXPECT_EQ(m_app.CountContaining(pszWarning) - nLongWarnings, c.bWarning ? 1u : 0u);
        EXPECT_EQ(m_app.CountContaining(u"SLA Calculation needs") - nWarnings, c.bWarning ? 1u : 0u);
        // Drops the calls of the first pass, so that the next check sees only those of the second
        // attempt.
        TakeCalls();
        pThread->CalculateSLAs();
        EXPECT_TRUE(TakeCalls().empty()) << "not before the next run time";
        // Moves the clock exactly to the next run time, which must already count as due.
        m_clock.Advance(static_cast<DWORD>(c.nNextAfterEnd) * 1000);
        pThread->CalculateSLAs();
        EXPECT_FALSE(TakeCalls().empty());
        DrainMainThread();
    }
}

TEST_F(SlaThreadTest, AnSlaEditedDuringThePassGetsItsValuesInTheNewVersion)
{
    // The procedure is called three times in the pass, but the edit must happen once: during the
    // first call, when the pass has already taken up the SLA.
    bool bEdited = false;
    m_pScript->fnAnswer = [&](const std::string&) {
        if (!bEdited) {
            bEdited = true;
            CLFObjectEdit<CSLA> edit(CSLA::GetObject(1));
            edit->SetName(CString(u"renamed"));
            // ASSERT_TRUE returns without a value and would not compile in a lambda that returns
            // int.
            EXPECT_TRUE(edit.Save(false));
        }
        return 70;
    };
    MakeThread()->CalculateSLAs();
    // Fetched again after the pass, because the edit has put a new version in the registry. Both
    // the value computed around the edit (0) and a later one (4) must be there.
    const std::shared_ptr<const CSLA> pSla = CSLA::GetObject(1);
    EXPECT_EQ(pSla->GetName(), CString(u"renamed"));
    EXPECT_EQ(pSla->GetSlaValue(0), 70);
    EXPECT_EQ(pSla->GetSlaValue(4), 70);
}

TEST_F(SlaThreadTest, NothingRunsWhileTheApplicationStops)
{
    // The stop is requested before the pass, which then must leave out the calls, the posting and
    // the refresh alike.
    m_app.RequestStop();
    MakeThread()->CalculateSLAs();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeResults().empty());
    EXPECT_EQ(m_view.m_nRefreshes.load(), 0);
}

TEST_F(SlaThreadTest, TheThreadPassesAtOnceThenAtTheRateAndStopsAfterItsPass)
{
    CSettings::SetInt(GS_SLA_REFRESH_RATE, 10000);
    CSettings::SetBool(GS_WEB_TRY_TO_KEEP_TEVRAEXT_RUNNING_AUTOMATICALLY, true);
    g_nActivations = 0;
    CWebServer::SetActivator(&CountActivation);
    const auto pThread = MakeThread();
    ASSERT_TRUE(pThread->Start(false));
    std::vector<std::pair<LONG, CString>> results;
    ASSERT_TRUE(WaitForResults(1, results)) << "the first pass runs at once";
    // The result may arrive before the cycle has ended. Only when the thread waits again is its
    // work with the web servers done and the counter settled.
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(pThread->m_nThreadID));
    EXPECT_EQ(g_nActivations.load(), 1) << "the web servers with the first cycle";
    // Cycles until the rate has passed: no further pass before.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_clock.AdvanceToDeadlineOf(pThread->m_nThreadID));
    // The last cycle must be over before the clock moves on: a timer it set afterwards would count from
    // the moved clock and never come due.
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(pThread->m_nThreadID));
    EXPECT_EQ(TakeResults().size(), 0u);
    m_clock.Advance(10000);
    // Without this the old result would satisfy the wait at once and the second pass would go
    // unchecked.
    results.clear();
    ASSERT_TRUE(WaitForResults(1, results));
    EXPECT_EQ(results[0].first, 1);
    EXPECT_EQ(g_nActivations.load(), 1) << "once a minute at most";
    // The thread works with the application, the view and the registries, so it has to end before
    // TearDown empties them.
    pThread->Stop();
    EXPECT_FALSE(pThread->IsRunning());
}

}  // namespace
