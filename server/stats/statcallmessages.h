// What the writer thread needs of the records that the call messages (1025-1036) carry, which the live
// call record defines. Served by the live call record (server/telephony/kvcallstatmessages.cpp).
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

class CKvCall;

// The time-and-call record of lParam, freed here: its time, and the call it points to (null for the call
// row itself and the monitored transfers).
struct CStatCallTime {
    COleDateTime m_odtTime;
    CKvCall* m_pCall = nullptr;
};
CStatCallTime TakeCallStatTime(LPARAM lParam);

// Frees the record of wParam as message nMsg carries it: the call for 1025, the part for 1027 to 1035.
void FreeCallStatRecord(UINT nMsg, WPARAM wParam);
