// The general settings the list threads read: the value an administrator set (or the setting's own
// default), and the caller's default while the settings are not loaded yet.
#pragma once

#include <algorithm>

#include "model/settings/settingids.h"
#include "model/settings/settings.h"

namespace listsettings {

inline LONG IntOr(int nId, LONG nDefault)
{
    if (!CSettings::GetSetting(nId, SETTING_KIND_GENERAL)) return nDefault;
    return CSettings::GetInt(nId);
}

inline bool BoolOr(int nId, bool bDefault)
{
    if (!CSettings::GetSetting(nId, SETTING_KIND_GENERAL)) return bDefault;
    return CSettings::GetBool(nId);
}

// How long a list thread waits for a lock that is not critical, in milliseconds.
inline DWORD WaitTimeout()
{
    return static_cast<DWORD>(std::max<LONG>(0, IntOr(GS_NON_CRITICAL_LOCK_TIME_OUT, 15000)));
}

}  // namespace listsettings
