/*
 * Reads the number and name of workspace presets, all or one by number.
 */
#include "server/configdb/qryworkspace.h"

CQryWorkspace::CQryWorkspace(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WorkspacePresets")
{
    // Equals the two Bind calls below.
    m_nFields = 2;
}

CQryWorkspace::~CQryWorkspace() = default;

void CQryWorkspace::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"PresetID", m_PresetID);
    Bind(pFX, u"PresetName", m_PresetName);
}

BOOL CQryWorkspace::FilterByPresetID(int nPresetId)
{
    CString strFilter;
    // Preset 5 gives "[PresetID] = 5".
    strFilter.Format(u"[PresetID] = %d", nPresetId);
    return ApplyFilter(strFilter);
}
