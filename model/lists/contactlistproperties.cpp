// The property-list forms of a contact list: its configuration and its run-time state.
#include "model/lists/contactlistbase.h"
#include "model/core/propertyfields.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/contactlistsharedstate.h"
#include "platform/clist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Puts one number into a key format: Prefix(u"Evt%d_", 3) gives "Evt3_". The format must hold
// exactly one %d, because n is the sole argument passed on.
CString Prefix(LPCTSTR pszFormat, int n)
{
    CString strPrefix;
    strPrefix.Format(pszFormat, n);
    return strPrefix;
}

}  // namespace

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

// One table serves both directions: ToPropertyList writes from it and FromPropertyList reads by
// it, so a key is spelled once for both. A plain row ties a key to a member. In a Custom row the
// first function writes and the second reads, and it may use further keys of its own. The order of
// the rows carries meaning where one reader depends on another: Id stands ahead of Fields because
// the reader of Fields tests m_nId.
const propertyfields::SField CContactListBase::s_arrPropertyFields[] = {
    Field<CContactListBase, &CContactListBase::m_nId>(u"Id"),
    Field<CContactListBase, &CContactListBase::m_strName>(u"Name"),
    Field<CContactListBase, &CContactListBase::m_bDeleted>(u"IsDeleted"),
    Field<CContactListBase, &CContactListBase::m_nExternalDataType>(u"ExtType"),
    Field<CContactListBase, &CContactListBase::m_strExternalDataPath>(u"ExtPath"),
    Field<CContactListBase, &CContactListBase::m_strExternalDataDSN>(u"ExtDSN"),
    Field<CContactListBase, &CContactListBase::m_strExternalDataTable>(u"ExtTable"),
    Field<CContactListBase, &CContactListBase::m_strSamplingScript>(u"SamplingCode"),
    Field<CContactListBase, &CContactListBase::m_nSamplingLimit>(u"SamplingLimit"),
    Field<CContactListBase, &CContactListBase::m_nDatabaseConnectionConfiguration>(u"DbConfig"),
    Field<CContactListBase, &CContactListBase::m_bDoNotContactList>(u"IsDoNotContactList"),
    // A missing key empties the lists.
    TextAccessors<CContactListBase, &CContactListBase::GetDoNotContactListsText,
                  &CContactListBase::SetDoNotContactListsText>(u"DoNotContactLists"),
    Field<CContactListBase, &CContactListBase::m_nTargetType>(u"TargetType"),
    Field<CContactListBase, &CContactListBase::m_nTargetId>(u"TargetId"),
    Field<CContactListBase, &CContactListBase::m_bTargetChanged>(u"TargetChanged"),
    Field<CContactListBase, &CContactListBase::m_nMaxSimultaneousCalls>(u"MaxSimCall"),
    // The used fields, then the others. Read before the Has flags, so that the flags of the form are the ones
    // that stay.
    Custom(
        u"Fields",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const CContactListBase& contactList = Self<CContactListBase>(p);
            // The two texts are strung together with no mark between them, so FieldsToText must
            // keep a form in which two results joined still read back as one list of fields.
            list.SetProperty(pszKey, CContactListField::FieldsToText(contactList.m_vecUsedFields) +
                                         CContactListField::FieldsToText(contactList.m_vecOtherFields));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CContactListBase& contactList = Self<CContactListBase>(p);
            std::vector<CContactListField> vecFields;
            // Parsed into a local vector first, so the list's own field vectors stay as they were
            // until the whole text has been read and SetFields takes the result.
            CContactListField::FieldsFromText(vecFields, list.GetPropertyString(pszKey));
            contactList.SetFields(std::move(vecFields), false);
            // A form read into a list without a positive id or without a shared state skips both
            // updates.
            if (contactList.m_nId > 0 && contactList.GetSharedState()) {
                contactList.UpdateUsingDynamicFields();
                contactList.UpdateExportingFields();
            }
        }),
    Field<CContactListBase, &CContactListBase::m_bHasPhoneNumberField>(u"TelFld"),
    Field<CContactListBase, &CContactListBase::m_bHasEmailAddressField>(u"EmailFld"),
    Field<CContactListBase, &CContactListBase::m_bHasExternalUniqueIdField>(u"IdFld"),
    Field<CContactListBase, &CContactListBase::m_bAllowDerivation>(u"Derivation"),
    // In days; an absent delay reads as none, and the span read is valid.
    Custom(
        u"SpanDerivation",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // The raw number of the span goes out, so twelve hours travel as 0.5. The status of
            // the span is not written, which is why the reader has to set one.
            list.SetProperty(pszKey, static_cast<double>(Self<CContactListBase>(p).m_odtsDerivationDelay.m_span));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            COleDateTimeSpan& span = Self<CContactListBase>(p).m_odtsDerivationDelay;
            span = COleDateTimeSpan(list.GetPropertyDouble(pszKey, 0));
            // Set after the assignment, since assigning the new span also replaces the status.
            span.SetStatus(COleDateTimeSpan::valid);
        }),
    TextAccessors<CContactListBase, &CContactListBase::GetStopDerivationCausesText,
                  &CContactListBase::SetStopDerivationCausesText>(u"StopDerivation"),
    Field<CContactListBase, &CContactListBase::m_nListOrderType>(u"ListOrder"),
    Field<CContactListBase, &CContactListBase::m_strPhoneNumberPrefix>(u"Prefix"),
    // The event slots, each under "Evt<n>_": a slot holds a script exactly when the form has one of its keys;
    // absent keys keep their values.
    Custom(
        u"Evt",
        [](CPropertyList& list, LPCTSTR, const void* p) {
            const CContactListBase& contactList = Self<CContactListBase>(p);
            // An empty slot writes nothing, and that absence is what tells the reader to empty it.
            // With scripts in slots 0 and 2 the form has keys under "Evt0_" and "Evt2_" and none
            // under "Evt1_".
            for (int n = 0; n < CContactListEventBase::EVENT_SLOT_COUNT; ++n)
                if (contactList.m_arrEvents[n]) contactList.m_arrEvents[n]->ToPropertyList(list, Prefix(u"Evt%d_", n));
        },
        [](const CPropertyList& list, LPCTSTR, void* p) {
            CContactListBase& contactList = Self<CContactListBase>(p);
            for (int n = 0; n < CContactListEventBase::EVENT_SLOT_COUNT; ++n) {
                // The event already in the slot is read into directly, which is what lets absent
                // keys keep their values. An empty slot starts from a new event made for its
                // number n.
                auto pEvent =
                    contactList.m_arrEvents[n] ? contactList.m_arrEvents[n] : std::make_shared<CContactListEvent>(n);
                // The result of FromPropertyList decides the slot: true stores the event, false
                // empties the slot even if it held a script before.
                contactList.m_arrEvents[n] = pEvent->FromPropertyList(list, Prefix(u"Evt%d_", n)) ? pEvent : nullptr;
            }
        }),
    Field<CContactListBase, &CContactListBase::m_bOverrideTargetCallbackOptions>(u"CB_Ovr"),
    // The callback options: written when the list has them; read into a copy that replaces them when it
    // differs.
    Custom(
        u"CB_Set",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const auto& pOptions = Self<CContactListBase>(p).m_pCallbackOptions;
            if (!pOptions)
                return;
            list.SetProperty(pszKey, pOptions->FormatResultSettings());
            // These four keys have no rows of their own. The reader below takes them by the same
            // names, so a name changed here must change there too.
            list.SetProperty(u"IsForceUnusedContacts", pOptions->GetForceUnusedContacts());
            list.SetProperty(u"ForceUnusedContactsLevel", pOptions->GetForceUnusedContactsLevel());
            list.SetProperty(u"CB_Sft", pOptions->FormatShifts());
            list.SetProperty(u"CB_Scr", pOptions->GetCallbackScript());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            auto& pHeld = Self<CContactListBase>(p).m_pCallbackOptions;
            // The changes go into a copy, so code that still shares the held object keeps seeing
            // the old options complete and never a half-read set.
            auto pOptions = pHeld ? std::make_shared<CCallbackOptions>(*pHeld) : std::make_shared<CCallbackOptions>();
            pOptions->ReadResultSettings(list.GetPropertyString(pszKey));
            // Unlike the event slots, an absent key here does not keep the held value: the flag
            // falls back to false and the level to 0.
            pOptions->SetForceUnusedContacts(list.GetPropertyBool(u"IsForceUnusedContacts", false));
            pOptions->SetForceUnusedContactsLevel(list.GetPropertyDouble(u"ForceUnusedContactsLevel", 0));
            pOptions->ReadShifts(list.GetPropertyString(u"CB_Sft"));
            pOptions->SetCallbackScript(list.GetPropertyString(u"CB_Scr"));
            // An equal result leaves the held pointer alone, so an unchanged form does not
            // exchange the object. A list that had no options holds an object after the read, even
            // when the form has none of these keys.
            if (!pHeld || !pHeld->IsEqual(*pOptions)) pHeld = std::move(pOptions);
        }),
    Field<CContactListBase, &CContactListBase::m_bOverrideTargetAppointmentsettings>(u"APT_Ovr"),
    // The same for the appointment settings.
    Custom(
        u"APT_Set",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const auto& pSettings = Self<CContactListBase>(p).m_pAppointmentSettings;
            // Without settings the key is left out altogether, not written as an empty text.
            if (pSettings) list.SetProperty(pszKey, pSettings->GetPropertyString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            auto& pHeld = Self<CContactListBase>(p).m_pAppointmentSettings;
            auto pSettings =
                pHeld ? std::make_shared<CAppointmentSettings>(*pHeld) : std::make_shared<CAppointmentSettings>();
            pSettings->SetPropertyString(list.GetPropertyString(pszKey));
            // As with the callback options, a list that had no settings holds an object after the
            // read, whether or not the key was there.
            if (!pHeld || !pHeld->IsEqual(*pSettings)) pHeld = std::move(pSettings);
        }),
    // The mailing options and the invitation mail under their prefixes, then the count of reminder mails and
    // each under "RM<i>_".
    Custom(
        u"MO_",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            Self<CContactListBase>(p).m_mailingOptions.ToPropertyList(list, pszKey);
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            Self<CContactListBase>(p).m_mailingOptions.FromPropertyList(list, pszKey);
        }),
    Custom(
        u"IM_",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            Self<CContactListBase>(p).m_invitationMail.ToPropertyList(list, pszKey);
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            Self<CContactListBase>(p).m_invitationMail.FromPropertyList(list, pszKey);
        }),
    Custom(
        u"RM_Count",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const std::vector<CContactListMail>& vecMails = Self<CContactListBase>(p).m_vecMailTemplates;
            list.SetProperty(pszKey, static_cast<int64_t>(vecMails.size()));
            // Mails are numbered by their place in the vector: two mails give RM_Count 2 and keys
            // under "RM0_" and "RM1_". Their order is therefore part of the form.
            for (size_t i = 0; i < vecMails.size(); ++i)
                vecMails[i].ToPropertyList(list, Prefix(u"RM%d_", static_cast<int>(i)));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            std::vector<CContactListMail>& vecMails = Self<CContactListBase>(p).m_vecMailTemplates;
            // The count comes from outside: no more mails than the form holds keys.
            LONG nCount = list.GetPropertyLong(pszKey, 0);
            // Bounds the count before it sets the size of the vector: a count of 5000 in a form of
            // 40 keys becomes 40, and -3 becomes 0. Without this a wrong count could ask for a
            // huge allocation, or turn into one when cast to size_t.
            nCount = std::max<LONG>(0, std::min<LONG>(nCount, list.GetCount()));
            // Mails at places below the new count keep their values for now, those beyond it are
            // dropped, and added places start as default mails.
            vecMails.resize(static_cast<size_t>(nCount));
            for (LONG i = 0; i < nCount; ++i) {
                const CString strPrefix = Prefix(u"RM%d_", i);
                // The "Templ" key marks a mail as present. Without it the mail at this place is
                // left as the resize left it.
                if (list.HasProperty(strPrefix + u"Templ"))
                    vecMails[static_cast<size_t>(i)].FromPropertyList(list, strPrefix);
            }
        }),
    Field<CContactListBase, &CContactListBase::m_odtDateCreated>(u"Creation"),
    Field<CContactListBase, &CContactListBase::m_odtDateModified>(u"Modification"),
    Field<CContactListBase, &CContactListBase::m_nDefaultTimezone>(u"DefTimezone"),
    Custom(
        u"ExtendedTimzonesSets",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // The separator must stay the comma that the reader below splits on.
            const std::vector<LONG>& vecIds = Self<CContactListBase>(p).m_vecTimezoneMatchingSetIds;
            list.SetProperty(pszKey, CStaticTools::WriteStringSeparatorVectorLong(vecIds, u',', false));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            ReadNumberList(list.GetPropertyString(pszKey), u',', Self<CContactListBase>(p).m_vecTimezoneMatchingSetIds);
        }),
};

CString CContactListBase::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

// Reads into the members in place, row by row. What a missing key does is up to its row: the
// derivation delay becomes 0, an event slot is emptied, and a missing RM_Count removes the
// reminder mails.
void CContactListBase::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// The run-time state does not use the table above: its keys are written here by hand and read by
// hand in StateFromPropertyList, so a key added to one needs its partner in the other.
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
    // A key left out reads back as false, so the defaults in StateFromPropertyList must stay false
    // for these nine flags or a cleared flag would come back set.
    for (const auto& [pszKey, bSet] : flags)
        if (bSet) list.SetProperty(pszKey, true);
    // The cast to a signed number here is undone by the cast to DWORD on reading.
    list.SetProperty(u"AvGlob", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_ALL)));
    list.SetProperty(u"AvWeb", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_WEB)));
    list.SetProperty(u"AvTel", static_cast<int32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY)));
    // Written in both cases, unlike the flags above that are left out when false.
    list.SetProperty(u"Schedules", HasSchedules());
    return list.GetString();
}

// Const although it sets a great deal, since the values belong to the run-time state and not to
// the list's definition. A missing key counts as 0 or false, so the text must describe the whole
// state: one that holds only TelState also clears the flags and sets the three counts to 0.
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
    // The schedules flag is set on the state object itself, so it needs a state of this type; a
    // null or different state skips this one value.
    if (const auto pState = std::dynamic_pointer_cast<CContactListSharedState>(GetState()))
        pState->SetHasSchedules(list.GetPropertyBool(u"Schedules", false));
    // Comes after all the setters, so that whoever is told finds every value of the text in place.
    NotifyStateChanged();
}
