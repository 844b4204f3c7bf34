// Calls an agent dials by hand: the interviewer client's request to the telephony server, the telephony
// server's outcome, and the manual calls API clients ask an agent's client to dial, each answered once.
#include <algorithm>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/callflow/telephonycalls.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"

// ---- The table of API clients' manual calls ----

void CApiManualCalls::Store(LONG nCallId, const CApiManualCall& entry)
{
    std::lock_guard<std::mutex> lock(m_cs);
    // An entry already stored under this id is replaced.
    m_map[nCallId] = entry;
}

// Lookup and erase share one lock, so when two threads take the same id with bRemove, just one of
// them gets the entry. That keeps a request from being answered twice. With bRemove false the
// entry stays for a later call, and when false is returned the caller's entry is unchanged.
bool CApiManualCalls::Take(LONG nCallId, CApiManualCall& entry, bool bRemove)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const auto it = m_map.find(nCallId);
    if (it == m_map.end()) return false;
    entry = it->second;
    if (bRemove) m_map.erase(it);
    return true;
}

bool CApiManualCalls::FindForAgent(LONG nAgentId, const CString& strNumber, LONG& nCallId) const
{
    std::lock_guard<std::mutex> lock(m_cs);
    for (const auto& [nId, entry] : m_map) {
        if (entry.nAgentId != nAgentId) continue;
        // A number dialled with a prefix in front still matches the one asked for.
        const int nLength = std::min(entry.strNumber.GetLength(), strNumber.GetLength());
        // With 5551234 stored and 05551234 dialled, nLength is 7 and both tails read 5551234, so
        // the entry matches. The comparison works the same way when the stored number is the
        // longer one.
        if (entry.strNumber.Right(nLength) == strNumber.Right(nLength)) {
            nCallId = nId;
            return true;
        }
    }
    return false;
}

// ---- The application ----

void CQelApp::RequestManualCall(LONG nAgentId, LONG nCallId, const CString& strNumber, const CString& strText)
{
    // A positive id is kept, so that an entry stored under it can still be found when the result
    // arrives; zero or less gets a fresh id.
    if (nCallId <= 0) nCallId = GetNextCallId();
    // Without a telephony link the result handler is called directly with -1 as both the telephony
    // call id and the result, so the request still gets an outcome.
    if (m_pTelephonyLink)
        m_pTelephonyLink->SendManualDial(nCallId, nAgentId, strNumber, strText);
    else
        OnResultManualDial(nCallId, -1, nAgentId, -1);
}

void CQelApp::OnResultManualDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, SHORT nResult)
{
    // The answer to an automatic dial under the same id is the dial result's.
    if (!FindCall(nCallId).IsEmpty()) return;
    // The agent's client gets the result as it came, while the API client further down gets it
    // mapped to an API code.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId)) {
        if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets()) pSockets->SendManualDial(nResult);
    }
    CApiManualCall entry;
    // A dial that no API client asked for has no entry and ends here, after the agent's client has
    // been told. Taking the entry out also makes a repeated result find nothing to answer.
    if (!GetTelephonyCalls().apiManualCalls.Take(nCallId, entry, true)) return;
    // The telephony call id goes out without its sign: -812 is sent as 812.
    SendApiManualCallAnswer(entry, callflow::MapManualDialResult(nResult), std::labs(nVocatraCallId));
}

void CQelApp::StartApiManualCall(int nSourceId, LONG nRequestId, const CString& strNumber, const CString& strText)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return;
    const LONG nCallId = GetNextCallId();
    CApiManualCall entry;
    entry.nSourceId = nSourceId;
    entry.nRequestId = nRequestId;
    entry.nAgentId = pSource->GetAgentId();
    entry.strNumber = strNumber;
    // Stored before the line goes out, so that a quick answer from the agent's client already
    // finds the entry.
    GetTelephonyCalls().apiManualCalls.Store(nCallId, entry);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(entry.nAgentId);
    // The shared pointer is copied, which keeps the sockets alive while the line is sent. It is
    // null both for an unknown agent and for one without sockets.
    const std::shared_ptr<CAgentSockets> pSockets = pAgent ? pAgent->GetSockets() : nullptr;
    // Spaces separate the fields and a carriage return ends the line, so both texts are encoded
    // before they are put in.
    if (pSockets)
        pSockets->SendToCati(u"STAMNC %ld %s %s\r", nCallId, CAsyncSocketEx::EncodeParameter(strNumber),
                             CAsyncSocketEx::EncodeParameter(strText));
}

bool CQelApp::FindApiManualCall(LONG nAgentId, const CString& strNumber, LONG& nCallId)
{
    return GetTelephonyCalls().apiManualCalls.FindForAgent(nAgentId, strNumber, nCallId);
}

// The two output values are written on success and left alone otherwise. A caller that passes
// bRemove as false can look up the requester without using up the one answer.
bool CQelApp::TakeApiManualCall(LONG nCallId, int& nSourceId, LONG& nRequestId, bool bRemove)
{
    CApiManualCall entry;
    if (!GetTelephonyCalls().apiManualCalls.Take(nCallId, entry, bRemove)) return false;
    nSourceId = entry.nSourceId;
    nRequestId = entry.nRequestId;
    return true;
}

void CQelApp::AnswerApiManualCall(LONG nCallId, LONG nCode, LONG nVocatraCallId)
{
    CApiManualCall entry;
    // The entry is removed as it is read, so a second answer for the same call id sends nothing.
    if (GetTelephonyCalls().apiManualCalls.Take(nCallId, entry, true)) SendApiManualCallAnswer(entry, nCode, nVocatraCallId);
}

void CQelApp::SendApiManualCallAnswer(const CApiManualCall& entry, LONG nCode, LONG nVocatraCallId)
{
    // The entry holds the source's id and not its socket, so the connection is looked up at the
    // moment of the answer. When the source or its socket has gone in the meantime, the answer is
    // dropped.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(entry.nSourceId);
    if (!pSource) return;
    if (const std::shared_ptr<IApiSocket> pSocket = FindApiSocket(pSource->GetConnectionKey()))
        pSocket->SendManualCallAnswer(entry.nRequestId, nCode, nVocatraCallId);
}
