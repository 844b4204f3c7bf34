// CContactList: the server's contact list, joined to the contact-list registry. Constructed with an Id
// above 0 it makes its run-time state (CContactListState) at once, so a list loaded from the configuration
// database enters the registry with the state it was filled with; constructed without an Id it is the
// default list.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/lists/contactlistbase.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/registry/lfobjectmap.h"

class CCall;

// The server's run-time state of a list: the shared state and what only the server keeps.
class CContactListState : public CContactListSharedState {
public:
    explicit CContactListState(LONG nParentId = -1);

    // Since when the list's callbacks are suspended; invalid when they are not.
    COleDateTime GetStartTimeCallbacksSuspended() const;
    void SetStartTimeCallbacksSuspended(const COleDateTime& odtStart);
    // 0 while the state is unchanged.
    LONG GetStateChangeCounter() const { return m_nStateChangeCounter.load(); }
    void MarkChanged() { ++m_nStateChangeCounter; }
    // The time-out of the server state's own locks (ms), kept beside the shared state's.
    DWORD GetStateLockTimeout() const { return m_dwStateLockTimeout.load(); }
    void SetStateLockTimeout(DWORD dw) { m_dwStateLockTimeout.store(dw); }
    // The list's table verification: 0 not verified, 1 running, 2 last one failed, 3 verified.
    LONG GetTablesState() const { return m_nTablesState.load(); }
    void SetTablesState(LONG n) { m_nTablesState.store(n); }

private:
    mutable std::mutex m_mutex;
    COleDateTime m_odtStartTimeCallbacksSuspended;
    std::atomic<LONG> m_nStateChangeCounter{0};
    std::atomic<DWORD> m_dwStateLockTimeout{DEFAULT_LOCK_TIMEOUT};
    std::atomic<LONG> m_nTablesState{0};
};

class CContactList : public CContactListBase, public CLFObjectMapClass<CContactList, CContactList> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CContactList, CContactList>::GetName;

    CContactList();
    explicit CContactList(LONG nId);
    CContactList(const CContactList& other) = default;
    CContactList& operator=(const CContactList& other) = default;
    ~CContactList() override = default;

    CQelObject* Clone() const override { return new CContactList(*this); }
    // The list part by assignment; the server part is the shared state, which the versions already share.
    void AssignFrom(const CQelObject& other) override;
    // A stored list gets its run-time state with the token, unless it has one already.
    void Lock() override;
    bool IsEqualTo(const CQelObject& other) const { return CContactListBase::IsEqualTo(other); }

    // Reads the field definitions from the list's own contact-list table; false while the list has no
    // contact-list database to read them from.
    bool ReadFieldsFromListDatabase(std::vector<CContactListField>& vecFields, bool bFromExternalData = false) const;
    COleDateTime GetStartTimeCallbacksSuspended() const;
    void SetStartTimeCallbacksSuspended(const COleDateTime& odtStart) const;
    // The table verification's state (CContactListState); 0 and nothing stored without a state. Verified
    // means a verification has finished, whether it succeeded (3) or failed (2).
    LONG GetTablesState() const;
    bool AreTablesVerified() const;
    void SetTablesState(LONG nState) const;
    // Idle: the list targets a task and no outbound group works on it for the list.
    void UpdateIdle() const;
    // Whether some list of the registry names this one among its do-not-contact lists.
    void UpdateUsedAsDoNotContactList() const;
    LONG GetStateChangeCounter() const;
    // The contact's telephony state from its calls of the current recovery cycle, oldest first, by the
    // list's call-back options (contactlistcalls.cpp): last result, call count, over-call-back, derivation,
    // shift and time available. False, the state reset, when there are no calls.
    bool UpdateContactFromCallHistory(CContactBase& contact, const std::vector<CCall>& arrCalls) const;
    // Stores the time-out in the server state and in the shared state; true only when both took it.
    bool SetLockTimeout(DWORD dwTimeout) const override;
    // The wait time-out of the general settings, or 15000 ms while they are not loaded.
    static DWORD GetConfiguredLockTimeout();

protected:
    // Marks the state changed and tells the main thread.
    void NotifyStateChanged() const override;

private:
    std::shared_ptr<CContactListState> GetListState() const;
};
