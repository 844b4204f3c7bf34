/*
 * Turns each call statistics event into a CKvCallEvent and applies it to the live record kept
 * under the call's signed key, making the record when none can be locked. The record's OnStatistic
 * supplies the result and says whether the call has ended. On an end, RemoveLiveCall takes the
 * record out and posts it for deletion. Both methods hold a record through CLockedCallPtr and must
 * let go of it before the record can be freed.
 */
#include "server/callflow/livecallstats.h"

#include "infra/log/applog.h"
#include "model/settings/settings.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"

CLiveCallStatHandler& GetLiveCallStatHandler()
{
    static CLiveCallStatHandler s_handler;
    return s_handler;
}

SHORT CLiveCallStatHandler::OnCallStat(LONG nCallId, LONG nOtherCallId, SHORT nCallType, bool bInbound, SHORT nEvent,
                                       const CString& strCLI, const CString& strDID, const COleDateTime& odtTime,
                                       LONG nUTCOffsetAgent, LONG nUTCOffsetRespondent, LONG nInboundGroupId,
                                       LONG nAgentId, const CString& strExternalNumber, LONG nProjectId,
                                       LONG nLocationId, SHORT nDisconnectCause, SHORT nTaskResult,
                                       SHORT nTaskSubResult, SHORT nAOCPulses, LONG nRouteId, LONG nInboundNumberId,
                                       LONG nBlackListId, bool bMaxIncomingCallsReached, const CString& strTag,
                                       LONG nTaskId, SHORT nTelephonyChannel, LONG nListId, SHORT nDialingMode,
                                       LONG nOutboundGroupId, LONG nSessionIdAgent,
                                       const CExtraCallInfo& mapExtraCallInfo)
{
    // Zero has no sign, so an inbound and an outbound call 0 would share one key.
    if (nCallId == 0) return 0;
    // The member starts at -1, so a negative value means the setting has not been read yet. If the
    // setting itself is negative, it is read again at each event, and the unsigned cast further
    // down turns it into a limit no call reaches.
    if (m_nSlowThreshold.load() < 0) m_nSlowThreshold.store(CSettings::GetSlowProcessingWarningTime());
    const ULONGLONG nStart = GetTickCount64();
    // The sign carries the direction: inbound call 57 is kept under 57, outbound call 57 under
    // -57, so equal ids of both directions do not collide.
    const LONG nKey = bInbound ? nCallId : -nCallId;

    CKvCallEvent event;
    event.nCode = nEvent;
    event.nCallType = nCallType;
    event.strCaller = strCLI;
    event.strCalled = strDID;
    event.odtTime = odtTime;
    event.nAgentId = nAgentId;
    event.nInboundGroupId = nInboundGroupId;
    event.nLocationId = nLocationId;
    event.nProjectId = nProjectId;
    event.nRouteId = nRouteId;
    event.strExternalNumber = strExternalNumber;
    event.nSecondCallId = nOtherCallId;
    event.nUTCOffsetAgent = nUTCOffsetAgent;
    event.nUTCOffsetRespondent = nUTCOffsetRespondent;
    event.nSessionIdAgent = nSessionIdAgent;
    event.nDisconnectCause = nDisconnectCause;
    event.nTaskResult = nTaskResult;
    event.nTaskSubResult = nTaskSubResult;
    event.nAOCPulses = nAOCPulses;
    event.nInboundNumberId = nInboundNumberId;
    event.nBlackListId = nBlackListId;
    event.bMaxIncomingCallsReached = bMaxIncomingCallsReached;
    event.strTag = strTag;
    event.nTaskId = nTaskId;
    event.nTelephonyChannel = nTelephonyChannel;
    event.nListId = nListId;
    event.nDialingMode = nDialingMode;
    event.nOutboundGroupId = nOutboundGroupId;
    event.mapExtraCallInfo = mapExtraCallInfo;

    CLockedCallPtr pCall;
    if (!GetLockedCall(nKey, pCall)) {
        // A record whose lock stayed taken is replaced, as a missing one is made.
        pCall.Set(nullptr);
        auto* pNew = new CKvCall(bInbound);
        pNew->SetId(nKey);
        pNew->SetInbound(bInbound);
        pNew->StartTimers(odtTime);
        pCall.Set(pNew);
        // Locked before Add publishes the record, so another thread that wants its lock waits
        // until this first event has been applied.
        pCall.Lock(INFINITE);
        // The section is held for Add and released at the closing brace, so OnStatistic runs
        // without it.
        CSingleLock section(&GetLiveCallSection(), TRUE);
        CKvCall::Add(pNew);
    }
    bool bEnded = false;
    const SHORT nResult = pCall->OnStatistic(event, bEnded);
    if (bEnded) {
        // RemoveLiveCall locks the record again and may free it, so the lock and the pointer held
        // here must go first. nResult was copied out before that.
        pCall.Unlock();
        pCall.Set(nullptr);
        RemoveLiveCall(nKey, true);
    }

    const ULONGLONG nTaken = GetTickCount64() - nStart;
    if (nTaken > static_cast<ULONGLONG>(m_nSlowThreshold.load())) {
        if (CAppLog* pLog = GetAppLog()) {
            CString strFormat;
            // The doubled percent sign survives this Format as %u, which LogDebug then fills: call
            // 57 gives "CQelApp::OnCallStat(57) takes %u ms".
            strFormat.Format(u"CQelApp::OnCallStat(%ld) takes %%u ms", nCallId);
            pLog->LogDebug(1, strFormat, static_cast<UINT>(nTaken));
        }
    }
    return nResult;
}

void CLiveCallStatHandler::RemoveLiveCall(LONG nKey, bool bNormalEnd)
{
    if (!bNormalEnd) {
        if (CAppLog* pLog = GetAppLog()) {
            if (nKey < 0)
                pLog->LogDebug(1, u"Outbound call %ld forcefully removed", -nKey);
            else
                pLog->LogDebug(1, u"Inbound call %ld forcefully removed", nKey);
        }
    }
    CLockedCallPtr pCall;
    // A key without a live call ends here, for instance when the record was removed before; a
    // removal by hand has been logged by then all the same.
    if (!DetachAndLockLiveCall(nKey, pCall)) return;
    CKvCall* pRecord = pCall.Get();
    // Unlocking comes before the post, because once the message is queued the writer can delete
    // the record, and an unlock after that would touch freed memory.
    pCall.Unlock();
    pCall.Set(nullptr);
    // Behind the statistics messages of the call, which still point to the record.
    if (!CKvCall::PostToStatistics(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pRecord)), 0))
        delete pRecord;
}
