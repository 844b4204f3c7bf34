/*
 * Fills general settings from the catalogue, keeps the flag that says they are loaded, and reads
 * values an older installation left behind. ApplyCatalogue looks up the entry for the object's id
 * and sets type, default, range, choices and flags, but leaves the current value alone. The legacy
 * readers ask the user's root first and then the machine's, and each place is read by one of the
 * Query functions.
 */
#include "model/settings/generalsetting.h"

#include <atomic>
#include <type_traits>

#include "model/settings/settingcatalogue.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"

namespace {
// Shared by all threads. A thread that sees true also sees what was written before SetLoaded, so
// the call belongs after the loading. Nothing here sets it back to false.
std::atomic<bool> g_bLoaded{false};
}

CGeneralSettingBase::CGeneralSettingBase() : CSettingBase(OBJECT_TYPE) {}

CGeneralSettingBase::CGeneralSettingBase(LONG nId) : CSettingBase(OBJECT_TYPE, nId)
{
    // The base constructor has already set the id the lookup needs. A virtual call from a
    // constructor runs this class's version, even while a derived object is being built.
    ApplyCatalogue();
}

CQelObject& CGeneralSettingBase::CopyFrom(const CQelObject& other)
{
    const CGeneralSettingBase* pOther = dynamic_cast<const CGeneralSettingBase*>(&other);
    if (pOther == nullptr) {
        // Any other class, even another kind of setting, is refused and leaves this object
        // unchanged.
        ASSERT(!"CGeneralSettingBase::CopyFrom: not a general setting");
        return *this;
    }
    return *this = *pOther;
}

bool CGeneralSettingBase::ApplyCatalogue()
{
    using namespace settingcatalogue;
    // The object may have had a catalogue entry applied before, as FromPropertyList applies it
    // again. Clearing the choices keeps them from being added twice.
    m_bVisible = true;
    m_bClientAccess = true;
    m_bChangeRequiresQelRestart = false;
    ClearChoices();
    const SGeneralEntry* pEntry = FindGeneral(m_nId);
    // An unknown id still gives a usable object, but one that is hidden, closed to clients and
    // without a valid type. Default and range keep what they had.
    if (pEntry == nullptr) {
        m_nType = SETTING_TYPE_UNKNOWN;
        m_strName = LoadStringText(IDS_UNKNOWN);
        m_bVisible = false;
        m_bClientAccess = false;
        m_bSecret = false;
        return false;
    }
    m_strName = settingcatalogue::GetName(*pEntry);
    m_nType = pEntry->nType;
    switch (pEntry->nType) {
    case SETTING_TYPE_BOOL:
        m_nLongValueDefault = pEntry->nDefault;
        break;
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_CHOICE:
        // The range matters on reading too: GetLongValue limits to it, so a stored value outside a
        // narrower range is corrected without being rewritten.
        m_nLongValueDefault = pEntry->nDefault;
        m_nLongMinValue = pEntry->nMin;
        m_nLongMaxValue = pEntry->nMax;
        for (int i = 0; i < pEntry->nChoices; ++i)
            AddChoice(pEntry->pChoices[i].nValue, pEntry->pChoices[i].nTextId);
        break;
    case SETTING_TYPE_STRING:
        m_strStringValueDefault = pEntry->pszDefault != nullptr ? pEntry->pszDefault : u"";
        break;
    // Each type without a case of its own ends here and gets a date-time default, so a new type
    // that is not a date or time needs its own case.
    default:
        m_odtDateTimeValueDefault = GetDefaultDateTime(*pEntry);
        break;
    }
    m_bVisible = (pEntry->nFlags & F_VISIBLE) != 0;
    m_bClientAccess = (pEntry->nFlags & F_CLIENT) != 0;
    m_bChangeRequiresQelRestart = (pEntry->nFlags & F_RESTART) != 0;
    m_bSecret = (pEntry->nFlags & F_SECRET) != 0;
    // Only ever sets the mark. An object already deleted stays deleted when its entry lacks the
    // flag.
    if (pEntry->nFlags & F_DELETED)
        m_bDeleted = true;
    return true;
}

bool CGeneralSettingBase::IsLoaded()
{
    return g_bLoaded.load();
}

void CGeneralSettingBase::SetLoaded()
{
    g_bLoaded.store(true);
}

// ---- Settings of older installations ----------------------------------------------------------------------

namespace {

CString LegacyKeyPath(LPCTSTR pszSection)
{
    CString strKey;
    strKey.Format(u"Software\\Vantrel\\QEL\\%s", pszSection);
    return strKey;
}

template <class T>
bool ReadLegacy(bool (*pfnQuery)(CIniFileBase::ERoot, const CString&, LPCTSTR, T&, bool*), LPCTSTR pszSection, LPCTSTR pszName,
                T& value, bool* pbRead)
{
    // The search stops at the first place where the value exists, readable or not. An unreadable
    // number under the user's root gives true with *pbRead false, and the machine's root is not
    // asked.
    const CString strKey = LegacyKeyPath(pszSection);
    return pfnQuery(CIniFileBase::UserRoot, strKey, pszName, value, pbRead) ||
           pfnQuery(CIniFileBase::MachineRoot, strKey, pszName, value, pbRead);
}

// Found when the value is there; the out value only from a number of up to 4 bytes.
template <class T>
bool QueryNumber(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, T& value, bool* pbRead)
{
    CProfileValue stored;
    if (!CIniFileBase::RegQueryValueAt(nRoot, strKeyPath.GetString(), pszName, stored))
        return false;
    DWORD dwNumber = 0;
    const bool bRead = CIniFileBase::NumberOf(stored, dwNumber);
    if (bRead) {
        // For a bool each number but 0 is true. For a 32-bit LONG the bits are kept, so 0xFFFFFFFF
        // becomes -1.
        if constexpr (std::is_same_v<T, bool>)
            value = dwNumber != 0;
        else
            value = static_cast<T>(dwNumber);
    }
    // Written only when the value exists; after a false result *pbRead still holds what the caller
    // put there.
    if (pbRead)
        *pbRead = bRead;
    return true;
}

}  // namespace

bool CGeneralSetting::QueryRegistryBool(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, bool& bValue,
                                        bool* pbRead)
{
    return QueryNumber(nRoot, strKeyPath, pszName, bValue, pbRead);
}

bool CGeneralSetting::QueryRegistryInt(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, LONG& nValue,
                                       bool* pbRead)
{
    return QueryNumber(nRoot, strKeyPath, pszName, nValue, pbRead);
}

bool CGeneralSetting::QueryRegistryString(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, CString& strValue)
{
    // An empty text sends the search on, as a missing one does.
    CProfileValue value;
    CString strText;
    if (!CIniFileBase::RegQueryValueAt(nRoot, strKeyPath.GetString(), pszName, value) || !CIniFileBase::TextOf(value, strText) ||
        strText.IsEmpty())
        return false;
    // Assigned only once a text is accepted, so a default the caller put in strValue survives a
    // failed search.
    strValue = strText;
    return true;
}

bool CGeneralSetting::ReadLegacyRegistryBool(LPCTSTR pszSection, LPCTSTR pszName, bool& bValue, bool* pbRead)
{
    return ReadLegacy(&QueryRegistryBool, pszSection, pszName, bValue, pbRead);
}

bool CGeneralSetting::ReadLegacyRegistryInt(LPCTSTR pszSection, LPCTSTR pszName, LONG& nValue, bool* pbRead)
{
    return ReadLegacy(&QueryRegistryInt, pszSection, pszName, nValue, pbRead);
}

bool CGeneralSetting::ReadLegacyRegistryString(LPCTSTR pszSection, LPCTSTR pszName, CString& strValue)
{
    const CString strKey = LegacyKeyPath(pszSection);
    // Unlike the numbers, a user value that is empty or not a text does not end the search; the
    // machine's root is still asked.
    return QueryRegistryString(CIniFileBase::UserRoot, strKey, pszName, strValue) ||
           QueryRegistryString(CIniFileBase::MachineRoot, strKey, pszName, strValue);
}

template class CLFObjectMap<CGeneralSetting>;
template class CLFObjectMapAccess<CGeneralSetting>;
template class CLFObjectLoop<CGeneralSetting>;
template class CLFObjectEdit<CGeneralSetting>;
template class CLFObjectMapClassBase<CGeneralSetting, CGeneralSetting>;
template class CLFObjectMapClass<CGeneralSetting, CGeneralSetting>;
