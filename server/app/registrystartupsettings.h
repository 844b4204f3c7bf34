// The start-up's text settings (working directory, master key file) from the settings registry; a changed
// value is saved through the configuration database.
#pragma once

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/app/startup.h"
#include "server/configdb/qeldb.h"

class CRegistryStartupSettings : public IStartupSettings {
public:
    explicit CRegistryStartupSettings(IQelDb& db) : m_db(db) {}
    bool GetTextSetting(int nId, CString& strValue) override
    {
        if (!CSettings::GetGeneralSetting(nId)) return false;
        strValue = CSettings::GetString(nId);
        return true;
    }
    void SaveTextSetting(int nId, const CString& strValue) override
    {
        CSettings::SetString(nId, strValue);
        if (auto pSetting = CSettings::GetGeneralSetting(nId)) m_db.SaveGeneralSetting(*pSetting);
    }

private:
    IQelDb& m_db;
};
