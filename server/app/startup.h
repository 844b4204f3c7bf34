// Start-up services that prepare the ground before the configuration is loaded: the working directory,
// the master encryption key file, and the configuration database's connection and create-and-check run.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

// The text general settings these services read and save, by id.
constexpr int GENERAL_SETTING_MASTER_KEY_FILE = 43;
constexpr int GENERAL_SETTING_WORKING_DIRECTORY = 44;

class IStartupSettings {
public:
    virtual ~IStartupSettings() = default;
    // False when the setting object does not exist.
    virtual bool GetTextSetting(int nId, CString& strValue) = 0;
    // Stores the value and saves the setting.
    virtual void SaveTextSetting(int nId, const CString& strValue) = 0;
};

// A line that ends the start, on standard error as well as in the log (a service manager's journal shows
// it): formatted as a log line.
void EchoStartFailure(const CString& strText);

// Decides the working directory: setting 44, or when empty strDefaultFolder (stored into the setting),
// and creates the folder (one level). False when the setting does not exist or the folder cannot be made
// ("Error %ld while creating working directory '%s'").
bool EnsureWorkingDirectory(IStartupSettings& settings, const CString& strDefaultFolder, CString& strWorkingDirectory);

// A settings path: a leading single backslash stands for the working directory, %NAME% for an environment
// variable; backslashes become slashes and, with bCreateFolders, the missing folders are made. Empty when
// the path cannot be made.
CString ExpandSettingPath(const CString& strPath, const CString& strWorkingDirectory, bool bCreateFolders);

// Locates (setting 43, default "\qel.key"), creates when missing, reads and validates the master key file;
// the key text (each line followed by "\r\n") goes to strMasterKey. The key is never logged.
bool LoadMasterKey(IStartupSettings& settings, const CString& strWorkingDirectory, CString& strMasterKey);
// Writes a new key to the file, whole or not at all (an existing file is replaced only by a complete one),
// readable by its owner only. When the file cannot be made or written nError receives the system's error
// code; otherwise it is left as it was.
bool WriteMasterKeyFile(const CString& strPath, LONG& nError);
// Whether a text is a master key this program made.
bool IsValidMasterKey(const CString& strKey);

// The start as far as the server goes today: the working directory (the data folder unless its setting
// names another), the master encryption key file and the configuration database, created or checked. False
// after a failure, which is logged; nothing is reported ready then.
bool PrepareServerStart(IStartupSettings& settings, const CString& strDataFolder, const CString& strConfigDbConnect,
                        std::function<CString(const CString& strAccount)> passwordSource);

// The embedded default connection of the configuration database: a SQLite file in the data folder.
CString DefaultConfigDbConnectString(const CString& strDataFolder);

// The stored (encrypted) initial password of a default account, from the installation: the environment
// variable QEL_INITIAL_PASSWORD_<ACCOUNT> (account name in capitals). Without one a random password is
// made, so that no account starts with an empty or known password; the account then needs a password set
// by an administrator. Neither password is ever logged.
CString InitialAccountPassword(const CString& strAccount);
