// CContactListSharedState: the run-time state that every version of one stored contact list shares: the
// telephony and mailing state, what the list's worker thread is doing, the counts of available contacts
// per channel and the flags derived from the list's configuration. Each field is one atomic value;
// nothing locks the object as a whole. Written as the element "ObjectState", never read back.
#pragma once

#include <atomic>
#include <memory>

#include "model/core/qelobject.h"
#include "model/registry/atomicsharedptr.h"

class CContactListMonitoringDlg;

class CContactListSharedState : public CQelObjectState {
public:
    enum EChannel { CHANNEL_ALL = 0, CHANNEL_TELEPHONY = 1, CHANNEL_WEB = 2 };
    enum ETelephonyState : LONG { TELEPHONY_ERROR = -1, TELEPHONY_STOPPED = 1, TELEPHONY_RUNNING = 2 };
    enum EMailingState : LONG {
        MAILING_FAILED = -1,
        MAILING_NONE = 1,
        MAILING_INVITATION = 2,
        MAILING_REMINDER = 3,  // the reminder's number in MailingStateMailNumber
    };
    static constexpr DWORD DEFAULT_LOCK_TIMEOUT = 10000;

    explicit CContactListSharedState(LONG nListId = -1);
    ~CContactListSharedState() override;

    // The word with which a telephony-state change is logged.
    static LPCTSTR GetTelephonyStateWord(LONG nState);

    LONG GetTelephonyState() const { return m_nTelephonyState.load(); }
    void SetTelephonyState(LONG n) { m_nTelephonyState.store(n); }
    bool IsTelephonyActive() const { return m_nTelephonyState.load() == TELEPHONY_RUNNING; }
    LONG GetMailingState() const { return m_nMailingState.load(); }
    // The mail number is taken only for a reminder mailing.
    void SetMailingState(LONG nState, LONG nMailNumber);
    bool IsMailingActive() const;
    LONG GetMailingStateMailNumber() const { return m_nMailingStateMailNumber.load(); }
    void SetMailingStateMailNumber(LONG n) { m_nMailingStateMailNumber.store(n); }

    bool AreContactsBeingImported() const { return m_bContactsBeingImported.load(); }
    void SetContactsBeingImported(bool b) { m_bContactsBeingImported.store(b); }
    bool AreContactsBeingExported() const { return m_bContactsBeingExported.load(); }
    void SetContactsBeingExported(bool b) { m_bContactsBeingExported.store(b); }
    bool IsLoading() const { return m_bLoading.load(); }
    void SetLoading(bool b) { m_bLoading.store(b); }
    bool IsDataBeingUpdated() const { return m_bDataBeingUpdated.load(); }
    void SetDataBeingUpdated(bool b) { m_bDataBeingUpdated.store(b); }
    // Importing, exporting, updating or loading.
    bool IsBusy() const;
    // No agent works on the list.
    bool IsIdle() const { return m_bIdle.load(); }
    void SetIdle(bool b) { m_bIdle.store(b); }
    bool IsMailingQueued() const { return m_bMailingQueued.load(); }
    void SetMailingQueued(bool b) { m_bMailingQueued.store(b); }
    bool IsMailingWaiting() const { return m_bMailingWaiting.load(); }
    void SetMailingWaiting(bool b) { m_bMailingWaiting.store(b); }
    bool IsMailingPaused() const { return m_bMailingPaused.load(); }
    void SetMailingPaused(bool b) { m_bMailingPaused.store(b); }

    // Channel 0 all, 1 telephony, 2 web; any other channel asserts, reads 0 and stores nothing.
    DWORD GetAvailableContacts(int nChannel) const;
    // True when the count changed.
    bool SetAvailableContacts(DWORD dwCount, int nChannel);

    CString GetDefaultRemotePath() const;
    void SetDefaultRemotePath(const CString& strPath);
    std::shared_ptr<CContactListMonitoringDlg> GetMonitoringDialog() const { return m_pMonitoringDialog; }
    void SetMonitoringDialog(std::shared_ptr<CContactListMonitoringDlg> pDialog) { m_pMonitoringDialog = std::move(pDialog); }

    bool IsExportingFields() const { return m_bExportingFields.load(); }
    void SetExportingFields(bool b) { m_bExportingFields.store(b); }
    bool IsUsingDynamicFields() const { return m_bUsingDynamicFields.load(); }
    void SetUsingDynamicFields(bool b) { m_bUsingDynamicFields.store(b); }
    // Another list names this one among its do-not-contact lists.
    bool IsUsedAsDoNotContactList() const { return m_bUsedAsDoNotContactList.load(); }
    void SetUsedAsDoNotContactList(bool b) { m_bUsedAsDoNotContactList.store(b); }
    // Milliseconds for taking the locks of the server's list state.
    DWORD GetLockTimeout() const { return m_dwLockTimeout.load(); }
    void SetLockTimeout(DWORD dw) { m_dwLockTimeout.store(dw); }
    // An enabled job schedule runs a job on this list.
    bool HasSchedules() const { return m_bHasSchedules.load(); }
    void SetHasSchedules(bool b) { m_bHasSchedules.store(b); }

    // The versions of a list share one state: no two states are compared.
    bool IsEqual(const CXmlSerializable* pOther) const override { return pOther == this; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }
    void WriteAvailableContacts(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void WriteAvailableContactsTelephony(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void WriteAvailableContactsWeb(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;

private:
    std::atomic<LONG> m_nTelephonyState{TELEPHONY_STOPPED};
    std::atomic<LONG> m_nMailingState{MAILING_NONE};
    std::atomic<LONG> m_nMailingStateMailNumber{0};
    std::atomic<bool> m_bContactsBeingImported{false};
    std::atomic<bool> m_bContactsBeingExported{false};
    std::atomic<bool> m_bLoading{false};
    std::atomic<bool> m_bDataBeingUpdated{false};
    std::atomic<bool> m_bIdle{true};
    std::atomic<bool> m_bMailingQueued{false};
    std::atomic<bool> m_bMailingWaiting{false};
    std::atomic<bool> m_bMailingPaused{false};
    std::atomic<DWORD> m_dwAvailableContacts{0};
    std::atomic<DWORD> m_dwAvailableContactsWeb{0};
    std::atomic<DWORD> m_dwAvailableContactsTelephony{0};
    atomic_shared_ptr<CString> m_strDefaultRemotePath;
    std::shared_ptr<CContactListMonitoringDlg> m_pMonitoringDialog;
    std::atomic<bool> m_bExportingFields{false};
    std::atomic<bool> m_bUsingDynamicFields{false};
    std::atomic<bool> m_bUsedAsDoNotContactList{false};
    std::atomic<DWORD> m_dwLockTimeout{DEFAULT_LOCK_TIMEOUT};
    std::atomic<bool> m_bHasSchedules{false};
};
