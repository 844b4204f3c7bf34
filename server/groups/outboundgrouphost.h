// What the outbound groups' threads ask of the server beyond their services' defaults: contacts given
// back, call ids, the housekeeping thread's queue and the answer to a predictive batch. The application
// serves it (server/base/serverservices.h).
#pragma once

#include <vector>

#include "platform/types.h"

class CContact;
template <class T>
class CSmartPtr;

// The lParam of WM_MAIN_CONTACTS_FOR_AGENT, the preview contacts handed to the agent; the main thread
// deletes the record and the array.
struct CContactsForAgentRecord {
    std::vector<CSmartPtr<CContact>>* pContacts = nullptr;
    int nConfirm = 0;  // 1: the first contact asks the agent to confirm
};

class IOutboundGroupHost {
public:
    // Returns every contact but the kept one to its list; the array ends empty.
    virtual void ReleaseUnusedContacts(std::vector<CSmartPtr<CContact>>& arrContacts, const CContact* pKeep) = 0;
    // A new server call id, unique across restarts.
    virtual LONG GetNextCallId() = 0;
    virtual BOOL PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // Records the contacts in the call map and answers the telephony server's batch request.
    virtual void SendPredictiveContacts(LONG nGroupId, LONG nTaskId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                        const std::vector<CSmartPtr<CContact>>& arrContacts) = 0;
    // The group threads' own work never runs on the main thread (checked in debug builds).
    virtual bool IsOnMainThread() const = 0;

protected:
    ~IOutboundGroupHost() = default;
};
