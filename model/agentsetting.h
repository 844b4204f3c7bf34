// CAgentSettingBase: preferences of one user of the administration GUI, object type 34, kept per user
// and application in the registry of CAgentSetting.
// The catalogue gives fixed names; no entry is shown in the server's settings editor.
#pragma once

#include "model/LFObjectMap.h"
#include "model/settingbase.h"

class CAgentSettingBase : public CSettingBase {
public:
    static constexpr SHORT OBJECT_TYPE = 34;

    CAgentSettingBase();
    explicit CAgentSettingBase(LONG nId);
    CAgentSettingBase(const CAgentSettingBase& other) = default;
    CAgentSettingBase& operator=(const CAgentSettingBase& other) = default;
    ~CAgentSettingBase() override = default;

    CQelObject& CopyFrom(const CQelObject& other) override;
    bool ApplyCatalogue() override;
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
