#include "model/lists/contactlistmailingparameters.h"

#include <cmath>

#include "platform/carray.h"
#include "platform/clist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

CString CallResultPairsToText(const CCallResultPairs& pairs)
{
    CString strText;
    for (const auto& [nResult, nSubResult] : pairs)
        strText.AppendFormat(u"%ld:%ld;", static_cast<LONG>(nResult), static_cast<LONG>(nSubResult));
    return strText;
}

void ReadNumberPairs(const CString& strText, TCHAR chSep, const std::function<void(LONG, LONG)>& fn)
{
    CStringArray arrEntries;
    CStaticTools::ReadStringSeparatorString(strText, chSep, arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CStringArray arrNumbers;
        CStaticTools::ReadStringSeparatorString(arrEntries[i], u':', arrNumbers);
        LONG nFirst = 0;
        LONG nSecond = 0;
        if (arrNumbers.GetSize() != 2 || !CStaticTools::IsLong(arrNumbers[0], nFirst) ||
            !CStaticTools::IsLong(arrNumbers[1], nSecond))
            continue;
        fn(nFirst, nSecond);
    }
}

void ReadNumberList(const CString& strText, TCHAR chSep, std::vector<LONG>& vecNumbers)
{
    CLongList listNumbers;
    CStaticTools::ReadStringSeparatorListLong(strText, chSep, listNumbers);
    vecNumbers.clear();
    POSITION pos = listNumbers.GetHeadPosition();
    while (pos) vecNumbers.push_back(listNumbers.GetNext(pos));
}

void CallResultPairsFromText(const CString& strText, CCallResultPairs& pairs)
{
    pairs.clear();
    ReadNumberPairs(strText, u';', [&](LONG nResult, LONG nSubResult) {
        pairs.emplace(static_cast<SHORT>(nResult), static_cast<SHORT>(nSubResult));
    });
}

bool CContactListMailingParameters::IsEqual(const CContactListMailingParameters& other) const
{
    return m_nType == other.m_nType && m_nMailNumber == other.m_nMailNumber &&
           m_odtsTimeSinceLastReminder == other.m_odtsTimeSinceLastReminder && m_nNumberOfMails == other.m_nNumberOfMails &&
           m_bIncludeTelephonyContacts == other.m_bIncludeTelephonyContacts && m_filterResults == other.m_filterResults;
}

LONG CContactListMailingParameters::GetTimeSinceLastReminderMinutes() const
{
    const double dDays = m_odtsTimeSinceLastReminder.m_span;
    const double dHalfSecond = 0.5 / 86400.0;
    return static_cast<LONG>(std::trunc((dDays + (dDays < 0 ? -dHalfSecond : dHalfSecond)) * 1440.0));
}

void CContactListMailingParameters::SetTimeSinceLastReminderMinutes(LONG nMinutes)
{
    m_odtsTimeSinceLastReminder.SetDateTimeSpan(0, 0, nMinutes, 0);
}

void CContactListMailingParameters::ToPropertyList(CPropertyList& list) const
{
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    list.SetProperty(u"MailNumber", static_cast<int32_t>(m_nMailNumber));
    list.SetProperty(u"TimeSinceLastReminder", static_cast<double>(m_odtsTimeSinceLastReminder.m_span));
    list.SetProperty(u"NumberOfMails", static_cast<int32_t>(m_nNumberOfMails));
    list.SetProperty(u"IncludeTelephonyContacts", m_bIncludeTelephonyContacts);
    list.SetProperty(u"IncludeTelephonyContactsFilterResults", GetFilterResultsText());
}

void CContactListMailingParameters::FromPropertyList(const CPropertyList& list)
{
    int32_t nValue = 0;
    if (list.GetProperty(u"Type", nValue)) m_nType = nValue;
    if (list.GetProperty(u"MailNumber", nValue)) m_nMailNumber = nValue;
    double dDays = m_odtsTimeSinceLastReminder.m_span;
    list.GetProperty(u"TimeSinceLastReminder", dDays);
    m_odtsTimeSinceLastReminder = COleDateTimeSpan(dDays);
    m_odtsTimeSinceLastReminder.SetStatus(COleDateTimeSpan::valid);
    if (list.GetProperty(u"NumberOfMails", nValue)) m_nNumberOfMails = nValue;
    list.GetProperty(u"IncludeTelephonyContacts", m_bIncludeTelephonyContacts);
    CString strResults;
    list.GetProperty(u"IncludeTelephonyContactsFilterResults", strResults);
    SetFromFilterResultsText(strResults);
}

CString CContactListMailingParameters::GetPropertyListString() const
{
    CPropertyList list;
    ToPropertyList(list);
    return list.GetString();
}

void CContactListMailingParameters::SetFromPropertyListString(const CString& strText)
{
    FromPropertyList(CPropertyList(strText, false));
}
