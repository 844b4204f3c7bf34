// CIniFileBase: the settings of the registry profile "Software\<registry key>\<profile name>", kept in
// two profile files in place of the registry's two hives: the user's ($XDG_CONFIG_HOME/qel/qel.profile)
// and the machine's (/etc/qel/qel.profile, or the data folder's when /etc/qel is not writable). A
// section is a key below the profile's key path (an empty section is that key itself), a setting a value
// of that key. Reads look in the user's file, then in the machine's, and fall back to a default, which
// they may write back; writes go to the user's file. The process has one profile (class-level state),
// opened before the worker threads start and closed after they end; reads and writes may come from any
// thread in between.
#pragma once

#include "platform/cstring.h"
#include "platform/profilefile.h"
#include "platform/types.h"

class CIniFileBase {
public:
    virtual ~CIniFileBase();

    enum ERoot { UserRoot = 0, MachineRoot = 1 };

    // The two files OpenRootKeys opens; an empty text keeps that file's default.
    static void SetProfileFiles(const CString& strUserFile, const CString& strMachineFile);
    static CString GetDefaultUserProfileFile();
    // /etc/qel/qel.profile when the folder /etc/qel is writable, else qel.profile in the data folder.
    static CString GetDefaultMachineProfileFile(const CString& strDataFolder);
    static CString GetProfileFile(ERoot nRoot);

    // Opens the profile under the key path (empty or null: "Software\<registry key>\<profile name>" of the
    // application). With bDisabled nothing is opened: reads give their defaults, writes fail. False, with
    // a text naming the file and the line in pstrError, when a file cannot be read or is not valid; that
    // file is then neither read nor ever written.
    static bool OpenRootKeys(LPCTSTR pszKeyPath, bool bWriteDefaults, bool bDisabled, CString* pstrError = nullptr);
    static void CloseRootKeys();
    static CString GetKeyPath();

    static bool GetSettingBool(LPCTSTR pszSection, LPCTSTR pszName, bool bDefault, bool bWriteDefault);
    // A value outside [nMinimum, nMaximum] is taken to the nearer bound and the next file is tried; with
    // no value in range the last bound taken (or the default) is the result, and the one written back.
    static LONG GetSettingInt(LPCTSTR pszSection, LPCTSTR pszName, LONG nDefault, LONG nMinimum, LONG nMaximum,
                              bool bWriteDefault);
    static CString GetSettingString(LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszDefault, bool bWriteDefault);
    // Write to the user's file; false when it cannot be written (the reason goes to the application's log).
    static bool SetSettingBool(LPCTSTR pszSection, LPCTSTR pszName, bool bValue);
    static bool SetSettingInt(LPCTSTR pszSection, LPCTSTR pszName, LONG nValue);
    static bool SetSettingString(LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszValue);

    // One file. Numbers are read from values of up to 4 bytes whatever their type (little-endian); texts
    // from non-empty REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ values (the first string).
    static bool RegQueryBool(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, bool& bValue);
    static bool RegQueryInt(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LONG& nValue);
    static bool RegQueryString(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, CString& strValue);
    // A value under a key path of its own (not the profile's), as it is stored; false when the key or the
    // value is not there.
    static bool RegQueryValueAt(ERoot nRoot, LPCTSTR pszKeyPath, LPCTSTR pszName, CProfileValue& value);
    // A stored value as a number (up to 4 bytes of any type, little-endian) or as a text (a non-empty
    // REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value up to its first null character); false when it is none.
    static bool NumberOf(const CProfileValue& value, DWORD& dwNumber);
    static bool TextOf(const CProfileValue& value, CString& strValue);
    static bool RegSetBool(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, bool bValue);
    static bool RegSetInt(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LONG nValue);
    static bool RegSetString(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszValue);
    static bool RegDeleteSetting(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName);
};
