/*
 * Ties nine columns of the WorkspaceWindows table to member variables and narrows the rows to one
 * preset or one agent.
 */
#include "server/configdb/qryworkspacewindow.h"

CQryWorkspaceWindow::CQryWorkspaceWindow(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WorkspaceWindows")
{
    // Must equal the number of Bind calls in DoFieldExchange, here nine from AgentID to ZOrder; a
    // new column changes both.
    m_nFields = 9;
}

CQryWorkspaceWindow::~CQryWorkspaceWindow() = default;

void CQryWorkspaceWindow::DoFieldExchange(CFieldExchange* pFX)
{
    // Has to come before the Bind calls, which are then taken as output columns.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"ObjectID", m_ObjectID);
    Bind(pFX, u"PresetID", m_PresetID);
    Bind(pFX, u"WindowID", m_WindowID);
    Bind(pFX, u"RelativeLeft", m_RelativeLeft);
    Bind(pFX, u"RelativeTop", m_RelativeTop);
    Bind(pFX, u"RelativeWidth", m_RelativeWidth);
    Bind(pFX, u"RelativeHeight", m_RelativeHeight);
    Bind(pFX, u"ZOrder", m_ZOrder);
}

void CQryWorkspaceWindow::FilterByPresetID(int nPresetId)
{
    CString strFilter;
    // Preset 5 gives "[PresetID] = 5".
    strFilter.Format(u"[PresetID] = %d", nPresetId);
    ApplyFilterOpening(strFilter);
}

void CQryWorkspaceWindow::FilterByAgentID(int nAgentId)
{
    CString strFilter;
    strFilter.Format(u"[AgentID] = %d", nAgentId);
    ApplyFilterOpening(strFilter);
}
