#include "model/lists/contactlistmailingparameters.h"

#include <cmath>

#include "platform/carray.h"
#include "tevcmn/statictools.h"

CString CallResultPairsToText(const CCallResultPairs& pairs)
{
    CString strText;
    for (const auto& [nResult, nSubResult] : pairs)
        strText.AppendFormat(u"%ld:%ld;", static_cast<LONG>(nResult), static_cast<LONG>(nSubResult));
    return strText;
}

void CallResultPairsFromText(const CString& strText, CCallResultPairs& pairs)
{
    pairs.clear();
    CStringArray arrEntries;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CStringArray arrNumbers;
        CStaticTools::ReadStringSeparatorString(arrEntries[i], u':', arrNumbers);
        LONG nResult = 0;
        LONG nSubResult = 0;
        if (arrNumbers.GetSize() != 2 || !CStaticTools::IsLong(arrNumbers[0], nResult) ||
            !CStaticTools::IsLong(arrNumbers[1], nSubResult))
            continue;
        pairs.emplace(static_cast<SHORT>(nResult), static_cast<SHORT>(nSubResult));
    }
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
