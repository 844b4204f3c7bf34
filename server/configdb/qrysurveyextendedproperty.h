// CQrySurveyExtendedProperty: the binding of [SurveysExtendedProperties]: the extended properties of survey tasks, one row per survey and value number.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveyExtendedProperty : public CConfigBinding {
public:
    explicit CQrySurveyExtendedProperty(CDatabase* pDatabase);
    ~CQrySurveyExtendedProperty() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[SurveyID] = %d"
    BOOL FilterBySurveyID(LONG nSurveyId);

    LONG m_SurveyID = 0;
    LONG m_ValueID = 0;
    CString m_Value;
};
