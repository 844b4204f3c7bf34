// The field collection of a contact list: look-ups by name and role with the role-index caches, the
// single-field and ordered roles, the text form, placeholders, merged column sets and the system columns.
#include <algorithm>
#include <iterator>

#include "model/lists/contactlist.h"
#include "model/lists/contactlistbase.h"

#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/tasks/taskfield.h"
#include "platform/debug.h"
#include "tevcmn/compatibilitycheck.h"

namespace {

// In the order they are tested.
constexpr const char16_t* kSystemColumns[] = {
    u"TevInterview", u"TevSurveyId", u"TevSurveyPosition", u"TevSurveyInterviewId", u"TevSurveyInterviewState",
    u"TevTaskInterviewGuid", u"TevAppManual", u"TevAppTimeUTC", u"TevAppImportance", u"TevAppMessage", u"TevAppAgentId",
    u"TevAppForAgentOnly", u"TevPriority", u"TevTimeZoneId", u"TevCallNow", u"TevQuotaCategory", u"TevSkillCategory",
    u"TevQuotaReached", u"TevOrderPriority", u"TevMode", u"TevInCall", u"TevLastRecoverUTC", u"TevRecoverTime",
    u"TevIsOverCallback", u"TevCallCount", u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponseUTCOffsetAgent",
    u"TevLastTelephonyResponseUTCOffsetRespondent", u"TevLastTelephonyResult", u"TevLastTelephonySubResult",
    u"TevTelephonyWorkingPriority", u"TevLastWebResponseUTC", u"TevLastWebResponseUTCOffsetRespondent", u"TevLastWebResult",
    u"TevWebWorkingPriority", u"TevTimeAvailableUTC", u"TevCallAcknowledgementMessage", u"TevCallbackMinutesSuspended",
    u"TevShiftAvailable", u"TevLastTelephonyShift", u"TevLastTelephonyShiftPercentage", u"TevDoNotCallListId",
    u"TevDoNotMailListId", u"TevDerivation", u"TevInterviewFiltered", u"TevTime", u"TevDateRappel", u"TevSurveyIntvwId",
    u"TevMessage", u"TevIsAlreadyExported", u"TevImportance", u"TevLastState", u"TevLastSubState", u"TevCallbackNow",
    u"TevCallbackSuspendTime", u"TevAppTime", u"TevLastWebResponse", u"TevLastTelephonyResponse", u"TevTimeAvailable",
    u"TevRecover", u"TevPeneo", u"TevSkillPeneo", u"TevLastTelephonyCoefficient", u"TevLastWebCoefficient",
};
// Counted from zero this is TevTime, and the prefix is tested just before it. The value must stay
// below the table's length, or the prefix test never runs. Its exact place changes the order of
// the tests but not the answer.
constexpr size_t kHashColumnsAfter = 45;  // the do-not-contact hash columns are tested after entry 45
// Eleven characters long, the length IsSystemColumn cuts from the column name; change both
// together.
constexpr const char16_t* kHashColumnPrefix = u"TevHashDNC_";

}  // namespace

// An index out of range, such as the -1 of a failed look-up, gives the shared empty field, so
// callers need no null check. The result is a reference into the collection: copy the field before
// changing the fields.
const CContactListField& CContactListBase::FieldOrEmpty(INT_PTR nIndex) const
{
    return nIndex >= 0 && nIndex < GetFieldCount(true) ? m_vecUsedFields[static_cast<size_t>(nIndex)] : m_emptyField;
}

// -1 means not looked up yet. CachedRoleIndex checks a cached index for range but not for its
// role, so the caches must be reset or refilled whenever the fields or their roles change.
void CContactListBase::ResetRoleCaches() const
{
    m_nExternalUniqueIdFieldIndex = -1;
    m_nPhoneNumberFieldIndex = -1;
    m_nEmailAddressFieldIndex = -1;
    m_nTimezoneFieldIndex = -1;
}

INT_PTR CContactListBase::CachedRoleIndex(std::atomic<LONG>& nCache, SHORT nRole) const
{
    const LONG nCached = nCache.load();
    if (nCached >= 0 && nCached < GetFieldCount(true)) return nCached;
    const INT_PTR nIndex = FindFieldByRole(nRole);
    // Two readers may both fill the cache: they store the same value.
    if (nIndex >= 0) nCache.store(static_cast<LONG>(nIndex));
    return nIndex;
}

// Looks at the used fields only, not at m_vecOtherFields. Letter case is ignored, the first match
// wins, and nIndex is left alone when nothing is found.
bool CContactListBase::FindField(const CString& strName, INT_PTR& nIndex) const
{
    for (size_t i = 0; i < m_vecUsedFields.size(); ++i) {
        if (m_vecUsedFields[i].GetName().CompareNoCase(strName) == 0) {
            nIndex = static_cast<INT_PTR>(i);
            return true;
        }
    }
    return false;
}

bool CContactListBase::GetFieldByName(const CString& strName, CContactListField& field) const
{
    INT_PTR nIndex = -1;
    if (!FindField(strName, nIndex)) return false;
    // A full copy with a key of its own, independent of the list from here on. On a miss the
    // caller's field is unchanged.
    field = m_vecUsedFields[static_cast<size_t>(nIndex)];
    return true;
}

INT_PTR CContactListBase::FindFieldIndex(const CString& strName, bool bBuiltIns) const
{
    INT_PTR nIndex = -1;
    // Real field names come first, so a list column that is itself called qelPhone hides the
    // built-in name.
    if (FindField(strName, nIndex)) return nIndex;
    if (!bBuiltIns) return NO_FIELD;
    INT_PTR nRoleIndex = -1;
    if (strName.CompareNoCase(u"qelExternalUniqueId") == 0)
        nRoleIndex = CachedRoleIndex(m_nExternalUniqueIdFieldIndex, CContactListField::ROLE_EXTERNAL_UNIQUE_ID);
    else if (strName.CompareNoCase(u"qelPhone") == 0)
        nRoleIndex = CachedRoleIndex(m_nPhoneNumberFieldIndex, CContactListField::ROLE_PHONE_NUMBER);
    else if (strName.CompareNoCase(u"qelEmail") == 0)
        nRoleIndex = CachedRoleIndex(m_nEmailAddressFieldIndex, CContactListField::ROLE_EMAIL_ADDRESS);
    else if (strName.CompareNoCase(u"qelTimeZoneId") == 0)
        nRoleIndex = CachedRoleIndex(m_nTimezoneFieldIndex, CContactListField::ROLE_TIMEZONE);
    // A role no field holds gives a negative index, which is turned into NO_FIELD so that callers
    // have one value to test.
    return nRoleIndex >= 0 ? nRoleIndex : NO_FIELD;
}

bool CContactListBase::IsFieldDynamic(const CString& strName) const
{
    INT_PTR nIndex = -1;
    // As in FindFieldIndex, a column of that name goes before the built-in meaning.
    if (FindField(strName, nIndex)) return m_vecUsedFields[static_cast<size_t>(nIndex)].IsDynamic();
    if (strName.CompareNoCase(u"qelPhone") == 0) return GetPhoneNumberField(0).IsDynamic();
    if (strName.CompareNoCase(u"qelEmail") == 0) return GetEmailAddressField().IsDynamic();
    if (strName.CompareNoCase(u"qelTimeZoneId") == 0) return GetTimezoneField().IsDynamic();
    return false;
}

const CContactListField& CContactListBase::GetExternalUniqueIdField() const
{
    return FieldOrEmpty(CachedRoleIndex(m_nExternalUniqueIdFieldIndex, CContactListField::ROLE_EXTERNAL_UNIQUE_ID));
}

const CContactListField& CContactListBase::GetEmailAddressField() const
{
    return FieldOrEmpty(CachedRoleIndex(m_nEmailAddressFieldIndex, CContactListField::ROLE_EMAIL_ADDRESS));
}

const CContactListField& CContactListBase::GetTimezoneField() const
{
    return FieldOrEmpty(CachedRoleIndex(m_nTimezoneFieldIndex, CContactListField::ROLE_TIMEZONE));
}

// Derivation 0 is the main telephone field; 1 and up count the additional ones. With two
// additional fields, derivation 2 reads entry 1 of the vector and derivation 3 gives -1.
INT_PTR CContactListBase::GetPhoneNumberFieldIndex(INT_PTR nDerivation) const
{
    if (nDerivation == 0) return CachedRoleIndex(m_nPhoneNumberFieldIndex, CContactListField::ROLE_PHONE_NUMBER);
    if (nDerivation < 0 || nDerivation > static_cast<INT_PTR>(m_vecAdditionalPhoneNumberFields.size())) return -1;
    const INT_PTR nIndex = m_vecAdditionalPhoneNumberFields[static_cast<size_t>(nDerivation - 1)];
    // Catches a vector that no longer agrees with the roles, as when roles change without
    // RebuildAdditionalPhoneNumberFields.
    ASSERT(FieldOrEmpty(nIndex).HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER));
    return nIndex;
}

const CContactListField& CContactListBase::GetPhoneNumberField(INT_PTR nDerivation) const
{
    return FieldOrEmpty(GetPhoneNumberFieldIndex(nDerivation));
}

namespace {

// The text of a telephone field's value (text, or a number in a numeric field).
CString PhoneText(const _variant_t& v)
{
    CString str;
    switch (v.vt) {
    case VT_BSTR: return v.GetString();
    case VT_I2: str.Format(u"%d", static_cast<int>(v.iVal)); break;
    case VT_I4:
    case VT_INT: str.Format(u"%ld", v.lVal); break;
    case VT_I8: str.Format(u"%lld", static_cast<long long>(v.llVal)); break;
    // Up to 15 significant digits come out without an exponent or decimals: 5550100.0 gives
    // "5550100".
    case VT_R8: str.Format(u"%.15g", v.dblVal); break;
    // Other variant types, an empty or null value among them, give an empty text, which
    // SetCurrentPhoneNumber treats as no number.
    default: break;
    }
    return str;
}

}  // namespace

// Picks the telephone field for the derivation asked for, moves on past empty additional numbers,
// and hands derivation, field index and number to the contact.
void CContactListBase::SetCurrentPhoneNumber(CContactBase& contact, LONG nDerivation) const
{
    const INT_PTR nAdditional = static_cast<INT_PTR>(m_vecAdditionalPhoneNumberFields.size());
    // An additional number the list does not have falls back to the main one.
    if (nDerivation < 1 || nDerivation > nAdditional) nDerivation = 0;
    INT_PTR nField = GetPhoneNumberFieldIndex(nDerivation);
    CString strNumber = PhoneText(contact.GetFieldValue(nField));
    // Moves forward only, and only among additional numbers: an empty main number is not replaced
    // by another. With three additional fields, of which 1 and 2 are empty, a request for 1 ends
    // at 3. If the rest are empty too, it stops at the last with an empty text.
    while (nDerivation > 0 && strNumber.IsEmpty() && nDerivation < nAdditional) {
        ++nDerivation;
        nField = GetPhoneNumberFieldIndex(nDerivation);
        strNumber = PhoneText(contact.GetFieldValue(nField));
    }
    // The derivation reached is stored, which may be higher than the one asked for.
    contact.SetDerivation(nDerivation, nField);
    contact.SetPhoneNumber(strNumber, m_strPhoneNumberPrefix);
}

// Gives the role to one field and takes it from the others. An index outside the list, such as -1,
// just removes the role everywhere. The return value is the number of used fields, not an index.
INT_PTR CContactListBase::SetSingleFieldRole(SHORT nRole, INT_PTR nIndex)
{
    for (size_t i = 0; i < m_vecUsedFields.size(); ++i) {
        // Removed even from the chosen field, because AddRole refuses a role already held and
        // would leave its old order in place.
        m_vecUsedFields[i].RemoveRole(nRole);
        if (static_cast<INT_PTR>(i) == nIndex) m_vecUsedFields[i].AddRole(nRole, 0);
    }
    // Needed after each role change: the cached indexes would otherwise still point to the former
    // field.
    RecomputeRoleIndexes();
    return GetFieldCount(true);
}

void CContactListBase::SetFieldRoleList(const std::vector<INT_PTR>& vecIndexes, SHORT nRole)
{
    for (CContactListField& field : m_vecUsedFields) field.RemoveRole(nRole);
    SHORT nPosition = 0;
    for (INT_PTR nIndex : vecIndexes) {
        // Counted for invalid indexes too, so the order is the place in vecIndexes, starting at 1.
        // For {4, -1, 2}, field 4 gets order 1 and field 2 gets order 3. An index given twice
        // keeps its first position, as AddRole refuses the second.
        ++nPosition;
        if (nIndex >= 0 && nIndex < GetFieldCount(true)) m_vecUsedFields[static_cast<size_t>(nIndex)].AddRole(nRole, nPosition);
    }
    // GetPhoneNumberFieldIndex reads m_vecAdditionalPhoneNumberFields, which has to follow the new
    // roles.
    RebuildAdditionalPhoneNumberFields();
}

CString CContactListBase::GetFieldsText() const
{
    const CString strOther = CContactListField::FieldsToText(m_vecOtherFields);
    // Without this, the "0" for no used fields would run into the name of the first other field.
    if (m_vecUsedFields.empty() && !m_vecOtherFields.empty()) return strOther;
    // With no other fields the text ends in "0", and with no fields at all it is "00".
    // FieldsFromText drops such an item because it has fewer than five parts.
    return CContactListField::FieldsToText(m_vecUsedFields) + strOther;
}

void CContactListBase::SetFieldsFromText(const CString& strText)
{
    std::vector<CContactListField> vecFields;
    // The result is not needed: an empty text leaves vecFields empty, and the list is then set to
    // no fields.
    CContactListField::FieldsFromText(vecFields, strText);
    SetFields(std::move(vecFields), false);
    // The two updates below are made only for a list with a positive id and a shared state.
    if (m_nId <= 0) return;
    if (!GetSharedState()) return;
    UpdateExportingFields();
    UpdateUsingDynamicFields();
}

// Turns the general placeholders into those of this list's own columns and keeps the brackets:
// with a phone field named Mobile, "[List.Phone]" becomes "[Mobile]".
CString CContactListBase::ReplaceFieldPlaceholders(const CString& strText) const
{
    CString strResult = strText;
    strResult.Replace(u"[List.ExternalId]", u"[" + GetExternalUniqueIdField().GetName() + u"]");
    strResult.Replace(u"[List.Phone]", u"[" + GetPhoneNumberField(0).GetName() + u"]");
    strResult.Replace(u"[List.Email]", u"[" + GetEmailAddressField().GetName() + u"]");
    return strResult;
}

// Builds one column set over several lists and, per list, a map from merged position to the list's
// own field index. If the first list has Id and Phone and the second Phone and Mail, the merged
// set is Id, Phone, Mail, and the second map holds 0 at position 1 and 1 at position 2.
void CContactListBase::MergeListFields(const std::vector<LONG>& vecListIds, std::vector<CContactListField>& vecFields,
                                       std::map<LONG, std::vector<INT_PTR>>& mapIndexes)
{
    vecFields.clear();
    mapIndexes.clear();
    for (LONG nListId : vecListIds) {
        const auto pList = CContactList::GetObject(nListId);
        // A list that cannot be obtained is left out and gets no entry in mapIndexes.
        if (!pList) continue;
        std::vector<INT_PTR>& vecMap = mapIndexes[nListId];
        // Sized for the case that none of this list's fields is in the set yet, which keeps the
        // writes below in range. A map is not lengthened for columns that later lists add, so
        // check its size before indexing with a merged position.
        vecMap.assign(vecFields.size() + static_cast<size_t>(pList->GetFieldCount(true)), 0);
        for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i) {
            const CContactListField& field = pList->GetField(i);
            // Exact names: columns that differ in letter case stay apart.
            auto it = std::find_if(vecFields.begin(), vecFields.end(),
                                   [&](const CContactListField& f) { return f.GetName() == field.GetName(); });
            if (it != vecFields.end()) {
                vecMap[static_cast<size_t>(it - vecFields.begin())] = i;
            } else {
                // Must come before push_back: the present size is the position the new column is
                // about to take.
                vecMap[vecFields.size()] = i;
                // The first list to bring a name supplies the merged definition; type, size and
                // roles from later lists are not looked at.
                vecFields.push_back(field);
            }
        }
    }
}

bool CContactListBase::IsSystemColumn(const CString& strColumn)
{
    for (size_t i = 0; i < std::size(kSystemColumns); ++i) {
        // One test covers the whole family of columns with this prefix, whatever follows it.
        // Letter case is ignored, as for the fixed names.
        if (i == kHashColumnsAfter && strColumn.Left(11).CompareNoCase(kHashColumnPrefix) == 0) return true;
        if (strColumn.CompareNoCase(kSystemColumns[i]) == 0) return true;
    }
    return false;
}

namespace {

// The list-field types a task field of each type can be read from, and the finding when it cannot.
struct STaskFieldTypeRule {
    LONG nTaskFieldType;
    std::vector<LONG> vecListTypes;
    // The text is used as a format and receives the field name.
    UINT nMessageId;
    int nResultType;
};

// Null for a code other than 0 to 3. The result points into a static table and stays valid after
// the call.
const STaskFieldTypeRule* FindTaskFieldTypeRule(LONG nTaskFieldType)
{
    using F = CContactListField;
    // Static, so the vectors are built once, on the first call. Codes 1 and 2 accept the same list
    // types; code 3 also takes single and double, the form in which OLE dates store their value.
    static const STaskFieldTypeRule kRules[] = {
        {0, {F::TYPE_TEXT, F::TYPE_MEMO}, 63753, 21},
        {1,
         {F::TYPE_BOOLEAN, F::TYPE_BYTE, F::TYPE_INTEGER, F::TYPE_LONG, F::TYPE_CURRENCY, F::TYPE_SINGLE, F::TYPE_DOUBLE,
          F::TYPE_BIGINT},
         61302, 7},
        {2,
         {F::TYPE_BOOLEAN, F::TYPE_BYTE, F::TYPE_INTEGER, F::TYPE_LONG, F::TYPE_CURRENCY, F::TYPE_SINGLE, F::TYPE_DOUBLE,
          F::TYPE_BIGINT},
         61302, 7},
        {3, {F::TYPE_DATE, F::TYPE_SINGLE, F::TYPE_DOUBLE}, 64266, 23},
    };
    for (const STaskFieldTypeRule& rule : kRules) {
        if (rule.nTaskFieldType == nTaskFieldType) return &rule;
    }
    return nullptr;
}

}  // namespace

// Collects all findings instead of stopping at the first. Both outputs are optional, and messages
// are appended to the text already in *pstrMessage.
bool CContactListBase::CheckTaskFields(const CStdArray<std::shared_ptr<const CTaskField>>& arrTaskFields,
                                       const std::vector<LONG>& vecQuotaQuestionIds, CString* pstrMessage,
                                       CQuestionnaireCompatibilityCheckResultList* pResults) const
{
    bool bPassed = true;
    // The single way to record a finding, so the return value, the text and the result list cannot
    // disagree.
    const auto fail = [&](UINT nMessageId, const CString& strFieldName, int nResultType) {
        bPassed = false;
        if (pstrMessage) {
            CString strLine;
            strLine.Format(LoadStringText(nMessageId).GetString(), strFieldName.GetString());
            *pstrMessage += strLine;
            *pstrMessage += u"\r\n";
        }
        if (pResults) pResults->Add(CQuestionnaireCompatibilityCheckResult(nResultType, 0, strFieldName, m_strName));
    };
    for (const std::shared_ptr<const CTaskField>& pTaskField : arrTaskFields) {
        if (!pTaskField) continue;
        const CTaskField& taskField = *pTaskField;
        // System fields do not have to exist as list columns. Which names count as such depends on
        // the role fields this list has.
        if (IsSystemFieldName(taskField.m_strName, HasPhoneNumberField(), HasEmailAddressField(),
                              HasExternalUniqueIdField()))
            continue;
        INT_PTR nIndex = -1;
        if (!FindField(taskField.m_strName, nIndex)) {
            fail(61303, taskField.m_strName, 8);
            // Without a list field there is nothing to compare, so the checks below are left out.
            continue;
        }
        const CContactListField& listField = GetField(nIndex);
        // No continue here: an encrypted quota field also goes through the type check and can
        // yield two findings.
        if (listField.IsEncrypted() && std::find(vecQuotaQuestionIds.begin(), vecQuotaQuestionIds.end(),
                                                 taskField.m_nCodeQuestion) != vecQuotaQuestionIds.end())
            fail(64737, listField.GetName(), 81);
        const STaskFieldTypeRule* pRule = FindTaskFieldTypeRule(taskField.m_nFieldType);
        if (!pRule) {
            ASSERT(!"CContactListBase::CheckTaskFields: a task field of no known type");
            continue;
        }
        // A task field of type 1 over a text column, for example, is reported with message 61302
        // and result type 7.
        if (std::find(pRule->vecListTypes.begin(), pRule->vecListTypes.end(), listField.GetType()) ==
            pRule->vecListTypes.end())
            fail(pRule->nMessageId, listField.GetName(), pRule->nResultType);
    }
    return bPassed;
}
