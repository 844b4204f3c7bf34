// CSmallSettingBase: the common part of the setting kinds whose catalogue rows have fixed names and
// nothing but a type, a default and a maximum (the per-user preferences and the telephony-server
// settings). The object type and the catalogue's finder make the kind.
#pragma once

#include "model/settings/settingbase.h"
#include "model/settings/settingcatalogue.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"

template <SHORT nObjectType, const settingcatalogue::SSmallEntry* (*pfnFind)(LONG)>
class CSmallSettingBase : public CSettingBase {
public:
    static constexpr SHORT OBJECT_TYPE = nObjectType;

    CSmallSettingBase() : CSettingBase(OBJECT_TYPE) {}
    explicit CSmallSettingBase(LONG nId) : CSettingBase(OBJECT_TYPE, nId) { ApplyCatalogue(); }
    CSmallSettingBase(const CSmallSettingBase& other) = default;
    CSmallSettingBase& operator=(const CSmallSettingBase& other) = default;
    ~CSmallSettingBase() override = default;

    CQelObject& CopyFrom(const CQelObject& other) override
    {
        const CSmallSettingBase* pOther = dynamic_cast<const CSmallSettingBase*>(&other);
        if (pOther == nullptr) {
            ASSERT(!"CSmallSettingBase::CopyFrom: not a setting of the same kind");
            return *this;
        }
        return *this = *pOther;
    }

    bool ApplyCatalogue() override
    {
        // No entry of these kinds is shown in the server's settings editor.
        m_bVisible = false;
        m_bChangeRequiresQelRestart = false;
        const settingcatalogue::SSmallEntry* pEntry = pfnFind(m_nId);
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
};
