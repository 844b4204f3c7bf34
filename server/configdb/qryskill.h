// CQrySkill: the binding of [Skills]: the skill definitions.
#pragma once

#include "server/configdb/configbinding.h"

// Holds one skill row with its default value, weight and minimum. They are kept as stored: no
// range is checked, and nothing here compares the value with the minimum.
class CQrySkill : public CConfigBinding {
public:
    explicit CQrySkill(CDatabase* pDatabase);
    ~CQrySkill() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SkillID = 0;
    CString m_SkillName;
    LONG m_DefaultSkillValue = 0;
    LONG m_DefaultSkillWeight = 0;
    LONG m_DefaultSkillMinimum = 0;
    BOOL m_Dynamic = FALSE;
    BOOL m_Deleted = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
