/*
 * Converts the settings of a mailing run to and from a property list or its text, and provides the
 * number-pair parsing this needs. One table, s_arrPropertyFields, names each key with its way of
 * writing and reading, and both directions walk that table, so they cannot drift apart. The
 * call-result pairs travel as a single text value, built and parsed by the free functions at the
 * top. The time span is stored in days but offered to callers in whole minutes.
 */
#include "model/lists/contactlistmailingparameters.h"

#include <cmath>

#include "model/core/propertyfields.h"
#include "platform/carray.h"
#include "platform/clist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

CString CallResultPairsToText(const CCallResultPairs& pairs)
{
    // The set is sorted, so equal sets give equal texts whatever the order of insertion: (2,0) and
    // (1,5) become "1:5;2:0;".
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
        // Declared inside the loop so that each piece starts with an empty array and the count of
        // two refers to this piece alone. From "1:2;x:3;4" only (1, 2) reaches fn.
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
    // GetNext returns the current number and moves pos on; pos becomes null after the last one.
    // The numbers keep their order, and duplicates stay.
    POSITION pos = listNumbers.GetHeadPosition();
    while (pos) vecNumbers.push_back(listNumbers.GetNext(pos));
}

void CallResultPairsFromText(const CString& strText, CCallResultPairs& pairs)
{
    pairs.clear();
    ReadNumberPairs(strText, u';', [&](LONG nResult, LONG nSubResult) {
        // The cut to 16 bits keeps the low bits, so 65537 becomes 1. Pairs that are equal after
        // the cut merge into one, as the target is a set.
        pairs.emplace(static_cast<SHORT>(nResult), static_cast<SHORT>(nSubResult));
    });
}

bool CContactListMailingParameters::IsEqual(const CContactListMailingParameters& other) const
{
    // Covers all data members. A new one has to be added here, and to the property table if it is
    // to be stored.
    return m_nType == other.m_nType && m_nMailNumber == other.m_nMailNumber &&
           m_odtsTimeSinceLastReminder == other.m_odtsTimeSinceLastReminder && m_nNumberOfMails == other.m_nNumberOfMails &&
           m_bIncludeTelephonyContacts == other.m_bIncludeTelephonyContacts && m_filterResults == other.m_filterResults;
}

LONG CContactListMailingParameters::GetTimeSinceLastReminderMinutes() const
{
    const double dDays = m_odtsTimeSinceLastReminder.m_span;
    // Half a second, in days. Ten minutes are 10/1440 days, which as a double may come back as
    // 9.9999999 minutes and would truncate to 9; with the addition it gives 10. It is too small to
    // round up a real part of a minute: 90 seconds still give 1. The sign follows the span, so -10
    // minutes stay -10.
    const double dHalfSecond = 0.5 / 86400.0;
    return static_cast<LONG>(std::trunc((dDays + (dDays < 0 ? -dHalfSecond : dHalfSecond)) * 1440.0));
}

void CContactListMailingParameters::SetTimeSinceLastReminderMinutes(LONG nMinutes)
{
    // The whole amount goes in as minutes, without splitting off hours or days: 1500 minutes make
    // a span of about 1.0417 days.
    m_odtsTimeSinceLastReminder.SetDateTimeSpan(0, 0, nMinutes, 0);
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

using CParameters = CContactListMailingParameters;

const propertyfields::SField CContactListMailingParameters::s_arrPropertyFields[] = {
    Field<CParameters, &CParameters::m_nType>(u"Type"),
    Field<CParameters, &CParameters::m_nMailNumber>(u"MailNumber"),
    // In days; the span read is valid whatever the text held.
    Custom(
        u"TimeSinceLastReminder",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<double>(Self<CParameters>(p).m_odtsTimeSinceLastReminder.m_span));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            COleDateTimeSpan& span = Self<CParameters>(p).m_odtsTimeSinceLastReminder;
            // Starts from the present span, so that value is kept if the call does not set a new
            // one.
            double dDays = span.m_span;
            list.GetProperty(pszKey, dDays);
            span = COleDateTimeSpan(dDays);
            span.SetStatus(COleDateTimeSpan::valid);
        }),
    Field<CParameters, &CParameters::m_nNumberOfMails>(u"NumberOfMails"),
    Field<CParameters, &CParameters::m_bIncludeTelephonyContacts>(u"IncludeTelephonyContacts"),
    // A missing key empties the pairs.
    TextAccessors<CParameters, &CParameters::GetFilterResultsText,
                  &CParameters::SetFromFilterResultsText>(u"IncludeTelephonyContactsFilterResults"),
};

void CContactListMailingParameters::ToPropertyList(CPropertyList& list) const
{
    propertyfields::Write(list, *this, s_arrPropertyFields);
}

void CContactListMailingParameters::FromPropertyList(const CPropertyList& list)
{
    propertyfields::Read(list, *this, s_arrPropertyFields);
}

CString CContactListMailingParameters::GetPropertyListString() const
{
    CPropertyList list;
    ToPropertyList(list);
    return list.GetString();
}

void CContactListMailingParameters::SetFromPropertyListString(const CString& strText)
{
    // The temporary list lives until the call returns, which is long enough because the values are
    // read into this object's own members.
    FromPropertyList(CPropertyList(strText, false));
}
