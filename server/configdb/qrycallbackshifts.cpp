/*
 * Binds the shifts of [CallBackShifts] to members; a row carries a list, a survey and a project ID
 * side by side, along with its shift number.
 */
#include "server/configdb/qrycallbackshifts.h"

CQryCallBackShifts::CQryCallBackShifts(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CallBackShifts")
{
    // Seven Bind calls follow in DoFieldExchange, and the two must stay in step.
    m_nFields = 7;
}

CQryCallBackShifts::~CQryCallBackShifts() = default;

void CQryCallBackShifts::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"CallBackShiftID", m_CallBackShiftID);
    Bind(pFX, u"ListID", m_ListID);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"ProjectID", m_ProjectID);
    Bind(pFX, u"ShiftNr", m_ShiftNr);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"LastResort", m_LastResort);
}
