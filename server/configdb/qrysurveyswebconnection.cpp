/*
 * Reads how surveys are published on web connections, and finds the entry for one survey on one
 * connection.
 */
#include "server/configdb/qrysurveyswebconnection.h"

CQrySurveysWebConnection::CQrySurveysWebConnection(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysWebConnections")
{
    m_nFields = 4;
}

CQrySurveysWebConnection::~CQrySurveysWebConnection() = default;

void CQrySurveysWebConnection::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // The column is SurveyId although the member ends in ID.
    Bind(pFX, u"SurveyId", m_SurveyID);
    Bind(pFX, u"WebConnectionID", m_WebConnectionID);
    Bind(pFX, u"ExternalName", m_ExternalName);
    Bind(pFX, u"IsOnline", m_IsOnline);
}

BOOL CQrySurveysWebConnection::FilterBySurveyIDAndWebConnectionID(LONG nSurveyId, LONG nWebConnectionId)
{
    CString strFilter;
    // Both conditions must hold: survey 12 and connection 3 give "[SurveyId] = 12 AND
    // [WebConnectionID] = 3".
    strFilter.Format(u"[SurveyId] = %ld AND [WebConnectionID] = %ld", nSurveyId, nWebConnectionId);
    return ApplyFilter(strFilter);
}
