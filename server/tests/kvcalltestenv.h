// Live call records under test: a statistics writer that notes each message and frees what it was
// handed, as the writer thread would, and registered participants of calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/rights/route.h"
#include "model/tasks/project.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"
#include "server/tests/agenttestenv.h"

namespace kvcalltest {

// Each message as "<id> <participant>", e.g. "1027 A7"; the record's own messages as their id alone.
class CStatWriterSink : public IKvCallServices {
public:
    // CKvCall keeps one services pointer for the whole class, so the sink must outlive the records
    // that post through it. Two sinks must not be alive together, since either destructor resets
    // the pointer to null.
    CStatWriterSink() { CKvCall::SetServices(this); }
    ~CStatWriterSink() override { CKvCall::SetServices(nullptr); }

    // Takes over what the parameters point to: the payload is freed whatever the message, wParam
    // depending on the message id. It runs in the caller's thread without a lock and returns true
    // throughout, so a refused post is not simulated.
    bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        auto* pPayload = reinterpret_cast<CKvCallStatPayload*>(lParam);
        std::string strEntry = std::to_string(nMessage);
        switch (nMessage) {
        // The record itself arrives as wParam and is deleted here, so a test must not touch the
        // call after this message; the counter shows that it went.
        case WM_STAT_DELETE_CALL:
            ++m_nDeletedRecords;
            delete reinterpret_cast<CObject*>(wParam);
            break;
        case WM_STAT_SAVE_CALL_STAT:
            break;
        // Carries the same type as WM_STAT_SAVE_AGENT_STAT but does not hand it over. Freeing it
        // here could leave a later agent message with a dangling pointer.
        case WM_STAT_SAVE_OUTBOUND_GROUP_STAT:
            strEntry += " A" + std::to_string(reinterpret_cast<CKvCallAgent*>(wParam)->m_nAgentId);
            break;
        case WM_STAT_SAVE_AGENT_STAT:
            // The id is read before the delete, as in the cases below; afterwards the participant
            // is gone.
            strEntry += " A" + std::to_string(reinterpret_cast<CKvCallAgent*>(wParam)->m_nAgentId);
            delete reinterpret_cast<CKvCallAgent*>(wParam);
            break;
        case WM_STAT_SAVE_INBOUND_GROUP_STAT:
            strEntry += " G" + std::to_string(reinterpret_cast<CKvCallInboundGroup*>(wParam)->m_nInboundGroupId);
            delete reinterpret_cast<CKvCallInboundGroup*>(wParam);
            break;
        case WM_STAT_SAVE_LOCATION_STAT:
            strEntry += " L" + std::to_string(reinterpret_cast<CKvCallLocation*>(wParam)->m_nLocationId);
            delete reinterpret_cast<CKvCallLocation*>(wParam);
            break;
        case WM_STAT_SAVE_PROJECT_STAT:
            strEntry += " P" + std::to_string(reinterpret_cast<CKvCallProject*>(wParam)->m_nProjectId);
            delete reinterpret_cast<CKvCallProject*>(wParam);
            break;
        case WM_STAT_SAVE_NUMBER_STAT:
            strEntry += " N" + reinterpret_cast<CKvCallNumber*>(wParam)->m_strNumber.ToUtf8();
            delete reinterpret_cast<CKvCallNumber*>(wParam);
            break;
        case WM_STAT_SAVE_TRANSFER_STAT:
        case WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME:
            strEntry += " T" + std::to_string(reinterpret_cast<CKvCallTransfer*>(wParam)->m_nAgentId);
            delete reinterpret_cast<CKvCallTransfer*>(wParam);
            break;
        case WM_STAT_SAVE_TRANSFER_MC_STAT:
            strEntry += " M" + std::to_string(reinterpret_cast<CKvCallTransferMC*>(wParam)->m_nCallId2);
            delete reinterpret_cast<CKvCallTransferMC*>(wParam);
            break;
        case WM_STAT_SAVE_ROUTE_STAT:
            strEntry += " R" + std::to_string(reinterpret_cast<CKvCallRoute*>(wParam)->m_nRouteId);
            delete reinterpret_cast<CKvCallRoute*>(wParam);
            break;
        // An id without a case fails the test but does not end it; its entry still lands in
        // m_vecMessages.
        default:
            ADD_FAILURE() << "unexpected message " << nMessage;
        }
        delete pPayload;
        m_vecMessages.push_back(strEntry);
        return true;
    }
    void BroadcastCallEvent(SHORT nCode, const COleDateTime&, LONG nAgentId, const CKvCall&) override
    {
        m_vecBroadcasts.push_back(std::to_string(nCode) + " A" + std::to_string(nAgentId));
    }
    bool SendCallInformation(const CAgent& agent, int nCode, const CKvCall&) override
    {
        m_vecCallInfos.push_back(std::to_string(nCode) + " A" + std::to_string(agent.GetId()));
        return true;
    }

    std::vector<std::string> m_vecMessages;
    std::vector<std::string> m_vecBroadcasts;
    std::vector<std::string> m_vecCallInfos;
    int m_nDeletedRecords = 0;
};

class CKvCallTest : public agenttest::CAgentTest {
protected:
    // Live calls go first, while the sink and the model objects they may refer to still exist; the
    // base fixture's own cleanup comes last.
    void TearDown() override
    {
        DeleteAllLiveCalls();
        CLocation::EraseAll();
        CProject::EraseAll();
        CRoute::EraseAll();
        CEmailBox::EraseAll();
        CInboundNumber::EraseAll();
        agenttest::CAgentTest::TearDown();
    }

    // Test time is seconds after a fixed start: At(90) is 10:01:30 on 1 March 2026.
    static COleDateTime At(int nSeconds) { return COleDateTime(2026, 3, 1, 10, 0, 0) + COleDateTimeSpan(0, 0, 0, nSeconds); }
    static CKvCallEvent Event(SHORT nCode, int nSeconds, LONG nAgentId = 0)
    {
        CKvCallEvent event;
        event.nCode = nCode;
        event.odtTime = At(nSeconds);
        event.nAgentId = nAgentId;
        event.nAOCPulses = -1;
        return event;
    }
    // A missing timer gives -1, which keeps it apart from a timer that has run for 0 seconds.
    static double Seconds(const CStatTimer* pTimer, int nAt)
    {
        return pTimer ? pTimer->GetDurationAt(At(nAt)).GetTotalSeconds() : -1;
    }
    // Must return void because of ASSERT_TRUE, and a failure leaves only this helper: the calling
    // test goes on.
    template <class T>
    static void AddNamed(LONG nId, const char16_t* pszName = u"")
    {
        auto pObject = std::make_shared<T>();
        pObject->SetId(nId);
        pObject->SetName(CString(pszName));
        ASSERT_TRUE(T::Add(pObject, true));
    }
    // An inbound record at the time of its first event, not yet in the map.
    static std::unique_ptr<CKvCall> NewCall(bool bInbound, LONG nKey = 40)
    {
        // The caller owns the record. Before it is used where WM_STAT_DELETE_CALL may be posted,
        // the pointer must be released, or the sink and the unique_ptr would both delete it.
        auto pCall = std::make_unique<CKvCall>(bInbound);
        pCall->SetId(nKey);
        pCall->StartTimers(At(0));
        return pCall;
    }
    // Returns whether the event ended the call, and expects OnStatistic to give 0 along the way.
    static bool Apply(CKvCall& call, const CKvCallEvent& event)
    {
        bool bEnded = false;
        EXPECT_EQ(call.OnStatistic(event, bEnded), 0);
        return bEnded;
    }

    // As a member it is destroyed after TearDown, so it still receives what DeleteAllLiveCalls
    // posts.
    CStatWriterSink m_writer;
};

}  // namespace kvcalltest
