// A telephony contact asked of the request threads of several contact lists at once.
#pragma once

#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "platform/types.h"

namespace listrequests {

constexpr int RESULT_FOUND = 0;
constexpr int RESULT_NONE = 1;
constexpr int RESULT_TIMEOUT = -8;

struct STelephonyRequest {
    LONG nAgentId = 0;
    // The call id the selected contact takes; 0 none.
    LONG nCallId = 0;
    // 0 none, 1 the contact joins the list's selecting set, 2 its broadcast set.
    LONG nReservationKind = 1;
    const std::vector<CContactCategory>* pCategories = nullptr;
    const std::vector<LONG>* pExcludedIds = nullptr;
};

// Posts one request per list and waits for the answers up to dwTimeoutMs in all; keeps the contact with
// the highest telephony working priority (ties keep the first) and gives the others back to their lists.
// With bFinishFirst the lists are asked one after the other and the first that gives a contact wins.
// Requests left unanswered are cancelled, so that a late contact returns to its list.
int RequestTelephonyContact(const std::vector<LONG>& vecListIds, bool bFinishFirst, const STelephonyRequest& request,
                            DWORD dwTimeoutMs, CSmartPtr<CContact>& pContact);

}  // namespace listrequests
