// CQryObjectGroup: the binding of [dbo].[ObjectGroup]: the object groups: numbered sets of object Ids, one row per member.
#pragma once

#include "server/configdb/configbinding.h"

class CQryObjectGroup : public CConfigBinding {
public:
    explicit CQryObjectGroup(CDatabase* pDatabase);
    ~CQryObjectGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_ObjectGroupID = 0;
    LONG m_ObjectID = 0;
};
