// General settings: the system-wide configuration, one object per id of the general catalogue,
// object type 24, kept in the registry of CGeneralSetting.
#pragma once

#include "infra/ini/inifilebase.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/settings/settingbase.h"

class CGeneralSettingBase : public CSettingBase {
public:
    static constexpr SHORT OBJECT_TYPE = 24;

    // Id -1; the catalogue is not applied.
    CGeneralSettingBase();
    // The catalogue's entry for the id; an unknown id gives an object of type 0.
    explicit CGeneralSettingBase(LONG nId);
    CGeneralSettingBase(const CGeneralSettingBase& other) = default;
    CGeneralSettingBase& operator=(const CGeneralSettingBase& other) = default;
    ~CGeneralSettingBase() override = default;

    CString GetXmlClassName() const override { return u"GeneralSetting"; }
    CQelObject& CopyFrom(const CQelObject& other) override;
    bool ApplyCatalogue() override;

    void AddChoice(LONG nValue, UINT nTextId) { AddChoiceEntry(nValue, nTextId); }

    // Set once at start-up, after the general settings were loaded; code that may run earlier falls
    // back to fixed values while it is false.
    static bool IsLoaded();
    static void SetLoaded();
};

class CGeneralSetting : public CGeneralSettingBase, public CLFObjectMapClass<CGeneralSetting, CGeneralSetting> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CGeneralSetting, CGeneralSetting>::GetName;

    CGeneralSetting() = default;
    explicit CGeneralSetting(LONG nId) : CGeneralSettingBase(nId) {}
    CGeneralSetting(const CGeneralSetting& other) = default;
    CGeneralSetting& operator=(const CGeneralSetting& other) = default;
    ~CGeneralSetting() override = default;
    bool operator==(const CGeneralSetting& other) const { return IsEqualSetting(other); }

    // The settings an older installation kept under "Software\Vantrel\QEL\<section>": the user's profile
    // file first, then the machine's. True when the value was found; the out value is set only from a
    // value that could be read (a number of more than 4 bytes is found but leaves it). A text counts only
    // when it is a plain, expandable (not expanded) or multi-string (its first string) value that is not
    // empty.
    // pbRead, when given, tells whether the value found could be read.
    static bool ReadLegacyRegistryBool(LPCTSTR pszSection, LPCTSTR pszName, bool& bValue, bool* pbRead = nullptr);
    static bool ReadLegacyRegistryInt(LPCTSTR pszSection, LPCTSTR pszName, LONG& nValue, bool* pbRead = nullptr);
    static bool ReadLegacyRegistryString(LPCTSTR pszSection, LPCTSTR pszName, CString& strValue);
    // One place: one profile file.
    static bool QueryRegistryBool(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, bool& bValue,
                                  bool* pbRead = nullptr);
    static bool QueryRegistryInt(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, LONG& nValue,
                                 bool* pbRead = nullptr);
    static bool QueryRegistryString(CIniFileBase::ERoot nRoot, const CString& strKeyPath, LPCTSTR pszName, CString& strValue);
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CGeneralSetting>;
extern template class CLFObjectMapAccess<CGeneralSetting>;
extern template class CLFObjectLoop<CGeneralSetting>;
extern template class CLFObjectEdit<CGeneralSetting>;
extern template class CLFObjectMapClassBase<CGeneralSetting, CGeneralSetting>;
extern template class CLFObjectMapClass<CGeneralSetting, CGeneralSetting>;
