/*
 * Carries the settings of an e-mail box through copying, comparison, XML and a property list. Copy
 * constructor and assignment share CopyValues, which clears the two change flags and the
 * overflow-reached flag instead of copying them. Alarm 503 has that reached flag beside its
 * switch, and the setters differ in whether they clear it. Copying, comparing, XML and the
 * property list each name the fields on their own, so a new field has to be considered in all four
 * places.
 */
#include "model/groups/emailbox.h"

#include "model/blocks/alarmtext.h"
#include "model/blocks/emailboxalarmsettingsserializer.h"
#include "model/core/objecttype.h"
#include "model/groups/referenceids.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "tevcmn/propertylist.h"

CEmailBox::CEmailBox() : CQelObject(static_cast<SHORT>(EObjectType::EmailBox))
{
    m_bUseSharedState = false;
}

// Written by hand because a defaulted copy would take over the flags that CopyValues clears. The
// base classes are copied in the initializer list, the box's own fields in the body.
CEmailBox::CEmailBox(const CEmailBox& other)
    : CQelObject(other), CLFObjectMapClass<CEmailBox, CEmailBox>(other), CAlarmSettingsOwner(other)
{
    CopyValues(other);
}

CEmailBox& CEmailBox::operator=(const CEmailBox& other)
{
    // Without this test, assigning a box to itself would clear its own change flags and its
    // overflow-reached flag.
    if (this != &other) {
        CopyFrom(other);
        CopyValues(other);
    }
    return *this;
}

// Covers only the fields of this class; Id, name and the other inherited values come from the base
// class copy or CopyFrom. A field not named here keeps its default in a copy-constructed box and
// its old value in an assigned one.
void CEmailBox::CopyValues(const CEmailBox& o)
{
    m_strEmailAddress = o.m_strEmailAddress;
    m_strSender = o.m_strSender;
    m_strSubject = o.m_strSubject;
    m_nTaskId = o.m_nTaskId;
    m_nRouteId = o.m_nRouteId;
    m_nPriority = o.m_nPriority;
    m_nMaxOverflowDepth = o.m_nMaxOverflowDepth;
    m_nCheckOrder = o.m_nCheckOrder;
    // Only the copy an editor or reader filled carries a route or task into its update.
    m_bSurveyChange = false;
    m_bRouteChange = false;
    m_skillSettings = o.m_skillSettings;
    m_alarms = o.m_alarms;
    // Set again by the next overflow report.
    m_bAlarmMaxOverflowReached = false;
    m_bAutoReply = o.m_bAutoReply;
    m_bOriginalMessage = o.m_bOriginalMessage;
    m_strAutoReplySubject = o.m_strAutoReplySubject;
    m_strAutoReplyMessage = o.m_strAutoReplyMessage;
}

bool CEmailBox::IsEqual(const CXmlSerializable* pOther) const
{
    // Null and objects of other classes fail the cast and compare unequal.
    const auto* pBox = dynamic_cast<const CEmailBox*>(pOther);
    return pBox != nullptr && IsEqualTo(*pBox);
}

// The change flags take part, so a box with one of them set differs from its own copy, in which
// CopyValues cleared it. The overflow-reached flag is left out: two boxes that differ only in it
// are equal.
bool CEmailBox::IsEqualTo(const CEmailBox& o) const
{
    if (this == &o)
        return true;
    return m_strEmailAddress == o.m_strEmailAddress && m_strSubject == o.m_strSubject && m_strSender == o.m_strSender &&
           m_nPriority == o.m_nPriority && m_nRouteId == o.m_nRouteId && m_nTaskId == o.m_nTaskId &&
           m_nMaxOverflowDepth == o.m_nMaxOverflowDepth && m_nCheckOrder == o.m_nCheckOrder && m_alarms == o.m_alarms &&
           m_bAutoReply == o.m_bAutoReply && m_bOriginalMessage == o.m_bOriginalMessage &&
           m_strAutoReplyMessage == o.m_strAutoReplyMessage && m_strAutoReplySubject == o.m_strAutoReplySubject &&
           m_bRouteChange == o.m_bRouteChange && m_bSurveyChange == o.m_bSurveyChange && CQelObject::IsEqualTo(o) &&
           m_skillSettings.IsEqualTo(o.m_skillSettings);
}

// ---- Alarms ---------------------------------------------------------------------------------------------

void CEmailBox::SetAlarmsText(const CString& strText)
{
    m_alarms.SetAlarmsFromString(strText);
    // Tested after the text is read, because the new settings decide: a reached flag must not
    // outlive an alarm that the text switched off.
    if (!m_alarms.IsOn(ALARM_503))
        m_bAlarmMaxOverflowReached = false;
}

void CEmailBox::SetMaxOverflowAlarm(bool b)
{
    m_alarms.Set(ALARM_503, b);
    // Switching the alarm on leaves the reached flag as it is; only switching it off clears it.
    if (!b)
        m_bAlarmMaxOverflowReached = false;
}

// The present seconds are passed back in, so switching an alarm on or off keeps its time.
void CEmailBox::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    // The XML block switches 503 without touching the overflow-reached flag.
    m_alarms.Set(nKind, bEnabled, m_alarms.GetSeconds(nKind));
}

// Alarm times are held as seconds and converted to a span only for the caller.
COleDateTimeSpan CEmailBox::GetAlarmSpan(LONG nKind) const
{
    return alarmtext::SecondsToSpan(m_alarms.GetSeconds(nKind));
}

void CEmailBox::SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span)
{
    // A span for alarm 503 is ignored without notice. For other kinds the present switch is passed
    // back in, so a new time neither enables nor disables the alarm.
    if (nKind != ALARM_503)
        m_alarms.Set(nKind, m_alarms.IsOn(nKind), alarmtext::SpanToSeconds(span));
}

// ---- Skills ---------------------------------------------------------------------------------------------

void CEmailBox::AddDefaultSkills()
{
    CSkill::ApplyDefaultRequirements(m_skillSettings);
}

// ---- XML ------------------------------------------------------------------------------------------------

void CEmailBox::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CEmailBox;
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"EmailAddress", m_strEmailAddress);
    DeclareXmlString(pAttributes, u"Subject", m_strSubject);
    DeclareXmlString(pAttributes, u"Sender", m_strSender);
    DeclareXmlLong(pAttributes, u"Priority", m_nPriority);
    // Always written; a version read from XML carries its sender's route and task.
    DeclareXmlLong(pAttributes, u"RouteId", m_nRouteId, XML_ALWAYS, &m_bRouteChange);
    // Each Id is paired with its own change flag, task with m_bSurveyChange and route with
    // m_bRouteChange. Exchanging the two pointers would mark the wrong reference as changed.
    DeclareXmlLong(pAttributes, u"TaskId", m_nTaskId, XML_ALWAYS, &m_bSurveyChange);
    DeclareXmlLong(pAttributes, u"MaxOverflowDepth", m_nMaxOverflowDepth);
    DeclareXmlLong(pAttributes, u"CheckOrder", m_nCheckOrder);
    // Part of the XML form only; the property list has no row for it.
    DeclareXmlBool(pAttributes, u"AlarmMaxOverflowReached", m_bAlarmMaxOverflowReached);
    DeclareXmlBool(pAttributes, u"AutoReply", m_bAutoReply);
    DeclareXmlBool(pAttributes, u"OriginalMessage", m_bOriginalMessage);
    DeclareXmlString(pAttributes, u"AutoReplyMessage", m_strAutoReplyMessage);
    DeclareXmlString(pAttributes, u"AutoReplySubject", m_strAutoReplySubject);
    // The child map may be null, and the subscript below would then dereference it.
    if (pChildren)
        (*pChildren)[u"AlarmSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CEmailBoxAlarmSettingsSerializer>>(
                this, CString(u"AlarmSettings"));
    // The shared flag goes with the writer's use of args.pSharedList: the settings are handed over
    // as an object, not written as text by this class.
    DeclareXmlChild(pChildren, u"ObjectSkillSettings", static_cast<XmlChildWriter>(&Self::WriteSkillSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadSkillSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteSkillSettingsXml), XML_CHILD_SHARED);
}

void CEmailBox::WriteSkillSettingsXml(const XmlChildArgs& args) const
{
    // Without a shared list nothing is handed over. The list gets a newly made object because a
    // shared pointer must own its target; one pointing at the member would try to delete part of
    // this box.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CObjectSkillSetting>(m_skillSettings));
}

void CEmailBox::ReadSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Loads into the member in place, so no separate object has to be assigned afterwards.
    m_skillSettings.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

using propertyfields::Field;
using propertyfields::TextAccessors;

// Serves writing and reading alike. Some keys differ from the XML names for the same field:
// m_nTaskId is "SurveyId" here and "TaskId" there, and m_strEmailAddress is "Email" here and
// "EmailAddress" there. The alarms go through SetAlarmsText, so reading a text that leaves 503 off
// also clears the overflow-reached flag.
const propertyfields::SField CEmailBox::s_arrPropertyFields[] = {
    Field<CEmailBox, &CEmailBox::m_nId>(u"Id"),
    Field<CEmailBox, &CEmailBox::m_strName>(u"Name"),
    Field<CEmailBox, &CEmailBox::m_strDescription>(u"Description"),
    Field<CEmailBox, &CEmailBox::m_strEmailAddress>(u"Email"),
    Field<CEmailBox, &CEmailBox::m_strSubject>(u"Subject"),
    Field<CEmailBox, &CEmailBox::m_strSender>(u"Sender"),
    Field<CEmailBox, &CEmailBox::m_nPriority>(u"Priority"),
    Field<CEmailBox, &CEmailBox::m_nMaxOverflowDepth>(u"OverFlowDepth"),
    // Only existence counts on reading: a deleted task or route is still named.
    referenceids::Row<CEmailBox, &CEmailBox::m_nTaskId, CSurveyTask>(u"SurveyId"),
    referenceids::Row<CEmailBox, &CEmailBox::m_nRouteId, CRoute>(u"RouteId"),
    Field<CEmailBox, &CEmailBox::m_bRouteChange>(u"RouteChange"),
    Field<CEmailBox, &CEmailBox::m_bSurveyChange>(u"SurveyChange"),
    Field<CEmailBox, &CEmailBox::m_bDeleted>(u"Deleted"),
    Field<CEmailBox, &CEmailBox::m_nCheckOrder>(u"CheckOrder"),
    propertyfields::TextForm<CEmailBox, &CEmailBox::m_skillSettings>(u"SkillValues"),
    TextAccessors<CEmailBox, &CEmailBox::GetAlarmsText, &CEmailBox::SetAlarmsText>(u"Alarms"),
    Field<CEmailBox, &CEmailBox::m_bAutoReply>(u"AutoReply"),
    Field<CEmailBox, &CEmailBox::m_bOriginalMessage>(u"OriginalMessage"),
    Field<CEmailBox, &CEmailBox::m_strAutoReplySubject>(u"AutoReplySubject"),
    Field<CEmailBox, &CEmailBox::m_strAutoReplyMessage>(u"AutoReplyMessage"),
};

CString CEmailBox::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CEmailBox::FromPropertyList(const CString& strText)
{
    // Changes this object in place, its Id, deletion mark and both change flags included, as these
    // have rows of their own.
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// These lines generate the registry templates for CEmailBox in full, members not called in this
// source included, so an error in any of those members shows up when this source is compiled.
template class CLFObjectMap<CEmailBox>;
template class CLFObjectMapAccess<CEmailBox>;
template class CLFObjectLoop<CEmailBox>;
template class CLFObjectEdit<CEmailBox>;
template class CLFObjectMapClassBase<CEmailBox, CEmailBox>;
template class CLFObjectMapClass<CEmailBox, CEmailBox>;
