/*
 * Reads and writes typed settings in two profile files, with one process-wide state behind a
 * mutex. A read asks the user's file, then the machine's, and otherwise yields the default, which
 * may be written back to the user's file. Each access first fetches a shared pointer to the file,
 * and mostly the full key with it, under the lock, then works on the file after the lock is
 * released. OpenRootKeys has to run before anything is found or stored; until then, and after
 * CloseRootKeys, reads give defaults and writes fail.
 */
#include "infra/ini/inifilebase.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "infra/log/applog.h"
#include "platform/debug.h"
#include "platform/profilefile.h"
#include "platform/winapp.h"

namespace {

// The mutex guards every other field. The roots are indexed by ERoot, and a null entry means that
// file is not open.
struct CProfileState {
    std::mutex mutex;
    CString strUserFile;
    CString strMachineFile;
    CString strKeyPath;
    bool bDisabled = false;
    bool bWriteDefaults = false;
    std::shared_ptr<CProfileFile> roots[2];
};

// A local static is built on first use, and the language makes that safe between threads, so the
// state does not depend on the order in which other static objects are set up.
CProfileState& State()
{
    static CProfileState s_state;
    return s_state;
}

// The root's file, held for the caller's use; null when it is not open (closed, disabled, not readable).
std::shared_ptr<CProfileFile> Root(CIniFileBase::ERoot nRoot, CString* pstrKey = nullptr, LPCTSTR pszSection = nullptr)
{
    CProfileState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.bDisabled) return nullptr;
    // Key path and file are taken under one lock, so both belong to the same OpenRootKeys call.
    // With key path "Software\A\B", section "Main" gives "Software\A\B\Main", while a null or
    // empty section leaves the path as it is.
    if (pstrKey) {
        *pstrKey = state.strKeyPath;
        if (pszSection && *pszSection) *pstrKey += CString(u"\\") + pszSection;
    }
    // The caller gets its own reference, so a CloseRootKeys or a reopening on another thread
    // cannot destroy the file while it is in use.
    return state.roots[nRoot];
}

// Both the single call and the opened profile must ask for write-back. The user's file must be
// open too, otherwise the write would return false inside the callers' VERIFY.
bool WriteDefaultsWanted(bool bWriteDefault)
{
    CProfileState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return bWriteDefault && state.bWriteDefaults && !state.bDisabled && state.roots[CIniFileBase::UserRoot];
}

// The conditions run in order and stop at the first failure, so a file that is not open, a missing
// value and one wider than 4 bytes all give false, and the caller moves on to its next source.
bool QueryNumber(CIniFileBase::ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, DWORD& dwNumber)
{
    CString strKey;
    const std::shared_ptr<CProfileFile> pFile = Root(nRoot, &strKey, pszSection);
    CProfileValue value;
    return pFile && pFile->QueryValue(strKey, CString(pszName), value) && CIniFileBase::NumberOf(value, dwNumber);
}

bool SetValue(CIniFileBase::ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, const CProfileValue& value)
{
    CString strKey;
    const std::shared_ptr<CProfileFile> pFile = Root(nRoot, &strKey, pszSection);
    if (!pFile) return false;
    CString strError;
    // The log gets an entry when the file reports an error; a root that is not open fails above
    // without one.
    if (pFile->SetValue(strKey, CString(pszName), value, &strError)) return true;
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", strError);
    return false;
}

}  // namespace

CIniFileBase::~CIniFileBase() = default;

// Stores the paths for the next OpenRootKeys; files that are already open stay in use.
void CIniFileBase::SetProfileFiles(const CString& strUserFile, const CString& strMachineFile)
{
    CProfileState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.strUserFile = strUserFile;
    state.strMachineFile = strMachineFile;
}

CString CIniFileBase::GetDefaultUserProfileFile()
{
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME. When neither serves, the empty
    // text returned below becomes an error message in OpenRootKeys.
    if (pszConfig && *pszConfig == '/') return CString::FromUtf8(pszConfig) + u"/qel/qel.profile";
    const char* pszHome = std::getenv("HOME");
    if (pszHome && *pszHome) return CString::FromUtf8(pszHome) + u"/.config/qel/qel.profile";
    return CString();
}

CString CIniFileBase::GetDefaultMachineProfileFile(const CString& strDataFolder)
{
    // A missing /etc/qel fails this test just as a read-only one does, and both lead to the data
    // folder. Without a data folder the /etc path is given regardless.
    if (access("/etc/qel", W_OK) == 0 || strDataFolder.IsEmpty()) return CString(u"/etc/qel/qel.profile");
    return strDataFolder + u"/qel.profile";
}

CString CIniFileBase::GetProfileFile(ERoot nRoot)
{
    CProfileState& state = State();
    // The mutex is not recursive and is taken here, so callers such as OpenRootKeys must not hold
    // it already.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (nRoot == UserRoot) return state.strUserFile.IsEmpty() ? GetDefaultUserProfileFile() : state.strUserFile;
    return state.strMachineFile.IsEmpty() ? GetDefaultMachineProfileFile(CString()) : state.strMachineFile;
}

bool CIniFileBase::OpenRootKeys(LPCTSTR pszKeyPath, bool bWriteDefaults, bool bDisabled, CString* pstrError)
{
    CString strKeyPath(pszKeyPath);
    if (strKeyPath.IsEmpty()) {
        const CWinApp* pApp = AfxGetApp();
        strKeyPath.Format(u"Software\\%s\\%s", pApp ? pApp->GetRegistryKey() : CString(),
                          pApp ? pApp->GetProfileName() : CString());
    }
    // The files are loaded into local pointers without the lock and put in place together
    // afterwards. Other threads do not wait for the disk and see either the old pair or the new
    // one.
    std::shared_ptr<CProfileFile> roots[2];
    CString strErrors;
    if (!bDisabled) {
        for (ERoot nRoot : {UserRoot, MachineRoot}) {
            const CString strPath = GetProfileFile(nRoot);
            if (strPath.IsEmpty()) {
                if (!strErrors.IsEmpty()) strErrors += u"\n";
                strErrors += u"No place for the user's profile file: neither XDG_CONFIG_HOME nor HOME is set";
                continue;
            }
            auto pFile = std::make_shared<CProfileFile>(strPath);
            CString strError;
            // A file that fails to load leaves its root null but does not stop the other, so after
            // a false result one file may still be open and in use.
            if (pFile->Load(strError)) {
                roots[nRoot] = std::move(pFile);
            } else {
                if (!strErrors.IsEmpty()) strErrors += u"\n";
                strErrors += strError;
            }
        }
    }
    CProfileState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.bDisabled = bDisabled;
        state.bWriteDefaults = bWriteDefaults;
        state.strKeyPath = strKeyPath;
        // A null pointer is moved in as well: a root that failed to load, or a disabled profile,
        // closes the file opened earlier for it.
        state.roots[UserRoot] = std::move(roots[UserRoot]);
        state.roots[MachineRoot] = std::move(roots[MachineRoot]);
    }
    if (pstrError) *pstrError = strErrors;
    return strErrors.IsEmpty();
}

// Drops the state's references; a call still working on a file keeps it alive until it finishes.
// The key path and flags stay as they were.
void CIniFileBase::CloseRootKeys()
{
    CProfileState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.roots[UserRoot].reset();
    state.roots[MachineRoot].reset();
}

CString CIniFileBase::GetKeyPath()
{
    CProfileState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.strKeyPath;
}

bool CIniFileBase::RegQueryBool(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, bool& bValue)
{
    DWORD dwNumber = 0;
    if (!QueryNumber(nRoot, pszSection, pszName, dwNumber)) return false;
    bValue = dwNumber != 0;
    return true;
}

bool CIniFileBase::RegQueryInt(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LONG& nValue)
{
    DWORD dwNumber = 0;
    if (!QueryNumber(nRoot, pszSection, pszName, dwNumber)) return false;
    // The bits are kept, so a stored 0xFFFFFFFF reads as -1; RegSetInt makes the opposite cast.
    nValue = static_cast<LONG>(dwNumber);
    return true;
}

bool CIniFileBase::RegQueryValueAt(ERoot nRoot, LPCTSTR pszKeyPath, LPCTSTR pszName, CProfileValue& value)
{
    // No key is requested from Root, so the caller's path is used without the profile's key path
    // in front.
    const std::shared_ptr<CProfileFile> pFile = Root(nRoot);
    return pFile && pFile->QueryValue(CString(pszKeyPath), CString(pszName), value);
}

bool CIniFileBase::RegQueryString(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, CString& strValue)
{
    CString strKey;
    const std::shared_ptr<CProfileFile> pFile = Root(nRoot, &strKey, pszSection);
    CProfileValue value;
    return pFile && pFile->QueryValue(strKey, CString(pszName), value) && TextOf(value, strValue);
}

bool CIniFileBase::NumberOf(const CProfileValue& value, DWORD& dwNumber)
{
    // Up to 4 bytes of any type, as the registry's DWORD read gives them.
    if (value.m_data.size() > 4) return false;
    // The lowest byte comes first: 2C 01 gives 0x2C + 0x100 = 300. A value without data gives 0
    // and true, so it counts as a stored number and hides the default.
    dwNumber = 0;
    for (size_t i = 0; i < value.m_data.size(); ++i) dwNumber |= static_cast<DWORD>(value.m_data[i]) << (8 * i);
    return true;
}

bool CIniFileBase::TextOf(const CProfileValue& value, CString& strValue)
{
    // No data at all means no text, and the search goes on; a value holding just a null character
    // is a valid empty text and ends it.
    if (value.m_data.empty() ||
        (value.m_dwType != REG_SZ && value.m_dwType != REG_EXPAND_SZ && value.m_dwType != REG_MULTI_SZ))
        return false;
    // Up to the first null character: of a multi-string, its first string.
    std::u16string text;
    // Takes two bytes per character, low byte first. The i + 1 test ignores an odd last byte and
    // also makes a missing terminator harmless.
    for (size_t i = 0; i + 1 < value.m_data.size(); i += 2) {
        const char16_t ch = static_cast<char16_t>(value.m_data[i] | (value.m_data[i + 1] << 8));
        if (ch == u'\0') break;
        text += ch;
    }
    strValue = CString(std::move(text));
    return true;
}

bool CIniFileBase::RegSetBool(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, bool bValue)
{
    return SetValue(nRoot, pszSection, pszName, CProfileValue::FromDword(bValue ? 1 : 0));
}

bool CIniFileBase::RegSetInt(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LONG nValue)
{
    return SetValue(nRoot, pszSection, pszName, CProfileValue::FromDword(static_cast<DWORD>(nValue)));
}

bool CIniFileBase::RegSetString(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszValue)
{
    return SetValue(nRoot, pszSection, pszName, CProfileValue::FromText(CString(pszValue)));
}

bool CIniFileBase::RegDeleteSetting(ERoot nRoot, LPCTSTR pszSection, LPCTSTR pszName)
{
    CString strKey;
    const std::shared_ptr<CProfileFile> pFile = Root(nRoot, &strKey, pszSection);
    return pFile && pFile->DeleteValue(strKey, CString(pszName));
}

bool CIniFileBase::GetSettingBool(LPCTSTR pszSection, LPCTSTR pszName, bool bDefault, bool bWriteDefault)
{
    bool bValue = false;
    for (ERoot nRoot : {UserRoot, MachineRoot})
        if (RegQueryBool(nRoot, pszSection, pszName, bValue)) return bValue;
    if (WriteDefaultsWanted(bWriteDefault)) VERIFY(RegSetBool(UserRoot, pszSection, pszName, bDefault));
    return bDefault;
}

// With bounds 1 to 10, a user value of 20 sets the result to 10 and the search goes on: a machine
// value of 7 is returned at once with nothing written, a machine value of 0 makes the result 1,
// and no machine value leaves 10. The default itself is not checked against the bounds.
LONG CIniFileBase::GetSettingInt(LPCTSTR pszSection, LPCTSTR pszName, LONG nDefault, LONG nMinimum, LONG nMaximum,
                                 bool bWriteDefault)
{
    LONG nResult = nDefault;
    for (ERoot nRoot : {UserRoot, MachineRoot}) {
        LONG nValue = 0;
        if (!RegQueryInt(nRoot, pszSection, pszName, nValue)) continue;
        if (nValue < nMinimum) nResult = nMinimum;
        else if (nValue > nMaximum) nResult = nMaximum;
        else return nValue;
    }
    if (WriteDefaultsWanted(bWriteDefault)) VERIFY(RegSetInt(UserRoot, pszSection, pszName, nResult));
    return nResult;
}

CString CIniFileBase::GetSettingString(LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszDefault, bool bWriteDefault)
{
    CString strValue;
    // A value that is not text is passed over like a missing one, so a number in the user's file
    // lets the machine's text through.
    for (ERoot nRoot : {UserRoot, MachineRoot})
        if (RegQueryString(nRoot, pszSection, pszName, strValue)) return strValue;
    if (WriteDefaultsWanted(bWriteDefault)) VERIFY(RegSetString(UserRoot, pszSection, pszName, pszDefault));
    return CString(pszDefault);
}

// Since reads ask the user's file first, a value set here hides the machine's from then on.
bool CIniFileBase::SetSettingBool(LPCTSTR pszSection, LPCTSTR pszName, bool bValue)
{
    return RegSetBool(UserRoot, pszSection, pszName, bValue);
}

// No bounds apply here; GetSettingInt enforces its caller's range when the value is read.
bool CIniFileBase::SetSettingInt(LPCTSTR pszSection, LPCTSTR pszName, LONG nValue)
{
    return RegSetInt(UserRoot, pszSection, pszName, nValue);
}

bool CIniFileBase::SetSettingString(LPCTSTR pszSection, LPCTSTR pszName, LPCTSTR pszValue)
{
    return RegSetString(UserRoot, pszSection, pszName, pszValue);
}
