// The single-purpose handlers of a running list's worker on both backends: mail reads and web responses, a
// contact's interview link and state, a field encrypted or decrypted in place (and its flag put back when
// that fails), the phone hashes made anew, the throttled hash refresh of a do-not-contact list, and an
// appointment set by a supervisor or an API client.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/ado/ado.h"
#include "model/agents/agent.h"
#include "model/agents/shift.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "platform/timeutil.h"
#include "server/app/qelapp.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listthreads.h"
#include "server/stats/statappointment.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/runninglistfixture.h"
#include "server/update/postobjectupdate.h"
#include "server/tests/listoperationpeers.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "testsupport/timezone.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listmaintenancetest {

using namespace listmaintenance;
using namespace listoperationpeers;

namespace {

// The statistics writer as the worker reaches it: one line per appointment record.
class CAppointmentStatSink : public IStatisticsSink {
public:
    BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM) override
    {
        if (nMessage != WM_STAT_SAVE_STAT_APPOINTMENT) return FALSE;
        const std::unique_ptr<std::shared_ptr<CStatAppointment>> pRecord(reinterpret_cast<std::shared_ptr<CStatAppointment>*>(wParam));
        const CStatAppointment& r = **pRecord;
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::to_string(r.nEventType) + " list " + std::to_string(r.nListId) + " contact " + std::to_string(r.nContactId) +
                          " agent " + std::to_string(r.nAgentId) + " importance " + std::to_string(r.nImportance));
        return TRUE;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class ListMaintenanceTest : public CRunningListTest {
protected:
    std::vector<CContactListField> Fields() const override
    {
        CContactListField secret = Field("Secret", 10, 30);
        secret.SetEncrypted(true);
        EXPECT_TRUE(secret.GenerateEncryptionKey());
        return {Field("ExtId", 4, 0, 1), Field("Name", 10, 50), Field("Phone", 10, 20, 2), Field("Mail", 10, 80, 3), secret};
    }
    void BeforeStart() override { m_pPreviousSink = ServerServices().pStatistics.exchange(&m_stats); }
    void AfterStop() override { ServerServices().pStatistics.store(m_pPreviousSink); }
    void AddContact(int nId, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"Phone\",\"Mail\",\"TevMode\") VALUES (") + Num(nId) + u"," +
             Num(100 + nId) + u",'n" + Num(nId) + u"','555" + Num(nId) + u"','m" + Num(nId) + u"@example.org',1)");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    // Re-registers a changed copy of the list, as an update of its settings would.
    template <class Fn>
    void ChangeList(Fn fn)
    {
        std::shared_ptr<const CContactList> pCurrent = CContactList::GetObject(7);
        auto p = std::make_shared<CContactList>(*pCurrent);
        fn(*p);
        ASSERT_TRUE(CContactList::Replace(pCurrent, p));
    }

    CAppointmentStatSink m_stats;
    IStatisticsSink* m_pPreviousSink = nullptr;
};

COleDateTime Utc(int nHour, int nMinute)
{
    return COleDateTime(2026, 3, 2, nHour, nMinute, 0);
}

}  // namespace

TEST_P(ListMaintenanceTest, MailReadsAndWebResponsesReachTheMailRowsInPostOrder)
{
    AddContact(1);
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevEmail\",\"TevTimeUTC\",\"TevState\") VALUES (1,0,'m1@example.org',") +
         (m_bPg ? U("TIMESTAMP '2026-03-01 08:00:00'") : U("'2026-03-01 08:00:00.000'")) + u",0)");
    ASSERT_TRUE(PostMailRead(*m_pList, 1, 0, Utc(9, 0)));
    ASSERT_TRUE(PostMailRead(*m_pList, 1, 0, Utc(9, 5)));
    CListWebResponseRecord response;
    response.nContactId = 1;
    response.nWebResult = 1002;
    response.nIgnored = 77;
    response.odtResponse = Utc(9, 10);
    response.nSurveyId = 12;
    response.nUtcOffset = -18000;
    ASSERT_TRUE(PostWebResponse(*m_pList, response));
    Flush();
    // Two reads; the response marks the mail read, which it already was.
    EXPECT_EQ(U("2"), ColumnText(1, "ReadCount", "TevEmail7"));
    EXPECT_EQ(U("1002"), ColumnText(1, "LastResult", "TevEmail7"));
    EXPECT_EQ(U("1002"), ColumnText(1, "TevLastWebResult"));
    EXPECT_EQ(U("-18000"), ColumnText(1, "TevLastWebResponseUTCOffsetRespondent"));
    EXPECT_EQ(U("2"), ColumnText(1, "TevMode"));
}

TEST_P(ListMaintenanceTest, InterviewLinkWrittenBackWithTheStateItsCodeGives)
{
    struct SCase {
        LONG nInterviewId;
        SHORT nMainCode;
        const char* pszState;
    };
    // A stored interview with main code 0 is complete (1), another code leaves it open (0); without an
    // interview there is no state (-1).
    const SCase cases[] = {{41, 0, "1"}, {42, 3, "0"}, {0, 0, "-1"}};
    for (int nId = 1; nId <= static_cast<int>(std::size(cases)); ++nId) AddContact(nId);
    int nId = 1;
    for (const SCase& c : cases) {
        auto pRecord = std::make_unique<CListContactInterviewRecord>();
        pRecord->nContactId = nId++;
        pRecord->nSurveyInterviewId = c.nInterviewId;
        pRecord->nTaskId = 12;
        pRecord->nMainInterviewCode = c.nMainCode;
        pRecord->nActiveResponse = 17;
        pRecord->pValues = std::make_unique<CPropertyList>();
        pRecord->pValues->SetProperty(u"Name", u"renamed");
        ASSERT_TRUE(PostContactInterview(*m_pList, std::move(pRecord)));
    }
    // A contact that is not there: nothing is written, and the payload goes with the handler.
    auto pMissing = std::make_unique<CListContactInterviewRecord>();
    pMissing->nContactId = 99;
    pMissing->pValues = std::make_unique<CPropertyList>();
    ASSERT_TRUE(PostContactInterview(*m_pList, std::move(pMissing)));
    Flush();
    nId = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(Num(c.nInterviewId), ColumnText(nId, "TevSurveyInterviewId"));
        EXPECT_EQ(U(c.pszState), ColumnText(nId, "TevSurveyInterviewState"));
        EXPECT_EQ(U("17"), ColumnText(nId, "TevSurveyPosition"));
        EXPECT_EQ(U("renamed"), ColumnText(nId, "Name"));
        ++nId;
    }
    EXPECT_EQ(0, Value(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\"=99")).AsInt64());
    // The survey's appointment counts are asked for once per written link, without waiting for the lists.
    const std::vector<std::string> global = m_pApp->TakeGlobal();
    EXPECT_EQ(3u, global.size());

    ASSERT_TRUE(PostSetInterviewState(*m_pList, 2, 7));
    Flush();
    EXPECT_EQ(U("7"), ColumnText(2, "TevSurveyInterviewState"));
}

TEST_P(ListMaintenanceTest, FieldDecryptedInPlaceAfterItsFlagWentOff)
{
    AddContact(1);
    {
        const auto pKey = CContactListDB::OpenFieldKey(m_pList->GetField(4));
        ASSERT_TRUE(pKey);
        auto p = m_pConn->Prepare(U("UPDATE \"TevList7\" SET \"Secret\"=? WHERE \"TevInterview\"=1"));
        p->Bind(0, DbValueFromVariant(CContactListDB::EncryptFieldValue(*pKey, _variant_t(U("hidden")), 10)));
        p->Execute();
    }
    EXPECT_EQ(DbType::Blob, Column(1, "Secret").GetType());
    ChangeList([](CContactList& list) { list.GetField(4).SetEncrypted(false); });
    ASSERT_TRUE(PostEncryptField(*m_pList, U("Secret")));
    Flush();
    EXPECT_EQ(U("hidden"), ColumnText(1, "Secret"));
    EXPECT_EQ(0u, m_log.CountContaining(u"could not be"));
    EXPECT_FALSE(m_pList->IsDataBeingUpdated());
}

TEST_P(ListMaintenanceTest, FailedEncryptionPutsTheFieldFlagBackToWhatTheDataIs)
{
    struct SCase {
        bool bMarkEncrypted;  // the flag as changed; the field has no key, so the change fails either way
        const char16_t* pszLog;
    };
    const SCase cases[] = {
        {true, u"List field 'Name' for list List 7 (ID 7) could not be encrypted. Field marked as not encrypted."},
        {false, u"List field 'Name' for list List 7 (ID 7) could not be decrypted. Field marked as encrypted."},
    };
    AddContact(1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bMarkEncrypted);
        ChangeList([&](CContactList& list) { list.GetField(1).SetEncrypted(c.bMarkEncrypted); });
        ASSERT_TRUE(PostEncryptField(*m_pList, U("Name")));
        Flush();
        EXPECT_EQ(1u, m_log.CountContaining(c.pszLog));
        EXPECT_EQ(U("n1"), ColumnText(1, "Name"));
        // The corrected list goes to the main thread as the server's own update.
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, CQelApp::WM_MAIN_UPDATE_OBJECT, CQelApp::WM_MAIN_UPDATE_OBJECT, PM_REMOVE));
        const std::unique_ptr<CObjectUpdateRequest> pUpdate(reinterpret_cast<CObjectUpdateRequest*>(msg.wParam));
        EXPECT_EQ(0, msg.lParam) << "the worker does not wait for the update";
        const auto pCorrected = std::dynamic_pointer_cast<CContactList>(pUpdate->pObject);
        ASSERT_TRUE(pCorrected);
        EXPECT_EQ(7, pCorrected->GetId());
        EXPECT_EQ(!c.bMarkEncrypted, pCorrected->GetField(1).IsEncrypted());
        EXPECT_EQ(m_pApp->GetServerActionSourceId(), pUpdate->nSupervisorId);
        EXPECT_FALSE(m_pList->IsDataBeingUpdated());
    }
    // A field the list does not have changes nothing and is not reported.
    ASSERT_TRUE(PostEncryptField(*m_pList, U("Nowhere")));
    Flush();
    EXPECT_EQ(0u, m_log.CountContaining(u"'Nowhere'"));
}

TEST_P(ListMaintenanceTest, PhoneHashesMadeAnewWithTheNewPrefixAndMailHashesKept)
{
    AddContact(1);
    // The hashes as they stand without a prefix.
    RefreshDNCHashes(*CContactList::GetObject(7), true, true);
    ChangeList([](CContactList& list) { list.SetPhoneNumberPrefix(U("0049")); });
    const CString strPhoneBefore = ColumnText(1, "TevHashDNC_Phone");
    const CString strMailBefore = ColumnText(1, "TevHashDNC_Mail");
    ASSERT_TRUE(PostCalculateDncHashes(*m_pList));
    Flush();
    EXPECT_NE(strPhoneBefore, ColumnText(1, "TevHashDNC_Phone"));
    EXPECT_NE(U("NULL"), ColumnText(1, "TevHashDNC_Phone"));
    EXPECT_EQ(strMailBefore, ColumnText(1, "TevHashDNC_Mail"));
}

TEST_P(ListMaintenanceTest, HashRefreshOfADoNotContactListRunsEachKindOncePerInterval)
{
    CTestClock clock;
    AddContact(1);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(7);
    auto clear = [&] { Exec(U("UPDATE \"TevList7\" SET \"TevHashDNC_Phone\"=NULL,\"TevHashDNC_Mail\"=NULL")); };
    auto hashed = [&](const char* pszColumn) { return !Column(1, pszColumn).IsNull(); };
    RefreshDNCHashes(*pList, true, false);
    EXPECT_TRUE(hashed("TevHashDNC_Phone"));
    EXPECT_FALSE(hashed("TevHashDNC_Mail"));
    // The other kind has its own stamp.
    RefreshDNCHashes(*pList, true, true);
    EXPECT_TRUE(hashed("TevHashDNC_Mail"));
    struct SStep {
        DWORD dwAdvance;
        bool bRuns;
    };
    // From the last run: at 5000 ms still too early, past it due.
    const SStep steps[] = {{0, false}, {5000, false}, {1, true}, {4999, false}, {2, true}};
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.dwAdvance);
        clock.Advance(step.dwAdvance);
        clear();
        RefreshDNCHashes(*pList, true, false);
        EXPECT_EQ(step.bRuns, hashed("TevHashDNC_Phone"));
    }
}

TEST_P(ListMaintenanceTest, ApiAppointmentChecksAgainstTheStoredContact)
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(21);
    pAgent->SetName(U("Ann & Bob"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    struct SCase {
        const char* pszName;
        const char* pszStored;  // the stored contact's columns
        bool bWithTime;
        LONG nReply;
        const char* pszManual;  // the stored manual flag afterwards; "" when nothing was written
    };
    const SCase cases[] = {
        {"new time", "", true, 0, "1"},
        {"no time keeps a manual appointment", "\"TevAppManual\"=1,\"TevAppImportance\"=4,\"TevAppAgentId\"=21,\"TevAppMessage\"='stored'", false, 0, "1"},
        {"no time without a manual appointment", "\"TevAppManual\"=0,\"TevAppImportance\"=4", false, 115, ""},
        {"web mode", "\"TevMode\"=2", true, 115, ""},
        {"closed on the telephone", "\"TevLastTelephonyResult\"=0", true, 115, ""},
        {"closed on the web", "\"TevLastWebResult\"=0", true, 115, ""},
        {"result 9 never manual", "\"TevLastTelephonyResult\"=9", true, 0, "0"},
    };
    LONG nRequest = 1;
    for (const SCase& c : cases) AddContact(static_cast<int>(nRequest++), c.pszStored);
    nRequest = 1;
    for (const SCase& c : cases) {
        CContact request;
        request.SetId(nRequest);
        request.SetAppointmentManual(true);
        if (c.bWithTime) {
            request.SetAppointmentTime(Utc(15, 30));
            request.SetAppointmentImportance(2);
        }
        ASSERT_TRUE(PostSetAppointment(*m_pList, m_nApi, nRequest, request));
        ++nRequest;
    }
    CContact missing;
    missing.SetId(99);
    missing.SetAppointmentTime(Utc(15, 30));
    ASSERT_TRUE(PostSetAppointment(*m_pList, m_nApi, 99, missing));
    Flush();
    std::vector<std::string> expected;
    nRequest = 1;
    for (const SCase& c : cases) expected.push_back("api: LCSAPP " + std::to_string(nRequest++) + " " + std::to_string(c.nReply));
    expected.push_back("api: LCSAPP 99 302");
    EXPECT_EQ(expected, m_sockets.m_lines);
    nRequest = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (*c.pszManual) EXPECT_EQ(U(c.pszManual), ColumnText(nRequest, "TevAppManual"));
        if (!*c.pszManual) EXPECT_NE(U("2"), ColumnText(nRequest, "TevAppImportance"));
        ++nRequest;
    }
    // The kept appointment's values, as stored.
    EXPECT_EQ(U("4"), ColumnText(2, "TevAppImportance"));
    EXPECT_EQ(U("21"), ColumnText(2, "TevAppAgentId"));
    EXPECT_EQ(U("stored"), ColumnText(2, "TevAppMessage"));
    // Only the changes that were made are recorded and counted: the requests that went through.
    size_t nDone = 0;
    for (const SCase& c : cases) nDone += c.nReply == 0 ? 1 : 0;
    EXPECT_EQ(nDone, m_pApp->TakeActions().size());
    EXPECT_EQ(nDone, m_stats.Take().size());
}

TEST_P(ListMaintenanceTest, SupervisorAppointmentIsRecordedCountedAndUnchecked)
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(21);
    pAgent->SetName(U("Ann & Bob"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    // In web mode: a supervisor's request is not checked against the stored contact, and the database
    // refuses it only for the mode.
    AddContact(1);
    AddContact(2, "\"TevMode\"=2");
    CContact request;
    request.SetId(1);
    request.SetAppointmentManual(true);
    request.SetAppointmentTime(Utc(15, 30));
    request.SetAppointmentImportance(3);
    request.SetAppointmentAgentId(21);
    request.SetAppointmentMessage(U("call <after> lunch"));
    ASSERT_TRUE(PostSetAppointment(*m_pList, m_nSupervisor, 5, request));
    CContact cleared;
    cleared.SetId(2);
    ASSERT_TRUE(PostSetAppointment(*m_pList, m_nSupervisor, 6, cleared));
    Flush();
    EXPECT_TRUE(m_sockets.m_lines.empty());
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(2u, actions.size());
    EXPECT_EQ(312, actions[0].nAction);
    EXPECT_EQ(7, actions[0].nObjectId);
    EXPECT_EQ("\r\n<Details>\r\n\t<Contact>1</Contact>\r\n\t<Appointment>\r\n\t\t<Manual>true</Manual>\r\n\t\t<Time>2026-03-02 15:30:00</Time>"
              "\r\n\t\t<Importance>3</Importance>\r\n\t\t<AgentId>21</AgentId>\r\n\t\t<Agent>Ann &amp;amp; Bob</Agent>"
              "\r\n\t\t<Message>call &amp;lt;after&amp;gt; lunch</Message>\r\n\t</Appointment>\r\n</Details>",
              actions[0].strText);
    // Kind 1 with a valid time, 3 without; the requester's agent in place of the appointment's.
    EXPECT_EQ((std::vector<std::string>{"1 list 7 contact 1 agent 3 importance 3", "3 list 7 contact 2 agent 3 importance -1"}), m_stats.Take());
    EXPECT_EQ(U("3"), ColumnText(1, "TevAppImportance"));
    EXPECT_EQ(U("call <after> lunch"), ColumnText(1, "TevAppMessage"));
    EXPECT_EQ(U("NULL"), ColumnText(2, "TevAppImportance"));
}

// One shift, every day from 09:00 to 12:00 in the respondent's own zone; contacts never called wait for it.
std::shared_ptr<CCallbackOptions> MorningShift()
{
    auto pOptions = std::make_shared<CCallbackOptions>();
    CShift shift;
    shift.SetShiftNumber(1);
    for (SHORT nDay = 0; nDay < 7; ++nDay) shift.AddShiftNode(CShiftNode(1, nDay, 9 * 60, 12 * 60));
    CShiftArray shifts;
    shifts.Add(shift);
    pOptions->SetShifts(shifts);
    pOptions->SetNoFreshCallsOutsideShifts(true);
    return pOptions;
}

TEST_P(ListMaintenanceTest, FreshContactsWaitForTheShiftOfTheirZoneAtEveryPhaseOfTheDay)
{
    // A zone id that is no zone is judged in the server's own zone, and written back under its own id.
    CScopedTimeZone local("Asia/Tokyo");
    m_pList->SetCallbackOptions(MorningShift());
    const int nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    AddContact(1, ("\"TevTimeZoneId\"=" + std::to_string(nBerlin)).c_str());
    AddContact(2, "\"TevTimeZoneId\"=9999");
    struct SPhase {
        int nHourUtc, nMinuteUtc;
        const char* pszBerlin;  // Berlin is UTC+1 in March, Tokyo UTC+9
        const char* pszNoZone;
    };
    const SPhase phases[] = {
        {1, 0, "2026-03-02 08:00:00", "2026-03-02 00:00:00"},    // Tokyo's shift runs: its start
        {6, 0, "2026-03-02 08:00:00", "2026-03-03 00:00:00"},    // Berlin's is still to come today
        {9, 30, "2026-03-02 08:00:00", "2026-03-03 00:00:00"},   // Berlin's runs
        {12, 0, "2026-03-03 08:00:00", "2026-03-03 00:00:00"},   // both over: tomorrow's
    };
    for (const SPhase& phase : phases) {
        SCOPED_TRACE(phase.nHourUtc);
        CTestClock clock(2026, 3, 2, static_cast<WORD>(phase.nHourUtc), static_cast<WORD>(phase.nMinuteUtc), 0);
        Exec(U("UPDATE \"TevList7\" SET \"TevTimeAvailableUTC\"=NULL"));
        ASSERT_TRUE(m_pList->OnCallbackSettingsChanged(true, false));
        Flush();
        EXPECT_EQ(U(phase.pszBerlin), ColumnText(1, "TevTimeAvailableUTC").Left(19));
        EXPECT_EQ(U(phase.pszNoZone), ColumnText(2, "TevTimeAvailableUTC").Left(19));
        EXPECT_EQ(U("9999"), ColumnText(2, "TevTimeZoneId"));
    }
}

TEST_P(ListMaintenanceTest, EndOfAZonesShiftMovesItsContactsToTheNextWindow)
{
    CScopedTimeZone local("Asia/Tokyo");
    m_pList->SetCallbackOptions(MorningShift());
    const int nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    AddContact(1, ("\"TevTimeZoneId\"=" + std::to_string(nBerlin)).c_str());
    CTestClock clock(2026, 3, 2, 9, 30, 0);  // 10:30 in Berlin: the shift runs until 11:00 UTC
    ASSERT_TRUE(m_pList->OnCallbackSettingsChanged(true, false));
    Flush();
    EXPECT_EQ(U("2026-03-02 08:00:00"), ColumnText(1, "TevTimeAvailableUTC").Left(19));
    // The zone's timer fires at the shift's end; the contact waits for tomorrow's window.
    clock.Advance(90 * 60 * 1000 + 1000);
    for (int i = 0; i < 20 && ColumnText(1, "TevTimeAvailableUTC").Left(19) != U("2026-03-03 08:00:00"); ++i) Flush();
    EXPECT_EQ(U("2026-03-03 08:00:00"), ColumnText(1, "TevTimeAvailableUTC").Left(19));
}

TEST_P(ListMaintenanceTest, PayloadsOfAStoppedWorkerAreFreed)
{
    // Posted and never handled: the leak check of the test build sees every payload freed.
    m_pList->StopThreads(true);
    auto pRecord = std::make_unique<CListContactInterviewRecord>();
    pRecord->pValues = std::make_unique<CPropertyList>();
    CContact contact;
    contact.SetId(1);
    const CContactList& list = *m_pList;
    PostMailRead(list, 1, 0, Utc(9, 0));
    PostWebResponse(list, CListWebResponseRecord());
    PostSetAppointment(list, m_nApi, 1, contact);
    PostContactInterview(list, std::move(pRecord));
    PostEncryptField(list, U("Secret"));
    m_pList->StopThreads(true);
}

QEL_INSTANTIATE_BACKENDS(ListMaintenanceTest);

}  // namespace listmaintenancetest
