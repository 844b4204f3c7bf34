// CQryCodingGroup: the binding of [CodingGroups]: the groups of agents who code the interviews of a survey.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCodingGroup : public CConfigBinding {
public:
    explicit CQryCodingGroup(CDatabase* pDatabase);
    ~CQryCodingGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_CodingGroupID = 0;
    CString m_Name;
    CString m_Description;
    LONG m_SurveyID = 0;
    BOOL m_Deleted = FALSE;
    // The table declares the coded question as a number; the group keeps its decimal text.
    LONG m_CodedQuestion = 0;
    CString m_Context;
    LONG m_InterviewSelection = 0;
    CString m_InterviewScript;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
