// A survey's availability details per quota token: the record's counts and byte layout, the tokens a
// category counts in, and, on the global list thread on both backends, the answer per ready list to an API
// client, the lists left out or retried, and the survey's appointment counts handed to its quota.
#include <gtest/gtest.h>

#include <mutex>

#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listsurveyavailability.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/requesterpeers.h"

namespace {

using Details = CQuotaTokenAvailabilityDetails;

// Checks the availability counts kept per quota token, first on the record and the counting
// functions directly, then through messages to the global list thread. CQuotaRuntime stands in for
// the survey quota: it notes the calls it gets, and its switches make locks, impact or version
// fail to fit. The thread's answers are read from a test API socket, the runtime's notes and the
// log. The runtime is installed through a global pointer, so it has to be removed before the
// object goes away. ReadLong takes four bytes of an answer, low byte first, as one signed number.
LONG ReadLong(const std::vector<BYTE>& block, size_t nOffset)
{
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(block[nOffset + i]) << (8 * i);
    return static_cast<LONG>(n);
}

// The quota as the tests want it: every category counts in tokens 3 and 5 unless it is empty.
class CQuotaRuntime : public ISurveyQuotaRuntime {
public:
    void SetReady(LONG nSurveyId) override { Note("ready " + std::to_string(nSurveyId)); }
    // The same version for any survey. Raising m_nVersion makes the categories a list already
    // holds look outdated.
    LONG GetQuotaVersion(LONG) override { return m_nVersion; }
    void SetAppointmentCounts(LONG nSurveyId, const std::map<CContactCategory, std::pair<LONG, LONG>>& counts) override
    {
        Note("appointments " + std::to_string(nSurveyId) + " " + std::to_string(counts.size()));
    }
    void SetQuotaUsable(LONG nSurveyId) override { Note("usable " + std::to_string(nSurveyId)); }
    bool ResetAvailableCounts(LONG nSurveyId) override
    {
        Note("reset " + std::to_string(nSurveyId));
        return true;
    }
    // False means the locks were not obtained, and fn has then not run. Otherwise fn runs on the
    // calling thread before this returns.
    bool WithQuotaRead(LONG, const std::function<void()>& fn) override
    {
        if (!m_bLocks) return false;
        fn();
        return true;
    }
    // On false the tokens stay as the caller passed them, and the counts can only go to the
    // totals.
    bool GetCategoryImpact(LONG, const CContactCategory& category, std::set<int>& tokens) override
    {
        if (!m_bImpact) return false;
        tokens = {3, 5};
        (void)category;
        return true;
    }
    bool HasCategoryLength(LONG, const CContactCategory&) override { return true; }
    // Hands over the notes and empties the store under one lock, so each check sees just what was
    // noted since the previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notes, {});
    }
    LONG m_nVersion = 0;
    bool m_bLocks = true;
    bool m_bImpact = true;

private:
    void Note(const std::string& str)
    {
        std::lock_guard lock(m_mutex);
        m_notes.push_back(str);
    }
    // Notes can be written on the list thread while the test's own thread takes them.
    std::mutex m_mutex;
    std::vector<std::string> m_notes;
};

}  // namespace

TEST(QuotaTokenAvailabilityDetails, CountsByResultAndLayout)
{
    Details details(7);
    // result, available, now, call-backs, then the seven unavailable counts; what Add answers.
    EXPECT_EQ(7 + 0, details.Add(5, 10, 4, 3, 1, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(2, details.Add(-1, 6, 2, 9, 2, 0, 0, 0, 0, 0, 0));      // no call-backs without a channel
    EXPECT_EQ(3 + 8, details.Add(Details::kOverMaxCallsResult, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0));
    // Results 29 and 0 are refused: Add answers 0 and none of the fifties reaches a count. Result
    // -1 above is accepted and lands in slot 0 of the per-result counts.
    EXPECT_EQ(0, details.Add(29, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50));
    EXPECT_EQ(0, details.Add(0, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50));
    // The total of 36 is 16 available, 11 call-backs and 9 unavailable. The 16 are 10 + 6 and the
    // 11 are 3 + 8, as the 9 call-backs given with result -1 are dropped.
    const std::vector<std::pair<size_t, LONG>> expected{
        {Details::TOKEN, 7},       {Details::TOTAL, 20 + 8 + 8}, {Details::AVAILABLE, 16},    {Details::AVAILABLE_NOW, 6},
        {Details::CALLBACKS, 11},  {Details::OVER_MAX_CALLBACKS, 8}, {Details::QUOTA_REACHED, 3}, {Details::FILTERED, 1},
        {Details::AVAILABLE_PER_RESULT + 5, 10}, {Details::AVAILABLE_PER_RESULT + 0, 6}, {Details::AVAILABLE_NOW_PER_RESULT + 5, 4},
        {Details::CALLBACKS_PER_RESULT + 5, 3},  {Details::UNAVAILABLE_PER_RESULT + 5, 7}, {Details::UNAVAILABLE_PER_RESULT + 0, 2},
        {Details::UNAVAILABLE_PER_RESULT + 28, 0},
    };
    for (const auto& [nIndex, nValue] : expected) EXPECT_EQ(nValue, details.Get(nIndex)) << nIndex;

    // One byte too few: Serialize must refuse, and the fill value shows that the start of the
    // buffer was not written.
    std::vector<BYTE> bytes(Details::kBytes - 1, 0xAB);
    EXPECT_FALSE(details.Serialize(bytes.data(), bytes.size()));
    EXPECT_EQ(0xAB, bytes[0]);
    bytes.assign(Details::kBytes, 0);
    ASSERT_TRUE(details.Serialize(bytes.data(), bytes.size()));
    EXPECT_EQ(516u, bytes.size());
    // Each field takes four bytes at its index times 4, so field 1 starts at byte 4.
    for (size_t i = 0; i < Details::kFields; ++i) EXPECT_EQ(details.Get(i), ReadLong(bytes, i * 4)) << i;
}

TEST(QuotaTokenAvailabilityDetails, ACategoryCountsInEachOfItsTokensAndOnceInTheTotals)
{
    CQuotaRuntime runtime;
    InstallSurveyQuotaRuntime(&runtime);
    std::map<int, listsurveyavailability::CAvailabilityMap> perResult;
    CContactListTypes::AvailabilitySize size;
    size.nAvailableNowOrLater = 4;
    size.nAvailableNow = 1;
    perResult[3][CContactCategory()] = size;
    perResult[29][CContactCategory()] = size;
    perResult[40][CContactCategory()] = size;  // not a result the details know
    listsurveyavailability::CDetailsMap details;
    // Only result 3 counts, because 29 and 40 are refused, so each record shows 4 and not 12. The
    // category reaches tokens 3 and 5 and the totals under token 0, where it counts once, not once
    // per token.
    listsurveyavailability::AddCounts(12, 7, CString(u"Survey"), perResult, details);
    ASSERT_EQ(3u, details.size());
    for (const LONG nToken : {0, 3, 5}) EXPECT_EQ(4, details.at(nToken).Get(Details::AVAILABLE)) << nToken;
    const std::vector<BYTE> block = listsurveyavailability::Serialize(details);
    ASSERT_EQ(3 * Details::kBytes, block.size());
    EXPECT_EQ(0, ReadLong(block, 0));  // the totals first
    EXPECT_EQ(3, ReadLong(block, Details::kBytes));

    // Without an impact the counts reach the totals alone.
    runtime.m_bImpact = false;
    // Emptied so that the single record expected below can only come from this call.
    details.clear();
    listsurveyavailability::AddCounts(12, 7, CString(u"Survey"), perResult, details);
    ASSERT_EQ(1u, details.size());
    EXPECT_EQ(4, details.at(0).Get(Details::AVAILABLE));
    // The runtime is a local object; the global pointer must not outlive it.
    InstallSurveyQuotaRuntime(nullptr);
}

namespace {

class CAvailabilityApp : public CQelApp {
public:
    // The fixture's unique_ptr owns the application object, so it must not delete itself when its
    // thread ends.
    CAvailabilityApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    std::shared_ptr<IQelDb> CreateConfigDb(bool, bool) override { return nullptr; }
};

class SurveyAvailabilityTest : public CListDbTest {
protected:
    // Returning after a failed or skipped base setup is needed because a fatal assertion there
    // leaves only that function. Survey 12 names list 7 in its list order, which ties the two
    // together. Socket 55 is opened before the API source that refers to it is registered.
    void SetUp() override
    {
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        MarkAsListsDatabase();
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(12);
        pTask->SetName(U("Survey 12"));
        pTask->SetListOrderText(U("7"));
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
        m_pApp = std::make_unique<CAvailabilityApp>();
        CRequesterLinks links;
        links.pApiSockets = &m_sockets;
        m_pApp->SetRequesterLinks(links);
        m_sockets.Open(55);
        m_nApi = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, 55, 0, 3, 1);
        InstallSurveyQuotaRuntime(&m_runtime);
        SetAppLog(&m_log);
        Open();
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"ExtId\",\"Phone\") VALUES (1,1,1,'5551')"));
    }
    void TearDown() override
    {
        // The thread goes first, as it uses the runtime, the requester and the application removed
        // after it.
        CContactListGlobalThread::GetInstance().Stop(true);
        InstallSurveyQuotaRuntime(nullptr);
        RemoveSupervisorActionSource(m_nApi);
        // Reset by hand because the application holds a pointer to m_sockets, and members are
        // destroyed in reverse order, so m_sockets would otherwise go before it.
        m_pApp.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CListDbTest::TearDown();
    }
    // The tests look at sockets, notes and log right after this returns, so they rely on the
    // message having been handled by then.
    static bool Send(UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        return CContactListGlobalThread::GetInstance().SendRangeMessage(nMsg, wParam, lParam);
    }
    // The request travels as a plain pointer in the WPARAM. Neither it nor its id vector is freed
    // by the tests after sending, so a request must not be sent twice.
    static WPARAM Request(int nRequester, const std::vector<LONG>& arrIds, LONGLONG nAttempts = 0)
    {
        auto* pRequest = new SurveyAvailabilityRequest();
        pRequest->nRequester = nRequester;
        pRequest->nRequestId = 77;
        pRequest->nSurveyId = 12;
        pRequest->pListIds = new std::vector<LONG>(arrIds);
        pRequest->nChannel = 1;
        pRequest->nAttempts = nAttempts;
        return reinterpret_cast<WPARAM>(pRequest);
    }

    std::unique_ptr<CAvailabilityApp> m_pApp;
    requesterpeers::CTestApiSockets m_sockets;
    int m_nApi = 0;
    CQuotaRuntime m_runtime;
};

}  // namespace

TEST_P(SurveyAvailabilityTest, EachReadyListIsAnsweredAndALaggingOneWaits)
{
    // List 99 does not exist and gets no answer; list 7 is ready and answered with the totals first.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_AVAILABILITY, Request(m_nApi, {99, 7}), 0));
    ASSERT_EQ(1u, m_sockets.m_lines.size());
    const std::vector<std::vector<BYTE>>& blocks = m_sockets.m_mapSockets.at(55)->m_blocks;
    ASSERT_EQ(1u, blocks.size());
    const size_t nRecords = blocks[0].size() / Details::kBytes;
    EXPECT_EQ(3u, nRecords);
    // The line repeats request id 77 and gives the size of the block twice; the block itself
    // arrives separately.
    EXPECT_EQ("api: QTAAVL 77 0 " + std::to_string(blocks[0].size()) + " " + std::to_string(blocks[0].size()), m_sockets.m_lines[0]);
    EXPECT_EQ(0, ReadLong(blocks[0], 0));
    // The one contact inserted by SetUp. Field indexes become byte offsets by multiplying by 4.
    EXPECT_EQ(1, ReadLong(blocks[0], 4 * Details::TOTAL));
    // Noted once, although the request named two lists.
    EXPECT_EQ(std::vector<std::string>{"ready 12"}, m_runtime.Take());

    // Without the quota's locks the totals go out empty.
    m_runtime.m_bLocks = false;
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_AVAILABILITY, Request(m_nApi, {7}), 0));
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(Details::kBytes, blocks[1].size());
    // WithQuotaRead refused and nothing was counted, but the client still gets one record, the
    // totals with 0.
    EXPECT_EQ(0, ReadLong(blocks[1], 4 * Details::TOTAL));

    // Categories of an older quota version: no answer now; after 100 retries the request is given up.
    m_runtime.m_nVersion = 4;
    // 101 attempts lie above the limit of 100, so the request is dropped with a log line. The same
    // request with no attempts behind it, sent next, is put off instead, and the number of blocks
    // stays at 2 both times.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_AVAILABILITY, Request(m_nApi, {7}, 101), 1));
    EXPECT_EQ(2u, blocks.size());
    EXPECT_EQ(1u, m_log.CountContaining(u"Quota categories for list 7 aren't up-to-date. Because 101 attempts have been done for this "
                                         u"request already, this request will be abandoned."));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_AVAILABILITY, Request(m_nApi, {7}), 0));
    EXPECT_EQ(1u, m_log.CountContaining(u"Quota categories for list 7 aren't up-to-date. A new attempt for this list will be done later."));
    // An unknown requester is not answered.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_AVAILABILITY, Request(9999, {7}), 0));
    EXPECT_EQ(2u, blocks.size());
}

TEST_P(SurveyAvailabilityTest, AppointmentCountsReachTheSurveyAndTheQuotaBecomesUsable)
{
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS, 12, 1));
    // The order matters: the counts arrive before the quota is declared usable. The 0 is the
    // number of categories, as the only contact has no appointment.
    const std::vector<std::string> expected{"appointments 12 0", "usable 12"};
    EXPECT_EQ(expected, m_runtime.Take());
    // Unverified tables are only warned about; the counts are handed over all the same.
    EXPECT_EQ(1u, m_log.CountContaining(u"List 7 tables not verified while updating appointment counts ... this could cause problems!"));
    // A survey that does not exist is passed over; a reset comes before the lists recount.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS, 13, 1));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_SURVEY_CATEGORY_SIZES, 12, 1));
    // One note for two messages: survey 13 left none, and the reset belongs to survey 12.
    EXPECT_EQ(std::vector<std::string>{"reset 12"}, m_runtime.Take());
}

// Runs both availability tests once per backend; the plain TEST cases above need no database and
// run once.
QEL_INSTANTIATE_BACKENDS(SurveyAvailabilityTest);
