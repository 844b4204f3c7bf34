// The general settings and the general alarm options in the configuration database, on both backends.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "model/alarms/alarmoptionbase.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/alarms/alarmoption.h"
#include "server/tests/alarmtestcentre.h"
#include "server/tests/configtablestestenv.h"

namespace {

class ConfigSettingsTest : public CConfigTablesTest {
protected:
    std::vector<std::tuple<LONG, bool, LONG>> Rows(const CAlarmOptionBase& options)
    {
        std::vector<std::tuple<LONG, bool, LONG>> rows;
        for (const CAlarmGeneralRow& row : options.GetGeneralRows()) rows.emplace_back(row.m_nAlarmId, row.m_bOn, row.m_nValue);
        return rows;
    }
};

TEST_P(ConfigSettingsTest, GeneralSettingsOfEveryTypeRoundTrip)
{
    // One setting of each value type the general catalogue uses.
    CSettings::SetBool(GS_ALLOW_LISTEN_IN_PARTICIPATION, false);
    CSettings::SetInt(GS_TIME_BETWEEN_ALARM_CHECKS, 17);
    CSettings::SetString(GS_PROJECT_KRX_PATH, CString(u"C:\\krx\\it's"));
    CSettings::SetDateTime(GS_PROJECT_KRX_CREATION_DATE, COleDateTime(2024, 2, 29, 13, 14, 15));
    CSettings::SetInt(GS_LISTS_FIELDS_TO_ENCRYPT_BY_DEFAULT_FOR_NEW_LISTS, 2);
    CSettings::SetDateTime(GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_START_TIME_HH_MM, CSettingBase::MakeTimeOfDay(6, 30));
    // A name longer than its column keeps its first 50 characters.
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 9);
    // The default restriction row that the create-and-check run put in is loaded with the others.
    ASSERT_TRUE(m_pDb->SaveGeneralSettingList());
    EXPECT_EQ(Text(CString(u"SELECT [Description] FROM [GeneralSettings] WHERE [ID]=18")),
              CString(u"12~Minimum time between alarms when writing error "));

    CGeneralSetting::EraseAll();
    ASSERT_TRUE(m_pDb->GetGeneralSettingList());
    EXPECT_FALSE(CSettings::GetBool(GS_ALLOW_LISTEN_IN_PARTICIPATION));
    EXPECT_EQ(CSettings::GetInt(GS_TIME_BETWEEN_ALARM_CHECKS), 17);
    EXPECT_EQ(CSettings::GetString(GS_PROJECT_KRX_PATH), CString(u"C:\\krx\\it's"));
    EXPECT_EQ(CSettings::GetDateTime(GS_PROJECT_KRX_CREATION_DATE).Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-02-29 13:14:15"));
    EXPECT_EQ(CSettings::GetInt(GS_LISTS_FIELDS_TO_ENCRYPT_BY_DEFAULT_FOR_NEW_LISTS), 2);
    EXPECT_EQ(CSettings::GetDateTime(GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_START_TIME_HH_MM).Format(u"%H:%M"), CString(u"06:30"));
    EXPECT_EQ(CSettings::GetInt(GS_DEFAULT_RESTRICTION_ID), 2);
    EXPECT_FALSE(CSettings::GetGeneralSetting(GS_TIME_BETWEEN_ALARM_CHECKS)->IsDefaultValue());

    // Back at its default, a setting has no row, and loads as its default again.
    std::shared_ptr<CSettingBase> pEdit = CSettings::EditSetting(GS_TIME_BETWEEN_ALARM_CHECKS, SETTING_KIND_GENERAL);
    pEdit->SetIsDefaultValue(true);
    ASSERT_TRUE(m_pDb->SaveGeneralSetting(dynamic_cast<const CGeneralSetting&>(*pEdit)));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [GeneralSettings] WHERE [ID]=10")), 0);
    ASSERT_TRUE(m_pDb->GetGeneralSettingList());
    EXPECT_EQ(CSettings::GetInt(GS_TIME_BETWEEN_ALARM_CHECKS), 2);
    EXPECT_TRUE(CSettings::GetGeneralSetting(GS_TIME_BETWEEN_ALARM_CHECKS)->IsDefaultValue());
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSettingsTest, UnknownSettingRowsStayAndAFailedLoadKeepsTheRegistry)
{
    Exec(CString(u"INSERT INTO [GeneralSettings] ([ID], [Value]) VALUES (99999, 5)"));
    ASSERT_TRUE(m_pDb->GetGeneralSettingList());
    EXPECT_EQ(CGeneralSetting::GetObject(99999), nullptr);
    EXPECT_NE(CGeneralSetting::GetObject(GS_DEFAULT_RESTRICTION_ID), nullptr);
    ASSERT_TRUE(m_pDb->SaveGeneralSettingList());
    EXPECT_EQ(Int(CString(u"SELECT [Value] FROM [GeneralSettings] WHERE [ID]=99999")), 5);

    // A load that fails changes nothing: a half-read registry would be saved back over the table.
    Exec(CString(u"DROP TABLE [GeneralSettings]"));
    EXPECT_FALSE(m_pDb->GetGeneralSettingList());
    EXPECT_EQ(CSettings::GetInt(GS_DEFAULT_RESTRICTION_ID), 2);
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0].Find(u"Database error '"), 0);
    EXPECT_NE(m_log.Errors()[0].Find(u"' in CQelDbODBC::GetGeneralSettingList"), -1);
}

TEST_P(ConfigSettingsTest, AlarmOptionsRoundTripRowByRow)
{
    CAlarmOptionBase options;
    options.SetFromString(CString(u"1:30;9:90;11:40;50:12;55:0;80:3;91:4096;807:0;808:5;812:70;95:0;"));
    // Thresholds of switched-off entries are kept as well.
    options.SetAlarmTime(2, COleDateTimeSpan(0, 0, 1, 5));
    options.SetAlarmThreshold(10, 90);
    options.StorePauseAlarm(3, true, COleDateTimeSpan(0, 0, 5, 0));
    options.StorePauseAlarm(4, false, COleDateTimeSpan(0, 0, 0, 20));
    for (const CAlarmGeneralRow& row : options.GetGeneralRows())
        ASSERT_TRUE(m_pDb->SaveAlarmGeneral(row.m_nAlarmId, row.m_bOn, row.m_nValue, row.m_strName));
    for (LONG nPauseId : {3, 4}) {
        const CAlarmGeneralRow row =
            CAlarmOptionBase::MakePauseRow(nPauseId, options.IsPauseAlarmEnabled(nPauseId), options.GetPauseAlarmTime(nPauseId));
        ASSERT_TRUE(m_pDb->SaveAlarmGeneral(row.m_nAlarmId, row.m_bOn, row.m_nValue, row.m_strName));
    }
    EXPECT_EQ(Text(CString(u"SELECT [AlarmName] FROM [Alarm_General] WHERE [AlarmId]=1003")), CString(u"Dynamic Pause"));
    EXPECT_EQ(Text(CString(u"SELECT [AlarmName] FROM [Alarm_General] WHERE [AlarmId]=11")), CString(u"General busy memeber"));

    CAlarmOptionBase loaded;
    ASSERT_TRUE(m_pDb->GetAlarmGeneral(loaded));
    EXPECT_EQ(loaded.GetString(), options.GetString());
    EXPECT_EQ(Rows(loaded), Rows(options));
    EXPECT_EQ(loaded.GetPauseString(), CString(u"3:1:300;4:0:20;"));

    // A saved alarm that has a row is changed in its row; rows left by older versions change nothing.
    ASSERT_TRUE(m_pDb->SaveAlarmGeneral(1, false, 31, CString(u"General Talking")));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Alarm_General] WHERE [AlarmId]=1")), 1);
    Exec(CString(u"INSERT INTO [Alarm_General] ([AlarmId], [AlarmOn], [value]) VALUES (7, 1, 3);"
                 u"UPDATE [Alarm_General] SET [value]=70000 WHERE [AlarmId]=10"));
    CAlarmOptionBase reloaded;
    ASSERT_TRUE(m_pDb->GetAlarmGeneral(reloaded));
    EXPECT_FALSE(reloaded.IsAlarmOn(1));
    EXPECT_EQ(reloaded.GetAlarmTime(1).GetTotalSeconds(), 31);
    EXPECT_EQ(reloaded.GetAlarmThreshold(10), 4464);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSettingsTest, OptionChangesSaveTheirRowsAndLoadingSavesNone)
{
    SetIds<EObjectType::Pause>({5});
    alarmtest::CTestAlarmCentre centre;
    CAlarmOption option(centre);  // saves through the configuration database
    option.SetFromString(CString(u"50:3;1:60;"));
    option.SetPauseAlarm(5, true, COleDateTimeSpan(0, 0, 1, 30));
    option.SetFromString(CString(u"50:4;1:60;"));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Alarm_General]")), 3);
    EXPECT_EQ(Int(CString(u"SELECT [value] FROM [Alarm_General] WHERE [AlarmId]=50")), 4);
    EXPECT_EQ(Int(CString(u"SELECT [value] FROM [Alarm_General] WHERE [AlarmId]=1")), 60);
    EXPECT_EQ(Int(CString(u"SELECT [value] FROM [Alarm_General] WHERE [AlarmId]=1005")), 90);
    EXPECT_EQ(Text(CString(u"SELECT [AlarmName] FROM [Alarm_General] WHERE [AlarmId]=50")), CString(u"Vocatra: Unread Email"));

    // The load fills the server's object through the setters and the store of pause alarms: no row is
    // saved back.
    CAlarmOption& loaded = centre.Option();
    ASSERT_TRUE(m_pDb->GetAlarmGeneral(loaded));
    EXPECT_TRUE(centre.m_arrRows.empty());
    EXPECT_EQ(loaded.GetString(), option.GetString());
    EXPECT_EQ(loaded.GetPauseString(), CString(u"5:1:90;"));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    // A row that cannot be saved is reported; the change stays in effect and the other rows are still saved.
    Exec(CString(u"DROP TABLE [Alarm_General]"));
    option.SetFromString(CString(u"2:10;9:20;"));  // 1 and 50 off, 2 and 9 on
    EXPECT_EQ(option.GetString(), CString(u"2:10;9:20;83:0;"));
    const std::vector<CString> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 4u);
    for (const CString& strError : errors) EXPECT_NE(strError.Find(u"' in CQelDbODBC::SaveAlarmGeneral"), -1) << strError.ToUtf8();
}

QEL_INSTANTIATE_BACKENDS(ConfigSettingsTest);

}  // namespace
