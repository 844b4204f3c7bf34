/*
 * Binds the four columns of [Alarm_General] to members and can restrict the recordset to the row
 * of one alarm code.
 */
#include "server/configdb/qryalarmgeneral.h"

CQryAlarmGeneral::CQryAlarmGeneral(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Alarm_General")
{
    m_nFields = 4;
}

CQryAlarmGeneral::~CQryAlarmGeneral() = default;

void CQryAlarmGeneral::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"AlarmId", m_AlarmId);
    Bind(pFX, u"AlarmOn", m_AlarmOn);
    Bind(pFX, u"Value", m_Value);
    Bind(pFX, u"AlarmName", m_AlarmName);
}

BOOL CQryAlarmGeneral::FilterByAlarmId(int nAlarmId)
{
    CString strFilter;
    // The caller passes the full alarm code: for the pause with Id 7 that is 1007, giving
    // "[AlarmId] = 1007".
    strFilter.Format(u"[AlarmId] = %d", nAlarmId);
    return ApplyFilter(strFilter);
}
