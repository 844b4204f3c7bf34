// The list's run-time state on its own (no list, no threads): its initial values, counters, flags, the
// exchange of the automatic-recalculation time, and the diagnostic state text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/listruntimestate.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"
#include "testsupport/assertcount.h"
#include "testsupport/categories.h"
#include "testsupport/timezone.h"

namespace {

// The value 0 of the OLE date type. The automatic-recalculation time reads as this valid date
// before one is stored, so it can serve as the expected value of the first exchange.
const COleDateTime kZeroTime(1899, 12, 30, 0, 0, 0);

// Holds a thread until all of a group have arrived, so that they race in earnest.
class CStartLine {
public:
    // The number must match the threads that call Arrive: with fewer, those waiting would spin for
    // ever. The count never goes up again, so an object serves one start only.
    explicit CStartLine(int nThreads) : m_nWaiting(nThreads) {}
    void Arrive()
    {
        // Each arrival lowers the count atomically. The last one brings it to 0, which releases
        // the waiting threads at almost the same moment.
        m_nWaiting.fetch_sub(1);
        while (m_nWaiting.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> m_nWaiting;
};

// Adds nothing to the assertion counter; it only gives these tests their own group.
class ListStateTest : public CAssertCounter {
};

// Fixes the values other code may rely on before anything has been set. "Not yet" has two forms
// here: three of the times have the status null, while the recalculation time is a valid zero
// date.
TEST_F(ListStateTest, ANewStateStartsFromItsInitialValues)
{
    CContactListState state(7);
    EXPECT_FALSE(state.HasThreads());
    EXPECT_FALSE(state.IsRecalculatingCategories());
    EXPECT_EQ(0, state.GetChangeCounter());
    // Version 0 equals the counter, and no list update is remembered, so nothing counts as
    // outdated.
    EXPECT_FALSE(state.IsBeforeLastListUpdate(0));
    EXPECT_EQ(0, state.GetCategoriesQuotaNumber(true));
    EXPECT_EQ(0, state.GetCategoriesQuotaNumber(false));
    EXPECT_EQ(0, state.GetTablesVerificationState());
    EXPECT_EQ(10000u, state.GetLockTimeout());
    EXPECT_FALSE(state.IsTelephonyStartedManually());
    EXPECT_FALSE(state.HasContactsAvailableIgnoringQuota());
    for (const COleDateTime& odt : {state.GetStartTimeCallbacksSuspended(), state.GetTimeNextAvailable(), state.GetTimeLastSizeUpdate()})
        EXPECT_EQ(COleDateTime::null, odt.GetStatus());
    EXPECT_EQ(kZeroTime, state.GetLastAutoRecalculationTime());
    // Request ids start at 1, so 0 is not handed out at the start.
    EXPECT_EQ(1, state.NewRequestId());
    EXPECT_EQ(2, state.NewRequestId());
}

// Three changes of totals lead to 3, then a list update leads to 4 and is remembered there.
// Version 3 is before it and version 4 is not; the next change of totals raises the counter to 5
// but leaves the remembered 4 alone.
TEST_F(ListStateTest, ChangeCounterRemembersTheLastListUpdate)
{
    CContactListState state(7);
    for (int i = 0; i < 3; ++i) state.IncrementChangeCounter(false);
    EXPECT_FALSE(state.IsBeforeLastListUpdate(0));  // no list update yet
    state.IncrementChangeCounter(true);
    EXPECT_EQ(4, state.GetChangeCounter());
    EXPECT_TRUE(state.IsBeforeLastListUpdate(3));
    EXPECT_FALSE(state.IsBeforeLastListUpdate(4));
    state.IncrementChangeCounter(false);
    EXPECT_EQ(5, state.GetChangeCounter());
    EXPECT_FALSE(state.IsBeforeLastListUpdate(4));  // a totals change is not a list update
}

TEST_F(ListStateTest, FlagsAndNumbersKeepTheirKinds)
{
    CContactListState state(7);
    // The first argument names the kind of run, with or without an interview, and the second
    // switches it on or off. The query is true while either kind is running.
    state.SetRecalculatingCategories(true, true);
    EXPECT_TRUE(state.IsRecalculatingCategories());
    state.SetRecalculatingCategories(false, true);
    state.SetRecalculatingCategories(true, false);
    EXPECT_TRUE(state.IsRecalculatingCategories());  // the run without an interview still goes on
    state.SetRecalculatingCategories(false, false);
    EXPECT_FALSE(state.IsRecalculatingCategories());

    // Two different numbers, so that a mix-up of the two kinds would show.
    state.SetCategoriesQuotaNumber(true, 12);
    state.SetCategoriesQuotaNumber(false, 13);
    EXPECT_EQ(12, state.GetCategoriesQuotaNumber(true));
    EXPECT_EQ(13, state.GetCategoriesQuotaNumber(false));

    state.SetTelephonyStartedManually(true);
    state.SetTelephonyStartedManually(false);
    EXPECT_TRUE(state.IsTelephonyStartedManually());  // never returns to false
}

// Works as a compare-and-set: the new time is stored only if the caller passes the time that is
// stored now. Of several callers that saw the same time, one can thus win and the others learn
// that they came too late.
TEST_F(ListStateTest, AutomaticRecalculationTimeIsReplacedOnlyFromTheValueSeen)
{
    const CScopedTimeZone zone("America/New_York");
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    CContactListState state(7);
    const COleDateTime odtFirst = COleDateTime::GetCurrentTime();
    EXPECT_FALSE(state.ExchangeLastAutoRecalculationTime(odtFirst, odtFirst));  // nothing stored: only the zero time matches
    EXPECT_TRUE(state.ExchangeLastAutoRecalculationTime(odtFirst, state.GetLastAutoRecalculationTime()));
    EXPECT_EQ(odtFirst, state.GetLastAutoRecalculationTime());
    // Moves the clock so that the second time differs from the first; otherwise the refusals below
    // would prove nothing.
    clock.Advance(181000);
    const COleDateTime odtSecond = COleDateTime::GetCurrentTime();
    EXPECT_FALSE(state.ExchangeLastAutoRecalculationTime(odtSecond, kZeroTime));
    EXPECT_TRUE(state.ExchangeLastAutoRecalculationTime(odtSecond, odtFirst));
    // The same call as the one before, but the stored time is now odtSecond, so odtFirst no longer
    // matches.
    EXPECT_FALSE(state.ExchangeLastAutoRecalculationTime(odtSecond, odtFirst));  // already replaced
    EXPECT_EQ(odtSecond, state.GetLastAutoRecalculationTime());
}

TEST_F(ListStateTest, StateTextOfAnIdleStateHasItsHeadersOnly)
{
    CContactListState state(7);
    // Flags of the list's other users stay out of this text.
    state.m_bDynamicFieldsInQuotas.store(true);
    // An hour ahead, so the block is in force while the text is made, and yet no line may mention
    // it.
    state.BlockUntil(COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 1, 0, 0));
    // Text already present must survive, since the method appends to the string it is given.
    CString str(u"before\r\n");
    state.AppendStateText(str, 0);
    EXPECT_EQ(CString(u"before\r\n"
                      u"\tList 7 - state:\r\n"
                      u"\t\tTelephony state: 1\r\n"
                      u"\t\tAvailable contacts: 0\r\n"
                      u"\t\tAvailable contacts (telephony): 0\r\n"
                      u"\t\tAvailable contacts (web): 0\r\n"
                      u"\tList 7 - unavailable categories (count: 0):\r\n"
                      u"\tList 7 - contacts in call (count: 0):\r\n"
                      u"\tList 7 - contacts selecting (count: 0):\r\n"
                      u"\tList 7 - quota availability (count: 0):\r\n"
                      u"\tList 7 - skill availability (count: 0):\r\n"),
              str)
        << str.ToUtf8();
}

// Sets the flags and expects their lines in a fixed order between the telephony state and the
// counts. In the idle text of the test before, a flag that is not set has no line at all.
TEST_F(ListStateTest, StateTextFlagLinesFollowTheirFlagsInOrder)
{
    CContactListState state(7);
    state.SetTelephonyState(2);
    state.SetHasContactsAvailableIgnoringQuota(true);
    state.SetLoading(true);
    state.SetContactsBeingExported(true);
    state.SetContactsBeingImported(true);
    state.SetDataBeingUpdated(true);
    state.SetRecalculatingCategories(true, true);
    state.SetRecalculatingCategories(false, true);
    // Three different counts, so that a channel printed under the wrong label would show.
    state.SetAvailableContacts(5, CContactListSharedState::CHANNEL_ALL);
    state.SetAvailableContacts(3, CContactListSharedState::CHANNEL_TELEPHONY);
    state.SetAvailableContacts(2, CContactListSharedState::CHANNEL_WEB);
    CString str;
    state.AppendStateText(str, 0);
    // Position 0 means that the text begins with this block, so an extra line among the flags
    // would fail the test.
    EXPECT_EQ(0, str.Find(u"\tList 7 - state:\r\n"
                          u"\t\tTelephony state: 2\r\n"
                          u"\t\tHas contacts available ignoring quota\r\n"
                          u"\t\tLoading\r\n"
                          u"\t\tExporting\r\n"
                          u"\t\tImporting\r\n"
                          u"\t\tUpdating\r\n"
                          u"\t\tcalculating quota categories (interview)\r\n"
                          u"\t\tcalculating quota categories (no interview)\r\n"
                          u"\t\tAvailable contacts: 5\r\n"
                          u"\t\tAvailable contacts (telephony): 3\r\n"
                          u"\t\tAvailable contacts (web): 2\r\n"
                          u"\tList 7 - unavailable categories (count: 0):\r\n"))
        << str.ToUtf8();
}

// Registers, categories and the reached share: the sections after the flags.
TEST_F(ListStateTest, StateTextListsRegistersCategoriesAndTheirTimes)
{
    const CScopedTimeZone zone("Europe/Berlin");
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    CContactListState state(7);
    const CContactCategory quota = OneByteCategory(1);
    const CContactCategory skill = OneByteCategory(9);
    state.SetCategoryUnavailable(OneByteCategory(2), true);
    CSmartPtr<CContact> pContact(new CContact());
    pContact->SetId(41);
    ASSERT_TRUE(state.AddToSet(CContactListState::SET_IN_CALL, pContact));
    const COleDateTime odtAgent(2026, 3, 2, 13, 0, 0);
    const COleDateTime odtAll(2026, 3, 2, 14, 0, 0);
    // The 14:00 holds for all agents and the 13:00 for agent 3 alone. As the agent's time is the
    // earlier one, both stay recorded and both can appear in the text.
    ASSERT_TRUE(state.SetCategoryTimeAvailable(quota, 1, odtAll, 0));
    ASSERT_TRUE(state.SetCategoryTimeAvailable(quota, 1, odtAgent, 3));
    ASSERT_TRUE(state.ReplaceSkillCounts({{skill, 4}}, 1000));
    ASSERT_TRUE(state.SetSkillCategoryTimeAvailable(skill, odtAgent, 3));
    // The callback gets the quota table of channel 1 and fills the count and the reached share
    // directly, so no quota is needed.
    ASSERT_TRUE(state.RankQuotaTable(1, [&](CContactListTypes::QuotaCategoryTable& table) {
        table[quota].nCount = 6;
        // The text must say 29%; simply cutting off the decimals would give 28%.
        table[quota].fracReached = CFraction(29, 100);  // 28.999... in floating point
    }));
    const CString strQuota = quota.ToHexString();
    const CString strSkill = skill.ToHexString();
    struct SPhase {
        // Added to the clock before the row's text is made. The rows thus stand at 12:00, 12:00,
        // 13:00 and 14:00, and their order matters.
        int nAdvanceMs;
        LONG nAgent;
        const char16_t* pszQuotaSuffix;
        // The skill has a time for agent 3 only, so the row for agent 0 expects no suffix.
        const char16_t* pszSkillSuffix;
    };
    // The clock moves on between rows: a time at or before now is no restriction any more.
    const SPhase phases[] = {
        {0, 3, u", only available for agent 3 from 2026-03-02 13:00:00, only available for agents from 2026-03-02 14:00:00",
         u", available for agent 3 from 2026-03-02 13:00:00"},
        {0, 0, u", only available for agents from 2026-03-02 14:00:00", u""},
        {3600000, 3, u", only available for agents from 2026-03-02 14:00:00", u""},  // 13:00 exactly
        {3600000, 3, u"", u""},                                                          // 14:00
    };
    for (const SPhase& phase : phases) {
        clock.Advance(phase.nAdvanceMs);
        CString str;
        state.AppendStateText(str, phase.nAgent);
        const CString strExpected = u"\tList 7 - unavailable categories (count: 1):\r\n\t\t" + OneByteCategory(2).ToHexString() +
                                    u"\r\n\tList 7 - contacts in call (count: 1):\r\n\t\tContact 41\r\n"
                                    u"\tList 7 - contacts selecting (count: 0):\r\n"
                                    u"\tList 7 - quota availability (count: 1):\r\n\t\tCategory " +
                                    strQuota + u": 6 available, 29% reached" + phase.pszQuotaSuffix +
                                    u"\r\n\tList 7 - skill availability (count: 1):\r\n\t\tCategory " + strSkill +
                                    u": 4 available" + phase.pszSkillSuffix + u"\r\n";
        // The flags and totals before this heading are left to the other tests. From here on the
        // text is compared to its very end, so nothing may follow the skill section.
        const int nAt = str.Find(u"\tList 7 - unavailable categories");
        // Stops here if the heading is missing, as -1 is no position to cut the text from.
        ASSERT_NE(-1, nAt) << str.ToUtf8();
        EXPECT_EQ(strExpected, str.Mid(nAt)) << "agent " << phase.nAgent << "\n" << str.ToUtf8();
    }
}

// Request ids and the automatic-recalculation exchange, from several threads at once.
class ListStateThreads : public CAssertCounter {
};

// Four threads draw 500 ids each. Sorted together, the 2000 ids must be exactly 1 to 2000, so an
// id given twice or left out shows at the first wrong position.
TEST_F(ListStateThreads, RequestIdsAreNeverHandedOutTwice)
{
    CContactListState state(7);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<LONG>> ids(kThreads);
    CStartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Without this the first thread could finish its 500 ids before the last one has
            // started.
            start.Arrive();
            for (int i = 0; i < kEach; ++i) ids[t].push_back(state.NewRequestId());
        });
    // The vectors may be read only after all threads have ended. The threads also use local
    // variables by reference, which must outlive them.
    for (std::thread& thread : threads) thread.join();
    std::vector<LONG> all;
    for (const auto& arr : ids) all.insert(all.end(), arr.begin(), arr.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(static_cast<LONG>(i + 1), all[i]);
}

// All four threads offer the same new time for the same seen time. Exactly one exchange may
// succeed; a separate compare and store would let several through, and the rounds give such a gap
// repeated chances to show.
TEST_F(ListStateThreads, OfThreadsThatSawOneTimeExactlyOneReplacesIt)
{
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    CContactListState state(7);
    // Round 0 starts from "none yet", the later rounds from the time the round before stored.
    for (int nRound = 0; nRound < 20; ++nRound) {
        // Read once before the threads start, so that all of them compare with the same value.
        const COleDateTime odtSeen = state.GetLastAutoRecalculationTime();
        // One minute later in each round: 12:01 in round 0, 12:20 in round 19. It must differ from
        // the time seen, because storing an equal time would let the next thread match and win
        // too.
        const COleDateTime odtNew = COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 0, nRound + 1, 0);
        constexpr int kThreads = 4;
        std::atomic<int> nWins{0};
        // Made anew in each round, since the count of the last one is used up.
        CStartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.Arrive();
                if (state.ExchangeLastAutoRecalculationTime(odtNew, odtSeen)) nWins.fetch_add(1);
            });
        // The win count is final only when all threads have ended, and the threads refer to
        // variables of this round.
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(1, nWins.load()) << "round " << nRound;
        ASSERT_EQ(odtNew, state.GetLastAutoRecalculationTime());
    }
}

}  // namespace
