// What the list's worker keeps between the two halves of a call's end: the call write-back and the
// interview's own result meet by contact id, whichever comes first waiting for the other, and the
// count of written calls until the telephony indexes are rebuilt.
#pragma once

#include <map>
#include <vector>

#include "model/contacts/contact.h"
#include "model/core/smartptr.h"

struct CCallEndBook {
    static constexpr LONG INDEX_REBUILD_PERIOD = 500;

    // A contact whose list id is below 1 is an interview result waiting for its call; one of 1 or more
    // a call waiting for its interview result.
    std::map<LONG, CSmartPtr<CContact>> mapPending;
    LONG nIndexRebuildCountdown = INDEX_REBUILD_PERIOD;
};

class CContactList;

namespace listcallend {
// The contact of a call the list holds in call, else the contact read from the list through its request
// thread (waiting up to 60 s); false when neither has it.
bool ReadContactForCall(const CContactList& list, LONG nContactId, CContact& contact);
// The values a list event about a contact's last response gets: result and sub-result (16-bit) and the
// respondent's UTC offset (32-bit) of the web response for a contact in web mode (sub-result 0), else of
// the telephony response.
std::vector<_variant_t> EventParameters(const CContactBase& contact);
// The time of that last response.
const COleDateTime& LastResponseTime(const CContactBase& contact);
// Runs the list's event of the kind, when it has one, for the contact's last response at the time.
void RunResponseEvent(const CContactList& list, int nEventType, const CContactBase& contact, const COleDateTime& odtTime);
}  // namespace listcallend
