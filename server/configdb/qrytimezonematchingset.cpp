/*
 * Reads the headers of the time zone matching sets; their prefix rules are in a table of their
 * own.
 */
#include "server/configdb/qrytimezonematchingset.h"

CQryTimezoneMatchingSet::CQryTimezoneMatchingSet(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"TimeZoneMatchingSets")
{
    m_nFields = 6;
    // A new COleDateTime counts as a valid date, 30 December 1899; the null status marks both
    // times as unset until a row is read.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryTimezoneMatchingSet::~CQryTimezoneMatchingSet() = default;

void CQryTimezoneMatchingSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"TimezoneMatchingSetId", m_TimezoneMatchingSetId);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
