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

CLongList ToList(const std::vector<LONG>& vecIds)
{
    CLongList list;
    for (LONG nId : vecIds) list.AddTail(nId);
    return list;
}

std::vector<LONG> ToVector(const CLongList& list)
{
    std::vector<LONG> vec;
    for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
    return vec;
}

}  // namespace

CInboundNumber::CInboundNumber() : CQelObject(static_cast<SHORT>(EObjectType::InboundNumber)) {}

CInboundNumber::CInboundNumber(const CInboundNumber& other)
    : CQelObject(other), CLFObjectMapClass<CInboundNumber, CInboundNumber>(other), CAlarmSettingsOwner(other)
{
    CopyValues(other);
}

CInboundNumber& CInboundNumber::operator=(const CInboundNumber& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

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
    if (!m_alarms.IsOn(ALARM_OVERFLOW) && GetState() && IsAlarmOverflowReached())
        SetAlarmOverflowReached(false);
}

void CInboundNumber::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    m_alarms.Set(nKind, bEnabled, m_alarms.GetSeconds(nKind));
}

COleDateTimeSpan CInboundNumber::GetAlarmSpan(LONG nKind) const
{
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
    ASSERT(m_nId <= 0 || pState);
    return std::dynamic_pointer_cast<CInboundNumberSharedState>(pState);
}

bool CInboundNumber::IsAlarmOverflowReached() const
{
    const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState();
    return pState && pState->IsAlarmOverflowReached();
}

void CInboundNumber::SetAlarmOverflowReached(bool b) const
{
    if (const std::shared_ptr<CInboundNumberSharedState> pState = GetNumberState())
        pState->SetAlarmOverflowReached(b);
}

bool CInboundNumber::GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) const
{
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
    if (m_nRouteId == -2 || !m_bRouteChanged)
        m_nRouteId = stored.m_nRouteId;
    if (m_nVoiceTaskId == -2 || !m_bSurveyChanged)
        m_nVoiceTaskId = stored.m_nVoiceTaskId;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nActingAgentId, false);
    if (!pAgent)
        return;
    CSkill::Loop loop(true);
    while (loop.HasNext()) {
        const LONG nSkillId = loop.GetNextId();
        if (nSkillId < 0)
            continue;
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
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"DID", m_strDID);
    DeclareXmlString(pAttributes, u"InternalNumber", m_strInternalNumber);
    DeclareXmlLong(pAttributes, u"Priority", m_nPriority);
    // Always written; a version read from XML carries its sender's route and voice task.
    DeclareXmlLong(pAttributes, u"RouteId", m_nRouteId, XML_ALWAYS, &m_bRouteChanged);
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
    strOut.AppendFormat(u"%s=\"%s\" ", u"TimezoneMatchingSetIds",
                        CStaticTools::WriteStringSeparatorListLong(ToList(m_vecTimezoneMatchingSetIds), u',', true).GetString());
}

void CInboundNumber::ReadTimezoneMatchingSetIdsXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    CLongList list;
    CStaticTools::ReadStringSeparatorListLong(strValue, u',', list);
    m_vecTimezoneMatchingSetIds = ToVector(list);
}

void CInboundNumber::WriteObjectStateXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    if (std::shared_ptr<CInboundNumberSharedState> pState = std::dynamic_pointer_cast<CInboundNumberSharedState>(GetState()))
        args.pSharedList->push_back(std::move(pState));
}

void CInboundNumber::WriteObjectSkillSettingsXml(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CObjectSkillSetting>(m_skillSettings));
}

void CInboundNumber::ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_skillSettings.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

CString CInboundNumber::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Description", m_strDescription);
    list.SetProperty(u"DID", m_strDID);
    list.SetProperty(u"InternalNumber", m_strInternalNumber);
    list.SetProperty(u"Priority", static_cast<int32_t>(m_nPriority));
    list.SetProperty(u"RouteId", static_cast<int32_t>(referenceids::Written<CRoute>(m_nRouteId)));
    list.SetProperty(u"SurveyId", static_cast<int32_t>(referenceids::Written<CTasks>(m_nVoiceTaskId)));
    list.SetProperty(u"RouteChange", m_bRouteChanged);
    list.SetProperty(u"SurveyChange", m_bSurveyChanged);
    list.SetProperty(u"OverFlowDepth", static_cast<int32_t>(m_nMaxOverflowDepth));
    list.SetProperty(u"Deleted", m_bDeleted);
    list.SetProperty(u"Record", m_bRecordAllCalls);
    list.SetProperty(u"RecordStereo", m_bRecordAllCallsInStereo);
    list.SetProperty(u"SkillValues", m_skillSettings.ToString());
    list.SetProperty(u"Alarms", GetAlarmsString());
    list.SetProperty(u"DefTimezone", static_cast<int32_t>(m_nDefaultTimezone));
    list.SetProperty(u"ExtendedTimzonesSets",
                     CStaticTools::WriteStringSeparatorListLong(ToList(m_vecTimezoneMatchingSetIds), u',', false));
    return list.GetString();
}

void CInboundNumber::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    auto readLong = [&list](LPCTSTR pszKey, LONG& nField) {
        int32_t nValue = 0;
        if (list.GetProperty(pszKey, nValue))
            nField = nValue;
    };
    readLong(u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Description", m_strDescription);
    list.GetProperty(u"DID", m_strDID);
    list.GetProperty(u"InternalNumber", m_strInternalNumber);
    readLong(u"Priority", m_nPriority);
    m_nRouteId = referenceids::Received<CRoute>(list.GetPropertyLong(u"RouteId", 0));
    m_nVoiceTaskId = referenceids::Received<CTasks>(list.GetPropertyLong(u"SurveyId", 0));
    list.GetProperty(u"RouteChange", m_bRouteChanged);
    list.GetProperty(u"SurveyChange", m_bSurveyChanged);
    readLong(u"OverFlowDepth", m_nMaxOverflowDepth);
    list.GetProperty(u"Deleted", m_bDeleted);
    list.GetProperty(u"Record", m_bRecordAllCalls);
    list.GetProperty(u"RecordStereo", m_bRecordAllCallsInStereo);
    m_skillSettings.FromString(list.GetPropertyString(u"SkillValues", u""));
    SetAlarmsFromString(list.GetPropertyString(u"Alarms", u""));
    readLong(u"DefTimezone", m_nDefaultTimezone);
    CString strSets;
    if (list.GetProperty(u"ExtendedTimzonesSets", strSets)) {
        CLongList listSets = ToList(m_vecTimezoneMatchingSetIds);
        CStaticTools::ReadStringSeparatorListLong(strSets, u',', listSets);
        m_vecTimezoneMatchingSetIds = ToVector(listSets);
    }
}

template class CLFObjectMap<CInboundNumber>;
template class CLFObjectMapAccess<CInboundNumber>;
template class CLFObjectLoop<CInboundNumber>;
template class CLFObjectEdit<CInboundNumber>;
template class CLFObjectMapClassBase<CInboundNumber, CInboundNumber>;
template class CLFObjectMapClass<CInboundNumber, CInboundNumber>;
