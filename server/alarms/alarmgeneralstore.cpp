#include "server/alarms/alarmgeneralstore.h"

#include "server/configdb/qeldbodbc.h"

CQelDbAlarmGeneralStore::CQelDbAlarmGeneralStore(std::shared_ptr<IQelDb> pDb) : m_pDb(std::move(pDb))
{
}

bool CQelDbAlarmGeneralStore::SaveAlarmGeneral(LONG nAlarmId, bool bAlarmOn, LONG nValue, const CString& strAlarmName)
{
    return m_pDb->SaveAlarmGeneral(nAlarmId, bAlarmOn, nValue, strAlarmName);
}

std::unique_ptr<IAlarmGeneralStore> CQelDbAlarmGeneralStore::Open()
{
    return std::make_unique<CQelDbAlarmGeneralStore>(
        std::make_shared<CQelDbODBC>(false /*bReadOnly*/, false /*bShowErrors*/, true /*bConnectNow*/));
}
