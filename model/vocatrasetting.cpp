#include "model/vocatrasetting.h"

#include "model/settingcatalogue.h"
#include "model/stringtable.h"
#include "platform/debug.h"

CVocatraSettingBase::CVocatraSettingBase() : CSettingBase(OBJECT_TYPE) {}

CVocatraSettingBase::CVocatraSettingBase(LONG nId) : CSettingBase(OBJECT_TYPE, nId)
{
    ApplyCatalogue();
}

CQelObject& CVocatraSettingBase::CopyFrom(const CQelObject& other)
{
    const CVocatraSettingBase* pOther = dynamic_cast<const CVocatraSettingBase*>(&other);
    if (pOther == nullptr) {
        ASSERT(!"CVocatraSettingBase::CopyFrom: not a vocatra setting");
        return *this;
    }
    return *this = *pOther;
}

bool CVocatraSettingBase::ApplyCatalogue()
{
    // No entry of these kinds is shown in the server's settings editor.
    m_bVisible = false;
    m_bChangeRequiresQelRestart = false;
    const settingcatalogue::SSmallEntry* pEntry = settingcatalogue::FindVocatra(m_nId);
    if (pEntry == nullptr) {
        m_nType = SETTING_TYPE_UNKNOWN;
        m_strName = LoadStringText(IDS_UNKNOWN);
        return false;
    }
    m_strName = pEntry->pszName;
    m_nType = pEntry->nType;
    m_nLongValueDefault = pEntry->nDefault;
    if (pEntry->nType == SETTING_TYPE_LONG)
        m_nLongMaxValue = pEntry->nMax;
    return true;
}
