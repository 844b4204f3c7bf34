/*
 * Converts a web interview to and from property-list text and records the respondent's hits. One
 * field table drives both directions, so writing and reading use the same keys. Masking the
 * address changes the outgoing list, not the interview itself.
 */
#include "model/groups/webinterview.h"

#include "model/core/nulldatetime.h"
#include "model/core/propertyfields.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

// A default COleDateTime is the zero date, not null, so all three times are set explicitly.
CWebInterview::CWebInterview() : m_odtStart(NullDateTime()), m_odtLastEntry(NullDateTime()), m_odtEnd(NullDateTime()) {}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// A member added here is both written and read; one left out survives FromPropertyList unchanged,
// as the hit count does.
const propertyfields::SField CWebInterview::s_arrPropertyFields[] = {
    Field<CWebInterview, &CWebInterview::m_nSeed>(u"Seed"),
    // A missing or malformed GUID reads as the null GUID.
    Custom(
        u"Guid",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CWebInterview>(p).m_guid.ToString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            Self<CWebInterview>(p).m_guid = CGuid(list.GetPropertyString(pszKey, u"").GetString());
        }),
    Field<CWebInterview, &CWebInterview::m_strIPAddress>(u"IPAddress"),
    Field<CWebInterview, &CWebInterview::m_nSurveyId>(u"Survey"),
    Field<CWebInterview, &CWebInterview::m_nPanelId>(u"Panel"),
    Field<CWebInterview, &CWebInterview::m_nListId>(u"List"),
    Field<CWebInterview, &CWebInterview::m_strBroker>(u"Broker"),
    Field<CWebInterview, &CWebInterview::m_strBrokerPanelId>(u"BrokerPanelId"),
    Field<CWebInterview, &CWebInterview::m_nPosition>(u"Position"),
    Field<CWebInterview, &CWebInterview::m_nCodeQuestionPosition>(u"CodeQuestion"),
    Field<CWebInterview, &CWebInterview::m_bTest>(u"Test"),
    Field<CWebInterview, &CWebInterview::m_odtStart>(u"Start"),
    Field<CWebInterview, &CWebInterview::m_odtLastEntry>(u"LastEntry"),
    Field<CWebInterview, &CWebInterview::m_nUTCOffset>(u"UTCOff"),
};

CString CWebInterview::ToPropertyList(CString& strOut, bool bMaskAddress) const
{
    CPropertyList list;
    propertyfields::Write(list, *this, s_arrPropertyFields);
    // In its place: setting a present name keeps its position.
    if (bMaskAddress)
        list.SetProperty(u"IPAddress", u"*****");
    strOut = list.GetString();
    return strOut;
}

void CWebInterview::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// Changes two plain members without a lock, so call it on a private copy and then put that copy in
// with CompareExchangeInterview. With a hit count of 4, the copy gets 5 and a new last entry,
// while readers of the stored record still see 4.
void CWebInterview::RegisterHit()
{
    ++m_nHitCount;
    UpdateLastEntry();
}

void CWebInterview::UpdateLastEntry()
{
    m_odtLastEntry = CTimeTools::GetCurrentTimeUTC();
}
