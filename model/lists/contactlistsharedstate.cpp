#include "model/lists/contactlistsharedstate.h"

DWORD CContactListSharedState::GetAvailableContacts(int nChannel) const
{
    switch (nChannel) {
    case CHANNEL_ALL: return m_dwAvailableContacts.load();
    case CHANNEL_TELEPHONY: return m_dwAvailableContactsTelephony.load();
    case CHANNEL_WEB: return m_dwAvailableContactsWeb.load();
    default: return 0;
    }
}

bool CContactListSharedState::SetAvailableContacts(int nChannel, DWORD dwCount)
{
    switch (nChannel) {
    case CHANNEL_ALL: return m_dwAvailableContacts.exchange(dwCount) != dwCount;
    case CHANNEL_TELEPHONY: return m_dwAvailableContactsTelephony.exchange(dwCount) != dwCount;
    case CHANNEL_WEB: return m_dwAvailableContactsWeb.exchange(dwCount) != dwCount;
    default: return false;
    }
}
