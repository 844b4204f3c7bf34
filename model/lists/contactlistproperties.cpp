// The property-list forms of a contact list: its configuration and its run-time state.
#include "model/lists/contactlistbase.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/contactlistsharedstate.h"
#include "platform/clist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

CString Prefix(LPCTSTR pszFormat, int n)
{
    CString strPrefix;
    strPrefix.Format(pszFormat, n);
    return strPrefix;
}

template <class T>
void ReadInt(const CPropertyList& list, LPCTSTR pszKey, T& nMember)
{
    int32_t nValue = 0;
    if (list.GetProperty(pszKey, nValue)) nMember = static_cast<T>(nValue);
}

}  // namespace

CString CContactListBase::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"IsDeleted", m_bDeleted);
    list.SetProperty(u"ExtType", static_cast<int32_t>(m_nExternalDataType));
    list.SetProperty(u"ExtPath", m_strExternalDataPath);
    list.SetProperty(u"ExtDSN", m_strExternalDataDSN);
    list.SetProperty(u"ExtTable", m_strExternalDataTable);
    list.SetProperty(u"SamplingCode", m_strSamplingScript);
    list.SetProperty(u"SamplingLimit", static_cast<int32_t>(m_nSamplingLimit));
    list.SetProperty(u"DbConfig", static_cast<int32_t>(m_nDatabaseConnectionConfiguration));
    list.SetProperty(u"IsDoNotContactList", m_bDoNotContactList);
    list.SetProperty(u"DoNotContactLists", GetDoNotContactListsText());
    list.SetProperty(u"TargetType", static_cast<int32_t>(m_nTargetType));
    list.SetProperty(u"TargetId", static_cast<int32_t>(m_nTargetId));
    list.SetProperty(u"TargetChanged", m_bTargetChanged);
    list.SetProperty(u"MaxSimCall", static_cast<int32_t>(m_nMaxSimultaneousCalls));
    list.SetProperty(u"Fields", CContactListField::FieldsToText(m_vecUsedFields) + CContactListField::FieldsToText(m_vecOtherFields));
    list.SetProperty(u"TelFld", m_bHasPhoneNumberField);
    list.SetProperty(u"EmailFld", m_bHasEmailAddressField);
    list.SetProperty(u"IdFld", m_bHasExternalUniqueIdField);
    list.SetProperty(u"Derivation", m_bAllowDerivation);
    list.SetProperty(u"SpanDerivation", static_cast<double>(m_odtsDerivationDelay.m_span));
    list.SetProperty(u"StopDerivation", GetStopDerivationCausesText());
    list.SetProperty(u"ListOrder", static_cast<int32_t>(m_nListOrderType));
    list.SetProperty(u"Prefix", m_strPhoneNumberPrefix);
    for (int n = 0; n < CContactListEventBase::EVENT_SLOT_COUNT; ++n)
        if (m_arrEvents[n]) m_arrEvents[n]->ToPropertyList(list, Prefix(u"Evt%d_", n));
    list.SetProperty(u"CB_Ovr", m_bOverrideTargetCallbackOptions);
    if (m_pCallbackOptions) {
        list.SetProperty(u"CB_Set", m_pCallbackOptions->FormatResultSettings());
        list.SetProperty(u"IsForceUnusedContacts", m_pCallbackOptions->GetForceUnusedContacts());
        list.SetProperty(u"ForceUnusedContactsLevel", m_pCallbackOptions->GetForceUnusedContactsLevel());
        list.SetProperty(u"CB_Sft", m_pCallbackOptions->FormatShifts());
        list.SetProperty(u"CB_Scr", m_pCallbackOptions->GetCallbackScript());
    }
    list.SetProperty(u"APT_Ovr", m_bOverrideTargetAppointmentsettings);
    if (m_pAppointmentSettings) list.SetProperty(u"APT_Set", m_pAppointmentSettings->GetPropertyString());
    m_mailingOptions.ToPropertyList(list, u"MO_");
    m_invitationMail.ToPropertyList(list, u"IM_");
    list.SetProperty(u"RM_Count", static_cast<int64_t>(m_vecMailTemplates.size()));
    for (size_t i = 0; i < m_vecMailTemplates.size(); ++i) m_vecMailTemplates[i].ToPropertyList(list, Prefix(u"RM%d_", static_cast<int>(i)));
    list.SetProperty(u"Creation", m_odtDateCreated, false);
    list.SetProperty(u"Modification", m_odtDateModified, false);
    list.SetProperty(u"DefTimezone", static_cast<int32_t>(m_nDefaultTimezone));
    list.SetProperty(u"ExtendedTimzonesSets", CStaticTools::WriteStringSeparatorVectorLong(m_vecTimezoneMatchingSetIds, u',', false));
    return list.GetString();
}

void CContactListBase::FromPropertyList(const CString& strText)
{
    const CPropertyList list(strText, false);
    ReadInt(list, u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"IsDeleted", m_bDeleted);
    ReadInt(list, u"ExtType", m_nExternalDataType);
    list.GetProperty(u"ExtPath", m_strExternalDataPath);
    list.GetProperty(u"ExtDSN", m_strExternalDataDSN);
    list.GetProperty(u"ExtTable", m_strExternalDataTable);
    list.GetProperty(u"SamplingCode", m_strSamplingScript);
    ReadInt(list, u"SamplingLimit", m_nSamplingLimit);
    ReadInt(list, u"DbConfig", m_nDatabaseConnectionConfiguration);
    list.GetProperty(u"IsDoNotContactList", m_bDoNotContactList);
    SetDoNotContactListsText(list.GetPropertyString(u"DoNotContactLists"));
    ReadInt(list, u"TargetType", m_nTargetType);
    ReadInt(list, u"TargetId", m_nTargetId);
    list.GetProperty(u"TargetChanged", m_bTargetChanged);
    ReadInt(list, u"MaxSimCall", m_nMaxSimultaneousCalls);
    // Fields first, so that the Has flags of the form are the ones that stay.
    std::vector<CContactListField> vecFields;
    CContactListField::FieldsFromText(vecFields, list.GetPropertyString(u"Fields"));
    SetFields(std::move(vecFields), false);
    if (m_nId > 0 && GetSharedState()) {
        UpdateUsingDynamicFields();
        UpdateExportingFields();
    }
    list.GetProperty(u"TelFld", m_bHasPhoneNumberField);
    list.GetProperty(u"EmailFld", m_bHasEmailAddressField);
    list.GetProperty(u"IdFld", m_bHasExternalUniqueIdField);
    list.GetProperty(u"Derivation", m_bAllowDerivation);
    m_odtsDerivationDelay = COleDateTimeSpan(list.GetPropertyDouble(u"SpanDerivation", 0));
    m_odtsDerivationDelay.SetStatus(COleDateTimeSpan::valid);
    SetStopDerivationCausesText(list.GetPropertyString(u"StopDerivation"));
    ReadInt(list, u"ListOrder", m_nListOrderType);
    list.GetProperty(u"Prefix", m_strPhoneNumberPrefix);
    for (int n = 0; n < CContactListEventBase::EVENT_SLOT_COUNT; ++n) {
        // A slot holds a script exactly when the form has one of its keys; absent keys keep their values.
        auto pEvent = m_arrEvents[n] ? m_arrEvents[n] : std::make_shared<CContactListEvent>(n);
        m_arrEvents[n] = pEvent->FromPropertyList(list, Prefix(u"Evt%d_", n)) ? pEvent : nullptr;
    }
    list.GetProperty(u"CB_Ovr", m_bOverrideTargetCallbackOptions);
    auto pOptions = m_pCallbackOptions ? std::make_shared<CCallbackOptions>(*m_pCallbackOptions) : std::make_shared<CCallbackOptions>();
    pOptions->ReadResultSettings(list.GetPropertyString(u"CB_Set"));
    pOptions->SetForceUnusedContacts(list.GetPropertyBool(u"IsForceUnusedContacts", false));
    pOptions->SetForceUnusedContactsLevel(list.GetPropertyDouble(u"ForceUnusedContactsLevel", 0));
    pOptions->ReadShifts(list.GetPropertyString(u"CB_Sft"));
    pOptions->SetCallbackScript(list.GetPropertyString(u"CB_Scr"));
    if (!m_pCallbackOptions || !m_pCallbackOptions->IsEqual(*pOptions)) m_pCallbackOptions = std::move(pOptions);
    list.GetProperty(u"APT_Ovr", m_bOverrideTargetAppointmentsettings);
    auto pSettings = m_pAppointmentSettings ? std::make_shared<CAppointmentSettings>(*m_pAppointmentSettings)
                                            : std::make_shared<CAppointmentSettings>();
    pSettings->SetPropertyString(list.GetPropertyString(u"APT_Set"));
    if (!m_pAppointmentSettings || !m_pAppointmentSettings->IsEqual(*pSettings)) m_pAppointmentSettings = std::move(pSettings);
    m_mailingOptions.FromPropertyList(list, u"MO_");
    m_invitationMail.FromPropertyList(list, u"IM_");
    // The count comes from outside: no more mails than the form holds keys.
    LONG nCount = list.GetPropertyLong(u"RM_Count", 0);
    nCount = std::max<LONG>(0, std::min<LONG>(nCount, list.GetCount()));
    m_vecMailTemplates.resize(static_cast<size_t>(nCount));
    for (LONG i = 0; i < nCount; ++i) {
        const CString strPrefix = Prefix(u"RM%d_", i);
        if (list.HasProperty(strPrefix + u"Templ")) m_vecMailTemplates[static_cast<size_t>(i)].FromPropertyList(list, strPrefix);
    }
    list.GetProperty(u"Creation", m_odtDateCreated, false);
    list.GetProperty(u"Modification", m_odtDateModified, false);
    ReadInt(list, u"DefTimezone", m_nDefaultTimezone);
    ReadNumberList(list.GetPropertyString(u"ExtendedTimzonesSets"), u',', m_vecTimezoneMatchingSetIds);
}

CString CContactListBase::StateToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"TelState", static_cast<int32_t>(GetTelephonyState()));
    list.SetProperty(u"MailState", static_cast<int32_t>(GetMailingState()));
    list.SetProperty(u"MailStateNr", static_cast<int32_t>(GetMailingStateMailNumber()));
    // Flags travel only when set.
    const std::pair<LPCTSTR, bool> flags[] = {
        {u"Importing", AreContactsBeingImported()}, {u"Exporting", AreContactsBeingExported()}, {u"Loading", IsLoading()},
        {u"Updating", IsDataBeingUpdated()},        {u"Idle", IsIdle()},                        {u"Queued", IsMailingQueued()},
        {u"Waiting", IsMailingWaiting()},           {u"Paused", IsMailingPaused()},             {u"DNC", IsUsedAsDoNotContactList()},
    };
    for (const auto& [pszKey, bSet] : flags)
        if (bSet) list.SetProperty(pszKey, true);
    list.SetProperty(u"AvGlob", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_ALL)));
    list.SetProperty(u"AvWeb", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_WEB)));
    list.SetProperty(u"AvTel", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY)));
    list.SetProperty(u"Schedules", HasSchedules());
    return list.GetString();
}

void CContactListBase::StateFromPropertyList(const CString& strText) const
{
    const CPropertyList list(strText, false);
    SetTelephonyState(list.GetPropertyLong(u"TelState", 0));
    SetMailingState(list.GetPropertyLong(u"MailState", 0), 1);
    SetMailingStateMailNumber(list.GetPropertyLong(u"MailStateNr", 0));
    SetContactsBeingImported(list.GetPropertyBool(u"Importing", false));
    SetContactsBeingExported(list.GetPropertyBool(u"Exporting", false));
    SetLoading(list.GetPropertyBool(u"Loading", false));
    SetDataBeingUpdated(list.GetPropertyBool(u"Updating", false));
    SetIdle(list.GetPropertyBool(u"Idle", false));
    SetMailingQueued(list.GetPropertyBool(u"Queued", false));
    SetMailingWaiting(list.GetPropertyBool(u"Waiting", false));
    SetMailingPaused(list.GetPropertyBool(u"Paused", false));
    SetUsedAsDoNotContactList(list.GetPropertyBool(u"DNC", false));
    SetAvailableContacts(static_cast<DWORD>(list.GetPropertyLong(u"AvGlob", 0)), CContactListSharedState::CHANNEL_ALL);
    SetAvailableContacts(static_cast<DWORD>(list.GetPropertyLong(u"AvWeb", 0)), CContactListSharedState::CHANNEL_WEB);
    SetAvailableContacts(static_cast<DWORD>(list.GetPropertyLong(u"AvTel", 0)), CContactListSharedState::CHANNEL_TELEPHONY);
    if (const auto pState = std::dynamic_pointer_cast<CContactListSharedState>(GetState()))
        pState->SetHasSchedules(list.GetPropertyBool(u"Schedules", false));
    NotifyStateChanged();
}
