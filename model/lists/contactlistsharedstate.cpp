/*
 * Stores and reads the run-time values of one contact list and declares them for XML output. The
 * values handled here are atomic, so threads can use them without a common lock, but two values
 * read one after the other may stem from different moments. Setting a contact count also tells the
 * caller whether the count changed, which lets it notify others only when needed. The default
 * remote path is a constant string behind an atomically swapped pointer, so it is replaced whole
 * and not edited in place.
 */
#include "model/lists/contactlistsharedstate.h"

#include "platform/debug.h"

CContactListSharedState::CContactListSharedState(LONG nListId) : CQelObjectState(nListId)
{
    // Starts with an empty string in place of a null pointer, so the path has a value before
    // anyone sets it.
    m_strDefaultRemotePath.store(std::make_shared<const CString>());
}

CContactListSharedState::~CContactListSharedState() = default;

LPCTSTR CContactListSharedState::GetTelephonyStateWord(LONG nState)
{
    switch (nState) {
    case TELEPHONY_STOPPED: return u"stopped";
    case TELEPHONY_RUNNING: return u"running";
    case TELEPHONY_ERROR: return u"error";
    default: return u"unknown";
    }
}

void CContactListSharedState::SetMailingState(LONG nState, LONG nMailNumber)
{
    m_nMailingState.store(nState);
    // Other states leave the stored number alone: after (MAILING_REMINDER, 2) and then
    // (MAILING_NONE, 0) the number still reads 2.
    if (nState == MAILING_REMINDER) m_nMailingStateMailNumber.store(nMailNumber);
}

bool CContactListSharedState::IsMailingActive() const
{
    // Loaded once so that both comparisons judge the same value. With two loads, a change from
    // reminder to invitation in between could yield false although a mailing was active
    // throughout.
    const LONG nState = m_nMailingState.load();
    return nState == MAILING_INVITATION || nState == MAILING_REMINDER;
}

bool CContactListSharedState::IsBusy() const
{
    // The flags are loaded one by one up to the first that is set. Telephony and mailing do not
    // make a list busy.
    return m_bContactsBeingImported.load() || m_bContactsBeingExported.load() || m_bDataBeingUpdated.load() ||
           m_bLoading.load();
}

DWORD CContactListSharedState::GetAvailableContacts(int nChannel) const
{
    switch (nChannel) {
    case CHANNEL_ALL: return m_dwAvailableContacts.load();
    case CHANNEL_TELEPHONY: return m_dwAvailableContactsTelephony.load();
    case CHANNEL_WEB: return m_dwAvailableContactsWeb.load();
    default: ASSERT(!"CContactListSharedState::GetAvailableContacts: invalid channel"); return 0;
    }
}

bool CContactListSharedState::SetAvailableContacts(DWORD dwCount, int nChannel)
{
    // Stays null only until the switch has picked a counter; the default case returns before it
    // could be used.
    std::atomic<DWORD>* pCounter = nullptr;
    switch (nChannel) {
    case CHANNEL_ALL: pCounter = &m_dwAvailableContacts; break;
    case CHANNEL_TELEPHONY: pCounter = &m_dwAvailableContactsTelephony; break;
    case CHANNEL_WEB: pCounter = &m_dwAvailableContactsWeb; break;
    default: ASSERT(!"CContactListSharedState::SetAvailableContacts: invalid channel"); return false;
    }
    // The exchange stores the new count and fetches the old one in one step. If two threads both
    // change 5 to 7, one gets 5 back and answers true, the other gets 7 and answers false, so the
    // change is reported once.
    return pCounter->exchange(dwCount) != dwCount;
}

CString CContactListSharedState::GetDefaultRemotePath() const
{
    // The local pointer keeps the string alive while it is copied, even if another thread stores a
    // new path meanwhile.
    const auto p = m_strDefaultRemotePath.load();
    return p ? *p : CString();
}

void CContactListSharedState::SetDefaultRemotePath(const CString& strPath)
{
    // Builds a new string for each change, so a reader that already holds the old pointer still
    // sees an unchanged text.
    m_strDefaultRemotePath.store(std::make_shared<const CString>(strPath));
}

void CContactListSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // Write-only: a state is never loaded from XML and never counts in a difference.
    using Self = CContactListSharedState;
    // The three counts go through writer methods of this class, which must keep the common
    // signature that the cast expects.
    DeclareXmlCustomAttribute(pAttributes, u"AvailableContacts", static_cast<XmlAttributeWriter>(&Self::WriteAvailableContacts),
                              nullptr, nullptr, XML_WRITE_ONLY);
    DeclareXmlCustomAttribute(pAttributes, u"AvailableContactsTelephony",
                              static_cast<XmlAttributeWriter>(&Self::WriteAvailableContactsTelephony), nullptr, nullptr,
                              XML_WRITE_ONLY);
    DeclareXmlCustomAttribute(pAttributes, u"AvailableContactsWeb",
                              static_cast<XmlAttributeWriter>(&Self::WriteAvailableContactsWeb), nullptr, nullptr, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"ContactsBeingExported", m_bContactsBeingExported, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"ContactsBeingImported", m_bContactsBeingImported, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"DataBeingUpdated", m_bDataBeingUpdated, XML_WRITE_ONLY);
    DeclareXmlSharedString(pAttributes, u"DefaultRemotePath", m_strDefaultRemotePath, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"ExportingFields", m_bExportingFields, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"HasSchedules", m_bHasSchedules, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"Idle", m_bIdle, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"Loading", m_bLoading, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"MailingPaused", m_bMailingPaused, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"MailingQueued", m_bMailingQueued, XML_WRITE_ONLY);
    DeclareXmlAtomicLong(pAttributes, u"MailingState", m_nMailingState, XML_WRITE_ONLY);
    DeclareXmlAtomicLong(pAttributes, u"MailingStateMailNumber", m_nMailingStateMailNumber, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"MailingWaiting", m_bMailingWaiting, XML_WRITE_ONLY);
    DeclareXmlAtomicLong(pAttributes, u"TelephonyState", m_nTelephonyState, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"UsedAsDoNotContactList", m_bUsedAsDoNotContactList, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"UsingDynamicFields", m_bUsingDynamicFields, XML_WRITE_ONLY);
    (void)pChildren;
}

void CContactListSharedState::WriteAvailableContacts(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The trailing space separates this attribute from the next: a count of 12 gives
    // AvailableContacts="12" and a space. The name is repeated from DefineXmlEntries and must be
    // changed in both places.
    strOut.AppendFormat(u"%s=\"%lu\" ", u"AvailableContacts", m_dwAvailableContacts.load());
}

void CContactListSharedState::WriteAvailableContactsTelephony(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%lu\" ", u"AvailableContactsTelephony", m_dwAvailableContactsTelephony.load());
}

void CContactListSharedState::WriteAvailableContactsWeb(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%lu\" ", u"AvailableContactsWeb", m_dwAvailableContactsWeb.load());
}
