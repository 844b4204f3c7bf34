/*
 * Implements the inbound number: copying, comparison, alarms, run-time state, the merge of an
 * update, and its two text forms, XML and property list. Settings live in each version of the
 * number, while open alarms and the reached overflow sit in a state object reached through
 * GetNumberState. An edited version arrives through one of the text forms or the setters, with
 * change flags for route and voice task; MergeUpdate then fills in from the stored version what
 * the edit left open. Copies start with both flags cleared, so the flags must be set on the copy
 * that is merged.
 */
#include "model/groups/inboundnumber.h"

#include <algorithm>
#include <memory>

#include "model/agents/agent.h"
#include "model/blocks/alarmtext.h"
#include "model/blocks/inboundnumberalarmsettingsserializer.h"
#include "model/core/objecttype.h"
#include "model/groups/inboundnumberstate.h"
#include "model/groups/referenceids.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tasks/task.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Both conversions keep the order, which matters because the time-zone sets are tried in list
// order.
CLongList ToList(const std::vector<LONG>& vecIds)
{
    CLongList list;
    for (LONG nId : vecIds) list.AddTail(nId);
    return list;
}

std::vector<LONG> ToVector(const CLongList& list)
{
    std::vector<LONG> vec;
    // GetNext moves pos on and makes it null after the last element, which ends the loop; an empty
    // list starts with null.
    for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
    return vec;
}

}  // namespace

// The other starting values are the member initialisers in the header: priority 1, overflow depth
// 5, and -1 for no route, voice task or time zone.
CInboundNumber::CInboundNumber() : CQelObject(static_cast<SHORT>(EObjectType::InboundNumber)) {}

CInboundNumber::CInboundNumber(const CInboundNumber& other)
    : CQelObject(other), CLFObjectMapClass<CInboundNumber, CInboundNumber>(other), CAlarmSettingsOwner(other)
{
    CopyValues(other);
}

CInboundNumber& CInboundNumber::operator=(const CInboundNumber& other)
{
    // More than a shortcut: assigning a number to itself would otherwise run CopyValues and clear
    // its own change flags.
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

// Shared by the copy constructor and the assignment, which handle the base class themselves. A new
// setting must be added here or copies lose it, and likewise in IsEqualTo and in both text forms
// where it belongs there.
void CInboundNumber::CopyValues(const CInboundNumber& o)
{
    m_strDID = o.m_strDID;
    m_strInternalNumber = o.m_strInternalNumber;
    m_nVoiceTaskId = o.m_nVoiceTaskId;
    m_nRouteId = o.m_nRouteId;
    m_nPriority = o.m_nPriority;
    m_nMaxOverflowDepth = o.m_nMaxOverflowDepth;
    m_skillSettings = o.m_skillSettings;
    // Only the copy an editor or reader filled carries a route or task into its update.
    m_bSurveyChanged = false;
    m_bRouteChanged = false;
    m_bRecordAllCalls = o.m_bRecordAllCalls;
    m_bRecordAllCallsInStereo = o.m_bRecordAllCallsInStereo;
    m_alarms = o.m_alarms;
    m_vecTimezoneMatchingSetIds = o.m_vecTimezoneMatchingSetIds;
    m_nDefaultTimezone = o.m_nDefaultTimezone;
}

bool CInboundNumber::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another class gives null here and so compares as unequal.
    const auto* pNumber = dynamic_cast<const CInboundNumber*>(pOther);
    return pNumber != nullptr && IsEqualTo(*pNumber);
}

bool CInboundNumber::IsEqualTo(const CInboundNumber& o) const
{
    if (this == &o)
        return true;
    if (m_strDID != o.m_strDID || m_strInternalNumber != o.m_strInternalNumber || m_nPriority != o.m_nPriority ||
        m_nRouteId != o.m_nRouteId || m_nVoiceTaskId != o.m_nVoiceTaskId || m_nMaxOverflowDepth != o.m_nMaxOverflowDepth ||
        !(m_alarms == o.m_alarms) || m_bRecordAllCalls != o.m_bRecordAllCalls ||
        m_bRecordAllCallsInStereo != o.m_bRecordAllCallsInStereo || m_nDefaultTimezone != o.m_nDefaultTimezone ||
        !CQelObject::IsEqualTo(o) || m_vecTimezoneMatchingSetIds.size() != o.m_vecTimezoneMatchingSetIds.size())
        return false;
    // The sizes are equal by now, so for lists without repeated Ids a search in one direction is
    // enough: 3,7 equals 7,3, while 3,7 differs from 3,8.
    for (LONG nId : m_vecTimezoneMatchingSetIds)
        if (std::find(o.m_vecTimezoneMatchingSetIds.begin(), o.m_vecTimezoneMatchingSetIds.end(), nId) ==
            o.m_vecTimezoneMatchingSetIds.end())
            return false;
    return m_skillSettings.IsEqualTo(o.m_skillSettings);
}

// ---- Alarms ---------------------------------------------------------------------------------------------

void CInboundNumber::SetAlarmsFromString(const CString& strText)
{
    m_alarms.SetAlarmsFromString(strText);
    // GetState() is tested first because IsAlarmOverflowReached goes through GetNumberState, which
    // asserts that a number with an Id above 0 has a state. Text can thus be read into a version
    // that has none yet.
    if (!m_alarms.IsOn(ALARM_OVERFLOW) && GetState() && IsAlarmOverflowReached())
        SetAlarmOverflowReached(false);
}

void CInboundNumber::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    // Switch and threshold are set together, so the threshold is read and passed back unchanged.
    // SetAlarmSpan does the reverse and keeps the switch.
    m_alarms.Set(nKind, bEnabled, m_alarms.GetSeconds(nKind));
}

COleDateTimeSpan CInboundNumber::GetAlarmSpan(LONG nKind) const
{
    // Thresholds are held as seconds; the span is derived on each call and turned back into
    // seconds by SetAlarmSpan.
    return alarmtext::SecondsToSpan(m_alarms.GetSeconds(nKind));
}

void CInboundNumber::SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span)
{
    m_alarms.Set(nKind, m_alarms.IsOn(nKind), alarmtext::SpanToSeconds(span));
}

// ---- Run-time state -------------------------------------------------------------------------------------

void CInboundNumber::Lock()
{
    // Offered only: a number that has its state keeps it.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CInboundNumberSharedState>(m_nId));
    CQelObject::Lock();
}

std::shared_ptr<CInboundNumberSharedState> CInboundNumber::GetNumberState() const
{
    std::shared_ptr<CQelObjectState> pState = GetState();
    // Lock offers a state only for Ids above 0, so a missing one is normal for a number not yet
    // stored and a diagnostic for others.
    ASSERT(m_nId <= 0 || pState);
    // Null for a missing state or one of another type; the callers test for it and then do nothing
    // or answer false.
    return std::dynamic_pointer_cast<CInboundNumberSharedState>(pState);
}

bool CInboundNumber::IsAlarmOverflowReached() const
{
    const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState();
    return pState && pState->IsAlarmOverflowReached();
}

// const because the mark belongs to the state shared by all versions; setting it through one
// version shows in the others.
void CInboundNumber::SetAlarmOverflowReached(bool b) const
{
    if (const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState())
        pState->SetAlarmOverflowReached(b);
}

bool CInboundNumber::GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) const
{
    // Without a state nAlarmId keeps the caller's value, so the result must be checked before the
    // Id is used.
    const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState();
    return pState && pState->GetOpenAlarmId(nAlarmType, nAlarmId);
}

void CInboundNumber::SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) const
{
    if (const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState())
        pState->SetOpenAlarmId(nAlarmType, nAlarmId);
}

void CInboundNumber::RemoveOpenAlarmId(LONG nAlarmType) const
{
    if (const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState())
        pState->RemoveOpenAlarmId(nAlarmType);
}

// ---- Skills, merge, look-up -----------------------------------------------------------------------------

void CInboundNumber::ApplySkillDefaults()
{
    CSkill::ApplyDefaultRequirements(m_skillSettings);
}

void CInboundNumber::MergeUpdate(const CInboundNumber& stored, LONG nActingAgentId)
{
    // With the flag set, -1 is a real change and removes the route. The value -2 is an Id that
    // named no route and falls back even then: stored 12 with an update of -2 stays 12.
    if (m_nRouteId == -2 || !m_bRouteChanged)
        m_nRouteId = stored.m_nRouteId;
    // The same rule for the voice task, under its own flag, so an update can change one of the two
    // and keep the other.
    if (m_nVoiceTaskId == -2 || !m_bSurveyChanged)
        m_nVoiceTaskId = stored.m_nVoiceTaskId;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nActingAgentId, false);
    if (!pAgent)
        return;
    CSkill::Loop loop(true);
    while (loop.HasNext()) {
        const LONG nSkillId = loop.GetNextId();
        // Entries under negative Ids are not merged and stay as the update holds them.
        if (nSkillId < 0)
            continue;
        // Minimum and weight are merged separately. With 40 and 10 stored, an allowed update of -1
        // and 70 gives 40 and 70; a skill the agent is not allowed, or one missing from the
        // update, goes back to 40 and 10.
        const LONG nStoredMinimum = stored.GetSkillMinimum(nSkillId);
        const LONG nStoredWeight = stored.GetSkillWeight(nSkillId);
        CObjectSkillSetting::SkillSetting setting;
        // What the agent may not touch, and what the update left open (-1), stays as stored.
        if (pAgent->IsObjectAllowed(static_cast<SHORT>(EObjectType::Skill), nSkillId) && m_skillSettings.Lookup(nSkillId, setting))
            m_skillSettings.SetSkillSetting(nSkillId, setting.m_nMinimum == -1 ? nStoredMinimum : setting.m_nMinimum,
                                            setting.m_nWeight == -1 ? nStoredWeight : setting.m_nWeight);
        else
            m_skillSettings.SetSkillSetting(nSkillId, nStoredMinimum, nStoredWeight);
    }
}

bool CInboundNumber::FindByDID(const CString& strDID, LONG& nId)
{
    // Walks the registry from the start and stops at the first match, so the cost grows with the
    // numbers held. An empty text matches a number whose DID is empty; callers that do not want
    // this must test beforehand.
    CLFObjectLoop<CInboundNumber> loop(GetRegistry(), true);
    while (loop.HasNext()) {
        const std::shared_ptr<const CInboundNumber> pNumber = loop.GetNext();
        if (pNumber && pNumber->m_strDID == strDID) {
            nId = pNumber->GetId();
            return true;
        }
    }
    return false;
}

// ---- XML ------------------------------------------------------------------------------------------------

void CInboundNumber::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CInboundNumber;
    // The entries common to all objects come from the base class, so this call must stay for them
    // to be written and read.
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"DID", m_strDID);
    DeclareXmlString(pAttributes, u"InternalNumber", m_strInternalNumber);
    DeclareXmlLong(pAttributes, u"Priority", m_nPriority);
    // Always written; a version read from XML carries its sender's route and voice task.
    DeclareXmlLong(pAttributes, u"RouteId", m_nRouteId, XML_ALWAYS, &m_bRouteChanged);
    // The same field is called SurveyId in the property list, and its flag is m_bSurveyChanged;
    // the two text forms do not share all their names.
    DeclareXmlLong(pAttributes, u"VoiceTaskId", m_nVoiceTaskId, XML_ALWAYS, &m_bSurveyChanged);
    DeclareXmlLong(pAttributes, u"MaxOverflowDepth", m_nMaxOverflowDepth);
    DeclareXmlBool(pAttributes, u"RecordAllCalls", m_bRecordAllCalls);
    DeclareXmlBool(pAttributes, u"RecordAllCallsInStereo", m_bRecordAllCallsInStereo);
    DeclareXmlLong(pAttributes, u"DefaultTimezone", m_nDefaultTimezone);
    // Never part of a difference.
    DeclareXmlCustomAttribute(pAttributes, u"TimezoneMatchingSetIds",
                              static_cast<XmlAttributeWriter>(&Self::WriteTimezoneMatchingSetIdsXml),
                              static_cast<XmlAttributeReader>(&Self::ReadTimezoneMatchingSetIdsXml),
                              static_cast<XmlAttributeComparer>(&CXmlSerializable::CompareXmlAlwaysEqual));
    // This entry is put into the map directly, hence the null test. It is given the bare address
    // of this number, so the map must not be used after the number is gone.
    if (pChildren)
        (*pChildren)[u"AlarmSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CInboundNumberAlarmSettingsSerializer>>(
                this, CString(u"AlarmSettings"));
    DeclareXmlChild(pChildren, u"ObjectSkillSettings", static_cast<XmlChildWriter>(&Self::WriteObjectSkillSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadObjectSkillSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteObjectSkillSettingsXml), XML_CHILD_SHARED);
    // Written, never read back; always a difference.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::WriteObjectStateXml), nullptr,
                    static_cast<XmlChildWriter>(&Self::WriteObjectStateXml), XML_CHILD_SHARED);
}

void CInboundNumber::WriteTimezoneMatchingSetIdsXml(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // A custom writer puts out the whole attribute itself, name and quotes included; the trailing
    // space separates it from the next one.
    strOut.AppendFormat(u"%s=\"%s\" ", u"TimezoneMatchingSetIds",
                        CStaticTools::WriteStringSeparatorListLong(ToList(m_vecTimezoneMatchingSetIds), u',', true).GetString());
}

void CInboundNumber::ReadTimezoneMatchingSetIdsXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // Reading starts from an empty list, so the XML value replaces the sets held, unlike the
    // property list, which adds to them.
    CLongList list;
    CStaticTools::ReadStringSeparatorListLong(strValue, u',', list);
    m_vecTimezoneMatchingSetIds = ToVector(list);
}

void CInboundNumber::WriteObjectStateXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    // Asks GetState() directly and not GetNumberState, so a number without a state is written
    // without the assertion and simply lacks the element. The list shares the live state, not a
    // snapshot.
    if (std::shared_ptr<CInboundNumberSharedState> pState = std::dynamic_pointer_cast<CInboundNumberSharedState>(GetState()))
        args.pSharedList->push_back(std::move(pState));
}

void CInboundNumber::WriteObjectSkillSettingsXml(const XmlChildArgs& args) const
{
    // The settings are a plain member, while the list needs shared ownership, so a copy is handed
    // out; later edits of this number do not reach it.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CObjectSkillSetting>(m_skillSettings));
}

void CInboundNumber::ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_skillSettings.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

// One table drives both ToPropertyList and FromPropertyList, so a row added here is written and
// read alike. The keys are part of the text format and must keep their exact spelling, odd ones
// included, or existing text no longer finds its field. RouteChange and SurveyChange carry the
// flags that MergeUpdate relies on.
const propertyfields::SField CInboundNumber::s_arrPropertyFields[] = {
    Field<CInboundNumber, &CInboundNumber::m_nId>(u"Id"),
    Field<CInboundNumber, &CInboundNumber::m_strName>(u"Name"),
    Field<CInboundNumber, &CInboundNumber::m_strDescription>(u"Description"),
    Field<CInboundNumber, &CInboundNumber::m_strDID>(u"DID"),
    Field<CInboundNumber, &CInboundNumber::m_strInternalNumber>(u"InternalNumber"),
    Field<CInboundNumber, &CInboundNumber::m_nPriority>(u"Priority"),
    referenceids::Row<CInboundNumber, &CInboundNumber::m_nRouteId, CRoute>(u"RouteId"),
    referenceids::Row<CInboundNumber, &CInboundNumber::m_nVoiceTaskId, CTasks>(u"SurveyId"),
    Field<CInboundNumber, &CInboundNumber::m_bRouteChanged>(u"RouteChange"),
    Field<CInboundNumber, &CInboundNumber::m_bSurveyChanged>(u"SurveyChange"),
    Field<CInboundNumber, &CInboundNumber::m_nMaxOverflowDepth>(u"OverFlowDepth"),
    Field<CInboundNumber, &CInboundNumber::m_bDeleted>(u"Deleted"),
    Field<CInboundNumber, &CInboundNumber::m_bRecordAllCalls>(u"Record"),
    Field<CInboundNumber, &CInboundNumber::m_bRecordAllCallsInStereo>(u"RecordStereo"),
    propertyfields::TextForm<CInboundNumber, &CInboundNumber::m_skillSettings>(u"SkillValues"),
    TextAccessors<CInboundNumber, &CInboundNumber::GetAlarmsString, &CInboundNumber::SetAlarmsFromString>(u"Alarms"),
    Field<CInboundNumber, &CInboundNumber::m_nDefaultTimezone>(u"DefTimezone"),
    // The sets read are added to those held.
    Custom(
        u"ExtendedTimzonesSets",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // The object arrives as an untyped pointer and Self casts it back, so this table may
            // be applied only to a CInboundNumber.
            const std::vector<LONG>& vecIds = Self<CInboundNumber>(p).m_vecTimezoneMatchingSetIds;
            list.SetProperty(pszKey, CStaticTools::WriteStringSeparatorListLong(ToList(vecIds), u',', false));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CString strSets;
            // An absent key leaves the sets as they are.
            if (!list.GetProperty(pszKey, strSets))
                return;
            std::vector<LONG>& vecIds = Self<CInboundNumber>(p).m_vecTimezoneMatchingSetIds;
            // Starts from the sets held, so the text extends them: 3 held and 7,9 read give 3,7,9.
            CLongList listSets = ToList(vecIds);
            CStaticTools::ReadStringSeparatorListLong(strSets, u',', listSets);
            vecIds = ToVector(listSets);
        }),
};

CString CInboundNumber::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

// Reading can reach beyond this version: the Alarms row goes through SetAlarmsFromString, which
// may clear the reached overflow in the shared state.
void CInboundNumber::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// These definitions match the extern template declarations in the header, which stop other sources
// from instantiating the classes themselves. The two lists must stay in step, or the linker can
// miss the code.
template class CLFObjectMap<CInboundNumber>;
template class CLFObjectMapAccess<CInboundNumber>;
template class CLFObjectLoop<CInboundNumber>;
template class CLFObjectEdit<CInboundNumber>;
template class CLFObjectMapClassBase<CInboundNumber, CInboundNumber>;
template class CLFObjectMapClass<CInboundNumber, CInboundNumber>;
