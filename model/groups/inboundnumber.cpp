#include "model/groups/inboundnumber.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CInboundNumber::CInboundNumber() : CQelObject(static_cast<SHORT>(EObjectType::InboundNumber))
{
    m_bUseSharedState = false;
}

CString CInboundNumber::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"DID", m_strDID);
    list.SetProperty(u"IN", m_strInternalNumber);
    list.SetProperty(u"Alarms", m_alarms.GetAlarmsString());
    return list.GetString();
}

bool CInboundNumber::IsEqualTo(const CInboundNumber& other) const
{
    return CQelObject::IsEqualTo(other) && m_strDID == other.m_strDID && m_strInternalNumber == other.m_strInternalNumber &&
           m_nPriority == other.m_nPriority && m_nRouteId == other.m_nRouteId && m_nVoiceTaskId == other.m_nVoiceTaskId &&
           m_nMaxOverflowDepth == other.m_nMaxOverflowDepth && m_nDefaultTimezone == other.m_nDefaultTimezone &&
           m_bRecordAllCalls == other.m_bRecordAllCalls && m_bRecordAllCallsInStereo == other.m_bRecordAllCallsInStereo &&
           m_vecTimezoneMatchingSetIds == other.m_vecTimezoneMatchingSetIds && m_skillSettings.IsEqualTo(other.m_skillSettings) &&
           m_alarms == other.m_alarms;
}
