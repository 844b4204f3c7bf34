/*
 * Keeps the configuration of a contact list as a value that can be reset, deeply copied and
 * compared, and answers questions about its fields, events, mails and status. Construction runs
 * through ResetToDefaults and copying through CopyListPart, so a new setting has to be added to
 * both and to IsEqualTo. Fields are split over two vectors that GetField addresses with one signed
 * index; SetFields fills both and then rebuilds the data that depends on field positions. Status
 * texts consider the list's running work before its telephony or mailing state. The contact
 * operations at the end do nothing at this level.
 */
#include "model/lists/contactlistbase.h"

#include <algorithm>
#include <cmath>

#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/settings/timezonematchingset.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistmailingparameters.h"
#include "platform/carray.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Same count, and every element of a found in b (order ignored).
template <class T, class FEqual>
bool SameElements(const std::vector<T>& a, const std::vector<T>& b, FEqual fnEqual)
{
    // Only elements of a are looked up below, so without this test {1, 2} would match {1, 2, 3}.
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const T& x) {
        return std::any_of(b.begin(), b.end(), [&](const T& y) { return fnEqual(x, y); });
    });
}

template <class T>
bool SameElements(const std::vector<T>& a, const std::vector<T>& b)
{
    return SameElements(a, b, [](const T& x, const T& y) { return x == y; });
}

}  // namespace

// Compares two delays with a tolerance, since the span is a floating-point number of days.
// Multiplied by 86400 the difference is in seconds: 60.0 s and 60.4 s are the same delay, 60 s and
// 61 s are not. Two null spans are equal, but two invalid ones are not.
bool CContactListBase::IsSameDelay(const COleDateTimeSpan& a, const COleDateTimeSpan& b)
{
    if (a.GetStatus() != b.GetStatus()) return false;
    if (a.GetStatus() == COleDateTimeSpan::invalid) return false;
    return a.GetStatus() != COleDateTimeSpan::valid || std::abs(a.m_span - b.m_span) * 86400.0 < 0.5;
}

namespace {

// These overloads give SameOptional one name to call, although one class compares by reference and
// the other by pointer.
bool IsSame(const CAppointmentSettings& a, const CAppointmentSettings& b)
{
    return a.IsEqual(b);
}

bool IsSame(const CCallbackOptions& a, const CCallbackOptions& b)
{
    return a.IsEqual(&b);
}

// Both absent, or both present and equal.
template <class T>
bool SameOptional(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    // Settles the cases with a missing object, so that both pointers can be dereferenced on the
    // next line.
    if (!a || !b) return !a && !b;
    return IsSame(*a, *b);
}

}  // namespace

CContactListBase::CContactListBase(LONG nId) : CQelObject(static_cast<SHORT>(EObjectType::ContactList))
{
    m_nId = nId;
    ResetToDefaults();
}

CContactListBase::CContactListBase(const CContactListBase& other) : CQelObject(other)
{
    ResetToDefaults();
    CopyListPart(other);
}

CContactListBase& CContactListBase::operator=(const CContactListBase& other)
{
    if (this == &other) return *this;
    CQelObject::CopyFrom(other);
    CopyListPart(other);
    return *this;
}

CContactListBase::~CContactListBase() = default;

// Puts the settings back to those of a new list; the id is left alone, which lets the constructor
// set it first. Ids that refer to nothing are -1.
void CContactListBase::ResetToDefaults()
{
    m_nExternalDataType = 2;
    m_strExternalDataPath.Empty();
    m_strExternalDataDSN.Empty();
    m_strExternalDataTable.Empty();
    m_strSamplingScript.Empty();
    m_nSamplingLimit = 0;
    m_nDatabaseConnectionConfiguration = -1;
    m_bDoNotContactList = false;
    m_mapDoNotContactLists.clear();
    m_nTargetType = TARGET_NONE;
    m_nTargetId = -1;
    m_bTargetChanged = false;
    m_nMaxSimultaneousCalls = 1;
    m_vecUsedFields.clear();
    m_vecOtherFields.clear();
    m_bHasExternalUniqueIdField = m_bHasPhoneNumberField = m_bHasEmailAddressField = false;
    m_bAllowDerivation = false;
    m_vecAdditionalPhoneNumberFields.clear();
    // The arguments are days, hours, minutes and seconds, so the default delay is one hour.
    m_odtsDerivationDelay = COleDateTimeSpan(0, 1, 0, 0);
    m_vecStopDerivationCauses.clear();
    m_nListOrderType = 2;
    m_strPhoneNumberPrefix.Empty();
    m_vecTimezoneMatchingSetIds.clear();
    m_nDefaultTimezone = CTimeTools::invalid_tz;
    // An empty slot means that the list has no script for that event.
    for (auto& pEvent : m_arrEvents) pEvent.reset();
    m_bOverrideTargetCallbackOptions = false;
    // A new object is made instead of clearing the old one, so anyone still holding the earlier
    // pointer keeps the earlier values.
    m_pCallbackOptions = std::make_shared<CCallbackOptions>();
    m_bOverrideTargetAppointmentsettings = false;
    m_pAppointmentSettings = std::make_shared<CAppointmentSettings>();
    m_mailingOptions = CMailingOptions();
    m_invitationMail = CContactListMail();
    // One blank template is left rather than none, so mail number 1 has an entry from the start.
    m_vecMailTemplates.assign(1, CContactListMail());
}

// Shared by the copy constructor and the assignment. Afterwards the two lists share no event or
// option object, so changing one does not change the other.
void CContactListBase::CopyListPart(const CContactListBase& other)
{
    CQelObject::CopyValues(other);
    m_nExternalDataType = other.m_nExternalDataType;
    m_strExternalDataPath = other.m_strExternalDataPath;
    m_strExternalDataDSN = other.m_strExternalDataDSN;
    m_strExternalDataTable = other.m_strExternalDataTable;
    m_strSamplingScript = other.m_strSamplingScript;
    m_nSamplingLimit = other.m_nSamplingLimit;
    m_nDatabaseConnectionConfiguration = other.m_nDatabaseConnectionConfiguration;
    m_bDoNotContactList = other.m_bDoNotContactList;
    m_mapDoNotContactLists = other.m_mapDoNotContactLists;
    m_nTargetType = other.m_nTargetType;
    m_nTargetId = other.m_nTargetId;
    m_bTargetChanged = other.m_bTargetChanged;
    m_nMaxSimultaneousCalls = other.m_nMaxSimultaneousCalls;
    m_vecUsedFields = other.m_vecUsedFields;
    m_vecOtherFields = other.m_vecOtherFields;
    // The caches hold no index of the replaced fields: the look-ups fill them again.
    ResetRoleCaches();
    // These flags only say that a role is present, so they can be taken over directly, unlike the
    // cached indexes reset above.
    m_bHasExternalUniqueIdField = other.m_bHasExternalUniqueIdField;
    m_bHasPhoneNumberField = other.m_bHasPhoneNumberField;
    m_bHasEmailAddressField = other.m_bHasEmailAddressField;
    m_bAllowDerivation = other.m_bAllowDerivation;
    m_vecAdditionalPhoneNumberFields = other.m_vecAdditionalPhoneNumberFields;
    m_odtsDerivationDelay = other.m_odtsDerivationDelay;
    m_vecStopDerivationCauses = other.m_vecStopDerivationCauses;
    m_nListOrderType = other.m_nListOrderType;
    m_strPhoneNumberPrefix = other.m_strPhoneNumberPrefix;
    // Each version owns its scripts and option objects.
    for (LONG i = 0; i < CContactListEventBase::EVENT_SLOT_COUNT; ++i) {
        // An event that exists on both sides is overwritten in place, so a pointer obtained
        // earlier from GetEvent shows the new content. An event missing here is cloned, and one
        // missing in the source is dropped from its slot.
        if (!other.m_arrEvents[i])
            m_arrEvents[i].reset();
        else if (m_arrEvents[i])
            *m_arrEvents[i] = *other.m_arrEvents[i];
        else
            m_arrEvents[i] = std::make_shared<CContactListEvent>(*other.m_arrEvents[i]);
    }
    m_bOverrideTargetCallbackOptions = other.m_bOverrideTargetCallbackOptions;
    // Unlike the events, the option objects are replaced, so holders of the old pointer keep the
    // old options. A null pointer in the source is copied as null.
    m_pCallbackOptions = other.m_pCallbackOptions ? std::make_shared<CCallbackOptions>(*other.m_pCallbackOptions) : nullptr;
    m_bOverrideTargetAppointmentsettings = other.m_bOverrideTargetAppointmentsettings;
    m_pAppointmentSettings =
        other.m_pAppointmentSettings ? std::make_shared<CAppointmentSettings>(*other.m_pAppointmentSettings) : nullptr;
    m_mailingOptions = other.m_mailingOptions;
    m_invitationMail = other.m_invitationMail;
    m_vecMailTemplates = other.m_vecMailTemplates;
    m_nDefaultTimezone = other.m_nDefaultTimezone;
    m_vecTimezoneMatchingSetIds = other.m_vecTimezoneMatchingSetIds;
}

// Goes from the cheap tests to the costly ones: identity, type, base part, plain values, then
// option objects and collections. The first difference ends the comparison.
bool CContactListBase::IsEqualTo(const CQelObject& other) const
{
    // Besides saving time, this lets a list with an invalid derivation delay equal itself, since
    // IsSameDelay treats two invalid spans as different.
    if (this == &other) return true;
    // The cast gives null for an object of another type, which then counts as different.
    const auto* pOther = dynamic_cast<const CContactListBase*>(&other);
    if (!pOther || !CQelObject::IsEqualTo(other)) return false;
    const CContactListBase& o = *pOther;
    if (m_nExternalDataType != o.m_nExternalDataType || m_strExternalDataPath != o.m_strExternalDataPath ||
        m_strExternalDataDSN != o.m_strExternalDataDSN || m_strExternalDataTable != o.m_strExternalDataTable ||
        m_strSamplingScript != o.m_strSamplingScript || m_nSamplingLimit != o.m_nSamplingLimit ||
        m_nDatabaseConnectionConfiguration != o.m_nDatabaseConnectionConfiguration ||
        m_bDoNotContactList != o.m_bDoNotContactList || m_nTargetType != o.m_nTargetType || m_nTargetId != o.m_nTargetId ||
        m_bTargetChanged != o.m_bTargetChanged ||
        m_nMaxSimultaneousCalls != o.m_nMaxSimultaneousCalls || m_bHasExternalUniqueIdField != o.m_bHasExternalUniqueIdField ||
        m_bHasPhoneNumberField != o.m_bHasPhoneNumberField || m_bHasEmailAddressField != o.m_bHasEmailAddressField ||
        m_bAllowDerivation != o.m_bAllowDerivation)
        return false;
    if (!IsSameDelay(m_odtsDerivationDelay, o.m_odtsDerivationDelay) || m_nListOrderType != o.m_nListOrderType || m_strPhoneNumberPrefix != o.m_strPhoneNumberPrefix ||
        m_bOverrideTargetCallbackOptions != o.m_bOverrideTargetCallbackOptions ||
        m_bOverrideTargetAppointmentsettings != o.m_bOverrideTargetAppointmentsettings)
        return false;
    if (IsUsingDynamicFields() != o.IsUsingDynamicFields() || IsExportingFields() != o.IsExportingFields()) return false;
    if (m_nDefaultTimezone != o.m_nDefaultTimezone) return false;
    if (!SameOptional(m_pAppointmentSettings, o.m_pAppointmentSettings) || !SameOptional(m_pCallbackOptions, o.m_pCallbackOptions))
        return false;
    if (!m_mailingOptions.IsEqualTo(o.m_mailingOptions) || !m_invitationMail.IsEqual(o.m_invitationMail)) return false;
    if (m_mapDoNotContactLists != o.m_mapDoNotContactLists) return false;
    if (!SameElements(m_vecTimezoneMatchingSetIds, o.m_vecTimezoneMatchingSetIds) ||
        !SameElements(m_vecStopDerivationCauses, o.m_vecStopDerivationCauses))
        return false;
    for (LONG i = CContactListEventBase::EVENT_SLOT_COUNT - 1; i >= 0; --i) {
        const auto& a = m_arrEvents[i];
        const auto& b = o.m_arrEvents[i];
        // Covers both slots being empty as well as both pointing to the same event. Past this
        // line, a single missing event means a difference.
        if (a == b) continue;
        if (!a || !b || !a->IsEqual(*b)) return false;
    }
    // These vectors are compared without regard to order, so lists whose fields were merely
    // rearranged still count as equal.
    return SameElements(m_vecMailTemplates, o.m_vecMailTemplates) && SameElements(m_vecUsedFields, o.m_vecUsedFields) &&
           SameElements(m_vecOtherFields, o.m_vecOtherFields);
}

void CContactListBase::SetDoNotContactList(LONG nListId, bool bDoNotCall, bool bDoNotMail)
{
    // Both channels share one number, a bit for each. With both arguments false the entry is still
    // stored, with value 0, so the list stays referenced; an existing entry is overwritten.
    m_mapDoNotContactLists[nListId] = static_cast<SHORT>((bDoNotCall ? DNC_CALL : 0) | (bDoNotMail ? DNC_MAIL : 0));
}

// Appends to the vectors without clearing them, so the caller should pass them empty to keep ids
// and flags at matching positions. The flags are written only when both flag vectors are given;
// passing just one leaves it untouched.
void CContactListBase::GetDoNotContactLists(std::vector<LONG>& vecIds, std::vector<bool>* pvecByPhone,
                                            std::vector<bool>* pvecByEmail) const
{
    for (const auto& [nListId, nFlags] : m_mapDoNotContactLists) {
        // Deleted lists are left out of the result, but their entries stay in the map and still
        // appear in the text form.
        if (!CContactList::ExistsNotDeleted(nListId)) continue;
        vecIds.push_back(nListId);
        if (pvecByPhone && pvecByEmail) {
            pvecByPhone->push_back((nFlags & DNC_CALL) != 0);
            pvecByEmail->push_back((nFlags & DNC_MAIL) != 0);
        }
    }
}

// Returns false and leaves the outputs untouched when there is no entry. Unlike
// GetDoNotContactLists, it does not check whether the list still exists.
bool CContactListBase::GetDoNotContactListFlags(LONG nListId, bool* pbByPhone, bool* pbByEmail) const
{
    const auto it = m_mapDoNotContactLists.find(nListId);
    if (it == m_mapDoNotContactLists.end()) return false;
    if (pbByPhone) *pbByPhone = (it->second & DNC_CALL) != 0;
    if (pbByEmail) *pbByEmail = (it->second & DNC_MAIL) != 0;
    return true;
}

// Writes id:flags pairs, each followed by a comma, in the form that SetDoNotContactListsText
// reads. Entries 5 with flags 1 and 9 with flags 3 give "5:1,9:3,"; an empty map gives an empty
// text.
CString CContactListBase::GetDoNotContactListsText() const
{
    CString strText;
    for (const auto& [nListId, nFlags] : m_mapDoNotContactLists)
        strText.AppendFormat(u"%ld:%d,", nListId, static_cast<int>(nFlags));
    return strText;
}

// Replaces the whole map instead of adding to it. If an id is repeated, the flags handed over last
// remain.
void CContactListBase::SetDoNotContactListsText(const CString& strText)
{
    m_mapDoNotContactLists.clear();
    ReadNumberPairs(strText, u',', [&](LONG nListId, LONG nFlags) { m_mapDoNotContactLists[nListId] = static_cast<SHORT>(nFlags); });
}

// ---- Fields ---------------------------------------------------------------------------------------------

INT_PTR CContactListBase::GetFieldCount(bool bUsed) const
{
    return static_cast<INT_PTR>(bUsed ? m_vecUsedFields.size() : m_vecOtherFields.size());
}

const CContactListField& CContactListBase::GetField(INT_PTR nIndex) const
{
    // Casting const away lets both versions share one look-up; the other version changes nothing
    // itself.
    return const_cast<CContactListBase*>(this)->GetField(nIndex);
}

// Indexes from 0 up address the used fields and negative ones the other fields, starting at -1.
// With 3 used and 2 other fields, 2 is the last used field, -1 is the first other field and -2 the
// second, while 3 and -3 have no field.
CContactListField& CContactListBase::GetField(INT_PTR nIndex)
{
    if (nIndex >= 0 && nIndex < GetFieldCount(true)) return m_vecUsedFields[static_cast<size_t>(nIndex)];
    if (nIndex < 0 && -nIndex <= GetFieldCount(false)) return m_vecOtherFields[static_cast<size_t>(-nIndex - 1)];
    ASSERT(!"CContactListBase::GetField: no field at the index");
    // Where assertions are compiled out, the caller gets this member, so the reference is valid as
    // long as the list is.
    return m_emptyField;
}

// Replaces the content of vecFields. The used fields come first, so their positions match the
// indexes of GetField; the other fields follow with positive positions, unlike there. The result
// is true in every case.
bool CContactListBase::GetFields(std::vector<CContactListField>& vecFields, bool bIncludeOther) const
{
    vecFields = m_vecUsedFields;
    if (bIncludeOther) vecFields.insert(vecFields.end(), m_vecOtherFields.begin(), m_vecOtherFields.end());
    return true;
}

// Takes the fields by value so that they can be moved into place. With bCarryOver, roles and the
// exported and dynamic marks of the current used fields go to new fields of the same name; the
// current other fields pass nothing on.
void CContactListBase::SetFields(std::vector<CContactListField> vecFields, bool bCarryOver)
{
    if (bCarryOver) {
        for (const CContactListField& current : m_vecUsedFields) {
            // Names are compared without regard to case, and the search runs from the back: if a
            // name occurs at positions 1 and 4, the field at 4 receives the settings.
            auto it = std::find_if(vecFields.rbegin(), vecFields.rend(), [&](const CContactListField& f) {
                return f.GetName().CompareNoCase(current.GetName()) == 0;
            });
            // The field no longer exists under this name, so its roles and marks are dropped with
            // it.
            if (it == vecFields.rend()) continue;
            it->SetRolesText(current.GetRolesText());
            it->SetExported(current.IsExported());
            it->SetDynamic(current.IsDynamic());
        }
    }
    m_vecUsedFields.clear();
    m_vecOtherFields.clear();
    // Each group keeps its incoming order, but the split shifts positions: for defined, undefined,
    // defined, the third field becomes used index 1. Role indexes must therefore be worked out
    // after this step, not before.
    for (CContactListField& field : vecFields) (field.IsDefined() ? m_vecUsedFields : m_vecOtherFields).push_back(std::move(field));
    RecomputeRoleIndexes();
    RebuildAdditionalPhoneNumberFields();
}

// Searches the used fields only and returns the first one with the role, or -1.
// RecomputeRoleIndexes records the last one, so the two differ when a role is carried twice.
INT_PTR CContactListBase::FindFieldByRole(SHORT nRole) const
{
    for (size_t i = 0; i < m_vecUsedFields.size(); ++i)
        if (m_vecUsedFields[i].HasRole(nRole)) return static_cast<INT_PTR>(i);
    return -1;
}

void CContactListBase::RecomputeRoleIndexes()
{
    ResetRoleCaches();
    // Cleared before the scan, because the loop only sets flags and would otherwise keep one for a
    // role that no field has any more.
    m_bHasExternalUniqueIdField = m_bHasPhoneNumberField = m_bHasEmailAddressField = false;
    // Where a role is carried twice anyway, the last field is recorded.
    for (size_t i = 0; i < m_vecUsedFields.size(); ++i) {
        const CContactListField& field = m_vecUsedFields[i];
        if (field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID)) {
            m_nExternalUniqueIdFieldIndex = static_cast<LONG>(i);
            m_bHasExternalUniqueIdField = true;
        }
        if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER)) {
            m_nPhoneNumberFieldIndex = static_cast<LONG>(i);
            m_bHasPhoneNumberField = true;
        }
        if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS)) {
            m_nEmailAddressFieldIndex = static_cast<LONG>(i);
            m_bHasEmailAddressField = true;
        }
    }
}

void CContactListBase::RebuildAdditionalPhoneNumberFields()
{
    // Slot o holds the field whose role 5 has order o; a later field with the same order wins.
    const INT_PTR nUsed = GetFieldCount(true);
    // With 4 used fields, where field 0 has order 2 and field 3 has order 0, the slots become 3,
    // -1, 0, -1 and the final list is 3, 0. An order outside 0 to 3 is left out.
    std::vector<INT_PTR> vecSlots(static_cast<size_t>(nUsed), -1);
    for (INT_PTR i = 0; i < nUsed; ++i) {
        SHORT nOrder = -1;
        if (m_vecUsedFields[static_cast<size_t>(i)].HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, &nOrder) &&
            nOrder >= 0 && nOrder < nUsed)
            vecSlots[static_cast<size_t>(nOrder)] = i;
    }
    // Empty slots are skipped, so the result has no gaps even if the orders do.
    m_vecAdditionalPhoneNumberFields.clear();
    for (INT_PTR nField : vecSlots)
        if (nField >= 0) m_vecAdditionalPhoneNumberFields.push_back(nField);
}

// ---- Events and mails -----------------------------------------------------------------------------------

std::shared_ptr<const CContactListEvent> CContactListBase::GetEvent(LONG nSlot) const
{
    // Null therefore stands for an invalid slot number as well as for a slot without an event.
    if (nSlot < 0 || nSlot >= CContactListEventBase::EVENT_SLOT_COUNT) return nullptr;
    return m_arrEvents[nSlot];
}

// The event's own type selects the slot; a type out of range stores nothing and returns false. An
// existing event is overwritten in place, so earlier holders of its pointer see the change.
bool CContactListBase::SetEvent(const CContactListEvent& event)
{
    const LONG nSlot = event.GetEventType();
    if (nSlot < 0 || nSlot >= CContactListEventBase::EVENT_SLOT_COUNT) return false;
    if (m_arrEvents[nSlot])
        *m_arrEvents[nSlot] = event;
    else
        m_arrEvents[nSlot] = std::make_shared<CContactListEvent>(event);
    return true;
}

// Always puts a new event in the slot, discarding an existing one; earlier holders keep the old
// event, now detached from the list. The returned object is the one in the slot, so edits to it
// change the list directly.
std::shared_ptr<CContactListEvent> CContactListBase::CreateEvent(LONG nEventType)
{
    if (nEventType < 0 || nEventType >= CContactListEventBase::EVENT_SLOT_COUNT) return nullptr;
    m_arrEvents[nEventType] = std::make_shared<CContactListEvent>(nEventType);
    return m_arrEvents[nEventType];
}

void CContactListBase::RemoveEvent(LONG nEventType)
{
    // Only the list's reference is released; the event lives on while another holder has it.
    if (nEventType >= 0 && nEventType < CContactListEventBase::EVENT_SLOT_COUNT) m_arrEvents[nEventType].reset();
}

// ---- Status texts ---------------------------------------------------------------------------------------

namespace {

// What the list's worker is doing comes before the state of its telephony or mailing; 0 when idle.
UINT BusyTextId(const CContactListBase& list)
{
    // The order decides which text appears when several states apply: a list that is importing and
    // loading shows the import text.
    if (list.AreContactsBeingImported()) return 62860;
    if (list.AreContactsBeingExported()) return 63839;
    if (list.IsLoading()) return 62859;
    if (list.IsDataBeingUpdated()) return 62922;
    return 0;
}

}  // namespace

CString CContactListBase::GetTelephonyStatusText() const
{
    if (const UINT nBusy = BusyTextId(*this)) return LoadStringText(nBusy);
    // Tested before the telephony state, so a do-not-contact list shows this text whatever that
    // state is.
    if (m_bDoNotContactList) return LoadStringText(61327);
    switch (GetTelephonyState()) {
    case CContactListSharedState::TELEPHONY_ERROR: return LoadStringText(62877);
    case CContactListSharedState::TELEPHONY_STOPPED: return LoadStringText(61244);
    case CContactListSharedState::TELEPHONY_RUNNING: {
        CString strText = LoadStringText(61245);
        // Idleness only qualifies a running list, as an addition in brackets after the running
        // text.
        if (IsIdle()) strText.AppendFormat(u" (%s)", LoadStringText(63996).GetString());
        return strText;
    }
    // An unknown state falls back to the text of the error state where assertions are compiled
    // out.
    default: ASSERT(!"CContactListBase::GetTelephonyStatusText: unknown telephony state"); return LoadStringText(62877);
    }
}

CString CContactListBase::GetMailingStatusText() const
{
    if (const UINT nBusy = BusyTextId(*this)) return LoadStringText(nBusy);
    // Queued and waiting are tested before the do-not-contact flag, so such a list shows them if
    // they apply.
    if (IsMailingQueued()) return LoadStringText(62918);
    if (IsMailingWaiting()) return LoadStringText(61225);
    if (m_bDoNotContactList) return LoadStringText(61327);
    switch (GetMailingState()) {
    case CContactListSharedState::MAILING_FAILED: return LoadStringText(62877);
    case CContactListSharedState::MAILING_NONE: return LoadStringText(61244);
    case CContactListSharedState::MAILING_INVITATION: return LoadStringText(IDS_MAIL_INVITATION);
    case CContactListSharedState::MAILING_REMINDER: {
        CString strText;
        // The loaded text serves as the format string, so each translation must keep one
        // placeholder that fits a LONG.
        strText.Format(LoadStringText(IDS_MAIL_REMINDER).GetString(), static_cast<LONG>(GetMailingStateMailNumber()));
        return strText;
    }
    default: ASSERT(!"CContactListBase::GetMailingStatusText: unknown mailing state"); return LoadStringText(62877);
    }
}

// Codes -4 and -2 insert strDetail into the loaded text, which therefore needs a string
// placeholder; -3 and -1 share a fixed text and ignore the detail. Any other code, 0 included,
// gives an empty string.
CString CContactListBase::GetExternalCountErrorText(int nError, const CString& strDetail)
{
    CString strText;
    switch (nError) {
    case -4: strText.Format(LoadStringText(IDS_UNKNOWN_ERROR_IN).GetString(), strDetail.GetString()); break;
    case -2: strText.Format(LoadStringText(63284).GetString(), strDetail.GetString()); break;
    case -3:
    case -1: strText = LoadStringText(IDS_CANNOT_OPEN_DATABASE); break;
    default: break;
    }
    return strText;
}

// Returns a copy, so edits must be written back with SetMail. A mail that is not found comes back
// as a blank one, and the caller cannot tell the two apart.
CContactListMail CContactListBase::GetMail(int nType, INT_PTR nNumber) const
{
    const CContactListMail* pMail = FindMail(nType, nNumber);
    return pMail ? *pMail : CContactListMail();
}

// Mail numbers start at 1. A number outside the existing range appends the mail instead: with two
// templates, number 5 is stored as number 3.
void CContactListBase::SetMail(INT_PTR nNumber, const CContactListMail& mail)
{
    if (nNumber >= 1 && nNumber <= GetMailCount())
        m_vecMailTemplates[static_cast<size_t>(nNumber - 1)] = mail;
    else
        m_vecMailTemplates.push_back(mail);
}

bool CContactListBase::CanBeUsedByTask(LONG nTaskId, CString* pstrError) const
{
    // Refused without an error text; pstrError is left as it was, so callers cannot rely on a
    // message with each false result.
    if (m_bDoNotContactList) return false;
    CString strError;
    if (CheckUsableByTask(nTaskId, strError)) return true;
    if (pstrError) *pstrError = strError;
    return false;
}

bool CContactListBase::CanBeUsedByProject(LONG nProjectId, CString* pstrError) const
{
    (void)pstrError;
    if (m_bDoNotContactList) return false;
    // Only the yes or no of the check is passed on, and pstrError is never written.
    return CheckRequest(nProjectId);
}

// Combines the rules of the referenced sets in the order of their ids here, with later sets
// winning. If the first set maps a prefix to zone 10 and the second maps it to 20, the target gets
// 20.
void CContactListBase::MergeTimezoneMatchingSets(CTimezoneMatchingSetBase& target) const
{
    CTimezoneMatchingSetBase::RuleMap mapMerged;
    for (LONG nSetId : m_vecTimezoneMatchingSetIds) {
        const auto pSet = CTimezoneMatchingSet::GetObject(nSetId);
        // An id whose set can no longer be found is passed over, and the remaining sets still
        // count.
        if (!pSet) continue;
        CTimezoneMatchingSetBase::RuleMap mapRules;
        pSet->GetRules(mapRules);
        for (const auto& [strPrefix, nTimezoneId] : mapRules) mapMerged[strPrefix] = nTimezoneId;
    }
    // Handed over even when no set was found, in which case the rule map is empty.
    target.SetRules(mapMerged);
}

// ---- Operations of the server's list --------------------------------------------------------------------

bool CContactListBase::UpdateWithExternalData(const std::vector<CContactListField>&, LONG)
{
    return false;
}

void CContactListBase::StartMailing(const CContactListMailingParameters&) {}

bool CContactListBase::PauseMailing(bool)
{
    return false;
}

bool CContactListBase::StopMailing()
{
    return false;
}

// CContactList has its own versions of several of these, which forward to the registered actions.
// At this level a call changes nothing and gives the caller no sign of that.
void CContactListBase::SetCallNow(const std::vector<LONG>&, LONG, bool) {}
void CContactListBase::RecoverContacts(const std::vector<LONG>&) {}
void CContactListBase::SetPriority(const std::vector<LONG>&, double) {}
void CContactListBase::SetTimezone(const std::vector<LONG>&, LONG) {}
void CContactListBase::SetFieldValue(const std::vector<LONG>&, const CContactListField&, const _variant_t&) {}
void CContactListBase::SwitchContactMode(const std::vector<LONG>&, LONG, LONG) {}
void CContactListBase::SwitchAbandonedWebContacts(const COleDateTimeSpan&, bool, bool) {}
// No message goes to the given window from here, so a caller must not wait for an answer from this
// version.
void CContactListBase::RequestContactCallHistory(LONG, HWND, UINT, LONG) {}
void CContactListBase::FindAppointmentContacts(LONG, HWND, UINT, const std::vector<CContactCategory>&) {}
void CContactListBase::AssignAgent(const std::vector<LONG>&, LONG) {}
