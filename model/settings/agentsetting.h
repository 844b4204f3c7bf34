// CAgentSettingBase: preferences of one user of the administration GUI, object type 34, kept per user
// and application in the registry of CAgentSetting.
// The catalogue gives fixed names; no entry is shown in the server's settings editor.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/settings/smallsetting.h"

class CAgentSettingBase : public CSmallSettingBase<34, settingcatalogue::FindAgent> {
public:
    using CSmallSettingBase::CSmallSettingBase;
};

class CAgentSetting : public CAgentSettingBase, public CLFObjectMapClass<CAgentSetting, CAgentSetting> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CAgentSetting, CAgentSetting>::GetName;

    CAgentSetting() = default;
    explicit CAgentSetting(LONG nId) : CAgentSettingBase(nId) {}
    CAgentSetting(const CAgentSetting& other) = default;
    CAgentSetting& operator=(const CAgentSetting& other) = default;
    ~CAgentSetting() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CAgentSetting>;
extern template class CLFObjectMapAccess<CAgentSetting>;
extern template class CLFObjectLoop<CAgentSetting>;
extern template class CLFObjectEdit<CAgentSetting>;
extern template class CLFObjectMapClassBase<CAgentSetting, CAgentSetting>;
extern template class CLFObjectMapClass<CAgentSetting, CAgentSetting>;
