// The call result of one contact on its way to the list's worker (message 1041): the contact as it was
// before the call, the contact with the call's facts, the call-history entry to write and whether the
// interview's own result follows separately. The poster makes the block; the worker's handler (or the
// drop of a message that never ran) deletes it.
#pragma once

#include "model/contacts/call.h"
#include "model/contacts/contact.h"

struct CListWriteCallRecord {
    static constexpr UINT WM_LIST_WRITE_CALL = 1041;
    // The last telephony result of a contact whose call already has its history row.
    static constexpr SHORT RESULT_ROW_WRITTEN = 15;

    CSmartPtr<CContact> pContactBefore;
    CSmartPtr<CContact> pContactAfter;
    CCall call;
    bool bWaitForInterviewResult = false;
};
