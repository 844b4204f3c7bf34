// CSettingBase: one configurable value of the system, kept one object per setting id in the registry of
// its kind. What an id means (name, type, default, limits, choices, flags) is never stored with the
// object: each kind's catalogue supplies it in ApplyCatalogue, and stored or received data supply only
// the value or the fact that the default is in force.
//
// A setting has no run-time state: its constructors clear the uses-shared-state flag, so a registry
// tells versions apart by their edit-lock tokens alone. Stored versions are never changed; writers
// change a private copy and put it in place through the registry (CSettings).
//
// Secret settings (passwords) never leave the object in clear text: their text value is written as
// "***" in XML and property lists, and a masked text that comes back is not taken over.
#pragma once

#include <initializer_list>
#include <vector>

#include "model/registry/clashrule.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

enum ESettingType : LONG {
    SETTING_TYPE_UNKNOWN = 0,          // the catalogue does not know the id
    SETTING_TYPE_BOOL = 1,             // LongValue 0 or 1
    SETTING_TYPE_LONG = 2,             // LongValue within LongMinValue..LongMaxValue
    SETTING_TYPE_STRING = 3,           // StringValue
    SETTING_TYPE_DATETIME = 4,         // DateTimeValue
    SETTING_TYPE_INVALID = 5,          // no valid kind; every typed operation rejects it
    SETTING_TYPE_CHOICE = 6,           // LongValue within the limits, offered as labelled choices
    SETTING_TYPE_LONG_STRING = 7,      // LongValue and StringValue together
    SETTING_TYPE_UTC_TIME_OF_DAY = 8,  // time of day kept in UTC, shown and entered as local hh:mm
    SETTING_TYPE_TIME_OF_DAY = 9,      // time of day kept, shown and entered as hh:mm
};

// The kind numbers of the settings access.
enum ESettingKind : int {
    SETTING_KIND_GENERAL = 0,
    SETTING_KIND_AGENT = 1,
    SETTING_KIND_VOCATRA = 2,
};

class CSettingBase : public CQelObject {
public:
    // The text that stands for a secret value in XML and property lists.
    static constexpr const char16_t* SECRET_MASK = u"***";

    explicit CSettingBase(SHORT nObjectType);
    CSettingBase(SHORT nObjectType, LONG nId);
    CSettingBase(const CSettingBase& other);
    CSettingBase& operator=(const CSettingBase& other);
    ~CSettingBase() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SettingBase"; }
    CQelObject& CopyFrom(const CQelObject& other) override;
    bool Equals(const CQelObject& other) const override;
    void FromPropertyList(const CString& strText) override;
    CString ToPropertyList() const override;
    // Settings are identified by their id alone: names come from the catalogue (every unknown id is
    // "Unknown"), so a name never clashes.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CSettingBase> kClash{lfobjectmap::EClash::Never};

    // Sets the catalogue's items for the object's Id; true when the catalogue knows the id.
    virtual bool ApplyCatalogue() = 0;

    // The object part and every setting field.
    void CopySetting(const CSettingBase& other);
    bool IsEqualSetting(const CSettingBase& other) const;

    // Typed values; bUseDefault (or the is-default flag) reads the default field.
    bool GetBoolValue(bool bUseDefault = false) const;
    void SetBoolValue(bool bValue);
    LONG GetLongValue(bool bUseDefault = false) const;
    void SetLongValue(LONG nValue);
    CString GetStringValue(bool bUseDefault = false) const;
    void SetStringValue(const CString& strValue);
    COleDateTime GetDateTimeValue(bool bUseDefault = false) const;
    void SetDateTimeValue(const COleDateTime& odtValue);
    bool IsDefaultValue() const { return m_bIsDefaultValue; }
    void SetIsDefaultValue(bool bIsDefault);

    LONG GetType() const { return m_nType; }
    LONG GetMinValue() const { return m_nLongMinValue; }
    LONG GetMaxValue() const { return m_nLongMaxValue; }
    bool IsVisible() const { return m_bVisible; }
    bool ChangeRequiresRestart() const { return m_bChangeRequiresQelRestart; }
    bool IsClientAccessible() const { return m_bClientAccess; }
    bool IsRestartPending() const { return m_bRestartPending; }
    void SetRestartPending(bool bPending) { m_bRestartPending = bPending; }
    bool IsSecret() const { return m_bSecret; }

    // The editor's check of an integer typed by a user: false with "The value should be between %ld and
    // %ld" when it lies outside the limits. The setting itself never refuses: SetLongValue limits.
    bool CheckLongInput(LONG nValue, CString& strError) const;
    // A secret that came back masked from a client takes the stored version's value again.
    void RestoreSecretFrom(const CSettingBase& stored);

    int GetChoiceCount() const { return static_cast<int>(m_arrChoiceValues.size()); }
    LONG GetChoiceValue(int nIndex) const;
    CString GetChoiceText(int nIndex) const;
    int FindChoice(LONG nValue) const;
    CString GetChoiceTextOfValue(LONG nValue) const;

    CString GetTimeOfDayText(bool bUseDefault = false) const;
    bool SetTimeOfDayText(const CString& strText);
    CString GetLocalTimeOfDayText(bool bUseDefault = false) const;
    bool SetLocalTimeOfDayText(const CString& strText);

    // Parses "h:mm" / "hh:mm" into hour and minute; false for an invalid text.
    static bool ParseTimeOfDay(const CString& strText, int& nHour, int& nMinute);
    // 1 January 2000 at the given time.
    static COleDateTime MakeTimeOfDay(int nHour, int nMinute, int nSecond = 0);
    static bool IsMaskedSecret(const CString& strValue) { return strValue == SECRET_MASK; }

protected:
    // What a catalogue sets.
    void AddChoiceEntry(LONG nValue, UINT nTextId);
    // A text value from outside; a masked secret is not taken over.
    void TakeStringValue(const CString& strValue);
    void ClearChoices();
    // The internal-error report of a typed operation called for a type it does not accept.
    bool CheckType(std::initializer_list<LONG> types) const;

    void WriteXmlSecretValue(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void WriteXmlSecretDefault(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void ReadXmlSecretValue(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    void ReadXmlSecretDefault(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    bool CompareXmlSecretValue(const CXmlAttributeSerializationEntry* pEntry,
                               const CXmlAttributeSerializationEntry* pOtherEntry, const CXmlSerializable* pOther) const;
    bool CompareXmlSecretDefault(const CXmlAttributeSerializationEntry* pEntry,
                                 const CXmlAttributeSerializationEntry* pOtherEntry,
                                 const CXmlSerializable* pOther) const;

    LONG m_nType = SETTING_TYPE_LONG;
    bool m_bVisible = true;
    bool m_bChangeRequiresQelRestart = false;
    bool m_bClientAccess = true;
    LONG m_nLongValue = 0;
    LONG m_nLongValueDefault = 0;
    LONG m_nLongMinValue = 0;
    LONG m_nLongMaxValue = 0;
    CString m_strStringValue;
    CString m_strStringValueDefault;
    COleDateTime m_odtDateTimeValue;
    COleDateTime m_odtDateTimeValueDefault;
    bool m_bRestartPending = false;
    std::vector<LONG> m_arrChoiceValues;
    std::vector<UINT> m_arrChoiceTextIds;
    bool m_bIsDefaultValue = true;
    // Catalogue flag: the text value is a password.
    bool m_bSecret = false;
    // A masked secret was read from XML or a property list: the value still waits for the stored one.
    bool m_bSecretMasked = false;
};
