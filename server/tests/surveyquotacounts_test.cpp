// The live quota counts of contacts in use, over the survey's real run-time quota (two closed questions):
// taking a contact into use and releasing it, the register that pairs the two, a running interview that
// the quota keeps under another category, the lock time-out, a contact without category, the appointment
// counts of the lists and the small quota reads.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tests/quotaenginefixture.h"
#include "platform/synch.h"
#include "server/surveys/surveytaskstate.h"
#include "testsupport/logcapture.h"

namespace surveyquotacountstest {

namespace {

constexpr LONG kFirst = 10;   // closed, codes 1 and 2
constexpr LONG kSecond = 20;  // closed, codes 1 and 2
constexpr LONG kListId = 5;
constexpr LONG kUnknownListId = 6;  // not in the registry

// completed, incompleted, appointments, appointments in quota, running, reserved, available for telephony,
// for the web, in any channel
using CCounts = std::array<LONG, 9>;

// The order must match the list above CCounts, because every expected value in the tests is read
// by position.
CCounts CountsOf(const CQuotaLine& line)
{
    return {line.GetCompletedCount(), line.GetIncompletedCount(), line.GetAppointmentCount(), line.GetAppointmentInQuotaCount(),
            line.GetRunningCount(), line.GetReservedCount(), line.GetAvailableForTelephonyCount(),
            line.GetAvailableForWebCount(), line.GetAvailableCount()};
}

// The result can be negative: a contact that leaves availability shows as -1, not as an absolute
// count.
CCounts Minus(const CCounts& a, const CCounts& b)
{
    CCounts d{};
    for (size_t i = 0; i < d.size(); ++i) d[i] = a[i] - b[i];
    return d;
}

// Comparing text makes a failure print all nine numbers in one row, such as "0 0 0 0 1 0 -1 0 -1".
std::string Text(const CCounts& c)
{
    std::string str;
    for (LONG n : c) str += (str.empty() ? "" : " ") + std::to_string(n);
    return str;
}

// The first value is the importance from which an appointment counts in the quota, the second the
// one from which it ignores a full category. With the list's 5 and 8, importance 3 does neither, 6
// only counts, and 8 does both.
std::shared_ptr<CAppointmentSettings> AppointmentSettings(SHORT nIncludeMin, SHORT nIgnoreMin)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIncludeInQuotaImportanceMin(nIncludeMin);
    pSettings->SetIgnoreQuotaImportanceMin(nIgnoreMin);
    return pSettings;
}

class SurveyQuotaCountsTest : public quotaengine::QuotaEngineTest {
protected:
    void SetUp() override
    {
        QuotaEngineTest::SetUp();
        if (HasFatalFailure()) return;
        // The server's own survey state in place of the engine tests' double.
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        // Installed before the survey is added, so that the state found below is the server's own.
        surveystate::InstallStateFactory();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Quota counts survey");
        // The survey's own settings count every appointment in the quota; the list's only from 5 up.
        pSurvey->SetAppointmentSettings(AppointmentSettings(0, -1));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pState = CSurveyTaskState::Find(kSurveyId);
        ASSERT_NE(nullptr, m_pState);
        SetQuestionnaire(m_pQuestionnaire);

        m_pQuestionnaire->Add(kFirst, 1, false, {1, 2});
        m_pQuestionnaire->Add(kSecond, 1, false, {1, 2});
        BuildQuota();
        // A and B share no response, only the root. A count booked on the wrong category therefore
        // shows up on a response where nothing was expected.
        m_categoryA = Answers({{kFirst, 1}, {kSecond, 1}});
        m_categoryB = Answers({{kFirst, 2}, {kSecond, 2}});

        auto pList = std::make_shared<CContactList>(kListId);
        pList->SetName(CString(u"List 5"));
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(kSurveyId);
        // Without the override the survey's settings would apply to the list's contacts too, and
        // an appointment of importance 3 would count in the quota.
        pList->SetOverrideTargetAppointmentsettings(true);
        pList->SetAppointmentSettings(AppointmentSettings(5, 8));
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
    void TearDown() override
    {
        CContactList::EraseAll();
        CGeneralSetting::EraseAll();
        m_pState.reset();
        QuotaEngineTest::TearDown();
    }

    // Dialable now, reachable by nobody on the web, no appointment, no interview.
    CContact Contact(LONG nId, LONG nListId = kListId) const
    {
        CContact contact;
        contact.SetId(nId);
        contact.SetListId(nListId);
        contact.SetCallId(1000 + nId);
        contact.SetTaskId(kSurveyId);
        contact.SetQuotaCategory(m_categoryA);
        contact.SetPhoneNumber(CString(u"0301234567"), CString());
        contact.SetPriority(1);
        contact.SetLastTelephonyResult(-1);
        contact.SetLastWebResult(-1);
        return contact;
    }
    // Every response with a target of 10 and the ordinary priority (0 would close it); the survey's
    // current quota.
    void BuildQuota()
    {
        const int q1 = AddQuestion(0, kFirst);
        // The tokens are kept to find the responses again. They belong to the quota built last and
        // are overwritten by the next BuildQuota.
        m_a1 = AddResponse(q1, 1, 10);
        m_a2 = AddResponse(q1, 2, 10);
        const int q2 = AddQuestion(0, kSecond);
        m_b1 = AddResponse(q2, 1, 10);
        m_b2 = AddResponse(q2, 2, 10);
        m_pQuota->ForEachResponse([](CQuotaResponse& response) { response.SetPriority(3); });
        BuildDefinition();
        // The state works on this same object, so the tests can read the counts from m_pQuota
        // directly after each operation.
        m_pState->SetQuota(m_pQuota);
    }
    CQuotaResponse& Response(int nToken) { return *m_pQuota->FindResponse(nToken); }
    // The root's counts, after checking that the category's tokens carry the same.
    CCounts Counts(const CContactCategory& category)
    {
        const CCounts root = CountsOf(*m_pQuota);
        // Only the response to the first question is compared. This holds while a single category
        // carries all the counts; once A and B both have some, the root is their sum and the tests
        // must read the responses themselves.
        const int nToken = category == m_categoryA ? m_a1 : m_a2;
        EXPECT_EQ(Text(root), Text(CountsOf(Response(nToken)))) << "token " << nToken << " follows the root";
        return root;
    }
    // Category A full: its first response is past its maximum, also while a contact's appointment is out of
    // its count.
    void FillCategoryA()
    {
        // One response past its maximum is enough to make the whole category reached, so m_b1
        // keeps its target of 10.
        Response(m_a1).SetMaximumTargetCount(1);
        Response(m_a1).SetCompletedCount(2);
        // The root and both responses of A get the same 2; otherwise the comparison in Counts
        // would fail before any step has run.
        m_pQuota->SetCompletedCount(2);
        Response(m_b1).SetCompletedCount(2);
        ASSERT_TRUE(m_pQuota->IsQuotaReached(m_categoryA, false));
    }

    std::shared_ptr<CSurveyTaskState> m_pState;
    int m_a1 = -1, m_a2 = -1, m_b1 = -1, m_b2 = -1;
    CContactCategory m_categoryA, m_categoryB;
};

// One operation on the case's contact and the counts it leaves, as differences from the start.
struct SStep {
    const char* pszWhat;
    std::function<void(CSurveyTaskState&, const CContact&)> fnRun;
    CCounts expected;
};

void Reserve(CSurveyTaskState& state, const CContact& contact)
{
    state.UpdateQuotaForContactInUse(contact, CSurveyTaskState::CONTACT_RESERVED, false);
}
void Call(CSurveyTaskState& state, const CContact& contact)
{
    state.UpdateQuotaForContactInUse(contact, CSurveyTaskState::CONTACT_RUNNING, false);
}
// The late flag goes with an interview that is already completed. The table's case for it shows
// the completed count giving one back while appointments and availability stay put.
void CallLate(CSurveyTaskState& state, const CContact& contact)
{
    state.UpdateQuotaForContactInUse(contact, CSurveyTaskState::CONTACT_RUNNING, true);
}
void Release(CSurveyTaskState& state, const CContact& contact)
{
    state.UpdateQuotaForContact(contact, false);
}
// With true the contact is not offered again: its running or reserved count still goes, but its
// availability does not come back.
void ReleaseFinal(CSurveyTaskState& state, const CContact& contact)
{
    state.UpdateQuotaForContact(contact, true);
}

}  // namespace

// Runs each case of the table on a quota and a contact of its own and compares the counts after
// every step. A failed comparison does not stop the case, so the later steps still show how far
// the counts drift.
TEST_F(SurveyQuotaCountsTest, ContactsTakenIntoUseAndReleasedMoveTheCountsOfTheirCategory)
{
    struct SCase {
        const char* pszName;
        std::function<void(CContact&)> fnContact;  // changes to the plain contact
        bool bCategoryFull;
        // Expected values add up over the steps. A reservation gives reserved 1 and takes one from
        // telephony and from any channel; the call then turns reserved 1 into running 1, and the
        // release brings all nine back to 0. The web column stays 0, since the contact cannot be
        // reached there.
        std::vector<SStep> steps;
    };
    // Reserved -1 for a call without a reservation is what the register cannot tell apart: kept.
    const SCase cases[] = {
        {"reserved, called, released", nullptr, false,
         {{"reserved", Reserve, {0, 0, 0, 0, 0, 1, -1, 0, -1}},
          {"called", Call, {0, 0, 0, 0, 1, 0, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"reserved and released without a call", nullptr, false,
         {{"reserved", Reserve, {0, 0, 0, 0, 0, 1, -1, 0, -1}},
          {"reserved again", Reserve, {0, 0, 0, 0, 0, 1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"called twice without a release", nullptr, false,
         {{"called", Call, {0, 0, 0, 0, 1, -1, -1, 0, -1}},
          {"called again", Call, {0, 0, 0, 0, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"without a list: always running, never available", [](CContact& c) { c.SetListId(0); }, false,
         {{"called", Call, {0, 0, 0, 0, 1, -1, 0, 0, 0}},
          {"called again: no register", Call, {0, 0, 0, 0, 2, -2, 0, 0, 0}},
          {"released", Release, {0, 0, 0, 0, 1, -2, 0, 0, 0}}}},
        {"an appointment of a full category", [](CContact& c) { c.SetAppointmentImportance(6); }, true,
         {{"called", Call, {0, 0, -1, -1, 1, -1, -1, 0, -1}},
          {"released: neither available nor an appointment", Release, {0, 0, -1, -1, 0, -1, -1, 0, -1}}}},
        {"an important appointment ignores a full category", [](CContact& c) { c.SetAppointmentImportance(8); }, true,
         {{"called", Call, {0, 0, -1, -1, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"an appointment below the list's minimum", [](CContact& c) { c.SetAppointmentImportance(3); }, false,
         {{"called", Call, {0, 0, -1, 0, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"an appointment of a list that is gone: the survey's settings, then none",
         [](CContact& c) {
             // No settings can be found for this list, so the survey's minimum of 0 applies when
             // the contact is called: importance 3 counts, and the fourth number falls by one.
             // Under list 5, with its minimum of 5, the same appointment leaves that number alone.
             c.SetListId(kUnknownListId);
             c.SetAppointmentImportance(3);
         },
         false,
         {{"called", Call, {0, 0, -1, -1, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, -1, 0, -1, 0, 0, 0}}}},
        {"called now by telephone in a full category",
         [](CContact& c) {
             // The mode is the only difference from the next case, and it decides the release.
             // Limited to the telephone, the contact becomes available again despite the full
             // category, and the seventh and ninth numbers return to 0; open to both channels,
             // they stay at -1.
             c.SetMode(1);
             c.SetCallNow(true);
         },
         true,
         {{"called", Call, {0, 0, 0, 0, 1, -1, -1, 0, -1}},
          {"released: available all the same", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"called now on both channels in a full category",
         [](CContact& c) { c.SetCallNow(true); }, true,
         {{"called", Call, {0, 0, 0, 0, 1, -1, -1, 0, -1}},
          {"released: not available", Release, {0, 0, 0, 0, 0, -1, -1, 0, -1}}}},
        {"a completed interview written late",
         [](CContact& c) {
             c.SetTaskInterviewGuid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
             // State 1 makes the interview count as completed, so the call takes it out of the
             // first number and the release puts it back.
             c.SetSurveyInterviewState(1);
             // Importance 6 is above the list's minimum and would normally move both appointment
             // counts. The zeros expected there show that a late call leaves them alone.
             c.SetAppointmentImportance(6);
         },
         false,
         {{"called, written late", CallLate, {-1, 0, 0, 0, 1, -1, 0, 0, 0}},
          {"released for storing", ReleaseFinal, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"an incomplete interview of another survey", [](CContact& c) {
             c.SetTaskInterviewGuid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
             c.SetSurveyInterviewState(0);
             // The interview belongs to another survey, so this quota never counted it and the
             // second number must stay 0. The next case has the same interview in this survey and
             // expects -1.
             c.SetTaskId(kSurveyId + 1);
         },
         false,
         {{"called", Call, {0, 0, 0, 0, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"an incomplete interview, called and released", [](CContact& c) {
             c.SetTaskInterviewGuid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
             // State 0 counts as incomplete. While the contact is being called its interview is
             // running instead, so incompleted drops by one and returns with the release.
             c.SetSurveyInterviewState(0);
         },
         false,
         {{"called", Call, {0, -1, 0, 0, 1, -1, -1, 0, -1}},
          {"released", Release, {0, 0, 0, 0, 0, -1, 0, 0, 0}}}},
        {"a contact that will not be offered again", nullptr, false,
         {{"reserved", Reserve, {0, 0, 0, 0, 0, 1, -1, 0, -1}},
          {"released for good", ReleaseFinal, {0, 0, 0, 0, 0, 0, -1, 0, -1}}}},
    };
    // Ids keep rising so that no case meets a state the register still holds for an earlier
    // contact.
    LONG nContactId = 100;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case on a fresh quota; the contacts of earlier cases stay in the register.
        m_pQuota = std::make_shared<quotaengine::CQuotaEngineQuota>(kSurveyId);
        // BuildQuota adds to the quota it finds, so without a new object the questions and counts
        // of the previous case would remain. It also hands the new quota to the state.
        BuildQuota();
        if (c.bCategoryFull) FillCategoryA();
        CContact contact = Contact(++nContactId);
        if (c.fnContact) c.fnContact(contact);
        // Taken after the category is filled, so the 2 completed interviews do not appear in the
        // differences.
        const CCounts start = Counts(m_categoryA);
        for (const SStep& step : c.steps) {
            step.fnRun(*m_pState, contact);
            EXPECT_EQ(Text(step.expected), Text(Minus(Counts(m_categoryA), start))) << step.pszWhat;
        }
        // Setting the state returns the previous one, so this call serves as a query: 0 means the
        // release had already cleared the entry. Contacts without a list are left out because the
        // register does not keep them.
        if (contact.GetListId() > 0)
            EXPECT_EQ(0, m_pState->SetContactUseState(contact.GetListId(), contact.GetId(), 0)) << "released: not in use";
    }
}

TEST_F(SurveyQuotaCountsTest, AReleaseTakesTheRunningCountFromTheCategoryTheQuotaKeepsTheInterviewUnder)
{
    CContact contact = Contact(7);
    Call(*m_pState, contact);
    // The interview's answers moved it to category B while it ran; the contact still carries A.
    m_pQuota->UpdateCategoryForRunningCatiInterview(contact, m_categoryB, CQuotaQel::REQUEST_ADD, false);
    // Both snapshots are taken after the move, so the differences below belong to the release
    // alone.
    const CCounts a = CountsOf(Response(m_a1)), b = CountsOf(Response(m_a2));
    Release(*m_pState, contact);
    // The release splits in two: availability returns to A, the category the contact carries,
    // while the running count leaves B, where the quota keeps the interview. Going by the contact
    // alone would take it from A and leave B with a running interview that has ended.
    EXPECT_EQ(Text({0, 0, 0, 0, 0, 0, 1, 0, 1}), Text(Minus(CountsOf(Response(m_a1)), a)));
    EXPECT_EQ(Text({0, 0, 0, 0, -1, 0, 0, 0, 0}), Text(Minus(CountsOf(Response(m_a2)), b)));
}

TEST_F(SurveyQuotaCountsTest, AvailabilityChangesAreTracedFromDebugLevelFive)
{
    LONG nContactId = 20;
    for (SHORT nLevel : {4, 5}) {
        SCOPED_TRACE(nLevel);
        CMemoryAppLog log(nLevel);
        // A new contact for each level: 21 at level 4 and 22 at level 5. The messages looked for
        // carry the id, so one pass cannot match the other's.
        const CContact contact = Contact(++nContactId);
        Call(*m_pState, contact);
        Release(*m_pState, contact);
        CString strRemoved, strAdded;
        strRemoved.Format(u"UpdateCategoryCounts(31): Removed contact 5;%ld from available for telephony", nContactId);
        strAdded.Format(u"UpdateCategoryCounts(31): Add contact 5;%ld to available for telephony", nContactId);
        EXPECT_EQ(nLevel == 5 ? 1u : 0u, log.CountContaining(strRemoved));
        EXPECT_EQ(nLevel == 5 ? 1u : 0u, log.CountContaining(strAdded));
    }
}

TEST_F(SurveyQuotaCountsTest, TheRegisterKeepsOneStatePerContactOfEachList)
{
    // Each call returns the state it replaces, or 0 when there was none. Contact 1 of list 5 goes
    // from 2 to 1 to 0, while contact 1 of list 6 keeps its own 2 to the end, so the key is the
    // list and the contact together.
    EXPECT_EQ(0, m_pState->SetContactUseState(kListId, 1, 2));
    EXPECT_EQ(2, m_pState->SetContactUseState(kListId, 1, 1));
    EXPECT_EQ(0, m_pState->SetContactUseState(kUnknownListId, 1, 2)) << "another list, another contact";
    EXPECT_EQ(1, m_pState->SetContactUseState(kListId, 1, 0));
    EXPECT_EQ(0, m_pState->SetContactUseState(kListId, 1, 0));
    EXPECT_EQ(2, m_pState->SetContactUseState(kUnknownListId, 1, 0));
}

TEST_F(SurveyQuotaCountsTest, WhenTheQuotaLockIsNotHadNothingChanges)
{
    CSettings::CreateGeneralSettings();
    CSettings::SetInt(GS_CRITICAL_LOCK_TIME_OUT, 1);
    // The state has to take over the new time-out before the lock is contested, or the calls below
    // would wait by the earlier value.
    m_pState->RefreshTimeouts();
    const CContact contact = Contact(8);
    // Reserved while the lock is still free, so the register holds something a call or a release
    // would visibly change.
    Reserve(*m_pState, contact);
    const CCounts before = Counts(m_categoryA);
    // Filled beforehand, so that a list left alone can be told from one that was emptied.
    std::list<CContactCategory> lstReached = {m_categoryB};

    // Two events frame the contest: hHeld tells that the other thread has the lock, and hDone lets
    // it go only after all four operations have been tried.
    CSyncHandle hHeld = CreateEvent(TRUE, FALSE), hDone = CreateEvent(TRUE, FALSE);
    std::thread holder([&] {
        CWriteLockGuard lock(m_pState->GetQuotaLock());
        SetEvent(hHeld);
        WaitForSingleObject(hDone, INFINITE);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hHeld, INFINITE));
    CMemoryAppLog log(0);
    Call(*m_pState, contact);
    Release(*m_pState, contact);
    m_pState->SetAppointmentCounts({{m_categoryA, {1, 1}}});
    m_pState->GetReachedCategories(lstReached);
    SetEvent(hDone);
    // A thread still joinable when it is destroyed ends the program, so the holder is let go and
    // joined here.
    holder.join();

    EXPECT_EQ(Text(before), Text(Counts(m_categoryA)));
    EXPECT_EQ(std::list<CContactCategory>{m_categoryB}, lstReached) << "left as it was";
    // The returned state is still the reservation. A call that got through would have left
    // CONTACT_RUNNING, a release 0.
    EXPECT_EQ(CSurveyTaskState::CONTACT_RESERVED, m_pState->SetContactUseState(kListId, 8, CSurveyTaskState::CONTACT_RESERVED))
        << "the register was not reached either";
}

TEST_F(SurveyQuotaCountsTest, AContactWithoutCategoryIsStillReleasedFromTheRegister)
{
    CContact contact = Contact(9);
    contact.SetQuotaCategory(CContactCategory());
    const CCounts before = Counts(m_categoryA);
    Reserve(*m_pState, contact);
    Release(*m_pState, contact);
    EXPECT_EQ(Text(before), Text(Counts(m_categoryA)));
    // A contact without a category has no response to count on, yet it must not remain in use; 0
    // shows that no state is left behind.
    EXPECT_EQ(0, m_pState->SetContactUseState(kListId, 9, 0));
}

TEST_F(SurveyQuotaCountsTest, AppointmentCountsReplaceTheQuotasAndTheSmallReadsAnswerFromIt)
{
    // Root and response get the same values, because Counts compares the two for category B below.
    for (CQuotaLine* pLine : {static_cast<CQuotaLine*>(m_pQuota.get()), static_cast<CQuotaLine*>(&Response(m_a2))}) {
        pLine->SetAppointmentCount(4);
        pLine->SetAppointmentInQuotaCount(3);
    }
    // An empty set of counts clears the 4 and 3, so the call replaces what was there and does not
    // add to it.
    m_pState->SetAppointmentCounts({});
    EXPECT_EQ(Text({0, 0, 0, 0, 0, 0, 0, 0, 0}), Text(Counts(m_categoryB)));
    // Each pair holds the count in quota first and the total second: {2, 5} appears as 5
    // appointments, 2 of them in quota. The root gets the sums, 5 + 1 = 6 and 2 + 1 = 3.
    m_pState->SetAppointmentCounts({{m_categoryA, {2, 5}}, {m_categoryB, {1, 1}}});
    EXPECT_EQ(Text({0, 0, 5, 2, 0, 0, 0, 0, 0}), Text(CountsOf(Response(m_a1))));
    EXPECT_EQ(Text({0, 0, 1, 1, 0, 0, 0, 0, 0}), Text(CountsOf(Response(m_a2))));
    EXPECT_EQ(Text({0, 0, 6, 3, 0, 0, 0, 0, 0}), Text(CountsOf(*m_pQuota)));

    Call(*m_pState, Contact(10));
    Call(*m_pState, Contact(11));
    EXPECT_EQ(2, m_pState->GetRunningCount());
    FillCategoryA();
    // B is put in first to show that the result replaces the list's content: only A, filled just
    // above, is reached.
    std::list<CContactCategory> lstReached = {m_categoryB};
    m_pState->GetReachedCategories(lstReached);
    EXPECT_EQ(std::list<CContactCategory>{m_categoryA}, lstReached);

    // Without quota: nothing to read or change.
    m_pState->SetQuota(nullptr);
    EXPECT_EQ(0, m_pState->GetRunningCount());
    m_pState->GetReachedCategories(lstReached);
    // Without a quota the list keeps its old content and is not emptied, so a caller cannot read
    // it as a fresh answer.
    EXPECT_EQ(std::list<CContactCategory>{m_categoryA}, lstReached);
    m_pState->SetAppointmentCounts({});
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

}  // namespace surveyquotacountstest
