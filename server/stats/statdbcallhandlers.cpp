#include "server/stats/statcallmessages.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"

namespace {

// A part row of a call: the part, the call the time-and-call record points to, and the end time.
template <class Part>
using CallPartSave = bool (CStatDb::*)(Part&, const CKvCall&, const COleDateTime&);

// Frees the message's part (not 1036's, which the following 1027 frees) whatever the outcome.
struct CCallStatPartGuard {
    UINT m_nMsg;
    WPARAM m_wParam;
    ~CCallStatPartGuard() { FreeCallStatRecord(m_nMsg, m_wParam); }
};

}  // namespace

bool CStatDBThread::HandleCallStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Every message frees its own time-and-call record; the call record itself is freed only by 1025,
    // which its poster queues behind every other message of the call.
    auto savePart = [&](auto* pPart, auto pfnSave) {
        const CCallStatPartGuard guard{nMsg, wParam};
        const CStatCallTime time = TakeCallStatTime(lParam);
        if (pPart && time.m_pCall)
            RunStatOperation(ERetry::Full, [&](CStatDb& db) { return (db.*pfnSave)(*pPart, *time.m_pCall, time.m_odtTime); });
        return true;
    };
    switch (nMsg) {
    case WM_STAT_DELETE_CALL:
        FreeCallStatRecord(nMsg, wParam);
        return true;
    case WM_STAT_SAVE_CALL_STAT: {
        // The call itself travels in wParam; its time record points to no call.
        const CStatCallTime time = TakeCallStatTime(lParam);
        auto* pCall = reinterpret_cast<CKvCall*>(wParam);
        if (pCall) RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveCallStat(*pCall, time.m_odtTime); });
        return true;
    }
    case WM_STAT_SAVE_AGENT_STAT:
    case WM_STAT_SAVE_OUTBOUND_GROUP_STAT:
        return savePart(reinterpret_cast<CKvCallAgent*>(wParam),
                        CallPartSave<CKvCallAgent>(nMsg == WM_STAT_SAVE_AGENT_STAT ? &CStatDb::SaveAgentStat
                                                                                   : &CStatDb::SaveOutboundGroupStat));
    case WM_STAT_SAVE_INBOUND_GROUP_STAT:
        return savePart(reinterpret_cast<CKvCallInboundGroup*>(wParam), CallPartSave<CKvCallInboundGroup>(&CStatDb::SaveInboundGroupStat));
    case WM_STAT_SAVE_LOCATION_STAT:
        return savePart(reinterpret_cast<CKvCallLocation*>(wParam), CallPartSave<CKvCallLocation>(&CStatDb::SaveLocationStat));
    case WM_STAT_SAVE_PROJECT_STAT:
        return savePart(reinterpret_cast<CKvCallProject*>(wParam), CallPartSave<CKvCallProject>(&CStatDb::SaveProjectStat));
    case WM_STAT_SAVE_NUMBER_STAT:
        return savePart(reinterpret_cast<CKvCallNumber*>(wParam), CallPartSave<CKvCallNumber>(&CStatDb::SaveNumberStat));
    case WM_STAT_SAVE_TRANSFER_STAT:
    case WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME:
        return savePart(reinterpret_cast<CKvCallTransfer*>(wParam),
                        CallPartSave<CKvCallTransfer>(nMsg == WM_STAT_SAVE_TRANSFER_STAT ? &CStatDb::SaveTransferStat
                                                                                         : &CStatDb::SaveTransferExternalSpeakingTime));
    case WM_STAT_SAVE_ROUTE_STAT:
        return savePart(reinterpret_cast<CKvCallRoute*>(wParam), CallPartSave<CKvCallRoute>(&CStatDb::SaveRouteStat));
    case WM_STAT_SAVE_TRANSFER_MC_STAT: {
        // The monitored transfer carries all it needs; its time record points to no call.
        const CCallStatPartGuard guard{nMsg, wParam};
        const CStatCallTime time = TakeCallStatTime(lParam);
        auto* pTransfer = reinterpret_cast<CKvCallTransferMC*>(wParam);
        if (pTransfer) RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveTransferMCStat(*pTransfer, time.m_odtTime); });
        return true;
    }
    default:
        return false;
    }
}
