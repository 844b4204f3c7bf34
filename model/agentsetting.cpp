#include "model/agentsetting.h"

#include "model/settingcatalogue.h"
#include "model/stringtable.h"
#include "platform/debug.h"

CAgentSettingBase::CAgentSettingBase() : CSettingBase(OBJECT_TYPE) {}

CAgentSettingBase::CAgentSettingBase(LONG nId) : CSettingBase(OBJECT_TYPE, nId)
{
    ApplyCatalogue();
}

CQelObject& CAgentSettingBase::CopyFrom(const CQelObject& other)
{
    const CAgentSettingBase* pOther = dynamic_cast<const CAgentSettingBase*>(&other);
    if (pOther == nullptr) {
        ASSERT(!"CAgentSettingBase::CopyFrom: not a agent setting");
        return *this;
    }
    return *this = *pOther;
}

bool CAgentSettingBase::ApplyCatalogue()
{
    // No entry of these kinds is shown in the server's settings editor.
    m_bVisible = false;
    m_bChangeRequiresQelRestart = false;
    const settingcatalogue::SSmallEntry* pEntry = settingcatalogue::FindAgent(m_nId);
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
