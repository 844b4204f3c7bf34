// CContactListSharedState: the run-time state that every version of one stored contact list shares (the
// counts of available contacts per channel and the flags derived from the list's configuration). Each field
// is one atomic value; nothing locks the object as a whole.
#pragma once

#include <atomic>

#include "model/core/qelobject.h"

class CContactListSharedState : public CQelObjectState {
public:
    enum EChannel { CHANNEL_ALL = 0, CHANNEL_TELEPHONY = 1, CHANNEL_WEB = 2 };

    explicit CContactListSharedState(LONG nParentId = -1) : CQelObjectState(nParentId) {}

    // Channel 0, 1 or 2; any other channel reads 0 and stores nothing (false).
    DWORD GetAvailableContacts(int nChannel) const;
    // True when the count changed.
    bool SetAvailableContacts(int nChannel, DWORD dwCount);

    bool IsUsingDynamicFields() const { return m_bUsingDynamicFields.load(); }
    void SetUsingDynamicFields(bool b) { m_bUsingDynamicFields.store(b); }
    bool IsExportingFields() const { return m_bExportingFields.load(); }
    void SetExportingFields(bool b) { m_bExportingFields.store(b); }
    // No agent works on the list.
    bool IsIdle() const { return m_bIdle.load(); }
    // True when the flag changed.
    bool SetIdle(bool b) { return m_bIdle.exchange(b) != b; }
    // Another list names this one among its do-not-contact lists.
    bool IsUsedAsDoNotContactList() const { return m_bUsedAsDoNotContactList.load(); }
    void SetUsedAsDoNotContactList(bool b) { m_bUsedAsDoNotContactList.store(b); }

private:
    std::atomic<DWORD> m_dwAvailableContacts{0};
    std::atomic<DWORD> m_dwAvailableContactsWeb{0};
    std::atomic<DWORD> m_dwAvailableContactsTelephony{0};
    std::atomic<bool> m_bIdle{true};
    std::atomic<bool> m_bExportingFields{false};
    std::atomic<bool> m_bUsingDynamicFields{false};
    std::atomic<bool> m_bUsedAsDoNotContactList{false};
};
