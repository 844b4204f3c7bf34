// CQryAlarmGeneral: the binding of [Alarm_General]: the general alarm options, one row per alarm code (1000 plus the pause Id for a pause alarm).
#pragma once

#include "server/configdb/configbinding.h"

class CQryAlarmGeneral : public CConfigBinding {
public:
    explicit CQryAlarmGeneral(CDatabase* pDatabase);
    ~CQryAlarmGeneral() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[AlarmId] = %d"
    BOOL FilterByAlarmId(int nAlarmId);

    LONG m_AlarmId = 0;
    BOOL m_AlarmOn = FALSE;
    LONG m_Value = 0;
    CString m_AlarmName;
};
