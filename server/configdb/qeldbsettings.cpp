// The general alarm options and the general settings in the configuration database.
#include <memory>
#include <vector>

#include "model/alarms/alarmoptionbase.h"
#include "model/settings/generalsetting.h"
#include "server/configdb/configsettingrow.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryalarmgeneral.h"
#include "server/configdb/qrygeneralsettings.h"

// ---- Alarm options --------------------------------------------------------------------------------------

bool CQelDbODBC::GetAlarmGeneral(CAlarmOptionBase& options)
{
    if (!CheckConnection()) return false;
    try {
        CQryAlarmGeneral rs(&m_database);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) options.ApplyStoredRow(rs.m_AlarmId, rs.m_AlarmOn != FALSE, rs.m_Value);
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetAlarmGeneral"));
        return false;
    }
}

bool CQelDbODBC::SaveAlarmGeneral(LONG nAlarmId, bool bOn, LONG nValue, const CString& strName)
{
    if (!CheckConnection()) return false;
    try {
        CQryAlarmGeneral rs(&m_database);
        rs.FilterByAlarmId(nAlarmId);
        rs.Open();
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_AlarmId = nAlarmId;
        } else {
            rs.Edit();
        }
        rs.m_AlarmOn = bOn ? TRUE : FALSE;
        rs.m_Value = nValue;
        rs.m_AlarmName = strName;
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveAlarmGeneral"));
        return false;
    }
}

// ---- General settings -----------------------------------------------------------------------------------

bool CQelDbODBC::GetGeneralSettingList()
{
    // Read whole before the registry changes: a setting missing from a half-read registry would be made
    // at its default and then saved back, deleting its row.
    std::vector<std::shared_ptr<CGeneralSetting>> settings;
    try {
        CQryGeneralSettings rs(&m_database);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pSetting = std::make_shared<CGeneralSetting>(rs.m_ID);
            if (ReadSettingRow(*pSetting, rs)) settings.push_back(pSetting);
        }
        rs.Close();
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetGeneralSettingList"));
        return false;
    }
    CGeneralSetting::EraseAll();
    for (const auto& pSetting : settings) CGeneralSetting::Add(pSetting, true);
    return true;
}

bool CQelDbODBC::SaveGeneralSetting(const CGeneralSetting& setting)
{
    if (!CheckConnection()) return false;
    try {
        CQryGeneralSettings rs(&m_database);
        rs.FilterByID(setting.GetId());
        SaveSettingRow(rs, setting, [](CQryGeneralSettings&) {});
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveGeneralSetting"));
        return false;
    }
}

bool CQelDbODBC::SaveGeneralSettingList()
{
    if (!CheckConnection()) return false;
    // A setting that fails is logged by its save and the others are still saved.
    CGeneralSetting::Loop loop(true);
    while (loop.HasNext()) {
        if (std::shared_ptr<const CGeneralSetting> pSetting = loop.GetNext()) SaveGeneralSetting(*pSetting);
    }
    return true;
}
