/*
 * Takes apart and cleans up the heap objects that statistics messages carry as plain integers in
 * their parameters. TakeCallStatTime consumes the payload in lParam, so it may run only once per
 * message; a zero lParam gives a default result. FreeCallStatRecord deletes the object in wParam,
 * which must not be used afterwards.
 */
#include <memory>

#include "server/stats/statcallmessages.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"

CStatCallTime TakeCallStatTime(LPARAM lParam)
{
    const std::unique_ptr<CKvCallStatPayload> pPayload(reinterpret_cast<CKvCallStatPayload*>(lParam));
    if (!pPayload) return {};
    return {pPayload->m_odtTime, pPayload->m_pCall};
}

void FreeCallStatRecord(UINT nMsg, WPARAM wParam)
{
    // The message number alone tells the type behind wParam, so a new message that hands over an
    // object needs its own case here.
    switch (nMsg) {
    case WM_STAT_DELETE_CALL: delete reinterpret_cast<CObject*>(wParam); break;
    case WM_STAT_SAVE_AGENT_STAT: delete reinterpret_cast<CKvCallAgent*>(wParam); break;
    case WM_STAT_SAVE_INBOUND_GROUP_STAT: delete reinterpret_cast<CKvCallInboundGroup*>(wParam); break;
    case WM_STAT_SAVE_LOCATION_STAT: delete reinterpret_cast<CKvCallLocation*>(wParam); break;
    case WM_STAT_SAVE_PROJECT_STAT: delete reinterpret_cast<CKvCallProject*>(wParam); break;
    case WM_STAT_SAVE_NUMBER_STAT: delete reinterpret_cast<CKvCallNumber*>(wParam); break;
    case WM_STAT_SAVE_TRANSFER_STAT:
    case WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME: delete reinterpret_cast<CKvCallTransfer*>(wParam); break;
    case WM_STAT_SAVE_TRANSFER_MC_STAT: delete reinterpret_cast<CKvCallTransferMC*>(wParam); break;
    case WM_STAT_SAVE_ROUTE_STAT: delete reinterpret_cast<CKvCallRoute*>(wParam); break;
    default: break;  // the call row and 1036 own nothing in wParam
    }
}
