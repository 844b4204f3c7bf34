/*
 * Brings the server from its settings to a checked configuration database. PrepareServerStart runs
 * the steps in a fixed order and stops at the first failure: the working directory comes first
 * because the key file's path may be relative to it, and the key is set before the database run
 * begins. Writing and checking the key file share one format, so a key made here passes the check
 * when it is read back. InitialAccountPassword stands apart from that chain and has the signature
 * the start expects of its password source.
 */
#include "server/app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "db/connectstring.h"
#include "infra/log/applog.h"
#include "model/core/masterkey.h"
#include "model/core/storedpassword.h"
#include "platform/guid.h"
#include "platform/file.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/createandcheck.h"

namespace {

// The key file holds three lines: this one, 64 hex digits for the 32 bytes, and the end line. A
// change to any of these constants makes existing key files invalid.
constexpr const char* kKeyBegin = "-----BEGIN QEL MASTER KEY-----";
constexpr const char* kKeyEnd = "-----END QEL MASTER KEY-----";
constexpr size_t kKeyBytes = 32;

template <class... Args>
void LogStartupError(LPCTSTR pszFormat, const Args&... args)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(pszFormat, args...);
}

std::string Hex(const unsigned char* p, size_t n)
{
    // High half first, in lower case: the byte 0xA7 becomes "a7". IsValidMasterKey refuses
    // capitals, so the digits must stay lower case.
    static const char* const s_digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += s_digits[p[i] >> 4];
        out += s_digits[p[i] & 15];
    }
    return out;
}

}  // namespace

bool EnsureWorkingDirectory(IStartupSettings& settings, const CString& strDefaultFolder, CString& strWorkingDirectory)
{
    CString strValue;
    if (!settings.GetTextSetting(GENERAL_SETTING_WORKING_DIRECTORY, strValue)) return false;
    if (strValue.IsEmpty()) {
        // Without a setting value and without a default there is nothing to try; this failure
        // leaves no log line.
        if (strDefaultFolder.IsEmpty()) return false;
        strValue = strDefaultFolder;
        // Saved before the folder is made, so the setting keeps the default even when creating the
        // folder fails.
        settings.SaveTextSetting(GENERAL_SETTING_WORKING_DIRECTORY, strValue);
    }
    strWorkingDirectory = strValue;
    const std::filesystem::path path(strValue.ToUtf8());
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    if (std::filesystem::create_directory(path, ec)) return true;
    LogStartupError(u"Error %ld while creating working directory '%s'", static_cast<LONG>(ec.value()), strValue);
    return false;
}

CString ExpandSettingPath(const CString& strPath, const CString& strWorkingDirectory, bool bCreateFolders)
{
    std::string s = strPath.ToUtf8();
    // %NAME% from the environment; an unknown name stays as written.
    std::string expanded;
    for (size_t i = 0; i < s.size();) {
        // A name needs at least one character between the signs, so "%%" stays as it is. After an
        // unknown name only its first sign is copied and the scan goes on behind it, so the
        // closing sign may open the next name: with only B set, to "x", "%A%B%" becomes "%Ax".
        // Inserted values are not expanded again.
        const size_t e = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
        if (e != std::string::npos && e > i + 1) {
            const char* pszValue = std::getenv(s.substr(i + 1, e - i - 1).c_str());
            if (pszValue) {
                expanded += pszValue;
                i = e + 1;
                continue;
            }
        }
        expanded += s[i++];
    }
    s = expanded;
    // Tested after the expansion and before the slashes are turned: "\qel.key" is relative to the
    // working directory, while "\\host\x" and "/etc/x" are not.
    const bool bRelative = s.size() >= 1 && s[0] == '\\' && (s.size() < 2 || s[1] != '\\');
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    // The leading separator is cut off because joining an absolute path would discard the working
    // directory: "/srv/qel" and "\qel.key" give "/srv/qel/qel.key".
    std::filesystem::path path = bRelative ? std::filesystem::path(strWorkingDirectory.ToUtf8()) / s.substr(1) : std::filesystem::path(s);
    if (path.empty()) return CString();
    std::error_code ec;
    // Resolves links and ".." as far as the path exists, so the file itself may still be missing.
    // A path without a leading separator is taken from the process's current directory.
    path = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return CString();
    if (bCreateFolders && path.has_parent_path()) {
        // Makes the folders above the last part, never the last part itself. The return value is
        // also false for folders already there, so only the error code tells a failure.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return CString();
    }
    return CString::FromUtf8(path.string());
}

bool IsValidMasterKey(const CString& strKey)
{
    std::string s = strKey.ToUtf8();
    std::string lines[3];
    size_t nLines = 0, b = 0;
    while (b < s.size()) {
        size_t e = s.find('\n', b);
        if (e == std::string::npos) e = s.size();
        // Carriage returns and spaces at a line's end are dropped and blank lines skipped; a space
        // at the start of a line makes the key invalid.
        std::string line = s.substr(b, e - b);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        b = e + 1;
        if (line.empty()) continue;
        // A fourth line with text is refused here, which also keeps the index inside the array.
        if (nLines == 3) return false;
        lines[nLines++] = line;
    }
    if (nLines != 3 || lines[0] != kKeyBegin || lines[2] != kKeyEnd || lines[1].size() != kKeyBytes * 2) return false;
    for (char ch : lines[1])
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

bool WriteMasterKeyFile(const CString& strPath, LONG& nError)
{
    if (strPath.IsEmpty()) {
        nError = ENOENT;  // no file to write: nothing is made, not even a temporary one
        return false;
    }
    unsigned char key[kKeyBytes];
    // This failure sets no error code, unlike the others.
    if (!FillRandomBytes(key, sizeof(key))) return false;
    const std::string strText = std::string(kKeyBegin) + "\r\n" + Hex(key, sizeof(key)) + "\r\n" + kKeyEnd + "\r\n";
    // Whole or not at all, so that a full disk or a crash never leaves a short or empty key behind. The
    // key is a secret: the file is its owner's alone, also when it replaces one.
    if (const int nFailure = WriteFileWhole(strPath.ToUtf8(), strText, 0600); nFailure != 0) {
        nError = nFailure;
        return false;
    }
    return true;
}

bool LoadMasterKey(IStartupSettings& settings, const CString& strWorkingDirectory, CString& strMasterKey)
{
    CString strSetting;
    const bool bExists = settings.GetTextSetting(GENERAL_SETTING_MASTER_KEY_FILE, strSetting);
    strSetting.Trim();
    if (strSetting.IsEmpty()) {
        strSetting = CString(u"\\qel.key");
        // The default is saved only into a setting that exists; without one it is still used for
        // this start.
        if (bExists) settings.SaveTextSetting(GENERAL_SETTING_MASTER_KEY_FILE, strSetting);
    }
    const CString strPath = ExpandSettingPath(strSetting, strWorkingDirectory, true);
    if (strPath.IsEmpty()) {
        LogStartupError(u"Failed to determine the location of the master encryption key file!");
        return false;
    }
    const std::string strFile = strPath.ToUtf8();
    std::error_code ec;
    // A key is made only when no file is found. An existing file with invalid contents ends the
    // start below and is not replaced, so a damaged key is never silently exchanged for a new one.
    if (!std::filesystem::exists(strFile, ec)) {
        // Stays -1 in the log line when no random bytes could be had.
        LONG nError = -1;
        if (!WriteMasterKeyFile(strPath, nError)) {
            LogStartupError(u"Error %ld while to create master encryption key file %s!", nError, strPath);
            return false;
        }
    }
    // A file just written is read back and checked like an old one.
    std::ifstream in(strFile, std::ios::binary);
    if (!in) {
        LogStartupError(u"Error %ld while to reading master encryption key file %s!", static_cast<LONG>(errno), strPath);
        return false;
    }
    CString strKey;
    std::string line;
    while (std::getline(in, line)) {
        // Line ends are made uniform, so a file saved with "\n" gives the same key text as one
        // with "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        strKey += CString::FromAnsi(line) + u"\r\n";
    }
    if (!IsValidMasterKey(strKey)) {
        LogStartupError(u"Invalid master encryption key in file %s!", strPath);
        return false;
    }
    strMasterKey = strKey;
    return true;
}

bool PrepareServerStart(IStartupSettings& settings, const CString& strDataFolder, const CString& strConfigDbConnect,
                        std::function<CString(const CString& strAccount)> passwordSource)
{
    CString strWorkingDirectory, strMasterKey;
    if (!EnsureWorkingDirectory(settings, strDataFolder, strWorkingDirectory)) return false;
    if (!LoadMasterKey(settings, strWorkingDirectory, strMasterKey)) return false;
    SetMasterEncryptionKey(strMasterKey);
    // As a first start: the embedded database is made when there is none.
    SetConfigDbTarget({strConfigDbConnect, CString(), true});
    // The log lines below use this copy, so the password in the connection string stays out of the
    // log.
    const CString strMasked = MaskConnectStringPassword(strConfigDbConnect);
    if (!RunCreateAndCheckScript(nullptr, std::move(passwordSource))) {
        LogStartupError(u"Configuration database not ready: %s", strMasked);
        return false;
    }
    if (CAppLog* pLog = GetAppLog()) pLog->LogInfo(u"Configuration database ready: %s", strMasked);
    return true;
}

CString DefaultConfigDbConnectString(const CString& strDataFolder)
{
    return DefaultConnectString(strDataFolder, CString(u"configuration"));
}

CString InitialAccountPassword(const CString& strAccount)
{
    std::string strVar = "QEL_INITIAL_PASSWORD_" + strAccount.ToUtf8();
    // Only the letters a to z change: the account "admin" is looked up as
    // QEL_INITIAL_PASSWORD_ADMIN, and digits or other characters stay as they are.
    for (char& ch : strVar)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    CString strPlain;
    // A variable that is set but empty counts as missing, so it leads to a random password.
    if (const char* pszValue = std::getenv(strVar.c_str()); pszValue && *pszValue) {
        strPlain = CString::FromUtf8(pszValue);
    } else {
        // 24 random bytes give a password of 48 hex digits. The warning names the account and the
        // variable, not the password.
        unsigned char random[24];
        if (!FillRandomBytes(random, sizeof(random))) return CString();
        strPlain = CString::FromUtf8(Hex(random, sizeof(random)));
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"No initial password given for the account '%s' (%s): it needs a password set by an administrator",
                             strAccount, CString::FromUtf8(strVar));
    }
    CString strStored;
    // An empty result means failure, here or when random bytes are lacking; a password that was
    // made is returned in encrypted form only.
    if (!EncryptString(strPlain, strStored)) return CString();
    return strStored;
}
