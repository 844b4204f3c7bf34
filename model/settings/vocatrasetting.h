// CVocatraSettingBase: settings that describe the telephony server, object type 37, never stored: kept
// in memory in the registry of CVocatraSetting.
// The catalogue gives fixed names; no entry is shown in the server's settings editor.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/settings/smallsetting.h"

class CVocatraSettingBase : public CSmallSettingBase<37, settingcatalogue::FindVocatra> {
public:
    using CSmallSettingBase::CSmallSettingBase;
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

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CVocatraSetting>;
extern template class CLFObjectMapAccess<CVocatraSetting>;
extern template class CLFObjectLoop<CVocatraSetting>;
extern template class CLFObjectEdit<CVocatraSetting>;
extern template class CLFObjectMapClassBase<CVocatraSetting, CVocatraSetting>;
extern template class CLFObjectMapClass<CVocatraSetting, CVocatraSetting>;
