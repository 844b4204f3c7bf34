// The XML form of a contact list (element "List") and of its derivation settings.
#include <algorithm>

#include "infra/xml/xmlnode.h"
#include "model/lists/contactlistbase.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/contactlistsharedstate.h"
#include "platform/clist.h"
#include "tevcmn/statictools.h"

// ---- Derivation settings --------------------------------------------------------------------------------

bool CContactListBase::IsStopDerivationCause(LONG nCallResult) const
{
    // A linear search, also used by the derivation serializer to compare two lists' causes without
    // regard to their order.
    return std::find(m_vecStopDerivationCauses.begin(), m_vecStopDerivationCauses.end(), nCallResult) !=
           m_vecStopDerivationCauses.end();
}

CString CContactListBase::GetStopDerivationCausesText() const
{
    CString strText;
    // A comma follows each number, the last one too: causes 3 and 7 become "3,7,", and no causes
    // give an empty text.
    for (LONG nCause : m_vecStopDerivationCauses) strText.AppendFormat(u"%ld,", nCause);
    return strText;
}

void CContactListBase::SetStopDerivationCausesText(const CString& strText)
{
    ReadNumberList(strText, u',', m_vecStopDerivationCauses);
}

// The same object is equal at once, even without a list behind it. Otherwise a different type, a
// null pointer or a missing list on either side counts as different.
bool CContactListBaseDerivationSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CContactListBaseDerivationSerializer*>(pOther);
    if (!p || !m_pList || !p->m_pList) return false;
    const CContactListBase& a = *m_pList;
    const CContactListBase& b = *p->m_pList;
    if (a.IsDerivationAllowed() != b.IsDerivationAllowed() || !CContactListBase::IsSameDelay(a.GetDerivationDelay(), b.GetDerivationDelay()) ||
        a.GetStopDerivationCauses().size() != b.GetStopDerivationCauses().size())
        return false;
    // The sizes are known to match here, so looking up one side's causes in the other is enough:
    // 3,7 equals 7,3.
    return std::all_of(a.GetStopDerivationCauses().begin(), a.GetStopDerivationCauses().end(),
                       [&](LONG nCause) { return b.IsStopDerivationCause(nCause); });
}

// The serializer has no settings of its own. The entries are bound to the members of the list it
// points to, so loading it writes straight into that list, which has to outlive it.
void CContactListBaseDerivationSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // Without a list there is nothing to bind, and just the base class's entries are declared.
    if (!m_pList) return;
    DeclareXmlBool(pAttributes, u"AllowDerivation", m_pList->m_bAllowDerivation);
    DeclareXmlTimeSpan(pAttributes, u"DerivationDelay", m_pList->m_odtsDerivationDelay);
    using Self = CContactListBaseDerivationSerializer;
    // The casts turn the derived class's member functions into the base types that the entry table
    // stores.
    DeclareXmlCustomAttribute(pAttributes, u"StopDerivationCauses", static_cast<XmlAttributeWriter>(&Self::WriteStopDerivationCauses),
                              static_cast<XmlAttributeReader>(&Self::ReadStopDerivationCauses), nullptr);
}

void CContactListBaseDerivationSerializer::WriteStopDerivationCauses(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // A custom writer supplies the whole attribute, name and quotes included, with a blank at the
    // end so that the next attribute can follow directly. Causes 3 and 7 give
    // StopDerivationCauses="3,7," and a blank. The value holds just numbers and commas, so it
    // needs no escaping.
    if (m_pList) strOut.AppendFormat(u"%s=\"%s\" ", u"StopDerivationCauses", m_pList->GetStopDerivationCausesText().GetString());
}

void CContactListBaseDerivationSerializer::ReadStopDerivationCauses(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    if (m_pList) m_pList->SetStopDerivationCausesText(strValue);
}

// ---- The list -------------------------------------------------------------------------------------------

bool CContactListBase::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast also turns a null pointer into "not equal". The comparison itself is left to
    // IsEqualTo, which takes the common base type.
    const auto* p = dynamic_cast<const CQelObject*>(pOther);
    return p && IsEqualTo(*p);
}

// One table serves reading, writing and differences, so a changed name or flag changes the
// document format in both directions. The base class's entries come first.
void CContactListBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlEnum(pAttributes, u"ExternalDataType", m_nExternalDataType);
    DeclareXmlString(pAttributes, u"ExternalDataPath", m_strExternalDataPath);
    DeclareXmlString(pAttributes, u"ExternalDataDSN", m_strExternalDataDSN);
    DeclareXmlString(pAttributes, u"ExternalDataTable", m_strExternalDataTable);
    DeclareXmlString(pAttributes, u"SamplingScript", m_strSamplingScript);
    DeclareXmlInt(pAttributes, u"SamplingLimit", m_nSamplingLimit);
    DeclareXmlLong(pAttributes, u"DatabaseConnectionConfiguration", m_nDatabaseConnectionConfiguration, XML_KEY);
    DeclareXmlBool(pAttributes, u"DoNotContactList", m_bDoNotContactList);
    // The target type travels only once the target was read from XML; reading either marks the target.
    DeclareXmlEnum(pAttributes, u"TargetType", m_nTargetType, 0, &m_bTargetChanged);
    DeclareXmlLong(pAttributes, u"TargetId", m_nTargetId, XML_ALWAYS, &m_bTargetChanged);
    DeclareXmlLong(pAttributes, u"MaxSimultaneousCalls", m_nMaxSimultaneousCalls);
    DeclareXmlBool(pAttributes, u"HasPhoneNumberField", m_bHasPhoneNumberField);
    DeclareXmlBool(pAttributes, u"HasEmailAddressField", m_bHasEmailAddressField);
    DeclareXmlBool(pAttributes, u"HasExternalUniqueIdField", m_bHasExternalUniqueIdField);
    DeclareXmlEnum(pAttributes, u"ListOrderType", m_nListOrderType);
    DeclareXmlString(pAttributes, u"PhoneNumberPrefix", m_strPhoneNumberPrefix);
    DeclareXmlBool(pAttributes, u"OverrideTargetCallbackOptions", m_bOverrideTargetCallbackOptions);
    // XML names are case-sensitive: the lower-case s in "settings" belongs to this attribute's
    // name, unlike that of the AppointmentSettings child below.
    DeclareXmlBool(pAttributes, u"OverrideTargetAppointmentsettings", m_bOverrideTargetAppointmentsettings);
    DeclareXmlInt(pAttributes, u"DefaultTimezone", m_nDefaultTimezone);
    using Self = CContactListBase;
    // Never a change of their own in a difference.
    DeclareXmlCustomAttribute(pAttributes, u"TimezoneMatchingSetIds", static_cast<XmlAttributeWriter>(&Self::WriteTimezoneMatchingSetIds),
                              static_cast<XmlAttributeReader>(&Self::ReadTimezoneMatchingSetIds), &CXmlSerializable::CompareXmlAlwaysEqual);
    DeclareXmlCustomAttribute(pAttributes, u"DoNotContactLists", static_cast<XmlAttributeWriter>(&Self::WriteDoNotContactLists),
                              static_cast<XmlAttributeReader>(&Self::ReadDoNotContactLists), &CXmlSerializable::CompareXmlAlwaysEqual);

    // The flags have to fit the writer. XML_CHILD_SHARED goes with writers that fill pSharedList,
    // and the others fill pList with plain pointers. XML_CHILD_ID_FILTER is set here because
    // WriteEvents is the writer that looks at pIds. The writer is given a second time for
    // differences, the place where ObjectState passes CollectXmlNothing.
    DeclareXmlChild(pChildren, u"Events", static_cast<XmlChildWriter>(&Self::WriteEvents), static_cast<XmlChildReader>(&Self::ReadEvents),
                    static_cast<XmlChildWriter>(&Self::WriteEvents), XML_CHILD_WRAP | XML_CHILD_SHARED | XML_CHILD_ID_FILTER);
    DeclareXmlChild(pChildren, u"Fields", static_cast<XmlChildWriter>(&Self::WriteFields), static_cast<XmlChildReader>(&Self::ReadFields),
                    static_cast<XmlChildWriter>(&Self::WriteFields), XML_CHILD_WRAP);
    DeclareXmlChild(pChildren, u"CallbackOptions", static_cast<XmlChildWriter>(&Self::WriteCallbackOptions),
                    static_cast<XmlChildReader>(&Self::ReadCallbackOptions), static_cast<XmlChildWriter>(&Self::WriteCallbackOptions),
                    XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"AppointmentSettings", static_cast<XmlChildWriter>(&Self::WriteAppointmentSettings),
                    static_cast<XmlChildReader>(&Self::ReadAppointmentSettings),
                    static_cast<XmlChildWriter>(&Self::WriteAppointmentSettings), XML_CHILD_SHARED);
    // Neither wrapped nor shared: the options are a plain member of the list and are handed over
    // by address.
    DeclareXmlChild(pChildren, u"MailingOptions", static_cast<XmlChildWriter>(&Self::WriteMailingOptions),
                    static_cast<XmlChildReader>(&Self::ReadMailingOptions), static_cast<XmlChildWriter>(&Self::WriteMailingOptions), 0);
    DeclareXmlChild(pChildren, u"MailTemplates", static_cast<XmlChildWriter>(&Self::WriteMailTemplates),
                    static_cast<XmlChildReader>(&Self::ReadMailTemplates), static_cast<XmlChildWriter>(&Self::WriteMailTemplates),
                    XML_CHILD_WRAP);
    // Shared, because the serializer object is created inside the writer and nothing else would
    // keep it alive until it is written.
    DeclareXmlChild(pChildren, u"DerivationSettings", static_cast<XmlChildWriter>(&Self::WriteDerivationSettings),
                    static_cast<XmlChildReader>(&Self::ReadDerivationSettings),
                    static_cast<XmlChildWriter>(&Self::WriteDerivationSettings), XML_CHILD_SHARED);
    // Written, never read back, never part of a difference.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::WriteObjectState), nullptr,
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_SHARED);
}

void CContactListBase::WriteTimezoneMatchingSetIds(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The joined text is a temporary that lives until the end of this statement, long enough for
    // AppendFormat to copy from its pointer.
    strOut.AppendFormat(u"%s=\"%s\" ", u"TimezoneMatchingSetIds",
                        CStaticTools::WriteStringSeparatorVectorLong(m_vecTimezoneMatchingSetIds, u',', true).GetString());
}

void CContactListBase::ReadTimezoneMatchingSetIds(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // The separator has to stay the same comma that WriteTimezoneMatchingSetIds uses.
    ReadNumberList(strValue, u',', m_vecTimezoneMatchingSetIds);
}

void CContactListBase::WriteDoNotContactLists(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"DoNotContactLists", GetDoNotContactListsText().GetString());
}

void CContactListBase::ReadDoNotContactLists(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    SetDoNotContactListsText(strValue);
}

void CContactListBase::WriteEvents(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    // A partial write may name event numbers ("Ids"); numbers without a slot are ignored.
    const bool bAll = !args.pIds || args.pIds->IsEmpty();
    for (int n = 0; n < CContactListEventBase::EVENT_SLOT_COUNT; ++n) {
        // The slot index is the event number, so the scripts come out in ascending number, and
        // empty slots write no child.
        if (!m_arrEvents[n]) continue;
        if (bAll || std::find(args.pIds->begin(), args.pIds->end(), static_cast<DWORD>(n)) != args.pIds->end())
            args.pSharedList->push_back(m_arrEvents[n]);
    }
}

void CContactListBase::ReadEvents(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A missing node leaves the present scripts alone, unlike ReadFields and ReadMailTemplates,
    // which empty their lists first.
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text and other non-element nodes between the children are skipped.
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        CContactListEvent event;
        // Set before loading, so that a child that does not state its type is taken as unknown
        // rather than as whatever type a new event starts with.
        event.SetEventType(-1);
        event.LoadFromXml(pChild, nContext);
        // Scripts of an unknown kind are dropped; slots that no child names keep their scripts.
        SetEvent(event);
    }
}

void CContactListBase::WriteCallbackOptions(const XmlChildArgs& args) const
{
    // Options that were not set write no child. Otherwise the list of children shares the object
    // instead of copying it.
    if (args.pSharedList && m_pCallbackOptions) args.pSharedList->push_back(m_pCallbackOptions);
}

void CContactListBase::ReadCallbackOptions(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The load works on a copy of the present options, or on fresh ones if there are none. Whoever
    // still holds the old object, for example from WriteCallbackOptions, does not see it change in
    // the middle.
    auto pOptions = m_pCallbackOptions ? std::make_shared<CCallbackOptions>(*m_pCallbackOptions) : std::make_shared<CCallbackOptions>();
    pOptions->LoadFromXml(pNode, nContext);
    // Replaced after the load, so an exception while loading leaves the old options in place.
    m_pCallbackOptions = std::move(pOptions);
}

void CContactListBase::WriteAppointmentSettings(const XmlChildArgs& args) const
{
    if (args.pSharedList && m_pAppointmentSettings) args.pSharedList->push_back(m_pAppointmentSettings);
}

void CContactListBase::ReadAppointmentSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Same pattern as ReadCallbackOptions: load into a copy, then swap the pointer, because
    // WriteAppointmentSettings hands out the shared object.
    auto pSettings = m_pAppointmentSettings ? std::make_shared<CAppointmentSettings>(*m_pAppointmentSettings)
                                            : std::make_shared<CAppointmentSettings>();
    pSettings->LoadFromXml(pNode, nContext);
    m_pAppointmentSettings = std::move(pSettings);
}

void CContactListBase::WriteMailingOptions(const XmlChildArgs& args) const
{
    // The address of a member, not an owned object: it is valid as long as the list itself.
    if (args.pList) args.pList->push_back(&m_mailingOptions);
}

void CContactListBase::ReadMailingOptions(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Loaded in place, without the copy that the shared options need, since the member is not
    // handed out as a shared pointer here.
    m_mailingOptions.LoadFromXml(pNode, nContext);
}

void CContactListBase::WriteMailTemplates(const XmlChildArgs& args) const
{
    if (!args.pList) return;
    // These pointers lead into the vector, so templates must not be added or removed until the
    // collected children have been written.
    for (const CContactListMail& mail : m_vecMailTemplates) args.pList->push_back(&mail);
}

void CContactListBase::ReadMailTemplates(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Cleared before the null test, so that a missing node yields an empty list and a second read
    // replaces the templates instead of adding to them.
    m_vecMailTemplates.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        // Created in place first and then loaded through back(), which saves copying a loaded
        // template.
        m_vecMailTemplates.emplace_back();
        m_vecMailTemplates.back().LoadFromXml(pChild, nContext);
    }
}

void CContactListBase::WriteFields(const XmlChildArgs& args) const
{
    if (!args.pList) return;
    // Used fields go first, then the others. Nothing marks the border, because ReadFields sorts
    // them apart again by IsDefined and keeps the order within both groups.
    for (const CContactListField& field : m_vecUsedFields) args.pList->push_back(&field);
    for (const CContactListField& field : m_vecOtherFields) args.pList->push_back(&field);
}

void CContactListBase::ReadFields(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Both groups are refilled from the node, so leftovers in either would appear beside the
    // fields read.
    m_vecUsedFields.clear();
    m_vecOtherFields.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        CContactListField field;
        // Has to precede the IsDefined test below, which picks the group from what was loaded.
        field.LoadFromXml(pChild, nContext);
        (field.IsDefined() ? m_vecUsedFields : m_vecOtherFields).push_back(std::move(field));
    }
    // The Has flags travel as attributes; the additional numbers follow the fields read.
    RebuildAdditionalPhoneNumberFields();
}

void CContactListBase::WriteDerivationSettings(const XmlChildArgs& args) const
{
    // The serializer refers to this list and copies nothing, so the list must live until the child
    // has been written. The const_cast is needed because the same class also reads; writing leaves
    // the list unchanged.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CContactListBaseDerivationSerializer>(const_cast<CContactListBase*>(this)));
}

void CContactListBase::ReadDerivationSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A local serializer is enough: it writes through its pointer into this list, so nothing has
    // to be copied back.
    CContactListBaseDerivationSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

void CContactListBase::WriteObjectState(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    // A state that is missing or of another class makes the cast null, and then no child is
    // written. The shared pointer keeps the state alive while it is being written.
    if (auto pState = std::dynamic_pointer_cast<const CContactListSharedState>(GetState())) args.pSharedList->push_back(pState);
}
