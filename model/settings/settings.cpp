/*
 * Reads and writes typed settings held in one object registry per setting kind, and turns path
 * settings into full paths. ForKind maps a kind number to its class, so the same templates serve
 * all kinds. Reads borrow the stored object under a read guard; writes go through WriteSetting,
 * which copies the stored version, changes the copy and retries until ReplaceSetting accepts it.
 * Both paths create a missing object on demand under that kind's mutex. Stored versions are never
 * changed in place, which is what lets readers use them without a lock of their own.
 */
#include "model/settings/settings.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <vector>

#include "infra/util/utilities.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingcatalogue.h"
#include "model/settings/settingsinfra.h"
#include "model/settings/vocatrasetting.h"

namespace {

constexpr int kWorkingDirectoryId = 44;
// Null until SetGeneralSettingSaver is called; SaveGeneralSetting returns false as long as it is.
std::atomic<bool (*)(int)> g_pfnSaveGeneralSetting{nullptr};

// Creation on demand is serialised per kind: the registry overwrites an existing Id on Add in
// unchecked builds, and a second, default object must never replace a version written meanwhile.
template <class T>
std::mutex& CreationMutex()
{
    // Each instantiation of the template has its own static, hence one mutex per setting class.
    static std::mutex s_mtx;
    return s_mtx;
}

template <class T>
void Create(int nId)
{
    // The callers looked for the object without this lock, so another thread may have added it
    // since. Checking again under the lock makes the check and the Add one step.
    std::lock_guard lock(CreationMutex<T>());
    if (!T::Exists(nId))
        T::Add(std::make_shared<T>(nId), true);
}

template <class T>
std::shared_ptr<const T> FindOrCreate(int nId)
{
    std::shared_ptr<const T> pSetting = T::GetObject(nId, false);
    if (pSetting)
        return pSetting;
    Create<T>(nId);
    // Looks the id up again instead of returning the object just made, because another thread may
    // have created it first or already replaced it with a newer version.
    return T::GetObject(nId, false);
}

// The reads' path: borrowed inside the caller's read guard, so a read takes no reference.
template <class T>
const T* BorrowOrCreate(int nId)
{
    if (const T* pSetting = T::Borrow(nId))
        return pSetting;
    Create<T>(nId);
    return T::Borrow(nId);
}

// Calls call with a null pointer of the kind's class: one switch serves every operation by kind number.
template <class Call>
decltype(auto) ForKind(int nKind, Call call)
{
    // The null pointer carries only a type and is never dereferenced. All three branches must
    // return the same type, or the deduced return type does not compile.
    switch (nKind) {
    case SETTING_KIND_AGENT:
        return call(static_cast<CAgentSetting*>(nullptr));
    case SETTING_KIND_VOCATRA:
        return call(static_cast<CVocatraSetting*>(nullptr));
    default:
        return call(static_cast<CGeneralSetting*>(nullptr));
    }
}
template <class P>
using KindOf = std::remove_pointer_t<P>;

const CSettingBase* BorrowSetting(int nId, int nKind)
{
    // The return type is spelled out because the kinds would otherwise yield three different
    // pointer types, which ForKind cannot combine.
    return ForKind(nKind, [nId](auto* pKind) -> const CSettingBase* {
        return BorrowOrCreate<KindOf<decltype(pKind)>>(nId);
    });
}

template <class T>
std::shared_ptr<CSettingBase> MakeEditCopy(const std::shared_ptr<const CSettingBase>& pStored)
{
    // The cast yields null both for an empty pointer and for an object of another kind; either way
    // the caller gets no copy.
    std::shared_ptr<const T> pVersion = std::dynamic_pointer_cast<const T>(pStored);
    if (!pVersion)
        return nullptr;
    CLFObjectEdit<T> edit(pVersion);
    return edit.GetWorking();
}

std::shared_ptr<CSettingBase> EditCopyOf(const std::shared_ptr<const CSettingBase>& pStored, int nKind)
{
    return ForKind(nKind, [&pStored](auto* pKind) { return MakeEditCopy<KindOf<decltype(pKind)>>(pStored); });
}

template <class T>
bool ReplaceAs(const std::shared_ptr<const CSettingBase>& pExpected, const std::shared_ptr<CSettingBase>& pEdit)
{
    // Both objects must be of the class that the kind number names; a mismatch returns false
    // without touching the registry.
    std::shared_ptr<const T> pCurrent = std::dynamic_pointer_cast<const T>(pExpected);
    std::shared_ptr<T> pNew = std::dynamic_pointer_cast<T>(pEdit);
    if (!pCurrent || !pNew)
        return false;
    return T::Replace(pCurrent, pNew);
}

// The read-copy-replace loop of every write. bSkip decides on the stored version whether to write at
// all; change sets the value on the private copy. Each lost round means another writer's version was
// stored, so the loop as a whole always progresses.
template <class Skip, class Change>
void WriteSetting(int nId, int nKind, Skip bSkip, Change change)
{
    for (;;) {
        // Read afresh in every round, so bSkip and change may run several times and must depend
        // only on the object they are given and on fixed captured values.
        std::shared_ptr<const CSettingBase> pExpected = CSettings::GetSetting(nId, nKind);
        if (!pExpected || bSkip(*pExpected))
            return;
        // Copies exactly the version held in pExpected. EditSetting would not do here, since it
        // looks the setting up itself and does not tell which version it copied.
        std::shared_ptr<CSettingBase> pEdit = EditCopyOf(pExpected, nKind);
        if (!pEdit)
            return;
        change(*pEdit);
        if (CSettings::ReplaceSetting(pExpected, pEdit, nKind))
            return;
    }
}

// ---- Path helpers ---------------------------------------------------------------------------------------

bool IsSeparator(char16_t ch)
{
    return ch == u'/' || ch == u'\\';
}

// %NAME% replaced by the variable's value; unknown names and a lone % stay as they are.
CString ExpandEnvironment(const CString& strText)
{
    CString strOut;
    int nPos = 0;
    while (nPos < strText.GetLength()) {
        const int nStart = strText.Find(u'%', nPos);
        if (nStart < 0)
            break;
        const int nEnd = strText.Find(u'%', nStart + 1);
        if (nEnd < 0)
            break;
        strOut += strText.Mid(nPos, nStart - nPos);
        const CString strName = strText.Mid(nStart + 1, nEnd - nStart - 1);
        // An empty name, as in "%%", is not looked up and counts as unknown.
        const char* pszValue = strName.IsEmpty() ? nullptr : std::getenv(strName.ToUtf8().c_str());
        if (pszValue != nullptr) {
            strOut += CString::FromUtf8(pszValue);
            nPos = nEnd + 1;
        } else {
            // Only the opening % and the name are written; the second % may open the next
            // variable. In "50%/%HOME%" the first pair encloses "/", so "%/" is kept and the
            // search resumes at the % before HOME.
            strOut += strText.Mid(nStart, nEnd - nStart);
            nPos = nEnd;
        }
    }
    strOut += strText.Mid(nPos);
    return strOut;
}

// Resolves "." and ".." parts with '/' separators; a leading "/" or "//" stays, and ".." never climbs
// above the start of the path.
CString Canonicalize(const CString& strPath)
{
    CString strText = strPath;
    strText.Replace(u'\\', u'/');
    int nLead = 0;
    while (nLead < strText.GetLength() && nLead < 2 && strText[nLead] == u'/')
        ++nLead;
    // Remembered here because the loop below drops empty parts, and with them a final '/'.
    const bool bTrailing = strText.GetLength() > nLead && strText[strText.GetLength() - 1] == u'/';
    std::vector<CString> parts;
    int nPos = nLead;
    while (nPos <= strText.GetLength()) {
        int nNext = strText.Find(u'/', nPos);
        if (nNext < 0)
            nNext = strText.GetLength();
        const CString strPart = strText.Mid(nPos, nNext - nPos);
        if (strPart == u"..") {
            // For "a/../../b" the first ".." removes "a", the second has nothing to remove and is
            // kept, giving "../b". With a leading '/' it is dropped instead, so "/../b" becomes
            // "/b".
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (nLead == 0)
                parts.push_back(strPart);
        } else if (!strPart.IsEmpty() && strPart != u".") {
            parts.push_back(strPart);
        }
        nPos = nNext + 1;
    }
    CString strOut(u'/', nLead);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            strOut += u'/';
        strOut += parts[i];
    }
    // When no part is left, nothing is added: a relative "a/../" becomes an empty text and not the
    // root "/".
    if (bTrailing && !parts.empty())
        strOut += u'/';
    return strOut;
}

CString RemoveFileSpec(const CString& strPath)
{
    // The separator stays: "/a/b.txt" gives "/a/", and a bare file name gives an empty text.
    int nLast = strPath.GetLength() - 1;
    while (nLast >= 0 && !IsSeparator(strPath[nLast]))
        --nLast;
    return nLast < 0 ? CString() : strPath.Left(nLast + 1);
}

}  // namespace

// ---- Access by id ---------------------------------------------------------------------------------------

std::shared_ptr<const CGeneralSetting> CSettings::GetGeneralSetting(int nId)
{
    return FindOrCreate<CGeneralSetting>(nId);
}

std::shared_ptr<const CAgentSetting> CSettings::GetAgentSetting(int nId)
{
    return FindOrCreate<CAgentSetting>(nId);
}

std::shared_ptr<const CVocatraSetting> CSettings::GetVocatraSetting(int nId)
{
    return FindOrCreate<CVocatraSetting>(nId);
}

std::shared_ptr<const CSettingBase> CSettings::GetSetting(int nId, int nKind)
{
    return ForKind(nKind, [nId](auto* pKind) -> std::shared_ptr<const CSettingBase> {
        return FindOrCreate<KindOf<decltype(pKind)>>(nId);
    });
}

std::shared_ptr<CSettingBase> CSettings::EditSetting(int nId, int nKind)
{
    return EditCopyOf(GetSetting(nId, nKind), nKind);
}

bool CSettings::ReplaceSetting(const std::shared_ptr<const CSettingBase>& pExpected,
                               const std::shared_ptr<CSettingBase>& pEdit, int nKind)
{
    return ForKind(nKind, [&](auto* pKind) { return ReplaceAs<KindOf<decltype(pKind)>>(pExpected, pEdit); });
}

LONG CSettings::GetInt(int nId, bool bUseDefault, int nKind)
{
    // Must come before the borrow; it is released only after the returned value has been computed.
    lfobjectmap::CReadGuard guard;
    const CSettingBase* pSetting = BorrowSetting(nId, nKind);
    return pSetting ? pSetting->GetLongValue(bUseDefault) : 0;
}

bool CSettings::GetBool(int nId, bool bUseDefault, int nKind)
{
    lfobjectmap::CReadGuard guard;
    const CSettingBase* pSetting = BorrowSetting(nId, nKind);
    return pSetting ? pSetting->GetBoolValue(bUseDefault) : false;
}

CString CSettings::GetString(int nId, bool bUseDefault, int nKind)
{
    lfobjectmap::CReadGuard guard;
    const CSettingBase* pSetting = BorrowSetting(nId, nKind);
    return pSetting ? pSetting->GetStringValue(bUseDefault) : CString();
}

COleDateTime CSettings::GetDateTime(int nId, bool bUseDefault, int nKind)
{
    lfobjectmap::CReadGuard guard;
    const CSettingBase* pSetting = BorrowSetting(nId, nKind);
    return pSetting ? pSetting->GetDateTimeValue(bUseDefault) : COleDateTime();
}

void CSettings::SetInt(int nId, LONG nValue, bool bOnlyIfNotDefault, int nKind)
{
    // The skip test compares with the default, not with the stored value. With default 15 and 30
    // stored, SetInt(id, 15, true) leaves the 30 in place.
    WriteSetting(
        nId, nKind, [&](const CSettingBase& stored) { return bOnlyIfNotDefault && stored.GetLongValue(true) == nValue; },
        [&](CSettingBase& edit) {
            edit.SetDeleted(false);
            edit.SetLongValue(nValue);
        });
}

void CSettings::SetBool(int nId, bool bValue, bool bOnlyIfNotDefault, int nKind)
{
    WriteSetting(
        nId, nKind, [&](const CSettingBase& stored) { return bOnlyIfNotDefault && stored.GetBoolValue(true) == bValue; },
        [&](CSettingBase& edit) {
            edit.SetDeleted(false);
            edit.SetBoolValue(bValue);
        });
}

void CSettings::SetString(int nId, const CString& strValue, bool bOnlyIfNotDefault, int nKind)
{
    WriteSetting(
        nId, nKind,
        [&](const CSettingBase& stored) { return bOnlyIfNotDefault && stored.GetStringValue(true) == strValue; },
        [&](CSettingBase& edit) {
            edit.SetDeleted(false);
            edit.SetStringValue(strValue);
        });
}

void CSettings::SetDateTime(int nId, const COleDateTime& odtValue, bool bOnlyIfNotDefault, int nKind)
{
    WriteSetting(
        nId, nKind,
        [&](const CSettingBase& stored) { return bOnlyIfNotDefault && !(stored.GetDateTimeValue(true) != odtValue); },
        [&](CSettingBase& edit) {
            edit.SetDeleted(false);
            edit.SetDateTimeValue(odtValue);
        });
}

void CSettings::DeleteSetting(int nId, int nKind)
{
    // Never skips, so a setting that is not stored yet is first created with its defaults and then
    // marked.
    WriteSetting(
        nId, nKind, [](const CSettingBase&) { return false; }, [](CSettingBase& edit) { edit.SetDeleted(true); });
}

void CSettings::CreateGeneralSettings()
{
    // Held to the end of the function, InstallSettingsReaders included. The mutex is not
    // recursive, so nothing called from here on this thread may go through Create for a general
    // setting; the loop therefore calls Add directly.
    std::lock_guard lock(CreationMutex<CGeneralSetting>());
    for (LONG nId = 0; nId <= settingcatalogue::MAX_GENERAL_ID; ++nId) {
        if (CGeneralSetting::Exists(nId) || settingcatalogue::FindGeneral(nId) == nullptr)
            continue;
        CGeneralSetting::Add(std::make_shared<CGeneralSetting>(nId), true);
    }
    // Start-up runs this once the general settings are loaded: from then on the infrastructure reads them.
    InstallSettingsReaders();
}

void CSettings::SetGeneralSettingSaver(bool (*pfnSave)(int nId))
{
    g_pfnSaveGeneralSetting.store(pfnSave);
}

bool IsSettingsImportedFromRegistry()
{
    lfobjectmap::CReadGuard guard;
    // Borrows without creating, so asking leaves the registry as it was; a setting 6 that is not a
    // boolean counts as false.
    const CGeneralSetting* pSetting = CGeneralSetting::Borrow(6);
    return pSetting != nullptr && pSetting->GetType() == SETTING_TYPE_BOOL && pSetting->GetBoolValue();
}

// ---- Paths ----------------------------------------------------------------------------------------------

CString CSettings::ExpandPath(const CString& strPath, bool bIsFile, bool bCreate)
{
    CString strText = strPath;
    strText.Trim();
    if (strText.IsEmpty())
        return strText;
    // With working directory "/srv/app/", the text "\Logs" becomes "/srv/app\Logs" here and
    // "/srv/app/Logs/" at the end. A text starting with '/' or with two separators is not put
    // under the working directory.
    if (strText.GetLength() >= 2 && strText[0] == u'\\' && !IsSeparator(strText[1])) {
        CString strBase = GetString(kWorkingDirectoryId);
        while (!strBase.IsEmpty() && IsSeparator(strBase[strBase.GetLength() - 1]))
            strBase = strBase.Left(strBase.GetLength() - 1);
        strText = strBase + strText;
    }
    // Added before Canonicalize, which carries a final separator over to its result.
    if (!bIsFile && !IsSeparator(strText[strText.GetLength() - 1]))
        strText += u'/';
    // Variables are expanded first, so backslashes and ".." parts in their values are resolved
    // too, as are variables within the working directory.
    const CString strFull = Canonicalize(ExpandEnvironment(strText));
    if (bCreate) {
        const CString strFolder = bIsFile ? RemoveFileSpec(strFull) : strFull;
        if (!strFolder.IsEmpty())
            CUtilities::CreateDirectoryPath(strFolder);
    }
    return strFull;
}

CString CSettings::GetPath(int nId, bool bIsFile, bool bExpand, bool bCreate)
{
    const CString strText = GetString(nId);
    if (!bExpand && !bCreate)
        return strText;
    // With bCreate but not bExpand the folder is still made from the expanded path, yet the caller
    // gets the stored text.
    const CString strFull = ExpandPath(strText, bIsFile, bCreate);
    return bExpand ? strFull : strText;
}

CString CSettings::AddTrailingBackslash(const CString& strPath)
{
    // The separator added is '/'. A path of MAX_PATH_CHARS - 2 characters still gets one, a longer
    // one comes back unchanged, so callers cannot rely on a final separator.
    if (strPath.IsEmpty() || strPath.GetLength() + 2 > CUtilities::MAX_PATH_CHARS)
        return strPath;
    if (IsSeparator(strPath[strPath.GetLength() - 1]))
        return strPath;
    return strPath + u'/';
}

// ---- Shared by the accessor files -----------------------------------------------------------------------

namespace settingsaccess {

int BySocket(int nSocket, int nSocket1Id, int nSocket2Id)
{
    ASSERT(nSocket == 1 || nSocket == 2);
    return nSocket == 1 ? nSocket1Id : nSocket2Id;
}

CString FileFolder(const CString& strPath)
{
    return RemoveFileSpec(strPath);
}

bool SaveGeneralSetting(int nId)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread sets
    // a new one in between.
    bool (*pfnSave)(int) = g_pfnSaveGeneralSetting.load();
    return pfnSave != nullptr && pfnSave(nId);
}

}  // namespace settingsaccess
