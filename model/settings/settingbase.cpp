/*
 * Keeps the value, default, range and choices of one setting and gives typed access to them, with
 * text forms for property lists and XML. Getters return the default while m_bIsDefaultValue is on,
 * and the typed setters turn it off. A secret text is written as a mask; when the mask comes back,
 * the object keeps its old text and remembers that, until RestoreSecretFrom fetches the stored
 * one. ApplyCatalogue has to run before a value is read from a property list, since it decides the
 * type and whether the text is secret.
 */
#include "model/settings/settingbase.h"

#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {
// Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign would
// be applied only after the number.
constexpr LONG kLongMin = -2147483647 - 1;
constexpr LONG kLongMax = 2147483647;

// Expects nMin not above nMax. With 1 and 60, a value of 0 gives 1 and 90 gives 60.
LONG Limit(LONG nValue, LONG nMin, LONG nMax)
{
    if (nValue < nMin)
        return nMin;
    if (nValue > nMax)
        return nMax;
    return nValue;
}

// The text a secret value is shown as: nothing for an empty one, the mask otherwise.
CString MaskedText(const CString& strValue)
{
    // Keeping the empty text apart lets a reader of the masked form still see whether a secret is
    // set.
    return strValue.IsEmpty() ? CString() : CString(CSettingBase::SECRET_MASK);
}
}  // namespace

CSettingBase::CSettingBase(SHORT nObjectType) : CQelObject(nObjectType)
{
    m_bUseSharedState = false;
}

CSettingBase::CSettingBase(SHORT nObjectType, LONG nId) : CSettingBase(nObjectType)
{
    m_nId = nId;
}

CSettingBase::CSettingBase(const CSettingBase& other) : CQelObject(other)
{
    CopySetting(other);
}

CSettingBase& CSettingBase::operator=(const CSettingBase& other)
{
    if (this != &other)
        CopySetting(other);
    return *this;
}

// Copy constructor and assignment both end here, so a new field has to be added in this one place
// to be copied, and in IsEqualSetting to be compared. The mask state is copied too, so a copy can
// still be completed by RestoreSecretFrom.
void CSettingBase::CopySetting(const CSettingBase& other)
{
    CopyValues(other);
    m_nType = other.m_nType;
    m_bVisible = other.m_bVisible;
    m_bChangeRequiresQelRestart = other.m_bChangeRequiresQelRestart;
    m_bClientAccess = other.m_bClientAccess;
    m_nLongValue = other.m_nLongValue;
    m_nLongValueDefault = other.m_nLongValueDefault;
    m_nLongMinValue = other.m_nLongMinValue;
    m_nLongMaxValue = other.m_nLongMaxValue;
    m_strStringValue = other.m_strStringValue;
    m_strStringValueDefault = other.m_strStringValueDefault;
    m_odtDateTimeValue = other.m_odtDateTimeValue;
    m_odtDateTimeValueDefault = other.m_odtDateTimeValueDefault;
    m_bRestartPending = other.m_bRestartPending;
    m_arrChoiceValues.clear();
    m_arrChoiceTextIds.clear();
    m_arrChoiceValues = other.m_arrChoiceValues;
    m_arrChoiceTextIds = other.m_arrChoiceTextIds;
    m_bIsDefaultValue = other.m_bIsDefaultValue;
    m_bSecret = other.m_bSecret;
    m_bSecretMasked = other.m_bSecretMasked;
}

CQelObject& CSettingBase::CopyFrom(const CQelObject& other)
{
    const CSettingBase* pOther = dynamic_cast<const CSettingBase*>(&other);
    // An object that is not a setting is refused and leaves this one unchanged.
    if (pOther == nullptr) {
        ASSERT(!"CSettingBase::CopyFrom: not a setting");
        return *this;
    }
    return *this = *pOther;
}

// Compares the stored fields, not what the getters return: two settings that both use the same
// default still differ if their unused current values do.
bool CSettingBase::IsEqualSetting(const CSettingBase& other) const
{
    if (this == &other)
        return true;
    return m_nType == other.m_nType && m_bVisible == other.m_bVisible &&
           m_bChangeRequiresQelRestart == other.m_bChangeRequiresQelRestart &&
           m_bClientAccess == other.m_bClientAccess && m_nLongValue == other.m_nLongValue &&
           m_nLongValueDefault == other.m_nLongValueDefault && m_nLongMinValue == other.m_nLongMinValue &&
           m_nLongMaxValue == other.m_nLongMaxValue && m_strStringValue == other.m_strStringValue &&
           m_strStringValueDefault == other.m_strStringValueDefault &&
           m_odtDateTimeValue == other.m_odtDateTimeValue &&
           m_odtDateTimeValueDefault == other.m_odtDateTimeValueDefault &&
           m_bRestartPending == other.m_bRestartPending && m_arrChoiceValues == other.m_arrChoiceValues &&
           m_arrChoiceTextIds == other.m_arrChoiceTextIds && m_bIsDefaultValue == other.m_bIsDefaultValue &&
           IsEqualTo(other);
}

bool CSettingBase::IsEqual(const CXmlSerializable* pOther) const
{
    const CSettingBase* pSetting = dynamic_cast<const CSettingBase*>(pOther);
    return pSetting != nullptr && IsEqualSetting(*pSetting);
}

bool CSettingBase::Equals(const CQelObject& other) const
{
    // Goes through the virtual IsEqual, so a class that overrides that one changes this result as
    // well.
    return IsEqual(&other);
}

bool CSettingBase::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    (void)candidate;
    // The candidate is not looked at, but nError is still set so that the caller does not read an
    // unset variable.
    nError = 0;
    return false;
}

// ---- Typed values ---------------------------------------------------------------------------------------

bool CSettingBase::CheckType(std::initializer_list<LONG> types) const
{
    for (LONG nType : types) {
        if (nType == m_nType)
            return true;
    }
    return false;
}

bool CSettingBase::GetBoolValue(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_BOOL}));
    // The || binds tighter than the ?:, so either flag selects the default. A bool shares
    // m_nLongValue with the numbers, as 0 or 1.
    return (bUseDefault || m_bIsDefaultValue ? m_nLongValueDefault : m_nLongValue) != 0;
}

void CSettingBase::SetBoolValue(bool bValue)
{
    ASSERT(CheckType({SETTING_TYPE_BOOL}));
    // Has to go off with each new value, or the getter would keep returning the default.
    m_bIsDefaultValue = false;
    m_nLongValue = bValue ? 1 : 0;
}

LONG CSettingBase::GetLongValue(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_LONG, SETTING_TYPE_CHOICE, SETTING_TYPE_LONG_STRING}));
    const LONG nValue = bUseDefault || m_bIsDefaultValue ? m_nLongValueDefault : m_nLongValue;
    // Limits the default as well as the value. This is needed because FromPropertyList stores
    // numbers without a check: with a range of 1 to 60, a stored 90 is returned as 60.
    return Limit(nValue, m_nLongMinValue, m_nLongMaxValue);
}

void CSettingBase::SetLongValue(LONG nValue)
{
    ASSERT(CheckType({SETTING_TYPE_LONG, SETTING_TYPE_CHOICE, SETTING_TYPE_LONG_STRING}));
    m_bIsDefaultValue = false;
    // This type has no range of its own. Opening the limits fully keeps GetLongValue from cutting
    // the number down later and makes CheckLongInput accept it.
    if (m_nType == SETTING_TYPE_LONG_STRING) {
        m_nLongValue = nValue;
        m_nLongMinValue = kLongMin;
        m_nLongMaxValue = kLongMax;
        return;
    }
    m_nLongValue = Limit(nValue, m_nLongMinValue, m_nLongMaxValue);
}

CString CSettingBase::GetStringValue(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_STRING, SETTING_TYPE_LONG_STRING}));
    // Returns the real text of a secret too; masking is left to ToPropertyList and the XML
    // writers, so do not log this result.
    return bUseDefault || m_bIsDefaultValue ? m_strStringValueDefault : m_strStringValue;
}

void CSettingBase::SetStringValue(const CString& strValue)
{
    ASSERT(CheckType({SETTING_TYPE_STRING, SETTING_TYPE_LONG_STRING}));
    m_bIsDefaultValue = false;
    // Stored as it comes, even if it is the mask. Text that may have been masked goes through
    // TakeStringValue instead.
    m_strStringValue = strValue;
}

COleDateTime CSettingBase::GetDateTimeValue(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_DATETIME, SETTING_TYPE_UTC_TIME_OF_DAY, SETTING_TYPE_TIME_OF_DAY}));
    return bUseDefault || m_bIsDefaultValue ? m_odtDateTimeValueDefault : m_odtDateTimeValue;
}

void CSettingBase::SetDateTimeValue(const COleDateTime& odtValue)
{
    ASSERT(CheckType({SETTING_TYPE_DATETIME, SETTING_TYPE_UTC_TIME_OF_DAY, SETTING_TYPE_TIME_OF_DAY}));
    m_bIsDefaultValue = false;
    m_odtDateTimeValue = odtValue;
}

void CSettingBase::SetIsDefaultValue(bool bIsDefault)
{
    // The defaults are copied into the current values, so turning the flag off later starts from
    // the default and not from an old value. Turning it off changes nothing but the flag.
    if (bIsDefault) {
        m_nLongValue = m_nLongValueDefault;
        m_strStringValue = m_strStringValueDefault;
        m_odtDateTimeValue = m_odtDateTimeValueDefault;
    }
    m_bIsDefaultValue = bIsDefault;
}

bool CSettingBase::CheckLongInput(LONG nValue, CString& strError) const
{
    // Both ends belong to the range. Where SetLongValue would quietly limit the number, this
    // refuses it and names the range; strError is left alone on success.
    if (nValue >= m_nLongMinValue && nValue <= m_nLongMaxValue)
        return true;
    strError.Format(LoadStringText(IDS_VALUE_BETWEEN), m_nLongMinValue, m_nLongMaxValue);
    return false;
}

// Asks the stored object whether the text is secret, because this one may not know it yet. The
// stored text comes back if the mask was recognised on reading or was taken as the text; a newly
// typed secret stays.
void CSettingBase::RestoreSecretFrom(const CSettingBase& stored)
{
    // An object read before its id was known took the mask as its text.
    if (stored.m_bSecret && (m_bSecretMasked || IsMaskedSecret(m_strStringValue)))
        m_strStringValue = stored.m_strStringValue;
    // Cleared in each case, so that a later call does not replace a text set in the meantime.
    m_bSecretMasked = false;
}

void CSettingBase::TakeStringValue(const CString& strValue)
{
    // For a secret, the mask leaves the old text in place and only raises the flag; another text
    // replaces it. m_bSecret must be right before this call, or the mask is stored as an ordinary
    // text.
    m_bSecretMasked = m_bSecret && IsMaskedSecret(strValue);
    if (!m_bSecretMasked)
        m_strStringValue = strValue;
}

// ---- Choices --------------------------------------------------------------------------------------------

void CSettingBase::AddChoiceEntry(LONG nValue, UINT nTextId)
{
    // The two arrays run in parallel: entry i of one belongs to entry i of the other. Change them
    // together, as the index checks look at one count for both.
    m_arrChoiceValues.push_back(nValue);
    m_arrChoiceTextIds.push_back(nTextId);
}

void CSettingBase::ClearChoices()
{
    m_arrChoiceValues.clear();
    m_arrChoiceTextIds.clear();
}

LONG CSettingBase::GetChoiceValue(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetChoiceCount()) {
        // The 0 returned here can also be a real choice value, so callers have to keep the index
        // within GetChoiceCount.
        ASSERT(!"GetChoiceValue: index out of range");
        return 0;
    }
    return m_arrChoiceValues[static_cast<size_t>(nIndex)];
}

CString CSettingBase::GetChoiceText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetChoiceCount()) {
        ASSERT(!"GetChoiceText: index out of range");
        return CString();
    }
    return LoadStringText(m_arrChoiceTextIds[static_cast<size_t>(nIndex)]);
}

// Gives the first match when a value occurs twice, and -1 when there is none.
int CSettingBase::FindChoice(LONG nValue) const
{
    for (int i = 0; i < GetChoiceCount(); ++i) {
        if (m_arrChoiceValues[static_cast<size_t>(i)] == nValue)
            return i;
    }
    return -1;
}

CString CSettingBase::GetChoiceTextOfValue(LONG nValue) const
{
    const int nIndex = FindChoice(nValue);
    // Tested here because GetChoiceText would assert on -1; a value that is no longer among the
    // choices just gives an empty text.
    return nIndex < 0 ? CString() : GetChoiceText(nIndex);
}

// ---- Time of day ----------------------------------------------------------------------------------------

COleDateTime CSettingBase::MakeTimeOfDay(int nHour, int nMinute, int nSecond)
{
    // The date is fixed, so equal times give equal date-times and comparing two settings does not
    // depend on the day they were set.
    return COleDateTime(2000, 1, 1, nHour, nMinute, nSecond);
}

bool CSettingBase::ParseTimeOfDay(const CString& strText, int& nHour, int& nMinute)
{
    const int nColon = strText.Find(u':');
    // One or two characters must stand before the colon: "7:30" and "07:30" pass, ":30" and
    // "123:00" do not.
    if (nColon != 1 && nColon != 2)
        return false;
    // Refuses "7:", where the colon is the last character and no minutes follow.
    if (nColon + 1 >= strText.GetLength())
        return false;
    const int nH = CStaticTools::ToInt(strText.Left(nColon).GetString());
    const int nM = CStaticTools::ToInt(strText.Mid(nColon + 1).GetString());
    if (nH < 0 || nH > 23 || nM < 0 || nM > 59)
        return false;
    // Set only after all checks, so a refused text leaves the caller's hour and minute unchanged.
    nHour = nH;
    nMinute = nM;
    return true;
}

static CString FormatHourMinute(const COleDateTime& odt)
{
    CString str;
    // Pads both numbers to two digits, so 7 and 5 give "07:05", which ParseTimeOfDay reads back.
    str.Format(u"%2.2d:%2.2d", odt.GetHour(), odt.GetMinute());
    return str;
}

CString CSettingBase::GetTimeOfDayText(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_TIME_OF_DAY}));
    return FormatHourMinute(GetDateTimeValue(bUseDefault));
}

bool CSettingBase::SetTimeOfDayText(const CString& strText)
{
    ASSERT(CheckType({SETTING_TYPE_TIME_OF_DAY}));
    int nHour = 0;
    int nMinute = 0;
    // A refused text leaves both the value and the default flag as they were, since
    // SetDateTimeValue has not run yet.
    if (!ParseTimeOfDay(strText, nHour, nMinute))
        return false;
    SetDateTimeValue(MakeTimeOfDay(nHour, nMinute));
    return true;
}

CString CSettingBase::GetLocalTimeOfDayText(bool bUseDefault) const
{
    ASSERT(CheckType({SETTING_TYPE_UTC_TIME_OF_DAY}));
    // Stored in UTC and shown in local time. The conversion may move the date by a day, which does
    // not show because only hour and minute are formatted.
    return FormatHourMinute(CTimeTools::DateTimeUTCToLocal(GetDateTimeValue(bUseDefault)));
}

bool CSettingBase::SetLocalTimeOfDayText(const CString& strText)
{
    ASSERT(CheckType({SETTING_TYPE_UTC_TIME_OF_DAY}));
    int nHour = 0;
    int nMinute = 0;
    if (!ParseTimeOfDay(strText, nHour, nMinute))
        return false;
    // Two hours ahead of UTC, "00:30" becomes 22:30 of the day before, 31 December 1999.
    // GetLocalTimeOfDayText turns that back into "00:30".
    SetDateTimeValue(CTimeTools::DateTimeLocalToUTC(MakeTimeOfDay(nHour, nMinute)));
    return true;
}

// ---- Property list --------------------------------------------------------------------------------------

CString CSettingBase::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    // The three flags are written only when on. FromPropertyList matches this by reading a missing
    // one as false, not as unchanged.
    if (m_bDeleted)
        list.SetProperty(u"Del", true);
    if (m_bRestartPending)
        list.SetProperty(u"Restart", true);
    if (m_bIsDefaultValue)
        list.SetProperty(u"IsDefaultValue", true);
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    switch (m_nType) {
    case SETTING_TYPE_BOOL:
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_CHOICE:
        list.SetProperty(u"Value", static_cast<int32_t>(m_nLongValue));
        break;
    case SETTING_TYPE_STRING:
        list.SetProperty(u"Value", m_bSecret ? MaskedText(m_strStringValue) : m_strStringValue);
        break;
    case SETTING_TYPE_DATETIME:
    case SETTING_TYPE_UTC_TIME_OF_DAY:
    case SETTING_TYPE_TIME_OF_DAY:
        list.SetProperty(u"Value", m_odtDateTimeValue);
        break;
    case SETTING_TYPE_LONG_STRING:
        // This type carries a number and a text, so it uses two keys of its own instead of
        // "Value".
        list.SetProperty(u"lValue", static_cast<int32_t>(m_nLongValue));
        list.SetProperty(u"strValue", m_bSecret ? MaskedText(m_strStringValue) : m_strStringValue);
        break;
    default:
        ASSERT(!"ToPropertyList: setting without a valid type");
        break;
    }
    return list.GetString();
}

void CSettingBase::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText.GetString());
    // A missing id or name keeps the present one, so a list without "Id" updates the setting this
    // object already stands for.
    m_nId = list.GetPropertyLong(u"Id", m_nId);
    m_strName = list.GetPropertyString(u"Name", m_strName.GetString());
    m_bDeleted = list.GetPropertyBool(u"Del", false);
    m_bRestartPending = list.GetPropertyBool(u"Restart", false);
    m_bIsDefaultValue = list.GetPropertyBool(u"IsDefaultValue", false);
    // Belongs between the id and the values: it needs m_nId and sets the m_nType the switch uses
    // and the m_bSecret that TakeStringValue uses. The "Type" in the text is not read. As "Del"
    // was read before, the catalogue can still mark the object deleted.
    ApplyCatalogue();
    switch (m_nType) {
    case SETTING_TYPE_BOOL:
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_CHOICE:
        // Written to the field directly, because SetLongValue would turn off the default flag just
        // read. The range is applied later by GetLongValue.
        m_nLongValue = list.GetPropertyLong(u"Value", m_nLongValue);
        break;
    case SETTING_TYPE_STRING: {
        const CString strValue = list.GetPropertyString(u"Value", m_strStringValue.GetString());
        // If the mask came back, the old text stays and m_bSecretMasked is raised for
        // RestoreSecretFrom.
        TakeStringValue(strValue);
        break;
    }
    case SETTING_TYPE_DATETIME:
    case SETTING_TYPE_UTC_TIME_OF_DAY:
    case SETTING_TYPE_TIME_OF_DAY:
        m_odtDateTimeValue = list.GetPropertyDateTime(u"Value", m_odtDateTimeValue);
        break;
    case SETTING_TYPE_LONG_STRING: {
        SetLongValue(list.GetPropertyLong(u"lValue", 0));
        const CString strValue = list.GetPropertyString(u"strValue", m_strStringValue.GetString());
        TakeStringValue(strValue);
        break;
    }
    default:
        ASSERT(!"FromPropertyList: setting without a valid type");
        break;
    }
}

// ---- XML ------------------------------------------------------------------------------------------------

void CSettingBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlInt(pAttributes, u"Type", m_nType);
    DeclareXmlBool(pAttributes, u"ChangeRequiresQelRestart", m_bChangeRequiresQelRestart);
    DeclareXmlBool(pAttributes, u"IsDefaultValue", m_bIsDefaultValue);
    DeclareXmlLong(pAttributes, u"LongValue", m_nLongValue);
    DeclareXmlLong(pAttributes, u"LongValueDefault", m_nLongValueDefault);
    DeclareXmlLong(pAttributes, u"LongMinValue", m_nLongMinValue);
    DeclareXmlLong(pAttributes, u"LongMaxValue", m_nLongMaxValue);
    // Decided when the entries are declared. An object that does not yet know it is secret
    // declares plain strings and takes the mask as its text, which RestoreSecretFrom allows for.
    if (m_bSecret) {
        DeclareXmlCustomAttribute(pAttributes, u"StringValue",
                                  static_cast<XmlAttributeWriter>(&CSettingBase::WriteXmlSecretValue),
                                  static_cast<XmlAttributeReader>(&CSettingBase::ReadXmlSecretValue),
                                  static_cast<XmlAttributeComparer>(&CSettingBase::CompareXmlSecretValue));
        DeclareXmlCustomAttribute(pAttributes, u"StringValueDefault",
                                  static_cast<XmlAttributeWriter>(&CSettingBase::WriteXmlSecretDefault),
                                  static_cast<XmlAttributeReader>(&CSettingBase::ReadXmlSecretDefault),
                                  static_cast<XmlAttributeComparer>(&CSettingBase::CompareXmlSecretDefault));
    } else {
        DeclareXmlString(pAttributes, u"StringValue", m_strStringValue);
        DeclareXmlString(pAttributes, u"StringValueDefault", m_strStringValueDefault);
    }
    DeclareXmlDateTime(pAttributes, u"DateTimeValue", m_odtDateTimeValue);
    DeclareXmlDateTime(pAttributes, u"DateTimeValueDefault", m_odtDateTimeValueDefault);
}

void CSettingBase::WriteXmlSecretValue(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // Only the mask or an empty text is written, so the XML tells no more than whether a value is
    // set. The blank at the end separates the next attribute.
    strOut.AppendFormat(u"StringValue=\"%s\" ", MaskedText(m_strStringValue).GetString());
}

void CSettingBase::WriteXmlSecretDefault(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"StringValueDefault=\"%s\" ", MaskedText(m_strStringValueDefault).GetString());
}

void CSettingBase::ReadXmlSecretValue(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // Unescaped first, so that the test for the mask sees the text as it was before writing.
    TakeStringValue(XmlUnescape(strValue.GetString()));
}

void CSettingBase::ReadXmlSecretDefault(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    const CString strText = XmlUnescape(strValue.GetString());
    // A masked default is dropped without raising m_bSecretMasked, as RestoreSecretFrom deals only
    // with the current value. The default already in the object stays.
    if (!IsMaskedSecret(strText))
        m_strStringValueDefault = strText;
}

bool CSettingBase::CompareXmlSecretValue(const CXmlAttributeSerializationEntry*, const CXmlAttributeSerializationEntry*,
                                         const CXmlSerializable* pOther) const
{
    const CSettingBase* pSetting = dynamic_cast<const CSettingBase*>(pOther);
    // Compares the real texts, so a changed secret is noticed although both sides would be written
    // as the same mask.
    return pSetting != nullptr && pSetting->m_strStringValue == m_strStringValue;
}

bool CSettingBase::CompareXmlSecretDefault(const CXmlAttributeSerializationEntry*,
                                           const CXmlAttributeSerializationEntry*, const CXmlSerializable* pOther) const
{
    const CSettingBase* pSetting = dynamic_cast<const CSettingBase*>(pOther);
    return pSetting != nullptr && pSetting->m_strStringValueDefault == m_strStringValueDefault;
}
