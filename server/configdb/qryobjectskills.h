// CQryObjectSkills: the binding of the table its caller names: the skill requirements of one owner kind (e-mail boxes, inbound numbers, the two channels of web boxes), in a table the caller names.
#pragma once

#include "server/configdb/configbinding.h"

class CQryObjectSkills : public CConfigBinding {
public:
    CQryObjectSkills(const CString& strTable, CDatabase* pDatabase);
    ~CQryObjectSkills() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ObjectID] = %d"
    BOOL FilterByObjectID(int nObjectId);

    LONG m_ObjectID = -1;
    LONG m_SkillID = -1;
    LONG m_Weight = -1;
    LONG m_Minimum = -1;
};
