/*
 * Reads the rules that map a number prefix to a time zone, narrowed to one set on request.
 */
#include "server/configdb/qrytimezonematchingsetrules.h"

CQryTimezoneMatchingSetRules::CQryTimezoneMatchingSetRules(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"TimeZoneMatchingSetsRules")
{
    m_nFields = 3;
}

CQryTimezoneMatchingSetRules::~CQryTimezoneMatchingSetRules() = default;

void CQryTimezoneMatchingSetRules::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"TimezoneMatchingSetId", m_TimezoneMatchingSetId);
    // Prefix is text, which keeps leading zeros: "01" and "1" stay different.
    Bind(pFX, u"Prefix", m_Prefix);
    Bind(pFX, u"TimezoneId", m_TimezoneId);
}

BOOL CQryTimezoneMatchingSetRules::FilterByTimezoneMatchingSetId(int nTimezoneMatchingSetId)
{
    CString strFilter;
    // Set 7 gives "[TimeZoneMatchingSetId] = 7".
    strFilter.Format(u"[TimeZoneMatchingSetId] = %d", nTimezoneMatchingSetId);
    return ApplyFilter(strFilter);
}
