// The telephony server's unread e-mail reports, by the key the report gives (its first word), with the
// Id of the alarm (code 50) each one raised. The alarm round refreshes every one of them, so that its
// value is the age of the oldest unread e-mail the report named.
#pragma once

#include <map>

#include "platform/cstring.h"
#include "platform/synch.h"
#include "platform/types.h"

class CAlarmOption;

class CUnreadEmailAlarms {
public:
    // Raises the alarm of a report whose key has none yet; a report that could not be recorded leaves no
    // entry, so the next report of the key tries again. Nothing without alarm options.
    void RaiseUnreadEmailAlarm(CAlarmOption* pOption, const CString& strKey, LONG nAgeSeconds,
                               const CString& strText);
    // The round's refresh of every entry's alarm.
    void RefreshAll(CAlarmOption& option);
    // -1 when the key has no entry.
    LONG Lookup(const CString& strKey) const;

private:
    mutable CCriticalSection m_csLock;
    std::map<CString, LONG> m_mapAlarmIds;
};
