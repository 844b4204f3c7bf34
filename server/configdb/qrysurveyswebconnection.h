// CQrySurveysWebConnection: the binding of [SurveysWebConnections]: under which name a survey is published on a web-interviewing
// connection and whether it is online there.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveysWebConnection : public CConfigBinding {
public:
    explicit CQrySurveysWebConnection(CDatabase* pDatabase);
    ~CQrySurveysWebConnection() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[SurveyId] = %ld AND [WebConnectionID] = %ld"
    BOOL FilterBySurveyIDAndWebConnectionID(LONG nSurveyId, LONG nWebConnectionId);

    LONG m_SurveyID = 0;
    LONG m_WebConnectionID = 0;
    CString m_ExternalName;
    BOOL m_IsOnline = FALSE;
};
