// An interviewer's call-history request on both backends: the connection posts it to the running list's
// request thread, which reads the contact's calls from the list database and sends them to the agent's
// connection as one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/lists/listthreads.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/statictools.h"

namespace {

// Feeds a CALLHY line on the test's thread and checks the block that the list's request thread
// writes back into the same socket's m_strSent. Because two threads share that string, a test
// reads or clears it only after WaitForRequestThread has returned. The fixture fills the call
// table, starts the request thread and ties a logged-on agent to the socket; the teardown undoes
// this with the thread first.
class CHistorySocket : public CLineSocket {
public:
    CHistorySocket()
    {
        // Feed passes one byte per character, so the connection has to read 8-bit text.
        m_bWideText = false;
        m_nCharWidth = 1;
    }
    // The line as the client's, without reading what the connection sent: the list's thread writes that.
    void Feed(const std::string& strLine)
    {
        const std::string strBytes = strLine + "\r";
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
    }
};

class CatiCallHistoryTest : public CListDbTest {
protected:
    void SetUp() override
    {
        listthreads::InstallThreadFactory();
        serveragent::InstallCompanionFactory();
        CListDbTest::SetUp();
        // A fatal failure or skip in the base class only ends its own SetUp, so it has to be
        // checked here before the list is opened.
        if (HasFatalFailure() || IsSkipped()) return;
        Open();
        // Contact 3 gets two calls with states 5 and 9; the call of contact 4 must stay out of the
        // answer.
        for (const char* pszCall : {"(3,'2026-03-01 10:00:00',5,1,91)", "(3,'2026-03-02 11:00:00',9,0,92)",
                                    "(4,'2026-03-02 12:00:00',1,0,93)"})
            Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"TevSubState\",\"CallID\") "
                   "VALUES ") + U(pszCall));
        ASSERT_TRUE(m_pList->EnsureRequestThreadStarted(true, 60));
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(1);
        pAgent->SetUserName(U("ann"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        m_pSocket = std::make_shared<CHistorySocket>();
        CAgent::GetObject(1)->GetSockets()->SetCatiConnection(m_pSocket, 1);
        m_pSocket->LogOn(1);
    }
    void TearDown() override
    {
        // The thread stops first because it writes to the socket released below. TearDown also
        // runs after a SetUp that ended early, hence the checks for a list and an agent.
        if (m_pList) m_pList->StopThreads(true);
        if (const auto pAgent = CAgent::GetObject(1)) pAgent->GetSockets()->ResetCatiConnection();
        m_pSocket.reset();
        CAgent::EraseAll();
        CAgent::SetCompanionFactory(nullptr);
        CListDbTest::TearDown();
        CContactListState::SetThreadFactory(nullptr);
    }
    // Until the request thread has handled what was posted before: it answers in order.
    void WaitForRequestThread()
    {
        // The contact read here is of no interest: the request is sent and waited for, so once it
        // is answered, a history request posted earlier has been dealt with too.
        auto* pRequest = new ContactReadRequest();
        pRequest->pContact = new CContactCell(new CContact());
        pRequest->nContactId = 1;
        EXPECT_EQ(0u, m_pList->SendToRequestThread(listmessages::WM_LISTREQUEST_GET_CONTACT,
                                                   reinterpret_cast<WPARAM>(pRequest), 0, 60));
        pRequest->Release();
    }

    std::shared_ptr<CHistorySocket> m_pSocket;
};

TEST_P(CatiCallHistoryTest, TheHistoryOfTheCallsContactArrivesAsOneBlock)
{
    auto pContact = std::make_shared<CContact>();
    // Id 3 and list 7 lead to the rows inserted in TevCall7; 700 is the call the request line
    // names.
    pContact->SetId(3);
    pContact->SetListId(7);
    pContact->SetVocatraCallId(700);
    m_pSocket->AddContact(pContact);
    m_pSocket->Feed("CALLHY 5 6 700");
    WaitForRequestThread();

    const std::string s = m_pSocket->m_strSent;
    // The first carriage return ends the answer line. The block behind it is binary and may hold
    // the same byte, so it is not searched further.
    const size_t nLineEnd = s.find('\r');
    ASSERT_NE(nLineEnd, std::string::npos) << "nothing arrived";
    const std::string strBlock = s.substr(nLineEnd + 1);
    EXPECT_EQ(s.substr(0, nLineEnd), "CALLHY 5 6 700 " + std::to_string(strBlock.size()) + " " +
                                         std::to_string(CStaticTools::GetChecksumForMemory(strBlock.data(), strBlock.size())));
    ASSERT_GE(strBlock.size(), 4u);
    // The count is four bytes, lowest first. The explicit length keeps the zero bytes, at which
    // the literal would otherwise end.
    EXPECT_EQ(strBlock.substr(0, 4), std::string("\x02\x00\x00\x00", 4)) << "the two calls of contact 3";
    CMemFile file(reinterpret_cast<const BYTE*>(strBlock.data()) + 4, static_cast<UINT>(strBlock.size() - 4));
    CArchive ar(&file, CArchive::load);
    std::vector<CCall> arrCalls(2);
    for (CCall& call : arrCalls) call.Serialize(ar);
    // Sorted because the test does not rely on the order in which the calls arrive.
    std::vector<int> arrResults{arrCalls[0].GetResult(), arrCalls[1].GetResult()};
    std::sort(arrResults.begin(), arrResults.end());
    EXPECT_EQ(arrResults, (std::vector<int>{5, 9}));

    // A contact without calls: a block with a count of 0.
    pContact->SetId(8);
    // The socket holds this same contact object, so the new id applies to the next request, and no
    // row belongs to contact 8. Without clearing, the first answer would be found again.
    m_pSocket->m_strSent.clear();
    m_pSocket->Feed("CALLHY 5 6 700");
    WaitForRequestThread();
    const std::string strEmpty = m_pSocket->m_strSent;
    EXPECT_EQ(strEmpty.substr(strEmpty.find('\r') + 1), std::string("\0\0\0\0", 4));
}

QEL_INSTANTIATE_BACKENDS(CatiCallHistoryTest);

}  // namespace
