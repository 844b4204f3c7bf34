// The request threads of running lists on both backends: contacts read and selected on the thread's own
// connection while the list's worker is held in a write, contacts handed out once among many concurrent
// requesters, late answers taken back, and the window of fresh contacts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/quota.h"
#include "server/lists/listthreads.h"
#include "model/contacts/monitornextcalldata.h"
#include "server/lists/listglobalthread.h"
#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "model/groups/webconnection.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/lists/listquota.h"
#include "server/lists/listruntimelink.h"
#include "server/lists/listwebanswers.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/agentconnectionstandins.h"
#include "tevcmn/propertylist.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/quotatree.h"
#include "server/tests/webanswerssink.h"
#include "testsupport/categories.h"
#include "testsupport/tempdir.h"

namespace {


class ListRequestThreadTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }

    void SetUp() override
    {
        // Lists made from here on get their threads, agents their server companions.
        listthreads::InstallThreadFactory();
        serveragent::InstallCompanionFactory();
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(9);
        pAgent->SetUserName(U("sue"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        AddSurveyForRunningLists();
        for (int i = 65; i <= 200; ++i) Exec(U("INSERT INTO \"Numbers\" VALUES (") + Num(i) + u")");
    }
    void TearDown() override
    {
        // Stopped before the database goes; the states go with the lists.
        CContactList::Loop lists(true);
        while (lists.HasNext())
            if (const std::shared_ptr<const CContactList> pList = lists.GetNext()) pList->StopThreads(true);
        m_pList.reset();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAgent::EraseAll();
        CAgent::SetCompanionFactory(nullptr);
        CContactListState::SetThreadFactory(nullptr);
        CListDbTest::TearDown();
    }

    // A list of the fixture's database with its tables and nContacts callable contacts (ids 1 up, the
    // higher the id the higher the priority), its threads started and ready.
    std::shared_ptr<const CContactList> AddList(LONG nId, int nContacts)
    {
        std::shared_ptr<CContactList> pList = m_pList;
        if (nId != 7) {
            pList = std::make_shared<CContactList>(nId);
            pList->SetName(U("List ") + Num(nId));
            pList->SetFields(Fields(), false);
            pList->SetTargetType(CContactListBase::TARGET_TASK);
            pList->SetTargetId(12);
            pList->SetDatabaseConnectionConfiguration(30);
            EXPECT_TRUE(CContactList::Add(pList, true));
        }
        CTestListDB db(nId);
        bool b1 = false, b2 = false;
        m_pCatalog->PutActiveConnection(m_pAdo);
        EXPECT_TRUE(db.VerifyCreateListTable(m_pCatalog, m_pAdo, false, b1, b2));
        EXPECT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
        const CString strTable = U("\"TevList") + Num(nId) + u"\"";
        m_pAdo->BeginTrans();
        // Filled from outside: the worker gives the contacts their categories and counts them.
        for (int i = 1; i <= nContacts; ++i)
            Exec(U("INSERT INTO ") + strTable + u" (\"TevInterview\",\"TevPriority\",\"Phone\") VALUES (" + Num(i) + u"," + Num(i) +
                 U(",'55") + Num(i) + u"')");
        m_pAdo->CommitTrans();
        EXPECT_TRUE(pList->EnsureRequestThreadStarted(true, 60));
        EXPECT_TRUE(pList->EnsureListThreadStarted(true));
        EXPECT_EQ(CContactListState::TABLES_VERIFIED, pList->GetTableVerificationStatus());
        return CContactList::GetObject(nId);
    }

    // The next contact for an agent-less request of an outbound group.
    static int Next(const std::vector<LONG>& vecLists, bool bFinishFirst, CSmartPtr<CContact>& pContact, LONG nAgentId = 0)
    {
        CContactRequestParams request;
        request.nAgentId = nAgentId;
        request.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
        request.nReservationKind = CContactRequestParams::RESERVE_SELECTING;
        return CContactList::RequestNextContact(vecLists, bFinishFirst, request, pContact);
    }
};

// Sends 2029 for the contact and gives what the request thread read; the block is released by both sides.
bool ReadContact(const CContactList& list, LONG nContactId, CContact& contact)
{
    auto* pRequest = new ContactReadRequest();
    pRequest->pContact = new CContactCell(new CContact());
    pRequest->nContactId = nContactId;
    const DWORD dwResult = list.SendToRequestThread(listmessages::WM_LISTREQUEST_GET_CONTACT, reinterpret_cast<WPARAM>(pRequest), 0, 60);
    bool bFound = false;
    if (dwResult == 0) {
        bFound = pRequest->m_bFound.load();
        if (bFound) contact = **pRequest->pContact;
    } else {
        pRequest->m_bAbandoned.store(true);
    }
    // The thread's side is released by the handler, or by the drop of a message that never ran.
    pRequest->Release();
    return bFound;
}

TEST_P(ListRequestThreadTest, AnswersWhileTheWorkerIsHeldInAWrite)
{
    const auto pList = AddList(7, 3);
    CContact contact;
    ASSERT_TRUE(ReadContact(*pList, 1, contact));
    CSmartPtr<CContact> pInCall(new CContact(contact));
    pInCall->SetListId(7);

    // The test's own transaction holds contact 1's row, so the worker's write of its in-call mark waits.
    m_pAdo->BeginTrans();
    Exec(U("UPDATE \"TevList7\" SET \"Name\"='held' WHERE \"TevInterview\"=1"));
    pList->AddContactInCall(pInCall, false);
    CContact other;
    EXPECT_TRUE(ReadContact(*pList, 2, other));
    EXPECT_EQ(2, other.GetId());
    CSmartPtr<CContact> pSelected;
    EXPECT_EQ(SELECT_FOUND, Next({7}, false, pSelected));
    // The worker has not written yet: the row still has no in-call mark.
    EXPECT_NE(1.0, Column(1, "TevInCall").AsDouble());
    m_pAdo->CommitTrans();

    // Message 1025 runs after the in-call write: once it answers, the mark is there.
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ(1.0, Column(1, "TevInCall").AsDouble());
    // Contact 1 was in call and so not chosen; the best of the others is 3.
    EXPECT_EQ(3, pSelected->GetId());
    EXPECT_TRUE(pList->IsSelectingContact(3));
    EXPECT_TRUE(m_pList->GetListState()->IsInSet(CContactListState::SET_IN_CALL, 1) == 1);
}

TEST_P(ListRequestThreadTest, ThousandConcurrentRequestsOverTenListsEachGetTheirOwnContact)
{
    constexpr int kLists = 10, kContacts = 100, kRequesters = 10;
    std::vector<std::shared_ptr<const CContactList>> lists;
    for (int i = 0; i < kLists; ++i) lists.push_back(AddList(101 + i, kContacts));

    std::mutex mutex;
    std::set<std::pair<LONG, LONG>> handedOut;
    int nNone = 0;
    std::vector<std::thread> requesters;
    for (int t = 0; t < kRequesters; ++t) {
        requesters.emplace_back([&, t] {
            for (int i = 0; i < kContacts; ++i) {
                const LONG nListId = 101 + (t + i) % kLists;
                CSmartPtr<CContact> pContact;
                const int nResult = Next({nListId}, false, pContact);
                std::lock_guard lock(mutex);
                if (nResult == SELECT_FOUND && pContact.Get())
                    handedOut.emplace(pContact->GetListId(), pContact->GetId());
                else
                    ++nNone;
            }
        });
    }
    for (std::thread& thread : requesters) thread.join();
    EXPECT_EQ(0, nNone);
    EXPECT_EQ(static_cast<size_t>(kLists * kContacts), handedOut.size());
    for (const auto& pList : lists) {
        std::vector<LONG> ids;
        pList->GetHeldContactIds(ids, false);
        EXPECT_EQ(static_cast<size_t>(kContacts), ids.size()) << pList->GetId();
        // Every contact is held now: the list has none of its category left to offer.
        CSmartPtr<CContact> pContact;
        EXPECT_EQ(SELECT_NO_CATEGORY, Next({pList->GetId()}, false, pContact));
    }
    EXPECT_EQ(0u, m_log.CountContaining(u"not handled"));
}

TEST_P(ListRequestThreadTest, TheBestOfSeveralListsIsKeptAndTheOthersGivenBack)
{
    const auto pLow = AddList(7, 2);      // best priority 2
    const auto pHigh = AddList(8, 5);     // best priority 5
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(SELECT_FOUND, Next({7, 8}, false, pContact));
    EXPECT_EQ(8, pContact->GetListId());
    EXPECT_EQ(5, pContact->GetId());
    EXPECT_TRUE(pHigh->IsSelectingContact(5));
    EXPECT_FALSE(pLow->IsSelectingContact(2));

    // Finish first: the first list that yields wins, whatever the others hold.
    ASSERT_EQ(SELECT_FOUND, Next({7, 8}, true, pContact));
    EXPECT_EQ(7, pContact->GetListId());
    EXPECT_EQ(2, pContact->GetId());
}

TEST_P(ListRequestThreadTest, AnAnswerThatCameTooLateIsTakenBack)
{
    const auto pList = AddList(7, 2);
    // The shortest contact-request time-out; parked, the request thread answers only after it.
    auto pSetting = std::make_shared<CGeneralSetting>(GS_LISTS_GET_CONTACT_TIME_OUT);
    pSetting->SetLongValue(1000);
    ASSERT_TRUE(CGeneralSetting::Add(pSetting, true));
    pList->SuspendThreads();
    CSmartPtr<CContact> pContact;
    {
        // The wait is the setting's second on the test clock, not the default minute.
        CTestClock clock;
        CTestClock::CAutoAdvance advance(clock, GetCurrentThreadId());
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_EQ(SELECT_TIMEOUT, Next({7}, false, pContact));
        EXPECT_EQ(1000u, GetTickCount64() - nStart);
    }
    pList->ResumeThreads();
    CGeneralSetting::EraseAll();
    // Requests run in order: by the time this one is answered the late contact was given back, so it is
    // the one chosen again, and it is the only one held.
    ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact));
    EXPECT_EQ(2, pContact->GetId());
    std::vector<LONG> ids;
    pList->GetHeldContactIds(ids, true);
    EXPECT_EQ(std::vector<LONG>{2}, ids);
}

TEST_P(ListRequestThreadTest, ThreadsStopWithTheirListAndStartAgainOnTheNextMessage)
{
    const auto pList = AddList(7, 1);
    EXPECT_TRUE(pList->StopThreads(true));
    EXPECT_FALSE(pList->IsRequestThreadRunning());
    CContact contact;
    EXPECT_TRUE(ReadContact(*pList, 1, contact));
    EXPECT_TRUE(pList->IsRequestThreadRunning());
}

TEST_P(ListRequestThreadTest, RegularContactsGoOutByPriorityUntilTheirCategoryIsUsedUpAndComeBackWhenGivenBack)
{
    const auto pList = AddList(7, 3);
    // The worker gave every contact the empty category and counted them.
    EXPECT_FALSE(Column(2, "TevQuotaCategory").IsNull());
    EXPECT_TRUE(Column(2, "TevQuotaCategory").AsBlob().empty());
    EXPECT_EQ(3, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    EXPECT_EQ(3u, pList->GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY));
    std::vector<LONG> arrIds;
    CSmartPtr<CContact> pContact;
    // An agent without skills has the empty skill category, which every contact here has too; an agent
    // whose skill categories are not known yet gets none.
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(9);
    EXPECT_EQ(SELECT_NO_CATEGORY, Next({7}, false, pContact, 9)) << "no contact without the agent's skills";
    // Found empty, the category waits until the worker has looked at its times per agent again.
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    pAgent->GetServerState()->AddSkillCategory(CAgentState::GetEmptyCategory());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact, i == 0 ? 9 : 0));
        arrIds.push_back(pContact->GetId());
    }
    EXPECT_EQ((std::vector<LONG>{3, 2, 1}), arrIds);
    EXPECT_EQ(0, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    EXPECT_EQ(SELECT_NO_CATEGORY, Next({7}, false, pContact));

    // Given back, a contact counts again and is the next one.
    CContact two;
    two.SetId(2);
    two.SetListId(7);
    ASSERT_TRUE(ReadContact(*pList, 2, two));
    two.SetListId(7);
    EXPECT_TRUE(pList->EndContactSelection(two, false, true, true));
    ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact));
    EXPECT_EQ(2, pContact->GetId());
}

// The road of each contact: selected, put in call (worker message 1043 with the counts), its call ended
// with the completed interview. A completed contact does not come back, so each may take one from its
// category's count, and the list serves all ten.
TEST_P(ListRequestThreadTest, AListServesEveryContactWhenEachCallCompletesTheInterview)
{
    const auto pList = AddList(7, 10);
    ASSERT_EQ(10, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    std::set<LONG> setServed;
    for (int i = 0; i < 10; ++i) {
        CSmartPtr<CContact> pContact;
        ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact)) << "contact " << i + 1;
        EXPECT_TRUE(setServed.insert(pContact->GetId()).second);
        pList->AddContactInCall(pContact, true);
        CCall call;
        call.SetCallId(100 + i);
        call.SetTime(CTimeTools::GetCurrentTimeUTC());
        call.SetResult(0);
        call.SetTelephone(pContact->GetPhoneNumber());
        pList->WriteCallResult(CSmartPtr<CContact>(new CContact(*pContact, false)), CSmartPtr<CContact>(new CContact(*pContact)), call,
                               false);
        // Messages run in order: answered, this one has seen the call into its end.
        ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
        EXPECT_EQ(9 - i, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    }
    CSmartPtr<CContact> pContact;
    EXPECT_EQ(SELECT_NO_CATEGORY, Next({7}, false, pContact));
    EXPECT_EQ(10, Value(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevLastTelephonyResult\"=0")).AsInt64());
    std::vector<LONG> arrHeld;
    pList->GetHeldContactIds(arrHeld, true);
    EXPECT_TRUE(arrHeld.empty());
}

// A predictive contact is held in the broadcast register while it is selected and while its call runs;
// leaving the call through the worker releases it from there and counts it again.
TEST_P(ListRequestThreadTest, APredictiveContactLeavesTheBroadcastRegisterWithItsCall)
{
    const auto pList = AddList(7, 2);
    CContactRequestParams request;
    request.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
    request.nReservationKind = CContactRequestParams::RESERVE_BROADCAST;
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(SELECT_FOUND, CContactList::RequestNextContact({7}, false, request, pContact));
    const LONG nId = pContact->GetId();
    EXPECT_TRUE(pList->IsBroadcastContact(nId));
    EXPECT_EQ(1, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));

    pList->AddContactInCall(pContact, true);
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ(U("1"), ColumnText(nId, "TevInCall"));
    EXPECT_TRUE(pList->IsBroadcastContact(nId)) << "its call holds it";
    EXPECT_EQ(1, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));

    pList->RemoveContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), true);
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ(U("0"), ColumnText(nId, "TevInCall"));
    EXPECT_FALSE(pList->IsBroadcastContact(nId));
    EXPECT_EQ(2, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    // Both can be selected again.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(SELECT_FOUND, CContactList::RequestNextContact({7}, false, request, pContact));
}

TEST_P(ListRequestThreadTest, ANewListTakesItsContactsFromItsFileAtItsFirstStartAndHandsThemOut)
{
    AddList(7, 3);
    CTempDir dir;
    const CString strFile = dir.Path("list8.lst");
    CTestListDB source(7);
    ASSERT_TRUE(source.ExportDataToLST(strFile, true, nullptr)) << source.m_strErrors.ToUtf8();
    auto pList = std::make_shared<CContactList>(8);
    pList->SetName(U("List 8"));
    pList->SetFields(Fields(), false);
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(12);
    pList->SetDatabaseConnectionConfiguration(30);
    pList->SetExternalDataPath(strFile);
    pList->SetExternalDataType(CContactListDB::kExternalTypeAccess);
    ASSERT_TRUE(CContactList::Add(pList, true));
    const auto pNew = CContactList::GetObject(8);
    ASSERT_TRUE(pNew->EnsureListThreadStarted(true));
    EXPECT_EQ(3, Value(U("SELECT COUNT(*) FROM \"TevList8\"")).AsInt64());
    EXPECT_FALSE(pNew->AreContactsBeingImported());
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(SELECT_FOUND, Next({8}, false, pContact));
    EXPECT_EQ(8, pContact->GetListId());
    EXPECT_EQ(3, pContact->GetId());
}

TEST_P(ListRequestThreadTest, AnAppointmentIsDeliveredWhenNoCategoryIsLeftAndAnInvalidCategoryRecalculatesTheList)
{
    const auto pList = AddList(7, 2);
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact));
    ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact));
    EXPECT_EQ(SELECT_NO_CATEGORY, Next({7}, false, pContact));
    // A third contact, an appointment, with a category the survey's quota does not have.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevAppImportance\",\"TevQuotaReached\",\"TevQuotaCategory\","
           "\"TevSkillCategory\",\"Phone\") VALUES (3,1,1,0,") +
         (m_bPg ? U("'\\x05'::bytea,'\\x'::bytea") : U("X'05',X''")) + U(",'553')"));
    pList->SetHasContactsAvailableIgnoringQuota(true);
    // Neither kept nor given back: the list's categories are computed anew.
    EXPECT_NE(SELECT_FOUND, Next({7}, false, pContact));
    EXPECT_EQ(1u, m_log.CountContaining(u"Encountered an invalid quota category 0x05 for survey 12 on contact 3 in list 7"));
    EXPECT_EQ(1u, m_log.CountContaining(u"will be recalculated automatically"));
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_FALSE(Column(3, "TevQuotaCategory").IsNull());
    EXPECT_TRUE(Column(3, "TevQuotaCategory").AsBlob().empty());
    // Given back, it is counted in its new category; the recount counts the held contacts too.
    EXPECT_EQ(3, pList->GetListState()->GetCategoryCount(listquota::EmptyCategory(), false));
    // The report within 180 s starts no second recalculation.
    pList->ReportInvalidQuotaCategory(U("Test"), OneByteCategory(5), 12, 7, 3);
    EXPECT_EQ(1u, m_log.CountContaining(u"will be not recalculated automatically"));
    // The appointment now serves as any other.
    EXPECT_FALSE(pList->IsSelectingContact(3));
    ASSERT_EQ(SELECT_FOUND, Next({7}, false, pContact));
    EXPECT_EQ(3, pContact->GetId());
}

TEST_P(ListRequestThreadTest, TheRecountOfContactsAvailableNowChangesNothingTheSecondTime)
{
    const auto pList = AddList(7, 3);
    Exec(U("UPDATE \"TevList7\" SET \"TevTimeAvailableUTC\"='2999-01-01 00:00:00.000' WHERE \"TevInterview\"=1"));
    CTestListDB db(7);
    db.Initialize(true, false);
    ASSERT_TRUE(pList->UpdateCategorySizesNow(db));
    EXPECT_EQ(2u, pList->GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY));
    EXPECT_EQ(2, pList->GetCategorySizesTotal(1));
    // The earliest time not before the count: contacts are available now.
    EXPECT_EQ(COleDateTime::valid, pList->GetNextTimeAvailable().GetStatus());
    EXPECT_FALSE(pList->GetNextTimeAvailable() > CTimeTools::GetCurrentTimeUTC());
    const LONG nVersion = pList->GetStateVersion();
    ASSERT_TRUE(pList->UpdateCategorySizesNow(db));
    EXPECT_EQ(nVersion, pList->GetStateVersion());
}

TEST_P(ListRequestThreadTest, NextCallsAreTheSelectionsOrderThenTheContactsThatComeLaterAndNothingIsHeld)
{
    const auto pList = AddList(7, 3);
    auto later = [](int nHours) {
        return U("'") + (CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, nHours, 0, 0)).Format(u"%Y-%m-%d %H:%M:%S") + U("'");
    };
    const CString strEmpty = m_bPg ? U("'\\x'::bytea") : U("X''");
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevQuotaCategory\",\"TevSkillCategory\",\"TevTimeAvailableUTC\",\"Phone\") VALUES "
           "(4,9,") + strEmpty + u"," + strEmpty + u"," + later(2) + U(",'554'),(5,9,") + strEmpty + u"," + strEmpty + u"," + later(1) + U(",'555')"));
    auto ids = [](const std::vector<CMonitorNextCallData>& arrCalls) {
        std::vector<LONG> arr;
        for (const CMonitorNextCallData& call : arrCalls) arr.push_back(call.GetContactId());
        return arr;
    };
    std::vector<CMonitorNextCallData> arrCalls;
    CContactList::GetStatsPerNextCall(0, {7}, false, arrCalls);
    EXPECT_EQ((std::vector<LONG>{3, 2, 1, 5, 4}), ids(arrCalls));
    std::vector<LONG> arrHeld;
    pList->GetHeldContactIds(arrHeld, true);
    EXPECT_TRUE(arrHeld.empty());

    // Asked through the global list thread, the result goes to the requester with its reference.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<LONG> arrReceived;
    LONGLONG nReference = 0;
    CContactListGlobalThread::GetInstance().SetNextCallStatsReceiver(
        [&](LONG nRequester, LONGLONG nRef, UINT nReply, std::vector<CMonitorNextCallData>& arr) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(5, nRequester);
            EXPECT_EQ(1234u, nReply);
            nReference = nRef;
            arrReceived = ids(arr);
            done.notify_all();
        });
    CContactList::RequestNextCallStats(5, 77, 1234, 0, {7}, false);
    {
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::seconds(60), [&] { return nReference != 0; });
    }
    CContactListGlobalThread::GetInstance().Stop(true);
    CContactListGlobalThread::GetInstance().SetNextCallStatsReceiver(nullptr);
    EXPECT_EQ(77, nReference);
    EXPECT_EQ((std::vector<LONG>{3, 2, 1, 5, 4}), arrReceived);
}

TEST_P(ListRequestThreadTest, WebServersGetPanelDataAndUnsubscribePagesOnTheConnectionThatAsked)
{
    const auto pList = AddList(7, 2);
    Exec(U("UPDATE \"TevList7\" SET \"Name\"='Ann Lee' WHERE \"TevInterview\"=2"));
    ASSERT_TRUE(AddFarmConnection(3));
    CWebAnswersSink sink;
    listwebanswers::Install(&sink);
    auto panel = [&](LONG nContactId, LONG nConnectionId) {
        EXPECT_TRUE(PostPanelDataRequest(*pList, nContactId, nConnectionId, u"Name=&qelContactId=&qelListId=&Unknown="));
    };
    auto unsubscribe = [&](LONG nContactId) {
        auto* pRequest = new UnsubscribePageRequest();
        pRequest->nWebConnectionId = 3;
        pRequest->pSocketName = new CString(u"web1");
        pRequest->nReference = 44;
        EXPECT_TRUE(pList->PostToRequestThread(listmessages::WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE, static_cast<WPARAM>(nContactId),
                                               reinterpret_cast<LPARAM>(pRequest)));
    };
    panel(2, 3);
    panel(9, 3);
    panel(2, 4);  // no such connection: nothing is sent
    unsubscribe(1);
    unsubscribe(9);
    // The thread answers in order: a read behind them waits for all.
    CContact contact;
    ASSERT_TRUE(ReadContact(*pList, 1, contact));
    listwebanswers::Install(nullptr);
    CPropertyList expected;
    expected.SetProperty(u"Name", CString(u"Ann Lee"));
    expected.SetProperty(u"qelContactId", static_cast<int32_t>(2));
    expected.SetProperty(u"qelListId", static_cast<int32_t>(7));
    const std::vector<std::string> expectedLines = {
        "3 web1 REPADA 12 7 2 0 " + CAsyncSocketEx::EncodeParameter(expected.GetString()).ToUtf8() + "\r",
        "3 web1 REPADA 12 7 9 3 " + CAsyncSocketEx::EncodeParameter(CString()).ToUtf8() + "\r",
        "3 web1 UNSUBT 44 7 1 110 12 []",
        "3 web1 UNSUBT 44 7 9 302 12 []",
    };
    EXPECT_EQ(expectedLines, sink.Lines());
    CWebConnection::EraseAll();
}

TEST_P(ListRequestThreadTest, SearchesTravelFromListToListUpToTheirMaximumAndReachTheSupervisor)
{
    AddList(7, 3);
    AddList(8, 4);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(9);
    ASSERT_TRUE(pAgent);
    auto pConsole = std::make_shared<CStandInSupervisor>();
    pAgent->GetSockets()->SetSupervisorConnection(pConsole, 9);
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 1, 0, 9, 1);
    auto search = [&](int nSourceId, LONG nMax) {
        auto* pRequest = new FindContactRequest();
        pRequest->nSourceId = nSourceId;
        pRequest->pCriteria = new CPropertyList();
        pRequest->nMaxResults = nMax;
        pRequest->pReplyTarget = new LONGLONG(77);
        auto* pIds = new std::vector<LONG>{7, 8};
        EXPECT_TRUE(CContactList::GetObject(7)->PostToRequestThread(listmessages::WM_LISTREQUEST_FIND_CONTACTS,
                                                                    reinterpret_cast<WPARAM>(pRequest), reinterpret_cast<LPARAM>(pIds)));
    };
    // Three from the first list, two from the second.
    search(nSource, 5);
    // No maximum: the first list that gives any result ends the search.
    search(nSource, 0);
    // An unknown requester: nothing is searched or sent.
    search(nSource + 100, 5);
    CContact contact;
    ASSERT_TRUE(ReadContact(*CContactList::GetObject(7), 1, contact));
    ASSERT_TRUE(ReadContact(*CContactList::GetObject(8), 1, contact));
    const std::string strStream = pConsole->Stream();
    EXPECT_NE(std::string::npos, strStream.find("FNDCNT 8 77 5 ")) << strStream.substr(0, 200);
    EXPECT_NE(std::string::npos, strStream.find("FNDCNT 7;8 77 3 ")) << strStream;
    size_t nLines = 0;
    for (size_t n = strStream.find("FNDCNT"); n != std::string::npos; n = strStream.find("FNDCNT", n + 1)) ++nLines;
    EXPECT_EQ(2u, nLines);
    RemoveSupervisorActionSource(nSource);
}

// An interviewer client's connection that keeps what each search delivered.
class CFoundContactsCati : public CStandInCati {
public:
    void SendFoundContacts(const std::vector<CSmartPtr<CContact>>* pContacts, LONG nVocatraCallId) override
    {
        std::string strFound = "Found " + std::to_string(nVocatraCallId) + ":";
        if (pContacts)
            for (const CSmartPtr<CContact>& pContact : *pContacts)
                strFound += " " + std::to_string(pContact->GetListId()) + "/" + std::to_string(pContact->GetId());
        else
            strFound += " none";
        Record(strFound);
    }
};

TEST_P(ListRequestThreadTest, AnInterviewersSearchesAndChangesGoThroughTheListsLinkAndItsResultsReachItsClient)
{
    AddList(7, 3);
    AddList(8, 4);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(9);
    ASSERT_TRUE(pAgent);
    auto pClient = std::make_shared<CFoundContactsCati>();
    pAgent->GetSockets()->SetCatiConnection(pClient, 9);
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_INTERVIEWER, 1, 0, 9, 1);
    IContactListRuntime& lists = CContactListRuntimeLink::Get();
    CPropertyList criteria;
    criteria.SetProperty(u"Count", int32_t{0});
    // During a call the results come with its telephony id; the search goes on to the second list.
    EXPECT_TRUE(lists.FindContacts(nSource, {7, 8}, 0, 4711, criteria, 0, 5));
    // Outside a call, at most two.
    EXPECT_TRUE(lists.FindContacts(nSource, {8, 7}, 0, 0, criteria, 0, 2));
    EXPECT_FALSE(lists.FindContacts(nSource, {99, 7}, 0, 0, criteria, 0, 2)) << "a first list that is not there";
    EXPECT_FALSE(lists.FindContacts(nSource, {}, 0, 0, criteria, 0, 2));

    // A changed number is written by the list's worker and read back through its request thread.
    CContact contact;
    ASSERT_TRUE(lists.GetContact(7, 2, contact));
    EXPECT_EQ(7, contact.GetListId());
    CPropertyList change;
    change.SetProperty(u"Phone", CString(u"0401234567"));
    contact.UpdateFromProperties(change);
    ASSERT_EQ(U("0401234567"), contact.GetPhoneNumber());
    lists.UpdateContact(7, contact, true);
    CContact read;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        ASSERT_TRUE(lists.GetContact(7, 2, read));
    } while (read.GetPhoneNumber() != U("0401234567") && std::chrono::steady_clock::now() < tEnd);
    EXPECT_EQ(U("0401234567"), read.GetPhoneNumber());
    EXPECT_FALSE(lists.GetContact(7, 999, read));
    EXPECT_FALSE(lists.GetContact(99, 1, read));

    // A logged-off agent leaves the lists' category bookkeeping.
    const std::shared_ptr<CContactListState> pState = CContactList::GetObject(7)->GetListState();
    ASSERT_TRUE(pState);
    const COleDateTime odtLater = CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, 1, 0, 0);
    ASSERT_TRUE(pState->SetCategoryTimeAvailable(CContactCategory(), 1, odtLater, 9));
    ASSERT_TRUE(pState->SetSkillCategoryTimeAvailable(CContactCategory(), odtLater, 9));
    lists.ReleaseAgentContacts(9, {7, 99});
    COleDateTime odtAvailable;
    EXPECT_FALSE(pState->GetCategoryTimeAvailable(CContactCategory(), 1, odtAvailable, 9));
    EXPECT_FALSE(pState->GetSkillCategoryTimeAvailable(CContactCategory(), odtAvailable, 9));

    // The two searches run on the lists' own threads, either may end first.
    std::set<std::string> setFound;
    const auto tFoundEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (setFound.size() < 2 && std::chrono::steady_clock::now() < tFoundEnd) {
        setFound.clear();
        for (const std::string& strCall : pClient->Calls())
            if (strCall.rfind("Found", 0) == 0) setFound.insert(strCall);
        std::this_thread::yield();
    }
    EXPECT_EQ((std::set<std::string>{"Found 4711: 7/1 7/2 7/3 8/1 8/2", "Found 0: 8/1 8/2"}), setFound);
    RemoveSupervisorActionSource(nSource);
}

TEST_P(ListRequestThreadTest, ContactStatisticsComeAllTimeAndSinceATimeWithTheNeverCalledTakenOff)
{
    const auto pList = AddList(7, 3);
    auto* pRequest = new ListStatsRequest();
    pRequest->odtSince = CTimeTools::GetCurrentTimeUTC() - COleDateTimeSpan(1, 0, 0, 0);
    pRequest->hEvent = CreateEvent(TRUE, FALSE);
    ASSERT_TRUE(pList->PostToRequestThread(listmessages::WM_LISTREQUEST_GET_LIST_STATS, 0, reinterpret_cast<LPARAM>(pRequest)));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pRequest->hEvent, 60000));
    ASSERT_EQ(2u, pRequest->result.size());
    ASSERT_GE(pRequest->result[0].size(), 2u);
    EXPECT_EQ(3, pRequest->result[0][0]);
    EXPECT_EQ(3, pRequest->result[0][1]);
    ASSERT_GE(pRequest->result[1].size(), 2u);
    EXPECT_EQ(0, pRequest->result[1][1]);
    pRequest->Release();
}

// A survey whose quota has a question: the lists' categories are ranked by the quota, a category whose
// response is full is passed over and the list is told to mark its contacts as quota reached.
TEST_P(ListRequestThreadTest, TheQuotaRanksTheListsCategoriesAndAFullOneIsMarkedReached)
{
    const auto pList = AddList(7, 4);
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(12);
    pSurvey->GetSurveyState()->SetQuestionnaire(sample::Make());
    std::vector<int> arrTokens;
    const std::shared_ptr<CQuotaQel> pQuota = quotatree::SingleQuestionQuota(12, 5, 5, arrTokens);
    // The first response has all it may have.
    pQuota->FindResponse(arrTokens[0])->SetCompletedCount(5);
    pQuota->SetCompletedCount(5);
    ASSERT_TRUE(pSurvey->SetQuota(pQuota));
    quotatree::BuildDefinition(*pQuota);
    auto category = [&](LONG nPosition) { return quotatree::Answer(*pQuota, nPosition); };
    auto literal = [&](const CContactCategory& c) {
        CString strHex = c.ToHexString().Mid(2);
        return m_bPg ? U("'\\x") + strHex + U("'::bytea") : U("X'") + strHex + U("'");
    };
    // Contacts 1 and 2 answer the full response, 3 and 4 the second.
    Exec(U("UPDATE \"TevList7\" SET \"TevQuotaCategory\"=") + literal(category(1)) + U(" WHERE \"TevInterview\"<=2"));
    Exec(U("UPDATE \"TevList7\" SET \"TevQuotaCategory\"=") + literal(category(2)) + U(" WHERE \"TevInterview\">2"));
    // The worker counts the categories anew.
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_UPDATE_CATEGORY_SIZES, 0, 0, 60));
    ASSERT_EQ(2, pList->GetListState()->GetCategoryCount(category(1), false));

    std::vector<LONG> arrIds;
    CSmartPtr<CContact> pContact;
    while (arrIds.size() < 5 && Next({7}, false, pContact) == SELECT_FOUND) arrIds.push_back(pContact->GetId());
    EXPECT_EQ((std::vector<LONG>{4, 3}), arrIds);
    EXPECT_TRUE(pQuota->IsQuotaReached(category(1), false));
    // The worker has the full category's contacts marked once it took the quota's notice.
    ASSERT_EQ(0u, pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ(1, Column(1, "TevQuotaReached").AsInt64());
    EXPECT_EQ(1, Column(2, "TevQuotaReached").AsInt64());
    EXPECT_NE(1, Column(3, "TevQuotaReached").AsInt64());
}

QEL_INSTANTIATE_BACKENDS(ListRequestThreadTest);

TEST(ListSelectionTargetTest, RequestsOfListsWithoutAUsableTargetAreRefused)
{
    auto add = [](LONG nId, LONG nType, LONG nTarget) {
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(CString::FromUtf8(std::to_string(nId)));
        pList->SetTargetType(nType);
        pList->SetTargetId(nTarget);
        EXPECT_TRUE(CContactList::Add(pList, true));
    };
    auto pProject = std::make_shared<CProject>();
    pProject->SetId(5);
    ASSERT_TRUE(CProject::Add(pProject, true));
    add(41, CContactListBase::TARGET_TASK, -1);
    add(43, CContactListBase::TARGET_PROJECT, 5);
    const struct {
        std::vector<LONG> lists;
        LONG nChannel;
        int nExpected;
    } cases[] = {{{}, 1, SELECT_NO_LIST},
                 {{40}, 1, SELECT_NO_LIST},
                 {{41}, 1, SELECT_INVALID_TASK},
                 {{43}, 2, SELECT_PROJECT_NOT_TELEPHONY}};
    for (const auto& c : cases) {
        CContactRequestParams request;
        request.nChannel = c.nChannel;
        CSmartPtr<CContact> pContact;
        EXPECT_EQ(c.nExpected, CContactList::RequestNextContact(c.lists, false, request, pContact)) << c.lists.size();
        EXPECT_FALSE(pContact.Get());
    }
    CContactList::EraseAll();
    CProject::EraseAll();
}

// Twelve candidates, drawn 8 at a time with the clock moving on between the draws (the tick count seeds
// the generator): each draw holds 8 different ones of them, and every one of the twelve is drawn, the
// first ones too.
TEST(ListSelectionDrawTest, EachOfTwelveCandidatesCanBeDrawn)
{
    CTestClock clock;
    std::vector<CContactCategory> arrAll;
    for (int i = 1; i <= 12; ++i) arrAll.push_back(OneByteCategory(i));
    std::map<CContactCategory, int> mapDrawn;
    for (int nDraw = 0; nDraw < 200; ++nDraw) {
        clock.Advance(7);
        std::vector<CContactCategory> arr = arrAll;
        CContactList::DrawCandidateCategories(arr);
        ASSERT_EQ(8u, arr.size());
        EXPECT_EQ(8u, std::set<CContactCategory>(arr.begin(), arr.end()).size());
        for (const CContactCategory& category : arr) ++mapDrawn[category];
    }
    for (const CContactCategory& category : arrAll) EXPECT_GT(mapDrawn[category], 0) << category.ToHexString().ToUtf8();
    // Eight or fewer go as they are, in their order.
    std::vector<CContactCategory> arrEight(arrAll.begin(), arrAll.begin() + 8);
    const std::vector<CContactCategory> arrBefore = arrEight;
    CContactList::DrawCandidateCategories(arrEight);
    EXPECT_EQ(arrBefore, arrEight);
}

// A list whose request thread cannot take the request (it has no threads): nothing is waited for, and the
// selection ends at once with the time-out's result instead of trying a hundred times.
TEST(ListSelectionTargetTest, ASelectionThatCouldPostNoRequestEndsAtOnce)
{
    CMemoryAppLog log;
    auto pProject = std::make_shared<CProject>();
    pProject->SetId(5);
    ASSERT_TRUE(CProject::Add(pProject, true));
    auto pList = std::make_shared<CContactList>(44);
    pList->SetName(CString(u"44"));
    pList->SetTargetType(CContactListBase::TARGET_PROJECT);
    pList->SetTargetId(5);
    ASSERT_TRUE(CContactList::Add(pList, true));
    CContactRequestParams request;
    request.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
    request.nReservationKind = CContactRequestParams::RESERVE_SELECTING;
    CSmartPtr<CContact> pContact;
    EXPECT_EQ(SELECT_TIMEOUT, CContactList::RequestNextContact({44}, false, request, pContact));
    EXPECT_FALSE(pContact.Get());
    EXPECT_EQ(1u, log.CountContaining(u"failed with result -8 after 1 attempts"));
    EXPECT_EQ(1u, log.CountContaining(u"Failed to post thread message (message:2030"));
    CContactList::EraseAll();
    CProject::EraseAll();
}

TEST(FreshContactWindowTest, KeepsTheLastHundredAndTheirShare)
{
    FreshContactWindow window;
    EXPECT_EQ(0.0, window.Share());  // empty: below any positive level
    for (int i = 0; i < 100; ++i) window.Push(i % 10 == 0);
    EXPECT_DOUBLE_EQ(0.1, window.Share());
    for (int i = 0; i < 150; ++i) window.Push(true);
    EXPECT_EQ(100u, window.GetSize());
    EXPECT_EQ(100, window.GetCount());
    for (int i = 0; i < 250; ++i) window.Push(false);
    EXPECT_EQ(0, window.GetCount());
    EXPECT_EQ(0.0, window.Share());
}

}  // namespace
