#include "model/settings/generalsetting.h"

#include <atomic>

#include "model/settings/settingcatalogue.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"

namespace {
std::atomic<bool> g_bLoaded{false};
}

CGeneralSettingBase::CGeneralSettingBase() : CSettingBase(OBJECT_TYPE) {}

CGeneralSettingBase::CGeneralSettingBase(LONG nId) : CSettingBase(OBJECT_TYPE, nId)
{
    ApplyCatalogue();
}

CQelObject& CGeneralSettingBase::CopyFrom(const CQelObject& other)
{
    const CGeneralSettingBase* pOther = dynamic_cast<const CGeneralSettingBase*>(&other);
    if (pOther == nullptr) {
        ASSERT(!"CGeneralSettingBase::CopyFrom: not a general setting");
        return *this;
    }
    return *this = *pOther;
}

bool CGeneralSettingBase::ApplyCatalogue()
{
    using namespace settingcatalogue;
    m_bVisible = true;
    m_bClientAccess = true;
    m_bChangeRequiresQelRestart = false;
    ClearChoices();
    const SGeneralEntry* pEntry = FindGeneral(m_nId);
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
        m_nLongValueDefault = pEntry->nDefault;
        m_nLongMinValue = pEntry->nMin;
        m_nLongMaxValue = pEntry->nMax;
        for (int i = 0; i < pEntry->nChoices; ++i)
            AddChoice(pEntry->pChoices[i].nValue, pEntry->pChoices[i].nTextId);
        break;
    case SETTING_TYPE_STRING:
        m_strStringValueDefault = pEntry->pszDefault != nullptr ? pEntry->pszDefault : u"";
        break;
    default:
        m_odtDateTimeValueDefault = GetDefaultDateTime(*pEntry);
        break;
    }
    m_bVisible = (pEntry->nFlags & F_VISIBLE) != 0;
    m_bClientAccess = (pEntry->nFlags & F_CLIENT) != 0;
    m_bChangeRequiresQelRestart = (pEntry->nFlags & F_RESTART) != 0;
    m_bSecret = (pEntry->nFlags & F_SECRET) != 0;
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

template class CLFObjectMap<CGeneralSetting>;
