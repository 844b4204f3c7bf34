// The two halves of a call's end on their way to the list's worker: the call result (message 1041: the
// contact as it was before the call, the contact with the call's facts, the call-history entry to write
// and whether the interview's own result follows separately) and the interview's result (message 1064,
// the contact id as wParam), which meet by contact id. The poster makes each block; the worker's handler
// (or the drop of a message that never ran) deletes it.
#pragma once

#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "model/lists/listmessages.h"

struct CListWriteCallRecord {
    // The last telephony result of a contact whose call already has its history row.
    static constexpr SHORT RESULT_ROW_WRITTEN = 15;

    CSmartPtr<CContact> pContactBefore;
    CSmartPtr<CContact> pContactAfter;
    CCall call;
    bool bWaitForInterviewResult = false;
};

struct CListInterviewResultRecord {
    // Whether the interview's values go into the contact waiting for them.
    bool bApply = false;
    LONG nSurveyInterviewId = 0;
    GUID guidTaskInterview{};
    CContactCategory quotaCategory;
    CContactCategory skillCategory;
    bool bQuotaReached = false;
    LONG nInterviewState = 0;
};
