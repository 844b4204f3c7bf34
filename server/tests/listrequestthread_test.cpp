// The request threads of running lists on both backends: contacts read and selected on the thread's own
// connection while the list's worker is held in a write, contacts handed out once among many concurrent
// requesters, late answers taken back, and the window of fresh contacts.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/listcontactrequest.h"
#include "server/lists/listthreads.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/categories.h"

namespace {

CContactCategory Cat(int n)
{
    return OneByteCategory(n);
}

constexpr DWORD kAnswerMs = 60000;

class ListRequestThreadTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }

    void SetUp() override
    {
        // Lists made from here on get their threads.
        listthreads::InstallThreadFactory();
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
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
        for (int i = 1; i <= nContacts; ++i)
            Exec(U("INSERT INTO ") + strTable + u" (\"TevInterview\",\"TevPriority\",\"TevQuotaCategory\",\"TevSkillCategory\",\"Phone\") VALUES (" +
                 Num(i) + u"," + Num(i) + (m_bPg ? U(",'\\x01'::bytea,'\\x01'::bytea,'55") : U(",X'01',X'01','55")) + Num(i) + u"')");
        m_pAdo->CommitTrans();
        // The counts the recount of category sizes would have found.
        for (int i = 1; i <= nContacts; ++i) {
            CContact contact;
            contact.SetId(i);
            contact.SetListId(nId);
            contact.SetPhoneNumber(U("55") + Num(i), CString());
            contact.SetQuotaCategory(Cat(1));
            contact.SetSkillCategory(Cat(1));
            pList->MakeContactAvailable(contact, true, true);
        }
        EXPECT_TRUE(pList->EnsureRequestThreadStarted(true, 60));
        EXPECT_TRUE(pList->EnsureListThreadStarted(true));
        EXPECT_EQ(CContactListState::TABLES_VERIFIED, pList->GetTableVerificationStatus());
        return CContactList::GetObject(nId);
    }

    static listrequests::STelephonyRequest Request(const std::vector<CContactCategory>& categories)
    {
        listrequests::STelephonyRequest request;
        request.pCategories = &categories;
        return request;
    }

    const std::vector<CContactCategory> m_categories{Cat(1)};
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
    EXPECT_EQ(listrequests::RESULT_FOUND, listrequests::RequestTelephonyContact({7}, false, Request(m_categories), kAnswerMs, pSelected));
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
                const int nResult =
                    listrequests::RequestTelephonyContact({nListId}, false, Request(m_categories), kAnswerMs, pContact);
                std::lock_guard lock(mutex);
                if (nResult == listrequests::RESULT_FOUND && pContact.Get())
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
        // Every contact is held now: the next request finds none.
        CSmartPtr<CContact> pContact;
        EXPECT_EQ(listrequests::RESULT_NONE,
                  listrequests::RequestTelephonyContact({pList->GetId()}, false, Request(m_categories), kAnswerMs, pContact));
    }
    EXPECT_EQ(0u, m_log.CountContaining(u"not handled"));
}

TEST_P(ListRequestThreadTest, TheBestOfSeveralListsIsKeptAndTheOthersGivenBack)
{
    const auto pLow = AddList(7, 2);      // best priority 2
    const auto pHigh = AddList(8, 5);     // best priority 5
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(listrequests::RESULT_FOUND, listrequests::RequestTelephonyContact({7, 8}, false, Request(m_categories), kAnswerMs, pContact));
    EXPECT_EQ(8, pContact->GetListId());
    EXPECT_EQ(5, pContact->GetId());
    EXPECT_TRUE(pHigh->IsSelectingContact(5));
    EXPECT_FALSE(pLow->IsSelectingContact(2));

    // Finish first: the first list that yields wins, whatever the others hold.
    ASSERT_EQ(listrequests::RESULT_FOUND, listrequests::RequestTelephonyContact({7, 8}, true, Request(m_categories), kAnswerMs, pContact));
    EXPECT_EQ(7, pContact->GetListId());
    EXPECT_EQ(2, pContact->GetId());
}

TEST_P(ListRequestThreadTest, AnAnswerThatCameTooLateIsTakenBack)
{
    const auto pList = AddList(7, 2);
    // Parked, the request thread answers only after the requester gave up.
    pList->SuspendThreads();
    CSmartPtr<CContact> pContact;
    EXPECT_EQ(listrequests::RESULT_TIMEOUT, listrequests::RequestTelephonyContact({7}, false, Request(m_categories), 0, pContact));
    pList->ResumeThreads();
    // Requests run in order: by the time this one is answered the late contact was given back, so it is
    // the one chosen again, and it is the only one held.
    ASSERT_EQ(listrequests::RESULT_FOUND, listrequests::RequestTelephonyContact({7}, false, Request(m_categories), kAnswerMs, pContact));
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

QEL_INSTANTIATE_BACKENDS(ListRequestThreadTest);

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
