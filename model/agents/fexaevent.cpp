#include "model/agents/fexaevent.h"

#include "tevcmn/propertylist.h"

CString CFexaEvent::ToPropertyString() const
{
    CPropertyList list;
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    list.SetProperty(u"AgentId", static_cast<int32_t>(m_nAgentId));
    list.SetProperty(u"Time", m_odtTime, false);
    return list.GetString();
}

void CFexaEvent::FromPropertyString(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    int16_t nType = 0;
    if (list.GetProperty(u"Type", nType))
        m_nType = nType;
    int32_t nAgentId = 0;
    if (list.GetProperty(u"AgentId", nAgentId))
        m_nAgentId = nAgentId;
    list.GetProperty(u"Time", m_odtTime, false);
}
