// What the server tells an interviewer client on its own, through the agent's socket hub on the caller's
// thread: the logon answer, the agent's status and outbound availability, call progress, dial and transfer
// answers, the softphone trace setting, manual calls for API clients and quota changes.
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/callresults/diallingproperties.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/sockets/catisocket.h"
#include "tevcmn/statictools.h"

namespace {

// A field of "CALINF": an empty text is one blank, and colons, the separator, are taken out.
CString CallInfoText(const CString& strText)
{
    if (strText.IsEmpty())
        return u" ";
    CString str = strText;
    str.Remove(u':');
    return str;
}

// Whether the client records the call in stereo: the agent's choice, else for an inbound call the number's;
// an outbound group that records whole interviews in stereo already does it.
bool IsStereo(const CCallInfo& call)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(call.nAgentId);
    bool bStereo = pAgent && pAgent->IsRecordAllCallsInStereo();
    if (call.bInbound && !bStereo) {
        const std::shared_ptr<const CInboundNumber> pNumber = CInboundNumber::GetObject(call.nInboundNumberId);
        bStereo = pNumber && pNumber->GetRecordAllCallsInStereo();
    } else if (!call.bInbound && bStereo) {
        const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(call.nOutboundGroupId, false);
        const std::shared_ptr<const CDiallingProperties> pSettings = pGroup ? pGroup->GetDialingSettings() : nullptr;
        if (pSettings && pSettings->GetRecordWholeInterviewInStereo())
            bStereo = false;
    }
    return bStereo;
}

}  // namespace

void CCatiSocket::SendLineAndBytes(const CString& strLine, const void* pData, int nLength)
{
    CSingleLock lock(&GetSendLock(), TRUE);
    SendLine(strLine);
    if (nLength > 0)
        SendBytes(pData, nLength);
}

bool CCatiSocket::HasTaskDefinition(LONG nTaskId)
{
    std::shared_lock lock(m_mtxSentTasks);
    return m_setSentTasks.count(nTaskId) > 0;
}

bool CCatiSocket::HasQuotaTree(LONG nTaskId)
{
    std::shared_lock lock(m_mtxQuotaTasks);
    return m_setQuotaTasks.count(nTaskId) > 0;
}

void CCatiSocket::SendLogonResult(int nResult, int nLocationId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    if (!pAgent)
        return;
    const CString strName = pAgent->GetUserName().IsEmpty() ? pAgent->GetDisplayName() : pAgent->GetUserName();
    const std::shared_ptr<const CLocation> pLocation = nLocationId > 0 ? CLocation::GetObject(nLocationId) : nullptr;
    if (nResult == 0)
        SetLoggedOn(true);
    SendFormatted(u"ALOGON %d %ld %s %s\r", nResult, static_cast<LONG>(nLocationId), EncodeParameter(strName),
                  EncodeParameter(pLocation ? pLocation->GetName() : CString()));
}

void CCatiSocket::SendVoiceIp(int nKind, const CString& strText)
{
    SendFormatted(u"VOICIP %d %s\r", nKind, EncodeParameter(strText));
}

void CCatiSocket::SendAgentStatus(int nStatus, const CString& strText)
{
    // The pause name goes out as it is: one with blanks reaches the client as several words.
    SendFormatted(u"AGSTAT %d %s\r", nStatus, strText);
}

void CCatiSocket::SendOutboundAvailability(bool bAvailable)
{
    if (!bAvailable) {
        SendFormatted(u"AVLOUT 0\r");
        return;
    }
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    const std::shared_ptr<const COutboundGroup> pGroup =
        pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId(), false) : nullptr;
    if (pGroup && !pGroup->IsDeleted())
        SendFormatted(u"AVLOUT 1 %ld %s\r", pGroup->GetId(), EncodeParameter(pGroup->GetName()));
    else
        SendFormatted(u"AVLOUT 1\r");
}

void CCatiSocket::SendManualDial(int nResult) { SendFormatted(u"MANDIA %d\r", nResult); }

void CCatiSocket::SendTransferCall(int nResult) { SendFormatted(u"TRACAL %d\r", nResult); }

void CCatiSocket::SendSmoUpdate(LONG nTaskId, const CString& strText)
{
    // The semi-open list is the survey state's own text, sent as it is.
    SendFormatted(u"UPDSMO %ld %s\r", nTaskId, strText);
}

void CCatiSocket::SendCallInfo(int nEvent, const CCallInfo& call)
{
    const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(call.nInboundGroupId);
    CString strLine;
    strLine.Format(u"CALINF %d:%s:%d:%d:%s:%s:%d:%d:%d:%d:%d\r", static_cast<int>(std::labs(call.nCallId)),
                   CallInfoText(pGroup ? pGroup->GetName() : CString()), static_cast<int>(std::lround(call.dTotalSeconds)),
                   static_cast<int>(std::lround(call.dQueueSeconds)), CallInfoText(call.strCli),
                   CallInfoText(call.strDid), static_cast<int>(call.nCallType), call.bInbound ? 1 : 0, nEvent,
                   call.bStateChange12 ? 1 : 0, IsStereo(call) ? 1 : 0);
    SendLine(strLine);
}

void CCatiSocket::SendSoftphoneTrace(bool bAgentFlag)
{
    bool bOn = bAgentFlag;
    switch (CSettings::GetInt(GS_CATI_SOFTPHONE_TRACE_ENABLE_MODE)) {
    case 1: bOn = true; break;
    case 2: bOn = false; break;
    default: break;  // 0, and a value out of range, keep the agent's own flag
    }
    SendFormatted(u"UPDSFT %d\r", bOn ? 1 : 0);
}

void CCatiSocket::SendStartManualCall(LONG nCallId, const CString& strFirst, const CString& strSecond)
{
    SendFormatted(u"STAMNC %ld %s %s\r", nCallId, EncodeParameter(strFirst), EncodeParameter(strSecond));
}

void CCatiSocket::SendQuotaUpdate(LONG nTaskId, SHORT nKind, const void* pBlock1, UINT nLength1, const void* pBlock2,
                                  UINT nLength2)
{
    if (nKind == 1) {
        std::unique_lock lock(m_mtxQuotaTasks);
        m_setQuotaTasks.erase(nTaskId);
    }
    CSingleLock lock(&GetSendLock(), TRUE);
    SendFormatted(u"QTAUPD %ld %d %u\r", nTaskId, static_cast<int>(nKind), nLength1 + (pBlock2 ? nLength2 : 0));
    if (pBlock1 && nLength1 > 0)
        SendBytes(pBlock1, static_cast<int>(nLength1));
    if (pBlock2 && nLength2 > 0)
        SendBytes(pBlock2, static_cast<int>(nLength2));
}

void CCatiSocket::SendInterviewData(LONG nTaskId, int nApplicationId, LONG nCallId, LONG nVocatraCallId,
                                    const BYTE* pData, UINT nLength)
{
    const DWORD dwChecksum = CStaticTools::GetChecksumForMemory(pData, nLength);
    CSingleLock lock(&GetSendLock(), TRUE);
    SendFormatted(u"SNDINT %ld %ld %ld %ld %ld %lu\r", nTaskId, static_cast<LONG>(nApplicationId), nCallId,
                  nVocatraCallId, static_cast<LONG>(nLength), dwChecksum);
    if (nLength > 0)
        SendBytes(pData, static_cast<int>(nLength));
}
