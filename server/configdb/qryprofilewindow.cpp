/*
 * Maps nine window columns to members and selects the windows of one profile, so a layout is read
 * as a profile row plus its window rows.
 */
#include "server/configdb/qryprofilewindow.h"

CQryProfileWindow::CQryProfileWindow(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ProfileWindows")
{
    m_nFields = 9;
}

CQryProfileWindow::~CQryProfileWindow() = default;

void CQryProfileWindow::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ProfileWindowID", m_ProfileWindowID);
    Bind(pFX, u"ProfileID", m_ProfileID);
    Bind(pFX, u"WindowID", m_WindowID);
    Bind(pFX, u"Left", m_Left);
    Bind(pFX, u"Top", m_Top);
    Bind(pFX, u"Width", m_Width);
    Bind(pFX, u"Height", m_Height);
    // Goes into a byte vector, so its length can differ from row to row; the bytes are not
    // interpreted here.
    Bind(pFX, u"Columns", m_Columns);
    Bind(pFX, u"ZOrder", m_ZOrder);
}

BOOL CQryProfileWindow::FilterByProfileID(int nProfileId)
{
    CString strFilter;
    // Profile 2 gives "[ProfileID] = 2".
    strFilter.Format(u"[ProfileID] = %d", nProfileId);
    return ApplyFilter(strFilter);
}
