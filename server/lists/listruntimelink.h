// The contact lists' run-time as the application's callers reach it (IContactListRuntime): a contact read
// through its list's request thread, a changed contact written by the list's worker, and the contact
// searches over several lists, whose results reach the requester's connection.
#pragma once

#include "server/base/requesterlinks.h"

class CContactListRuntimeLink : public IContactListRuntime {
public:
    void StopThreads(LONG nListId, bool bWait) override;
    // A logged-off agent leaves the lists' per-category bookkeeping.
    void ReleaseAgentContacts(LONG nAgentId, const std::vector<LONG>& arrListIds) override;
    bool GetContact(LONG nListId, LONG nContactId, CContact& contact) override;
    void UpdateContact(LONG nListId, const CContact& contact, bool bNumberChanged) override;
    // nValue is echoed to the requester; an interviewer client gets its results with the telephony call id.
    bool FindContacts(int nSourceId, const std::vector<LONG>& vecListIds, LONG nValue, LONG nVocatraCallId,
                      const CPropertyList& criteria, LONG nFirstContactId, LONG nMaxResults) override;

    static CContactListRuntimeLink& Get();
};
