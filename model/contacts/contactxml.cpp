/*
 * Maps a contact to XML by registering its members under attribute names and its appointment and
 * field values as children. The children are produced through callbacks: WriteAppointment and
 * WriteFields append serializer objects to the shared list they are given, and those objects then
 * declare their own attributes. The appointment serializer works from the live contact, whereas
 * each field serializer holds texts gathered from the contact's list and values. The readers
 * registered for both children store nothing.
 */
#include "model/contacts/contactxml.h"

#include <memory>

#include "model/lists/contactlist.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

// The attribute names are the XML format itself: changing one changes the document, while the
// member behind it can be renamed freely. Each Declare helper has to suit the type of its member.
void CContactBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId);
    DeclareXmlLong(pAttributes, u"ListId", m_nListId);
    DeclareXmlInt(pAttributes, u"TimeZoneId", m_nTimeZoneId);
    DeclareXmlString(pAttributes, u"CallAcknowledgementMessage", m_strCallAckMessage);
    DeclareXmlEnum(pAttributes, u"Mode", m_nMode);
    DeclareXmlBool(pAttributes, u"CallNow", m_bCallNow);
    DeclareXmlDouble(pAttributes, u"Priority", m_dPriority);
    DeclareXmlLong(pAttributes, u"DoNotCallListId", m_nDoNotCallListId);
    DeclareXmlLong(pAttributes, u"DoNotMailListId", m_nDoNotMailListId);
    DeclareXmlInt(pAttributes, u"Derivation", m_nDerivation);
    DeclareXmlDateTime(pAttributes, u"RecoverTime", m_odtRecover);
    DeclareXmlDateTime(pAttributes, u"TimeTelephonyAvailable", m_odtTelephonyAvailable);
    DeclareXmlInt(pAttributes, u"ShiftNrTelephonyAvailable", m_nShiftAvailable);
    DeclareXmlDateTime(pAttributes, u"LastTelephonyResponse", m_odtLastTelephonyResponse);
    DeclareXmlInt(pAttributes, u"LastTelephonyResponseUTCOffsetAgent", m_nLastTelephonyOffsetAgent);
    DeclareXmlInt(pAttributes, u"LastTelephonyResponseUTCOffsetRespondent", m_nLastTelephonyOffsetRespondent);
    DeclareXmlInt(pAttributes, u"LastTelephonyShiftNr", m_nLastTelephonyShift);
    DeclareXmlInt(pAttributes, u"LastTelephonyShiftPercentage", m_nLastTelephonyShiftPercentage);
    DeclareXmlShort(pAttributes, u"LastTelephonyResult", m_nLastTelephonyResult);
    DeclareXmlShort(pAttributes, u"LastTelephonySubResult", m_nLastTelephonySubResult);
    DeclareXmlDateTime(pAttributes, u"LastWebResponse", m_odtLastWebResponse);
    DeclareXmlInt(pAttributes, u"LastWebResponseUTCOffsetRespondent", m_nLastWebOffsetRespondent);
    DeclareXmlInt(pAttributes, u"LastWebResult", m_nLastWebResult);
    DeclareXmlTimeSpan(pAttributes, u"CallbackSuspendTime", m_odtsCallbackSuspended);
    DeclareXmlBool(pAttributes, u"OverCallBack", m_bOverCallBack);
    DeclareXmlEnum(pAttributes, u"State", m_nState);
    DeclareXmlInt(pAttributes, u"CallCount", m_nCallCount);
    DeclareXmlEnum(pAttributes, u"TargetType", m_nTargetType);
    DeclareXmlLong(pAttributes, u"TargetId", m_nTargetId);
    DeclareXmlLong(pAttributes, u"SurveyIntvwId", m_nSurveyInterviewId);
    DeclareXmlGuid(pAttributes, u"TaskInterviewGuid", m_guidTaskInterview);
    DeclareXmlBool(pAttributes, u"InterviewFiltered", m_bInterviewFiltered);

    // WriteAppointment fills both writer slots, so whichever one is called appends the same kind
    // of serializer.
    DeclareXmlChild(pChildren, u"Appointment", static_cast<XmlChildWriter>(&CContactBase::WriteAppointment),
                    static_cast<XmlChildReader>(&CContactBase::ReadAppointment),
                    static_cast<XmlChildWriter>(&CContactBase::WriteAppointment), XML_CHILD_SHARED);
    // The child map is dereferenced directly here, so a call without one has to be caught first.
    if (pChildren)
        (*pChildren)[u"Fields"] = std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CFieldsSerializer>>(this, u"Fields");
}

void CContactBase::WriteAppointment(const XmlChildArgs& args) const
{
    // The serializer keeps a plain pointer to this contact, so the list must be used up while the
    // contact lives. One is appended even when no appointment has been made, as nothing here looks
    // at the appointment's members.
    if (args.pSharedList) args.pSharedList->push_back(std::make_shared<CAppointmentSerializer>(this));
}

// The child entry takes a reader as well as writers. Reaching this one trips the assertion in a
// debug build; otherwise the node is ignored.
void CContactBase::ReadAppointment(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/)
{
    ASSERT(!"a contact's appointment is not read from XML");
}

void CContactBase::CAppointmentSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                            const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The declarations below dereference the contact, so an unbound serializer stops with the base
    // entries alone.
    if (!m_pContact) return;
    DeclareXmlString(pAttributes, u"Message", m_pContact->m_strAppointmentMessage);
    DeclareXmlShort(pAttributes, u"Importance", m_pContact->m_nAppointmentImportance);
    DeclareXmlBool(pAttributes, u"ForAgentOnly", m_pContact->m_bAppointmentForAgentOnly);
    DeclareXmlLong(pAttributes, u"AgentId", m_pContact->m_nAppointmentAgentId);
    DeclareXmlBool(pAttributes, u"Manual", m_pContact->m_bAppointmentManual);
    DeclareXmlDateTime(pAttributes, u"Time", m_pContact->m_odtAppointment);
}

void CContactBase::CFieldsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                       const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // The casts turn members of this class into the general callback types, which is valid only
    // while the callbacks are invoked on a CFieldsSerializer.
    DeclareXmlChild(pChildren, u"Fields", static_cast<XmlChildWriter>(&CFieldsSerializer::WriteFields),
                    static_cast<XmlChildReader>(&CFieldsSerializer::ReadFields),
                    static_cast<XmlChildWriter>(&CFieldsSerializer::WriteFields), XML_CHILD_SHARED);
}

// Unlike ReadAppointment this does not assert, so a "Fields" block met while reading passes
// quietly.
void CContactBase::CFieldsSerializer::ReadFields(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}

void CContactBase::CFieldsSerializer::WriteFields(const XmlChildArgs& args) const
{
    // The contact is null when PrepareWrite was given an owner that is not a contact, because its
    // dynamic_cast then fails.
    if (!args.pSharedList || !m_pContact) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_pContact->m_nListId, false);
    // Names come from the list and values from the contact, matched by index alone, so unequal
    // counts could put a value under the wrong name. With 5 list fields and 4 values, nothing is
    // written at all. A list that is not found ends the same way.
    if (!pList || pList->GetFieldCount(true) != m_pContact->GetFieldCount()) {
        ASSERT(!"the contact's values do not match its list's fields");
        return;
    }
    for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i) {
        const CContactListField& field = pList->GetField(i);
        auto pField = std::make_shared<CFieldSerializer>();
        pField->m_strName = field.GetName();
        pField->m_nType = field.GetType();
        pField->m_strRoles = field.GetRolesText();
        const _variant_t value = m_pContact->GetFieldValue(i);
        // Dates take the fixed transfer format; every other variant type goes through the general
        // text conversion.
        pField->m_strValue = value.vt == VT_DATE ? CTimeTools::Format(COleDateTime(value.date), CTimeTools::df_transfer)
                                                 : CStaticTools::VariantToString(value, true);
        args.pSharedList->push_back(std::move(pField));
    }
}

// Until WriteFields has filled it, the serializer carries type -1 and empty texts.
void CContactBase::CFieldSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlInt(pAttributes, u"Type", m_nType);
    DeclareXmlString(pAttributes, u"Roles", m_strRoles);
    DeclareXmlString(pAttributes, u"Value", m_strValue);
}
