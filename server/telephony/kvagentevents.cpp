// The telephony server's events about agents and the calls it places or receives for them: each line is
// read and checked here and handed to the application (IVocatraEventHost); the answers the telephony
// server waits for ("STAINT", "DISCAG") go back on the same channel.
#include "infra/log/applog.h"
#include "server/telephony/kvfields.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

constexpr UINT c_nIdBadParameter = 61417;
// The highest values here are inclusive: status 18 is accepted and 19 is refused.
constexpr LONG c_nHighestAgentStatus = 18;
constexpr SHORT c_nHighestBroadcastEnd = 28;
constexpr SHORT c_nUnusedBroadcastEnd = 9;
constexpr SHORT c_nBroadcastEndFallback = 4;
constexpr LONG c_nHighestRejectReason = 4;

using kvfields::Long;
using kvfields::Short;

}  // namespace

// Logs a refused argument of the command pszWord. nNumber is logged as given and is not the index
// in arrArgs: STAINT reports 0, 2 and 4 for its first three arguments.
void CKvSocket::LogBadParameter(LPCTSTR pszWord, int nNumber)
{
    IVocatraLinkHost* pHost = Host();
    CString strText = pHost ? pHost->GetMessageText(c_nIdBadParameter) : CString();
    // Without a host, or when the host has no text for the id, the line still names the message by
    // its number.
    if (strText.IsEmpty())
        strText.Format(u"Message %u", c_nIdBadParameter);
    LogInputFormatted(u"%s (%s, %d)", strText, CString(pszWord), nNumber);
}

// Cuts at the first blank and removes that one blank only: "12 3 a b" gives "12" and "3 a b".
// strText is read again after strToken is set, so the two must not be the same string.
void CKvSocket::SplitFirstToken(const CString& strText, CString& strToken, CString& strRest)
{
    const int nBlank = strText.Find(u' ');
    if (nBlank < 0) {
        strToken = strText;
        strRest.Empty();
        return;
    }
    strToken = strText.Left(nBlank);
    strRest = strText.Mid(nBlank + 1);
}

void CKvSocket::ProcessCommandAGSTAT(CStringArray& arrArgs)
{
    const LONG nStatus = Long(arrArgs[1]);
    if (nStatus < 0 || nStatus > c_nHighestAgentStatus) {
        LogBadParameter(u"AGSTAT", 2);
        return;
    }
    IVocatraLinkHost* pHost = Host();
    if (!pHost)
        return;
    const LONG nAgentId = Long(arrArgs[0]);
    // The detail is optional and is set before the status is reported, so it is already in place
    // when the host handles OnAgentStatus.
    if (arrArgs.GetSize() == 3)
        pHost->SetAgentStatusDetail(nAgentId, Long(arrArgs[2]));
    pHost->OnAgentStatus(nAgentId, nStatus);
}

void CKvSocket::ProcessCommandAGASOU(CStringArray& arrArgs)
{
    LONG nAgentId = 0;
    // IsLong both tests and converts, so text that is not a number is logged and never reaches the
    // host as an agent id.
    if (!CStaticTools::IsLong(arrArgs[0], nAgentId)) {
        LogBadParameter(u"AGASOU", 0);
        return;
    }
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnAgentAssignedOutbound(nAgentId);
}

void CKvSocket::ProcessCommandAGASIN(CStringArray& arrArgs)
{
    LONG nAgentId = 0;
    if (!CStaticTools::IsLong(arrArgs[0], nAgentId)) {
        LogBadParameter(u"AGASIN", 0);
        return;
    }
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnAgentAssignedInbound(nAgentId);
}

// Any second argument other than 0 counts as assigned.
void CKvSocket::ProcessCommandAGASKI(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnAgentAssignedKeyIn(Long(arrArgs[0]), Long(arrArgs[1]) != 0);
}

void CKvSocket::ProcessCommandAREQOU(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    // Only a non-zero second argument has an effect, and it clears the agent's outbound request; 0
    // changes nothing.
    if (pHost && Long(arrArgs[1]) != 0)
        pHost->SetAgentOutboundRequested(Long(arrArgs[0]), false);
}

void CKvSocket::ProcessCommandAREQKI(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost)
        return;
    const LONG nAgentId = Long(arrArgs[0]);
    // The number of arguments tells two forms apart. Two arguments with a final 0 ask for leaving
    // key-in; three with a non-zero last one clear the key-in request. Other combinations, such as
    // two arguments ending in 1, do nothing.
    if (arrArgs.GetSize() == 2 && Long(arrArgs[1]) == 0) {
        // Leaving key-in waits while the agent's own pause request is to carry it.
        if (pHost->IsAgentAvailableForKeyIn(nAgentId) && !pHost->IsAgentKeyInLeaveDeferred(nAgentId))
            pHost->RequestAgentKeyIn(nAgentId, false);
    } else if (arrArgs.GetSize() == 3 && Long(arrArgs[2]) != 0) {
        pHost->SetAgentKeyInRequested(nAgentId, false);
    }
}

namespace {

// The common content of the ALOGON and SULOON answers; for SULOON nAgentId is the id passed on for
// the supervisor.
struct SLogonResult {
    LONG nAgentId;
    LONG nLocationId;
    LONG nUtcOffset;
    SHORT nResult;
    CString strText;
    LONG nSessionId;
};

SLogonResult ReadLogonResult(const CStringArray& arrArgs)
{
    const INT_PTR nCount = arrArgs.GetSize();
    // The values are listed in the order of the struct's members, not of the arguments: the result
    // is argument 2 and the UTC offset argument 3. A change to the struct's order must be made
    // here too. With three arguments the offset and session id are 0 and the text is empty.
    return {Long(arrArgs[0]),
            Long(arrArgs[1]),
            nCount > 3 ? Long(arrArgs[3]) : 0,
            Short(arrArgs[2]),
            nCount > 5 ? arrArgs[5] : CString(),
            nCount > 4 ? Long(arrArgs[4]) : 0};
}

}  // namespace

void CKvSocket::ProcessCommandALOGON(CStringArray& arrArgs)
{
    const SLogonResult r = ReadLogonResult(arrArgs);
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnResultAgentLogon(r.nAgentId, r.nLocationId, r.nUtcOffset, r.nResult, r.strText, r.nSessionId);
}

// Has the same argument layout as ProcessCommandALOGON and differs in the host method it calls.
void CKvSocket::ProcessCommandSULOON(CStringArray& arrArgs)
{
    const SLogonResult r = ReadLogonResult(arrArgs);
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnResultSupervisorLogon(r.nAgentId, r.nLocationId, r.nUtcOffset, r.nResult, r.strText, r.nSessionId);
}

// The answer to the stopping server's own "ENDSES": 0 lets the stop go on. One that nothing asked for
// stops nothing.
void CKvSocket::ProcessCommandENDSES(CStringArray& arrArgs)
{
    // The pending mark is asked for before the host is touched, so an unexpected ENDSES cannot
    // change the stop request. A missing owner counts as nothing pending.
    if (!m_pOwner || !m_pOwner->TakeEndSessionPending()) {
        LogInputFormatted(u"ERROR - ENDSES %s ignored: the server has not ended its session", arrArgs[0]);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"The telephony server sent ENDSES without the server's end of session; it is ignored");
        return;
    }
    // Any value other than 0 passes false, which takes the stop request back or leaves it unset.
    if (IVocatraLinkHost* pHost = Host())
        pHost->SetStopRequested(Long(arrArgs[0]) == 0);
}

void CKvSocket::ProcessCommandRELLOC(CStringArray& /*arrArgs*/)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->ReloadLocations();
}

void CKvSocket::ProcessCommandRELAPR(CStringArray& /*arrArgs*/)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->ReloadProjects(-1);
}

void CKvSocket::ProcessCommandSTAINT(CStringArray& arrArgs)
{
    const LONG nCallId = Long(arrArgs[0]);
    // The three ids are checked in turn and the first bad one ends the command with a log line and
    // no STAINT answer. The call id may be negative but not 0, while agent and task ids must be
    // above 0.
    if (nCallId == 0) {
        LogBadParameter(u"STAINT", 0);
        return;
    }
    const LONG nAgentId = Long(arrArgs[1]);
    if (nAgentId <= 0) {
        LogBadParameter(u"STAINT", 2);
        return;
    }
    const LONG nTaskId = Long(arrArgs[2]);
    if (nTaskId <= 0) {
        LogBadParameter(u"STAINT", 4);
        return;
    }
    const CPropertyList properties(arrArgs[3]);
    // The fifth argument chooses the kind of start: true begins an interview, false an outbound
    // call.
    if (CStaticTools::ToBool(arrArgs[4]))
        OnStartInterview(nCallId, nAgentId, nTaskId, properties);
    else
        OnStartOutbound(nCallId, nAgentId, nTaskId, properties);
}

void CKvSocket::OnStartInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties)
{
    IVocatraLinkHost* pHost = Host();
    // Without a host the result is 1, so the telephony server still gets an answer.
    const SHORT nResult = pHost ? pHost->OnStartInterview(nVocatraCallId, nAgentId, nTaskId, properties) : SHORT(1);
    // -1: the task is still loading and answers once it has started the interview.
    if (nResult != -1 && m_pOwner)
        m_pOwner->SendSTAINT(nVocatraCallId, nAgentId, nTaskId, nResult);
}

void CKvSocket::OnStartOutbound(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties)
{
    // Here -1 is the failure result and is sent, unlike in OnStartInterview, where it holds the
    // answer back. It turns into 0 only if the agent has a manual dial trigger and the host starts
    // the call. A failed start is logged; a missing trigger is not.
    SHORT nResult = -1;
    IVocatraLinkHost* pHost = Host();
    if (pHost && pHost->IsManualDialTaskTrigger(nAgentId)) {
        if (pHost->OnStartOutboundCall(nVocatraCallId, nAgentId, nTaskId)) {
            nResult = 0;
        } else if (CAppLog* pLog = GetAppLog()) {
            pLog->LogError(u"CKvSocket::OnStartOutbound: Failed to start outbound call. CallId: %ld, AgentId: %ld, "
                           u"TaskId: %ld, Args: %s",
                           nVocatraCallId, nAgentId, nTaskId, properties.GetString());
        }
    }
    if (m_pOwner)
        m_pOwner->SendSTAINT(nVocatraCallId, nAgentId, nTaskId, nResult);
}

void CKvSocket::ProcessCommandMANDIA(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnResultManualDial(Long(arrArgs[0]), Long(arrArgs[1]), Long(arrArgs[2]), Short(arrArgs[3]));
}

void CKvSocket::ProcessCommandDIALBR(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnResultDialBroadcast(Long(arrArgs[0]), Long(arrArgs[1]), Short(arrArgs[2]));
}

// Takes the raw text instead of split arguments, so that blanks within the properties survive. "17
// 9 a b" gives call 17, code 9 and the properties "a b"; code 9 is then replaced by 4.
void CKvSocket::ProcessCommandENDBRC(const CString& strParameters)
{
    CString strCallId, strRest, strCode, strProperties;
    SplitFirstToken(strParameters, strCallId, strRest);
    SplitFirstToken(strRest, strCode, strProperties);
    SHORT nEndCode = Short(strCode);
    // Codes 0 to 28 pass, apart from 9. Others, such as -1 or 29, become the fallback, so the end
    // of the broadcast is reported to the host in any case.
    if (nEndCode < 0 || nEndCode > c_nHighestBroadcastEnd || nEndCode == c_nUnusedBroadcastEnd)
        nEndCode = c_nBroadcastEndFallback;
    const CPropertyList properties(strProperties);
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnEndBroadcast(Long(strCallId), nEndCode, properties);
}

void CKvSocket::ProcessCommandTRACAL(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnTransferCall(Long(arrArgs[0]), Long(arrArgs[1]), Long(arrArgs[2]), Long(arrArgs[3]));
}

void CKvSocket::ProcessCommandCALACK(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnCallAcknowledged(Long(arrArgs[0]), Long(arrArgs[1]), Long(arrArgs[2]));
}

void CKvSocket::ProcessCommandPDLRES(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnPredictiveDialResult(Long(arrArgs[0]), Long(arrArgs[1]), Short(arrArgs[2]), Long(arrArgs[3]));
}

void CKvSocket::ProcessCommandLMANDI(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->SendManualDialToTsp(Long(arrArgs[0]), Long(arrArgs[1]), Long(arrArgs[2]));
}

// The reason is only checked, and logged when it lies outside 0 to 4; nothing is handed to the
// host.
void CKvSocket::ProcessCommandREJCAL(CStringArray& arrArgs)
{
    const LONG nReason = Long(arrArgs[2]);
    if (nReason < 0 || nReason > c_nHighestRejectReason)
        LogBadParameter(u"REJCAL", 1);
}

void CKvSocket::ProcessCommandDISCAG(CStringArray& arrArgs)
{
    const LONG nAgentId = Long(arrArgs[0]);
    IVocatraLinkHost* pHost = Host();
    const bool bDisconnected = pHost && pHost->DisconnectAgent(nAgentId);
    // An answer goes out in each case, as the telephony server waits for one: 0 when the host
    // disconnected the agent, 1 when it did not or when there is no host.
    SendFormatted(u"DISCAG %ld %d\r", nAgentId, bDisconnected ? 0 : 1);
}
