#include "model/groups/outboundgroup.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "model/blocks/alarmtext.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/tasks/task.h"
#include "tevcmn/statictools.h"

COutboundGroup::COutboundGroup(LONG nId)
    : CQelObject(static_cast<SHORT>(EObjectType::OutboundGroup)), m_pDialingSettings(std::make_shared<CDiallingProperties>())
{
    m_nId = nId;
}

COutboundGroup::COutboundGroup(const COutboundGroup& other)
    : CQelObject(other), CLFObjectMapClass<COutboundGroup, COutboundGroup>(other)
{
    CopyValues(other);
}

COutboundGroup& COutboundGroup::operator=(const COutboundGroup& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

void COutboundGroup::CopyValues(const COutboundGroup& other)
{
    m_strCLI = other.m_strCLI;
    m_nTaskId = other.m_nTaskId;
    m_nSecBetweenChecks = other.m_nSecBetweenChecks;
    m_bKeyIn = other.m_bKeyIn;
    m_bMandiaTriggersTask = other.m_bMandiaTriggersTask;
    m_bAvailableAgentsAlarm = other.m_bAvailableAgentsAlarm;
    m_nAvailableAgentsThreshold = other.m_nAvailableAgentsThreshold;
    m_bBusyAgentsAlarm = other.m_bBusyAgentsAlarm;
    m_nBusyAgentsThreshold = other.m_nBusyAgentsThreshold;
    m_bOverrideTaskDialingSettings = other.m_bOverrideTaskDialingSettings;
    m_pDialingSettings = other.m_pDialingSettings ? std::make_shared<CDiallingProperties>(*other.m_pDialingSettings) : nullptr;
    m_bOverrideTaskListsSettings = other.m_bOverrideTaskListsSettings;
    m_lists = other.m_lists;
    m_bListsFinishFirst = other.m_bListsFinishFirst;
    m_strScript = other.m_strScript;
}

void COutboundGroup::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString COutboundGroup::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

CString COutboundGroup::GetAlarmsText() const
{
    CString strText;
    if (m_bBusyAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_BUSY_AGENTS, m_nBusyAgentsThreshold);
    if (m_bAvailableAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_AVAILABLE_AGENTS, m_nAvailableAgentsThreshold);
    return strText;
}

void COutboundGroup::SetAlarmsText(const CString& strText)
{
    m_bBusyAgentsAlarm = false;
    m_bAvailableAgentsAlarm = false;
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        if (pValues[0] == ALARM_BUSY_AGENTS) {
            m_bBusyAgentsAlarm = true;
            m_nBusyAgentsThreshold = pValues[1];
        } else if (pValues[0] == ALARM_AVAILABLE_AGENTS) {
            m_bAvailableAgentsAlarm = true;
            m_nAvailableAgentsThreshold = pValues[1];
        }
    });
}

CString COutboundGroup::GetListsOrder() const
{
    return WriteActiveListsToText(m_lists);
}

void COutboundGroup::SetListsOrder(const CString& strText)
{
    const std::vector<ActiveList> vecLists = ReadActiveListsFromText(strText);
    m_lists.assign(vecLists.begin(), vecLists.end());
}

bool COutboundGroup::IsListsFinishFirst() const
{
    if (m_bOverrideTaskListsSettings)
        return m_bListsFinishFirst;
    if (std::shared_ptr<const CTask> pTask = CTasks::GetObject(m_nTaskId))
        return pTask->GetLinkedListsFlag();
    return m_bListsFinishFirst;
}

template class CLFObjectMap<COutboundGroup>;
