/*
 * Binds the time windows of [CallBackShiftNodes] to members, each window pointing to its shift
 * through CallBackShiftID.
 */
#include "server/configdb/qrycallbackshiftnodes.h"

CQryCallBackShiftNodes::CQryCallBackShiftNodes(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CallBackShiftNodes")
{
    m_nFields = 5;
}

CQryCallBackShiftNodes::~CQryCallBackShiftNodes() = default;

void CQryCallBackShiftNodes::DoFieldExchange(CFieldExchange* pFX)
{
    // MFC requires the field type to be set before the first column is exchanged, so this call
    // stays ahead of the Bind calls.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"CallBackShiftNodeID", m_CallBackShiftNodeID);
    Bind(pFX, u"CallBackShiftID", m_CallBackShiftID);
    Bind(pFX, u"Day", m_Day);
    Bind(pFX, u"StartTime", m_StartTime);
    Bind(pFX, u"EndTime", m_EndTime);
}
