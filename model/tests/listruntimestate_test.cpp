// A list's run-time state reached through the list: the answers without a state, the messaging failures
// without threads, the counters, the block, and the bookkeeping of held contacts, categories and sizes.
// No thread runs here (no thread factory is installed); the threads are tested with the server.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/timeutil.h"
#include "tevcmn/quota.h"
#include "tevcmn/timetools.h"
#include "testsupport/assertcount.h"
#include "testsupport/categories.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Tests file their contacts under Cat(1) or Cat(2) as quota category, while Cat(9) is the skill
// category Callable gives to each contact. Quota and skill counts therefore have different keys as
// well as separate tables.
CContactCategory Cat(int n)
{
    return OneByteCategory(n);
}

// A contact of list 7 that the telephony channel can call now.
CSmartPtr<CContact> Callable(LONG nId, int nCategory = 1)
{
    // The smart pointer owns the contact from the start, so a test may pass a temporary such as
    // *Callable(5): the contact lives until the end of that full expression.
    CSmartPtr<CContact> p(new CContact());
    p->SetId(nId);
    // Must be the fixture's list. Holding a contact of another list raises an assertion, which
    // would upset the tests that expect none.
    p->SetListId(7);
    p->SetPhoneNumber(u"5550", u"");
    // The quota category varies by caller and the skill category is fixed, so one skill count sums
    // the contacts of several quota categories.
    p->SetQuotaCategory(Cat(nCategory));
    p->SetSkillCategory(Cat(9));
    // As a row never called reads: no last result on either channel.
    p->SetPriority(1);
    // -1 stands for no result yet. A 0 on either channel is final and ends telephony availability,
    // as the table in AvailabilityOfAContactByChannel shows.
    p->SetLastTelephonyResult(-1);
    p->SetLastWebResult(-1);
    return p;
}

// Gives each test a fresh list 7 that is also in the global register, with the assertion counter
// of the base class and a log capture. The tests call the list and, where its answers are not
// enough, look at the state behind it through GetListState.
class ListRuntimeStateTest : public CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        m_pList = std::make_shared<CContactList>(7);
        m_pList->SetName(u"List 7");
        // If the list cannot be registered, this ends SetUp and googletest skips the test body, so
        // the body can rely on a registered list.
        ASSERT_TRUE(CContactList::Add(m_pList, true));
    }
    void TearDown() override
    {
        // The fixture gives up its own reference first; otherwise it would keep the list alive
        // beyond the emptying of the register. The tasks go too, so that survey 12 of the quota
        // test is not found by a later test.
        m_pList.reset();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAssertCounter::TearDown();
    }

    std::shared_ptr<CContactList> m_pList;
    CMemoryAppLog m_log;
};

// Works on a default-constructed list instead of the fixture's. Queries fall back to fixed
// defaults and messages fail, with neither a log line nor an assertion; the next test shows the
// noisy counterpart for a list that has a state but no threads.
TEST_F(ListRuntimeStateTest, AListWithoutStateAnswersItsDefaultsSilently)
{
    const CContactList list;  // Id 0: never locked
    EXPECT_EQ(nullptr, list.GetListState());
    EXPECT_FALSE(list.PostToListThread(1025, 0, 0));
    // The same code 1627 comes back when a state exists but its thread does not. Only the log line
    // tells the two cases apart.
    EXPECT_EQ(1627u, list.SendToListThread(1025, 0, 0, 60));
    EXPECT_EQ(1627u, list.SendToRequestThread(2029, 0, 0, 60));
    EXPECT_EQ(-1, list.GetStateVersion());
    EXPECT_EQ(-1, list.GetCategoriesQuotaVersion(true));
    EXPECT_EQ(0, list.GetTableVerificationStatus());
    // Midnight of 30 December 1899 is the value 0 of the OLE date type, so this default is an
    // ordinary date and compares as earlier than any current time.
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0), list.GetNextTimeAvailable());
    EXPECT_FALSE(list.StopThreads(true));
    EXPECT_EQ(0, list.GetCategorySizesTotal(0));
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_EQ(0, g_nAsserts.load());
}

// A post reports failure as false, a send as its result code. Each attempt must leave exactly one
// line with the message number and both parameters, and the wording tells the list thread from the
// request thread.
TEST_F(ListRuntimeStateTest, MessagesToAListWithoutThreadsFailWithTheirLines)
{
    EXPECT_FALSE(m_pList->PostToListThread(1085, 1, 0));
    EXPECT_EQ(1627u, m_pList->SendToRequestThread(2029, 0, 0, 60));
    EXPECT_EQ(1u, m_log.CountContaining(u"Failed to post thread message (message:1085, wparam:1, lparam:0) for list 7: thread not started."));
    EXPECT_EQ(1u, m_log.CountContaining(
                      u"Failed to send thread message (message:2029, wparam:0, lparam:0) for list 7: request thread not started."));
    // Without a worker the tables are never verified: the wait gives up at once instead of polling.
    EXPECT_FALSE(m_pList->WaitForTablesVerified());
}

// Follows the version from n0 to n0 + 1 by a partial change and to n0 + 2 by a full one. A holder
// of an older version needs a full update only if a full change came after the version it holds.
TEST_F(ListRuntimeStateTest, VersionsFullChangesAndVerificationStatus)
{
    // Read instead of assumed, so the test does not depend on the version the list has once it is
    // registered.
    const LONG n0 = m_pList->GetStateVersion();
    m_pList->IncrementStateVersion(false);
    EXPECT_EQ(n0 + 1, m_pList->GetStateVersion());
    EXPECT_FALSE(m_pList->IsFullStateUpdateNeeded(n0));  // no full change since the start
    // The list remembers that version n0 + 2 was a full change. A holder of n0 + 1 is behind it, a
    // holder of n0 + 2 already has it, and a version ahead of the list, n0 + 9, asks for nothing
    // either.
    m_pList->IncrementStateVersion(true);
    EXPECT_TRUE(m_pList->IsFullStateUpdateNeeded(n0 + 1));
    EXPECT_FALSE(m_pList->IsFullStateUpdateNeeded(n0 + 2));
    EXPECT_FALSE(m_pList->IsFullStateUpdateNeeded(n0 + 9));

    // Both 2 and 3 count as verified, and the wait then succeeds without a worker. The last round
    // leaves 3 behind, which makes the return to 0 by the reinitialisation visible.
    for (const LONG nStatus : {2, 3}) {
        m_pList->SetTableVerificationStatus(nStatus);
        EXPECT_TRUE(m_pList->AreTablesVerified());
        EXPECT_TRUE(m_pList->WaitForTablesVerified());
    }
    // Reinitialising asks for a new verification even when no thread runs.
    EXPECT_TRUE(m_pList->ReinitializeThreads(false, false, false, false, false));
    EXPECT_EQ(0, m_pList->GetTableVerificationStatus());
    EXPECT_FALSE(m_pList->IsListThreadRunning());
}

// The end of a block is kept in local time and has to be compared with local time. Berlin is an
// hour ahead of UTC on this date, so mixing the two would make a block of 5 seconds last an hour
// longer.
TEST_F(ListRuntimeStateTest, BlockEndsAtTheFirstQueryAfterItsLocalEndTime)
{
    const CScopedTimeZone zone("Europe/Berlin");
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    // The call answers true although no block results, so its return value does not tell whether
    // the list is blocked.
    EXPECT_TRUE(m_pList->BlockUntil(COleDateTime::GetCurrentTime() - COleDateTimeSpan(0, 0, 0, 1)));
    EXPECT_FALSE(m_pList->IsBlocked());  // a past end changes nothing
    m_pList->BlockForSeconds(5);
    EXPECT_TRUE(m_pList->IsBlocked());
    // Advance takes milliseconds: after 4 of the 5 seconds the block holds, and after 4 + 2 = 6
    // seconds it is over.
    clock.Advance(4000);
    EXPECT_TRUE(m_pList->IsBlocked());
    clock.Advance(2000);
    EXPECT_FALSE(m_pList->IsBlocked());
    // Asked after the list's own query has found the block over: the state behind it must give the
    // same answer.
    EXPECT_FALSE(m_pList->GetListState()->IsBlocked());
}

// Until sizes have been recounted the reported time follows the clock; afterwards it stays at the
// recount. The recount happens at 12:01 and is asked for at 12:02, so an answer that still
// followed the clock would differ by a minute.
TEST_F(ListRuntimeStateTest, CategorySizesTimeIsNowUntilTheFirstRecount)
{
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    // Both sides read the time separately. They can be compared for equality because the test
    // clock stands still between the two reads.
    EXPECT_EQ(CTimeTools::GetCurrentTimeUTC(), m_pList->GetCategorySizesTime());
    clock.Advance(60000);
    const COleDateTime odtRecount = CTimeTools::GetCurrentTimeUTC();
    CContactListTypes::CategorySizes totals;
    // The callback stands in for the counting and only reports success. That is enough for the
    // state to note the time of the recount.
    EXPECT_TRUE(m_pList->GetListState()->OnUpdateCategorySizeNow([](auto&) { return true; }, totals));
    clock.Advance(60000);
    EXPECT_EQ(odtRecount, m_pList->GetCategorySizesTime());
    EXPECT_EQ(odtRecount, m_pList->GetListState()->GetTimeLastSizeUpdate());
}

// Contacts 1 to 4 are each held in a different way: selecting, broadcast, web reservation and in
// call. The flag of GetHeldContactIds decides whether those in call are included, and each kind of
// hold has its own way back.
TEST_F(ListRuntimeStateTest, HeldContactsAreExcludedUntilGivenBack)
{
    const CSmartPtr<CContact> a = Callable(1), b = Callable(2), c = Callable(3), d = Callable(4);
    // As the recount of the category sizes would have found them.
    for (int i = 0; i < 5; ++i) m_pList->MakeContactAvailable(*a, true, true);
    // Counts are kept by category and not by contact. Contact 1 made available five times
    // therefore covers the four contacts held here, which all share Cat(1) and Cat(9).
    m_pList->AddSelectingContact(a);
    m_pList->AddBroadcastContact(b);
    m_pList->AddWebReservation(c);
    m_pList->AddContactInCall(d, false);  // no worker: the in-call write is not posted
    std::vector<LONG> ids;
    m_pList->GetHeldContactIds(ids, false);
    // Sorted because the test relies on no order of the ids, which are gathered from several
    // registers.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), ids);
    // Emptied first, so that the 4 ids counted below come from this call alone.
    ids.clear();
    m_pList->GetHeldContactIds(ids, true);
    EXPECT_EQ(4u, ids.size());

    EXPECT_TRUE(m_pList->IsSelectingContact(1));
    EXPECT_TRUE(m_pList->IsBroadcastContact(2));
    // The call id is set after the contact was added, so the lookup must read the contact's
    // present id and not one noted when it was added.
    d->SetCallId(77);
    EXPECT_EQ(4, m_pList->FindContactByCallId(77)->GetId());
    EXPECT_FALSE(m_pList->EndContactSelection(*c, false, true, false));  // web reservations are released apart
    EXPECT_TRUE(m_pList->EndContactSelection(*a, false, true, true));
    EXPECT_TRUE(m_pList->EndContactSelection(*b, false, true, true));  // broadcast when not selecting
    m_pList->ReleaseWebReservation(3);
    ids.clear();
    // Contact 4 is still in its call, but false leaves such contacts out, so nothing remains.
    m_pList->GetHeldContactIds(ids, false);
    EXPECT_TRUE(ids.empty());

    // A contact of another list is reported but still held.
    CSmartPtr<CContact> foreign = Callable(5);
    foreign->SetListId(8);
    // Compared with the count just before, so only the assertion raised by the foreign contact
    // matters here.
    const int nAsserts = g_nAsserts.load();
    m_pList->AddSelectingContact(foreign);
    EXPECT_EQ(nAsserts + 1, g_nAsserts.load());
    EXPECT_TRUE(m_pList->IsSelectingContact(5));
}

// The reservation takes a contact out of its category's count; its call keeps it out, a contact given back
// comes in again. Each path starts from a count of 2, which shows a second decrement where a count of 1
// (stopping at 0) would hide it.
TEST_F(ListRuntimeStateTest, AReservedContactIsTakenOutOfItsCategoryCountOnce)
{
    // nAfterEnd is the category count once the reservation has ended. From 2 the reservation leads
    // to 1; going into the call leaves it at 1, giving the contact back restores 2.
    const struct {
        const char* pszName;
        int nCategory;
        bool bInCall;
        LONGLONG nAfterEnd;
    } cases[] = {{"into its call", 1, true, 1}, {"given back", 2, false, 2}};
    auto pState = m_pList->GetListState();
    LONG nId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Only p is reserved; q just keeps the count up. Each initialiser is complete before the
        // next begins, so the rounds use ids 1 and 2, then 3 and 4.
        const CSmartPtr<CContact> p = Callable(++nId, c.nCategory), q = Callable(++nId, c.nCategory);
        m_pList->MakeContactAvailable(*p, true, true);
        m_pList->MakeContactAvailable(*q, true, true);
        ASSERT_EQ(2, pState->GetCategoryCount(Cat(c.nCategory), false));
        // The shared count runs over all categories and carries on between rounds, so it is
        // checked relative to this value. Round one goes 2, 1, 1; round two starts from the 1 left
        // over plus 2 new ones and goes 3, 2, 3.
        const LONG nShared = static_cast<LONG>(m_pList->GetAvailableContacts(1));

        m_pList->AddSelectingContact(p);
        EXPECT_EQ(1, pState->GetCategoryCount(Cat(c.nCategory), false));
        EXPECT_EQ(nShared - 1, static_cast<LONG>(m_pList->GetAvailableContacts(1)));
        EXPECT_TRUE(m_pList->EndContactSelection(*p, c.bInCall, true, false));
        EXPECT_EQ(c.nAfterEnd, pState->GetCategoryCount(Cat(c.nCategory), false));
        // nAfterEnd - 2 is the net change of the category count since nShared was read, and the
        // shared count must have moved by the same amount.
        EXPECT_EQ(nShared - 2 + c.nAfterEnd, static_cast<LONG>(m_pList->GetAvailableContacts(1)));
        EXPECT_FALSE(m_pList->IsSelectingContact(p->GetId()));
        // Ended again, a contact no longer reserved changes nothing.
        EXPECT_FALSE(m_pList->EndContactSelection(*p, false, true, false));
        EXPECT_EQ(c.nAfterEnd, pState->GetCategoryCount(Cat(c.nCategory), false));
    }
    // Ending a contact that is no longer reserved answers false, but it is not reported as an
    // error.
    EXPECT_EQ(0, g_nAsserts.load());
}

// A result is stored under its request id and removed by the first take. The second take with the
// same id must therefore fail instead of handing the contact out again.
TEST_F(ListRuntimeStateTest, RequestResultsAreTakenOnce)
{
    const LONG nFirst = m_pList->NextRequestId();
    EXPECT_EQ(nFirst + 1, m_pList->NextRequestId());
    m_pList->StoreRequestResult(nFirst, Callable(1));
    CSmartPtr<CContact> p;
    EXPECT_TRUE(m_pList->TakeRequestResult(nFirst, p));
    EXPECT_EQ(1, p->GetId());
    EXPECT_FALSE(m_pList->TakeRequestResult(nFirst, p));
}

// The category count and the sizes follow different rules, so each row gives its expected change
// for both. The shared telephony count moves together with the size.
TEST_F(ListRuntimeStateTest, MakeContactAvailableMovesCountsAndSizes)
{
    // Flags (available, available now): what the category count, its size and the shared counts do.
    struct Case {
        bool bAvailable, bNow;
        LONGLONG nCountChange;
        LONG nSizeChange;
    };
    // The rows build on each other. From count 1 and size 1 they lead to 2 and 1, then 1 and 0,
    // then 2 and 1, so neither falls below 0. A contact available only later raises the count but
    // not the size.
    const Case cases[] = {{true, false, 1, 0}, {false, false, -1, -1}, {true, true, 1, 1}};
    const CSmartPtr<CContact> p = Callable(1);
    auto pState = m_pList->GetListState();
    m_pList->MakeContactAvailable(*p, true, true);  // start from one of each
    for (const Case& c : cases) {
        const LONGLONG nCount = pState->GetCategoryCount(Cat(1), false);
        CContactListTypes::CategorySizes before, after;
        pState->GetCategorySizes(Cat(1), before);
        const DWORD dwShared = m_pList->GetAvailableContacts(1);
        m_pList->MakeContactAvailable(*p, c.bAvailable, c.bNow);
        pState->GetCategorySizes(Cat(1), after);
        EXPECT_EQ(nCount + c.nCountChange, pState->GetCategoryCount(Cat(1), false)) << c.bAvailable << c.bNow;
        EXPECT_EQ(before.nTelephony + c.nSizeChange, after.nTelephony) << c.bAvailable << c.bNow;
        EXPECT_EQ(before.nTotal + c.nSizeChange, after.nTotal);
        // Cast to LONG so that a change of -1 is added and compared in signed arithmetic.
        EXPECT_EQ(static_cast<LONG>(dwShared) + c.nSizeChange, static_cast<LONG>(m_pList->GetAvailableContacts(1)));
    }
    // The skill count went through the same steps as the quota count: 1, 2, 1, 2.
    EXPECT_EQ(2, pState->GetCategoryCount(Cat(9), true));
    EXPECT_EQ(1, m_pList->GetCategorySizesTotal(1));
    EXPECT_EQ(0, m_pList->GetCategorySizesTotal(2));  // no e-mail address: not for the web

    // A size that would turn negative stays at 0 and is reported.
    m_pList->ClearCategorySizes();
    // The sizes were just cleared, so taking the contact out would lead to -1.
    m_pList->MakeContactAvailable(*p, false, true);
    CContactListTypes::CategorySizes sizes;
    pState->GetCategorySizes(Cat(1), sizes);
    EXPECT_EQ(0, sizes.nTotal);
    // At least one, because the call lowers more than one size, and the test leaves open how many
    // of them are reported.
    EXPECT_GE(g_nAsserts.load(), 1);
}

// Agent 0 stands for all agents. Agent 5 has 10:00 and agent 6 has 12:00 when 11:00 is set for
// all: the earlier 10:00 stays, the later 12:00 is dropped because the time for all already allows
// the category sooner.
TEST_F(ListRuntimeStateTest, TimesForAllAgentsSupersedeLaterAgentTimes)
{
    const COleDateTime t10(2026, 3, 2, 10, 0, 0), t11(2026, 3, 2, 11, 0, 0), t12(2026, 3, 2, 12, 0, 0);
    m_pList->SetCategoryTimeAvailable(Cat(1), 1, t10, 5);
    m_pList->SetCategoryTimeAvailable(Cat(1), 1, t12, 6);
    m_pList->SetCategoryTimeAvailable(Cat(1), 1, t11, 0);
    COleDateTime odt;
    EXPECT_TRUE(m_pList->GetCategoryTimeAvailable(Cat(1), 1, odt, 5));
    EXPECT_EQ(t10, odt);
    EXPECT_FALSE(m_pList->GetCategoryTimeAvailable(Cat(1), 1, odt, 6));  // later than the time for all: gone
    EXPECT_FALSE(m_pList->GetCategoryTimeAvailable(Cat(1), 2, odt, 0));  // the web table is apart

    // Clearing does not leave the category without a time. It removes the agents' own times and
    // stores the year 3000 for all, so the category counts as closed until a new time is set.
    m_pList->ClearCategoryTimeAvailable(Cat(1), 1);
    EXPECT_TRUE(m_pList->GetCategoryTimeAvailable(Cat(1), 1, odt, 0));
    EXPECT_EQ(COleDateTime(3000, 1, 1, 0, 0, 0), odt);
    EXPECT_FALSE(m_pList->GetCategoryTimeAvailable(Cat(1), 1, odt, 5));  // no fall-back to agent 0
    EXPECT_EQ(0, g_nAsserts.load());
    // Channels 1 and 2 are the ones with a table. Another number is reported by one assertion.
    m_pList->SetCategoryTimeAvailable(Cat(1), 3, t10, 0);
    EXPECT_EQ(1, g_nAsserts.load());
}

// The earliest time for an agent is the minimum over the categories, taken from the agent's own
// times and those for all. Skills are tested the other way round: a category without a recorded
// time counts as available.
TEST_F(ListRuntimeStateTest, EarliestTimeAndAvailabilityTests)
{
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    COleDateTime odt;
    EXPECT_FALSE(m_pList->GetEarliestTimeAvailable(false, 1, odt, 5));  // nothing recorded
    m_pList->MakeContactAvailable(*Callable(1, 1), true, true);
    m_pList->MakeContactAvailable(*Callable(2, 2), true, true);
    const COleDateTime past1(2026, 3, 2, 9, 0, 0), past2(2026, 3, 2, 10, 0, 0), future(2026, 3, 2, 14, 0, 0);
    // Cat(1) opens at 10:00 for all, Cat(2) at 09:00 for agent 5 alone. Agent 5 gets 09:00, while
    // agent 6 does not see that time and gets 10:00.
    m_pList->SetCategoryTimeAvailable(Cat(1), 1, past2, 0);
    m_pList->SetCategoryTimeAvailable(Cat(2), 1, past1, 5);
    EXPECT_TRUE(m_pList->GetEarliestTimeAvailable(false, 1, odt, 5));
    EXPECT_EQ(past1, odt);  // past times are not compared with now
    EXPECT_TRUE(m_pList->GetEarliestTimeAvailable(false, 1, odt, 6));
    EXPECT_EQ(past2, odt);

    const std::vector<CContactCategory> skills{Cat(9)};
    EXPECT_TRUE(m_pList->HasSkillContactsAvailable(skills, 5));  // no time recorded for the skill
    // At 12:00 the 14:00 for all closes the skill to everyone. Agent 5's own 09:00 below opens it
    // again for that agent, and agent 6 stays shut out.
    m_pList->SetSkillCategoryTimeAvailable(Cat(9), future, 0);
    EXPECT_FALSE(m_pList->HasSkillContactsAvailable(skills, 5));
    m_pList->SetSkillCategoryTimeAvailable(Cat(9), past1, 5);
    EXPECT_TRUE(m_pList->HasSkillContactsAvailable(skills, 5));
    EXPECT_FALSE(m_pList->HasSkillContactsAvailable(skills, 6));
    // Agent 6 had only the 14:00 for all to wait for and is now let in, so clearing agent 5's
    // skill times takes the times for all with it.
    m_pList->ClearAgentSkillCategoryTimesAvailable(5);
    EXPECT_TRUE(m_pList->HasSkillContactsAvailable(skills, 6));
}

// The unavailable categories form a set: marking Cat(1) twice gives one entry, and unmarking it
// once removes it.
TEST_F(ListRuntimeStateTest, UnavailableCategoriesAndBroadcastSlots)
{
    m_pList->SetCategoryUnavailable(Cat(1), true);
    m_pList->SetCategoryUnavailable(Cat(2), true);
    m_pList->SetCategoryUnavailable(Cat(1), true);
    std::vector<CContactCategory> arr;
    m_pList->GetUnavailableCategories(arr);
    EXPECT_EQ((std::vector<CContactCategory>{Cat(1), Cat(2)}), arr);
    m_pList->SetCategoryUnavailable(Cat(1), false);  // no survey task: only that one returns
    // The array still holds two categories here, and one comes back: the call replaces the
    // contents and does not append to them.
    m_pList->GetUnavailableCategories(arr);
    EXPECT_EQ((std::vector<CContactCategory>{Cat(2)}), arr);
    m_pList->SetCategoryUnavailable(CContactCategory(), true);  // no value: nothing
    m_pList->GetUnavailableCategories(arr);
    EXPECT_EQ(1u, arr.size());

    // A maximum of 0 means no slot at all, not an unlimited number.
    m_pList->SetMaxSimultaneousCalls(0);
    EXPECT_FALSE(m_pList->HasFreeBroadcastSlot());
    m_pList->SetMaxSimultaneousCalls(1);
    EXPECT_TRUE(m_pList->HasFreeBroadcastSlot());
    CSmartPtr<CContact> p = Callable(1);
    m_pList->MakeContactAvailable(*p, true, true);
    // With a maximum of 1, this one broadcast contact uses up the only slot.
    m_pList->AddBroadcastContact(p);
    EXPECT_FALSE(m_pList->HasFreeBroadcastSlot());
}

// Two contacts of Cat(1) are made available and one is reserved, which gives the "1 available" of
// the quota section. Without a quota the share reached is 0%.
TEST_F(ListRuntimeStateTest, DumpStateReportsSetsAndAvailability)
{
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    m_pList->MakeContactAvailable(*Callable(5), true, true);
    m_pList->MakeContactAvailable(*Callable(4), true, true);
    // A new object with the id of a contact made available above. That is enough, as the counts go
    // by category and the text shows the id.
    m_pList->AddSelectingContact(Callable(4));
    m_pList->SetCategoryTimeAvailable(Cat(1), 1, COleDateTime(2026, 3, 2, 13, 0, 0), 3);
    CString str;
    m_pList->DumpState(str, 0);
    EXPECT_NE(-1, str.Find(u"\tList 7 - state:\r\n\t\tTelephony state: 1\r\n")) << str.ToUtf8();
    EXPECT_NE(-1, str.Find(u"\tList 7 - contacts selecting (count: 1):\r\n\t\tContact 4\r\n"));
    EXPECT_NE(-1, str.Find(u"\tList 7 - quota availability (count: 1):\r\n\t\tCategory " + Cat(1).ToHexString() +
                           u": 1 available, 0% reached\r\n"));
    str.Empty();
    // The agent's own time is printed only when that agent is asked for, and only while it lies
    // ahead: 13:00 against a clock at 12:00.
    m_pList->DumpState(str, 3);
    EXPECT_NE(-1, str.Find(u", only available for agent 3 from ")) << str.ToUtf8();
}

// bTelephony is the answer without regard to the contact's time, bTelephonyNow the answer with it.
// The two differ only in the row "later".
TEST_F(ListRuntimeStateTest, AvailabilityOfAContactByChannel)
{
    CTestClock clock(2026, 3, 2, 12, 0, 0);
    struct Case {
        const char* pszName;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*fnChange)(CContact&);
        bool bTelephony;
        bool bTelephonyNow;
    };
    // Call now overrides priority 0, and a final web result closes telephony as well. A time equal
    // to the clock's 12:00 counts as come.
    const Case cases[] = {
        {"callable", [](CContact&) {}, true, true},
        {"no phone", [](CContact& c) { c.SetPhoneNumber(u"", u""); }, false, false},
        {"priority 0", [](CContact& c) { c.SetPriority(0); }, false, false},
        {"priority 0 but call now", [](CContact& c) { c.SetPriority(0); c.SetCallNow(true); }, true, true},
        {"over call-back", [](CContact& c) { c.SetOverCallBack(true); }, false, false},
        {"on a do-not-call list", [](CContact& c) { c.SetDoNotCallListId(3); }, false, false},
        {"final telephony result", [](CContact& c) { c.SetLastTelephonyResult(0); }, false, false},
        {"final web result", [](CContact& c) { c.SetLastWebResult(0); }, false, false},
        {"web mode", [](CContact& c) { c.SetMode(2); }, false, false},
        {"later", [](CContact& c) { c.SetTimeTelephonyAvailable(COleDateTime(2026, 3, 2, 13, 0, 0)); }, true, false},
        {"time has come", [](CContact& c) { c.SetTimeTelephonyAvailable(COleDateTime(2026, 3, 2, 12, 0, 0)); }, true, true},
    };
    for (const Case& c : cases) {
        // A new contact for each row, so that the changes do not add up.
        CSmartPtr<CContact> p = Callable(1);
        c.fnChange(*p);
        EXPECT_EQ(c.bTelephony, p->IsAvailableForTelephony(false)) << c.pszName;
        EXPECT_EQ(c.bTelephonyNow, p->IsAvailableForTelephony(true)) << c.pszName;
    }
    CSmartPtr<CContact> p = Callable(1);
    EXPECT_FALSE(p->IsAvailableForWeb());  // no e-mail field
    // The address is read through this index, so the web needs both the index and a value in that
    // field.
    p->SetEmailFieldIndex(0);
    p->SetFieldValue(0, _variant_t(CString(u"a@example.org")));
    EXPECT_TRUE(p->IsAvailableForWeb());
    // Mode 1 shuts out the web, just as mode 2 shuts out telephony in the table above.
    p->SetMode(1);
    EXPECT_FALSE(p->IsAvailableForWeb());
}

// A target id of 5 marked as changed stays; unmarked, it gives way to 44. An id of -2 is replaced
// even when marked, so the mark protects only a real target.
TEST_F(ListRuntimeStateTest, TargetTakenUnlessKept)
{
    CContactListBase other(9);
    other.SetTargetType(CContactListBase::TARGET_PROJECT);
    other.SetTargetId(44);
    struct Case {
        LONG nTargetId;
        bool bKeep;
        LONG nExpected;
    };
    for (const Case& c : {Case{5, true, 5}, Case{5, false, 44}, Case{-2, true, 44}}) {
        CContactList list;
        list.SetTargetId(c.nTargetId);
        list.SetTargetChanged(c.bKeep);
        list.TakeTargetFrom(other);
        EXPECT_EQ(c.nExpected, list.GetTargetId()) << c.nTargetId << c.bKeep;
    }
}

// CanBeUsedByTask gets a task id, finds the survey in the register and compares its quota
// questions with the list's fields. Only a field that is both encrypted and used in the quota
// rules the list out, so the test adds these two conditions one after the other.
TEST_F(ListRuntimeStateTest, AnEncryptedFieldInTheSurveysQuotaMakesTheListUnusable)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(12);
    pSurvey->SetName(u"Survey");
    // Registered because the check looks the survey up by its id; with the unknown id 13 it fails.
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    CContactListField region;
    region.SetName(u"Region");
    region.SetType(10);
    region.SetSize(20);
    m_pList->SetFields({region}, false);
    CString strError;
    EXPECT_TRUE(m_pList->CanBeUsedByTask(12, &strError));  // no quota yet
    EXPECT_FALSE(m_pList->CanBeUsedByTask(13, &strError));  // no such task

    auto pQuota = std::make_shared<CQuotaQel>(12);
    auto pQuestion = std::make_unique<CQuotaQuestion>();
    // Written in lower case while the field is named "Region": the two are matched without regard
    // to case, and the error text shows the list's spelling.
    pQuestion->SetQuestionImport(u"region");
    ASSERT_GT(pQuota->AddQuestion(0, std::move(pQuestion)), 0);
    CSurveyTask::GetObject(12)->SetQuota(pQuota);
    EXPECT_TRUE(m_pList->CanBeUsedByTask(12, &strError));  // used, but not encrypted
    // The list was given a copy in the braces, so changing this field has no effect on it until
    // SetFields is called again.
    region.SetEncrypted(true);
    m_pList->SetFields({region}, false);
    EXPECT_FALSE(m_pList->CanBeUsedByTask(12, &strError));
    EXPECT_EQ(CString(u"List field 'Region' is encrypted and used in quota, which is not allowed"), strError);
}

}  // namespace
