// CQryCodingOperation: the binding of [Statistic_CodingOperation], one row per coding operation; both statistics
// stores use it, the ADO store through its ADO side.
#pragma once

#include "server/stats/statbinding.h"

class CQryCodingOperation : public CStatDualBinding {
public:
    CQryCodingOperation(BOOL bAccess, CDatabase* pDatabase);

    // "[SessionApiID] = %d"; -1 matches no row.
    BOOL FilterBySessionApiID(LONG sessionApiId);

    LONG m_OperationID = 0;
    LONG m_SessionApiID = 0;
    LONG m_CodingGroupID = 0;
    LONG m_SurveyID = 0;
    COleDateTime m_OperationTime = StatNullDate();
    COleDateTime m_OperationTimeUTC = StatNullDate();
    LONG m_OperationType = 0;
    LONG m_InterviewID = 0;
    CString m_LoopIDs;
    LONG m_QuestionID = 0;
    LONG m_DataType = 0;
    CString m_DataBefore;
    CString m_DataAfter;

    BOOL m_bAccess;  // kept as given; nothing reads it

protected:
    void BindColumns(CStatExchange& x) override;
};
