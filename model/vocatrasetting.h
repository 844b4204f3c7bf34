// CVocatraSettingBase: settings that describe the telephony server, object type 37, never stored: kept
// in memory in the registry of CVocatraSetting.
// The catalogue gives fixed names; no entry is shown in the server's settings editor.
#pragma once

#include "model/LFObjectMap.h"
#include "model/settingbase.h"

class CVocatraSettingBase : public CSettingBase {
public:
    static constexpr SHORT OBJECT_TYPE = 37;

    CVocatraSettingBase();
    explicit CVocatraSettingBase(LONG nId);
    CVocatraSettingBase(const CVocatraSettingBase& other) = default;
    CVocatraSettingBase& operator=(const CVocatraSettingBase& other) = default;
    ~CVocatraSettingBase() override = default;

    CQelObject& CopyFrom(const CQelObject& other) override;
    bool ApplyCatalogue() override;
};

class CVocatraSetting : public CVocatraSettingBase, public CLFObjectMapClass<CVocatraSetting, CVocatraSetting> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CVocatraSetting, CVocatraSetting>::GetName;

    CVocatraSetting() = default;
    explicit CVocatraSetting(LONG nId) : CVocatraSettingBase(nId) {}
    CVocatraSetting(const CVocatraSetting& other) = default;
    CVocatraSetting& operator=(const CVocatraSetting& other) = default;
    ~CVocatraSetting() override = default;
};
