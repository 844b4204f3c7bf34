/*
 * Maps fifteen project columns to members. The constructor sets only the column count; the
 * starting values come from the initialisers in the class.
 */
#include "server/configdb/qryproject.h"

CQryProject::CQryProject(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Projects")
{
    // Counts the Bind calls from ProjectID to ForceUnusedContactsLevel and must change with them.
    m_nFields = 15;
}

CQryProject::~CQryProject() = default;

void CQryProject::DoFieldExchange(CFieldExchange* pFX)
{
    // Must precede the Bind calls, as it marks them as result columns.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ProjectID", m_ProjectID);
    Bind(pFX, u"KvProjectID", m_KvProjectID);
    Bind(pFX, u"ProjectName", m_ProjectName);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"MaxSimultaneousCalls", m_MaxSimultaneousCalls);
    Bind(pFX, u"ProjectCallBackOptions", m_ProjectCallBackOptions);
    Bind(pFX, u"ProjectCallBackScript", m_ProjectCallBackScript);
    Bind(pFX, u"NoFreshCallsOutsideShifts", m_NoFreshCallsOutsideShifts);
    Bind(pFX, u"NoAnswerTime", m_NoAnswerTime);
    Bind(pFX, u"AnswerMachineDetection", m_AnswerMachineDetection);
    Bind(pFX, u"FaxDetection", m_FaxDetection);
    Bind(pFX, u"ScriptID", m_ScriptID);
    Bind(pFX, u"IsForceUnusedContacts", m_IsForceUnusedContacts);
    // The only column here bound to a double.
    Bind(pFX, u"ForceUnusedContactsLevel", m_ForceUnusedContactsLevel);
}
