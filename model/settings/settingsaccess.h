// Helpers shared by the files of the settings accessors (not for other users).
#pragma once

#include "model/settings/settings.h"

namespace settingsaccess {

// The socket-1 id for socket 1, else the socket-2 id; a number other than 1 or 2 is reported first.
int BySocket(int nSocket, int nSocket1Id, int nSocket2Id);
// The folder part of a file path, separator kept.
CString FileFolder(const CString& strPath);
// The application's save of a general setting; false when none is installed or it fails.
bool SaveGeneralSetting(int nId);

inline LONG Int(int nId)
{
    return CSettings::GetInt(nId);
}
inline bool Bool(int nId)
{
    return CSettings::GetBool(nId);
}
inline CString Str(int nId)
{
    return CSettings::GetString(nId);
}
// A folder, expanded, its folders created.
inline CString Folder(int nId)
{
    return CSettings::GetPath(nId, false, true, true);
}
// A folder, expanded, nothing created.
inline CString FolderAsIs(int nId)
{
    return CSettings::GetPath(nId, false, true, false);
}
// A file, expanded on request; its folders are always created.
inline CString File(int nId, bool bExpand)
{
    return CSettings::GetPath(nId, true, bExpand, true);
}
inline CString HourMinute(int nId)
{
    const COleDateTime odt = CSettings::GetDateTime(nId);
    CString str;
    str.Format(u"%2.2d:%2.2d", odt.GetHour(), odt.GetMinute());
    return str;
}

}  // namespace settingsaccess
