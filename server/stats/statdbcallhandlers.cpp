#include <memory>

#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"

namespace {

// A part row of a call: the part, the call the time-and-call record points to, and the end time.
template <class Part>
using CallPartSave = bool (CStatDb::*)(Part&, const CKvCall&, const COleDateTime&);

}  // namespace

bool CStatDBThread::HandleCallStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Every message frees its own time-and-call record; the call record itself is freed only by 1025,
    // which its poster queues behind every other message of the call.
    auto savePart = [&](auto* pPart, auto pfnSave, bool bOwned) {
        using Part = std::remove_pointer_t<decltype(pPart)>;
        std::unique_ptr<CKvCallStatPayload> pTime(reinterpret_cast<CKvCallStatPayload*>(lParam));
        std::unique_ptr<Part> pOwned(bOwned ? pPart : nullptr);
        if (pPart && pTime && pTime->m_pCall)
            RunStatOperation(ERetry::Full, [&](CStatDb& db) { return (db.*pfnSave)(*pPart, *pTime->m_pCall, pTime->m_odtTime); });
        return true;
    };
    switch (nMsg) {
    case WM_STAT_DELETE_CALL:
        delete reinterpret_cast<CObject*>(wParam);
        return true;
    case WM_STAT_SAVE_CALL_STAT: {
        std::unique_ptr<CKvCallStatPayload> pTime(reinterpret_cast<CKvCallStatPayload*>(lParam));
        auto* pCall = reinterpret_cast<CKvCall*>(wParam);
        if (pCall && pTime)
            RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveCallStat(*pCall, pTime->m_odtTime); });
        return true;
    }
    case WM_STAT_SAVE_AGENT_STAT:
        return savePart(reinterpret_cast<CKvCallAgent*>(wParam), CallPartSave<CKvCallAgent>(&CStatDb::SaveAgentStat), true);
    case WM_STAT_SAVE_OUTBOUND_GROUP_STAT:
        // The part belongs to the 1027 that follows.
        return savePart(reinterpret_cast<CKvCallAgent*>(wParam), CallPartSave<CKvCallAgent>(&CStatDb::SaveOutboundGroupStat),
                        false);
    case WM_STAT_SAVE_INBOUND_GROUP_STAT:
        return savePart(reinterpret_cast<CKvCallInboundGroup*>(wParam),
                        CallPartSave<CKvCallInboundGroup>(&CStatDb::SaveInboundGroupStat), true);
    case WM_STAT_SAVE_LOCATION_STAT:
        return savePart(reinterpret_cast<CKvCallLocation*>(wParam), CallPartSave<CKvCallLocation>(&CStatDb::SaveLocationStat),
                        true);
    case WM_STAT_SAVE_PROJECT_STAT:
        return savePart(reinterpret_cast<CKvCallProject*>(wParam), CallPartSave<CKvCallProject>(&CStatDb::SaveProjectStat),
                        true);
    case WM_STAT_SAVE_NUMBER_STAT:
        return savePart(reinterpret_cast<CKvCallNumber*>(wParam), CallPartSave<CKvCallNumber>(&CStatDb::SaveNumberStat), true);
    case WM_STAT_SAVE_TRANSFER_STAT:
        return savePart(reinterpret_cast<CKvCallTransfer*>(wParam), CallPartSave<CKvCallTransfer>(&CStatDb::SaveTransferStat),
                        true);
    case WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME:
        return savePart(reinterpret_cast<CKvCallTransfer*>(wParam),
                        CallPartSave<CKvCallTransfer>(&CStatDb::SaveTransferExternalSpeakingTime), true);
    case WM_STAT_SAVE_ROUTE_STAT:
        return savePart(reinterpret_cast<CKvCallRoute*>(wParam), CallPartSave<CKvCallRoute>(&CStatDb::SaveRouteStat), true);
    case WM_STAT_SAVE_TRANSFER_MC_STAT: {
        // The monitored transfer carries all it needs; its time record points to no call.
        std::unique_ptr<CKvCallStatPayload> pTime(reinterpret_cast<CKvCallStatPayload*>(lParam));
        std::unique_ptr<CKvCallTransferMC> pTransfer(reinterpret_cast<CKvCallTransferMC*>(wParam));
        if (pTransfer && pTime)
            RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveTransferMCStat(*pTransfer, pTime->m_odtTime); });
        return true;
    }
    default:
        return false;
    }
}
