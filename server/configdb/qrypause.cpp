/*
 * Maps six pause columns to members, with both dates null at the start, and can select one pause.
 */
#include "server/configdb/qrypause.h"

CQryPause::CQryPause(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Pauses")
{
    m_nFields = 6;
    // Keeps an unread object from showing the default COleDateTime value as a real date.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryPause::~CQryPause() = default;

void CQryPause::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"PauseID", m_PauseID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}

BOOL CQryPause::FilterByPauseID(int nPauseId)
{
    CString strFilter;
    // Pause 4 gives "[PauseID] = 4", whether or not the row is marked as deleted.
    strFilter.Format(u"[PauseID] = %d", nPauseId);
    return ApplyFilter(strFilter);
}
