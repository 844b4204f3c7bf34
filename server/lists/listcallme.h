// A web call-me request that the telephony server passed on: the list's worker inserts the contact and
// answers the telephony server with the request's reply prefix and its result.
#pragma once

#include "model/contacts/contact.h"
#include "model/core/smartptr.h"
#include "model/lists/listmessages.h"
#include "platform/cstring.h"

class CContactListDB;

// Posted with listmessages::WM_LIST_INSERT_CONTACT; wParam a heap CCallMeRequest that the handler frees.
struct CCallMeRequest {
    CSmartPtr<CContact> pContact;
    // "CALLME <request> <text> <number> "; empty: no answer.
    CString strReplyPrefix;
};

namespace listcallme {

// Inserts the contact and sends the prefix with 0 (inserted) or 5 (not); frees the request.
void InsertCallMeContact(CContactListDB& db, CCallMeRequest* pRequest);

}  // namespace listcallme
