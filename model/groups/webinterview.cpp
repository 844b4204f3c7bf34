#include "model/groups/webinterview.h"

#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

COleDateTime NullDateTime()
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

}  // namespace

CWebInterview::CWebInterview() : m_odtStart(NullDateTime()), m_odtLastEntry(NullDateTime()), m_odtEnd(NullDateTime()) {}

CString CWebInterview::ToPropertyList(CString& strOut, bool bMaskAddress) const
{
    CPropertyList list;
    list.SetProperty(u"Seed", static_cast<int32_t>(m_nSeed));
    list.SetProperty(u"Guid", m_guid.ToString());
    list.SetProperty(u"IPAddress", bMaskAddress ? CString(u"*****") : m_strIPAddress);
    list.SetProperty(u"Survey", static_cast<int32_t>(m_nSurveyId));
    list.SetProperty(u"Panel", static_cast<int32_t>(m_nPanelId));
    list.SetProperty(u"List", static_cast<int32_t>(m_nListId));
    list.SetProperty(u"Broker", m_strBroker);
    list.SetProperty(u"BrokerPanelId", m_strBrokerPanelId);
    list.SetProperty(u"Position", static_cast<int32_t>(m_nPosition));
    list.SetProperty(u"CodeQuestion", static_cast<int32_t>(m_nCodeQuestionPosition));
    list.SetProperty(u"Test", m_bTest);
    list.SetProperty(u"Start", m_odtStart, false);
    list.SetProperty(u"LastEntry", m_odtLastEntry, false);
    list.SetProperty(u"UTCOff", static_cast<int32_t>(m_nUTCOffset));
    strOut = list.GetString();
    return strOut;
}

void CWebInterview::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    list.GetProperty(u"Seed", m_nSeed);
    m_guid = CGuid(list.GetPropertyString(u"Guid", u"").GetString());
    list.GetProperty(u"IPAddress", m_strIPAddress);
    list.GetProperty(u"Survey", m_nSurveyId);
    list.GetProperty(u"Panel", m_nPanelId);
    list.GetProperty(u"List", m_nListId);
    list.GetProperty(u"Broker", m_strBroker);
    list.GetProperty(u"BrokerPanelId", m_strBrokerPanelId);
    list.GetProperty(u"Position", m_nPosition);
    list.GetProperty(u"CodeQuestion", m_nCodeQuestionPosition);
    list.GetProperty(u"Test", m_bTest);
    list.GetProperty(u"Start", m_odtStart, false);
    list.GetProperty(u"LastEntry", m_odtLastEntry, false);
    list.GetProperty(u"UTCOff", m_nUTCOffset);
}

void CWebInterview::RegisterHit()
{
    ++m_nHitCount;
    UpdateLastEntry();
}

void CWebInterview::UpdateLastEntry()
{
    m_odtLastEntry = CTimeTools::GetCurrentTimeUTC();
}
