/*
 * Binds the inbound blacklist to members and can select a single entry by its ID. Deleted is bound
 * as an ordinary column.
 */
#include "server/configdb/qryblacklist.h"

CQryBlackList::CQryBlackList(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"BlackList")
{
    m_nFields = 5;
}

CQryBlackList::~CQryBlackList() = default;

void CQryBlackList::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ID", m_ID);
    Bind(pFX, u"CLI", m_CLI);
    Bind(pFX, u"DID", m_DID);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Deleted", m_Deleted);
}

BOOL CQryBlackList::FilterByID(int nId)
{
    CString strFilter;
    // The filter tests the ID alone, so an entry marked as deleted is matched as well.
    strFilter.Format(u"[ID] = %d", nId);
    return ApplyFilter(strFilter);
}
