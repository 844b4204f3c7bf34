// CQryObjectSkillsValues: the binding of the table its caller names: the skill values of agents, in a table the caller names.
#pragma once

#include "server/configdb/configbinding.h"

class CQryObjectSkillsValues : public CConfigBinding {
public:
    CQryObjectSkillsValues(const CString& strTable, CDatabase* pDatabase);
    ~CQryObjectSkillsValues() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ObjectID] = %d"
    BOOL FilterByObjectID(int nObjectId);

    LONG m_ObjectID = -1;
    LONG m_SkillID = -1;
    LONG m_Value = -1;
};
