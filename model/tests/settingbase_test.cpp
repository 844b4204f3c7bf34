/*
 * Tests a single setting: its limits and default, its typed texts, its choices, its equality and
 * its travel through property lists and XML. A setting holds a value, a default and a mark that
 * says which of the two is in force; integer reads are cut to the range on the way out.
 * CPlainSetting supplies its own type and range so that this can be tried apart from the
 * catalogue. The later tests use CGeneralSetting, whose id selects the description. Wrong use is
 * counted through g_nAsserts, which the fixture's base class supports.
 */
#include <gtest/gtest.h>

#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingcatalogue.h"
#include "model/settings/vocatrasetting.h"
#include "testsupport/timezone.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

// A setting with a free-standing description, for the behaviour of the setting object itself.
class CPlainSetting : public CSettingBase {
public:
    // The default is also written to the value field, so both agree until a test changes one of
    // them directly.
    explicit CPlainSetting(LONG nType, LONG nDefault = 0, LONG nMin = 0, LONG nMax = 0) : CSettingBase(SHORT(99), 5)
    {
        m_nType = nType;
        m_nLongValueDefault = nDefault;
        m_nLongValue = nDefault;
        m_nLongMinValue = nMin;
        m_nLongMaxValue = nMax;
    }
    // Leaves the description as the constructor set it, since no catalogue row stands behind this
    // class.
    bool ApplyCatalogue() override { return true; }
    // The order 2, 1 makes index and value differ at the start: index 0 holds value 2 and index 1
    // holds value 1.
    void SetLabels() { AddChoiceEntry(2, 64381), AddChoiceEntry(1, 64382); }
    // Skips the limits and leaves the default mark as it is, unlike SetLongValue.
    void SetRawLong(LONG n) { m_nLongValue = n; }
    void SetDefaultLong(LONG n) { m_nLongValueDefault = n; }
    LONG RawLong() const { return m_nLongValue; }
};

class SettingObjectTest : public xmltest::CAssertCounter {};

TEST_F(SettingObjectTest, IntegerValuesAreLimitedAndReturnToTheirDefault)
{
    CPlainSetting setting(SETTING_TYPE_LONG, 15000, 0, 240000);
    EXPECT_TRUE(setting.IsDefaultValue());
    EXPECT_EQ(setting.GetLongValue(), 15000);
    // 300000 lies above the maximum and is cut to 240000. Setting a value also takes the default
    // out of force.
    setting.SetLongValue(300000);
    EXPECT_EQ(setting.GetLongValue(), 240000);
    EXPECT_FALSE(setting.IsDefaultValue());
    // With true the default is read although the setting has a value of its own.
    EXPECT_EQ(setting.GetLongValue(true), 15000);
    setting.SetIsDefaultValue(true);
    EXPECT_EQ(setting.GetLongValue(), 15000);
    // Setting the mark also puts the default into the value field, so the earlier 240000 is gone
    // for good.
    EXPECT_EQ(setting.RawLong(), 15000);

    // A default outside the range reads clamped too; a stored value outside it reads as the limit.
    setting.SetDefaultLong(-5);
    EXPECT_EQ(setting.GetLongValue(), 0);
    // While the mark is set the value field is not read, so it is cleared before the out-of-range
    // value is planted.
    setting.SetIsDefaultValue(false);
    setting.SetRawLong(999999);
    EXPECT_EQ(setting.GetLongValue(), 240000);
}

TEST_F(SettingObjectTest, IntegerAndTextSettingWidensItsRange)
{
    // The range of 0 to 10 given here is not used: this type accepts every 32-bit number.
    CPlainSetting setting(SETTING_TYPE_LONG_STRING, 0, 0, 10);
    setting.SetLongValue(-2000000000);
    EXPECT_EQ(setting.GetLongValue(), -2000000000);
    // The smallest value is written as a difference because 2147483648 itself does not fit a
    // 32-bit integer.
    EXPECT_EQ(setting.GetMinValue(), -2147483647 - 1);
    EXPECT_EQ(setting.GetMaxValue(), 2147483647);
}

TEST_F(SettingObjectTest, ClearingTheDefaultMarkKeepsTheValueFields)
{
    CPlainSetting setting(SETTING_TYPE_LONG, 7, 0, 100);
    setting.SetRawLong(42);
    // Clearing the mark only switches which field is read. The planted 42 appears, not the default
    // 7, so a value stored earlier comes back into force.
    setting.SetIsDefaultValue(false);
    EXPECT_EQ(setting.GetLongValue(), 42);
}

TEST_F(SettingObjectTest, EditorRefusesOutOfRangeInputWithItsMessage)
{
    CPlainSetting setting(SETTING_TYPE_LONG, 60, 10, 240);
    CString strError;
    // The limits belong to the range, so 240 passes and 241 fails. Unlike SetLongValue, this check
    // refuses the input instead of cutting it.
    EXPECT_TRUE(setting.CheckLongInput(240, strError));
    EXPECT_TRUE(strError.IsEmpty());
    EXPECT_FALSE(setting.CheckLongInput(241, strError));
    EXPECT_EQ(xmltest::U8(strError), "The value should be between 10 and 240");
}

TEST_F(SettingObjectTest, TimeOfDayTexts)
{
    // Hours and minutes may have one or two digits. Characters after the minutes are ignored, so
    // "12:5x" reads as 12:05, while a missing part, a third hour digit or a number past 23 or 59
    // refuses the whole text.
    struct {
        const char16_t* pszText;
        bool bValid;
        int nHour;
        int nMinute;
    } cases[] = {
        {u"7:5", true, 7, 5},   {u"07:05", true, 7, 5}, {u"12:5x", true, 12, 5}, {u"7:", false, 0, 0},
        {u"123:00", false, 0, 0}, {u"24:00", false, 0, 0}, {u"12:60", false, 0, 0}, {u":30", false, 0, 0},
        {u"0:0", true, 0, 0},
    };
    for (const auto& c : cases) {
        CPlainSetting setting(SETTING_TYPE_TIME_OF_DAY);
        // A known start of 01:01 shows that a refused text leaves the earlier time untouched.
        setting.SetDateTimeValue(CSettingBase::MakeTimeOfDay(1, 1));
        EXPECT_EQ(setting.SetTimeOfDayText(c.pszText), c.bValid) << xmltest::U8(c.pszText);
        const int nHour = c.bValid ? c.nHour : 1;
        const int nMinute = c.bValid ? c.nMinute : 1;
        EXPECT_EQ(setting.GetDateTimeValue(), CSettingBase::MakeTimeOfDay(nHour, nMinute)) << xmltest::U8(c.pszText);
    }
    CPlainSetting setting(SETTING_TYPE_TIME_OF_DAY);
    setting.SetTimeOfDayText(u"7:5");
    EXPECT_EQ(xmltest::U8(setting.GetTimeOfDayText()), "07:05");
}

TEST_F(SettingObjectTest, UtcTimeOfDayIsEnteredAndShownLocally)
{
    CScopedTimeZone zone("America/New_York");  // UTC-5 on the day a time of day is kept on
    // Five hours are added on entry: 08:00 becomes 13:00, and 22:30 becomes 03:30 on 2 January
    // 2000. The stored date therefore moves by a day, and reading must still return 22:30.
    const struct {
        const char16_t* pszLocal;
        COleDateTime odtUTC;
    } cases[] = {
        {u"08:00", CSettingBase::MakeTimeOfDay(13, 0)},
        {u"22:30", COleDateTime(2000, 1, 2, 3, 30, 0)},  // the next day in UTC
    };
    for (const auto& c : cases) {
        CPlainSetting setting(SETTING_TYPE_UTC_TIME_OF_DAY);
        ASSERT_TRUE(setting.SetLocalTimeOfDayText(c.pszLocal));
        EXPECT_EQ(CTimeTools::Format(setting.GetDateTimeValue(), CTimeTools::df_transfer),
                  CTimeTools::Format(c.odtUTC, CTimeTools::df_transfer));
        EXPECT_EQ(setting.GetLocalTimeOfDayText(), CString(c.pszLocal));
    }
}

TEST_F(SettingObjectTest, WrongTypedAccessIsAnInternalErrorThatStillReads)
{
    CPlainSetting setting(SETTING_TYPE_STRING);
    // Reading a text setting as an integer asserts once in a debug build, yet it returns 0 and the
    // program goes on.
    EXPECT_EQ(setting.GetLongValue(), 0);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
}

TEST_F(SettingObjectTest, Choices)
{
    CPlainSetting setting(SETTING_TYPE_CHOICE, 2, 0, 2);
    setting.SetLabels();
    EXPECT_EQ(setting.GetChoiceCount(), 2);
    EXPECT_EQ(setting.FindChoice(1), 1);
    // 0 lies within the range of 0 to 2 but has no label, so it is not found. The search goes by
    // value and returns an index.
    EXPECT_EQ(setting.FindChoice(0), -1);
    EXPECT_EQ(xmltest::U8(setting.GetChoiceTextOfValue(2)), "Update immediately");
    EXPECT_TRUE(setting.GetChoiceTextOfValue(7).IsEmpty());
    // Index 2 is one past the last choice and index 5 is far outside. Both read as empty results,
    // and the two asserts counted at the end match these two bad indexes.
    EXPECT_EQ(setting.GetChoiceValue(2), 0);
    EXPECT_TRUE(setting.GetChoiceText(5).IsEmpty());
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
}

TEST_F(SettingObjectTest, EqualityCoversRestartMarkAndChoiceLabels)
{
    CGeneralSetting a(515);
    CGeneralSetting b(a);
    EXPECT_TRUE(a.IsEqualSetting(b));
    // Only the restart mark differs now, so it must take part in the comparison.
    b.SetRestartPending(true);
    EXPECT_FALSE(a.IsEqualSetting(b));
    CGeneralSetting c(702);
    CGeneralSetting d(702);
    // Both settings have the same id and value; the additional label alone makes them unequal.
    d.AddChoice(9, 1);
    EXPECT_FALSE(c.IsEqualSetting(d));
}

TEST_F(SettingObjectTest, PropertyListCarriesTheValueAndTakesTheCatalogueOverTheText)
{
    CGeneralSetting setting(23);
    CPropertyList list(setting.ToPropertyList().GetString());
    EXPECT_TRUE(list.GetPropertyBool(u"IsDefaultValue"));
    // The value fields travel as they are, also while the default is in force.
    EXPECT_EQ(list.GetPropertyLong(u"Value", -1), 0);
    EXPECT_EQ(list.GetPropertyLong(u"Type"), 2);

    CPropertyList incoming;
    // The name and type sent here contradict the catalogue row of id 23. The id decides: name,
    // type and range come from the row, while the restart mark and the value come from the text.
    incoming.SetProperty(u"Id", int32_t(23));
    incoming.SetProperty(u"Name", u"Renamed");
    incoming.SetProperty(u"Type", int32_t(3));
    incoming.SetProperty(u"Restart", true);
    incoming.SetProperty(u"Value", int32_t(999999));
    CGeneralSetting read;
    read.FromPropertyList(incoming.GetString());
    EXPECT_EQ(read.GetId(), 23);
    EXPECT_EQ(read.GetType(), SETTING_TYPE_LONG);
    EXPECT_EQ(xmltest::U8(read.GetName()), "15~Unresponsive time-out (ms)");
    EXPECT_TRUE(read.IsRestartPending());
    // The text carried a value but no default mark, so the value is in force, and 999999 reads as
    // the limit of 240000.
    EXPECT_FALSE(read.IsDefaultValue());
    EXPECT_EQ(read.GetLongValue(), 240000);
}

TEST_F(SettingObjectTest, XmlRoundTrip)
{
    CGeneralSetting setting(20);
    // The angle brackets make the round trip depend on escaping in the writer and unescaping in
    // the reader.
    setting.SetStringValue(u"Q<E>L");
    const CString strXml = CXmlSerializable::ObjectToXml(&setting);
    EXPECT_NE(strXml.Find(u"<GeneralSetting "), -1) << xmltest::U8(strXml);
    EXPECT_NE(strXml.Find(u"StringValue=\"Q&lt;E&gt;L\""), -1) << xmltest::U8(strXml);
    auto pNode = xmltest::Parse(strXml);
    // The reader gets the same id first, so it already has the text type when the value arrives.
    CGeneralSetting read(20);
    read.LoadFromXml(pNode.get());
    EXPECT_EQ(xmltest::U8(read.GetStringValue()), "Q<E>L");
    EXPECT_FALSE(read.IsDefaultValue());
}

TEST_F(SettingObjectTest, SecretsNeverLeaveInClearText)
{
    // These are the ids that carry F_SECRET in the catalogue. Both outgoing forms must show the
    // mask "***" in place of the value.
    for (LONG nId : {604, 616, 658, 660}) {
        CGeneralSetting setting(nId);
        ASSERT_TRUE(setting.IsSecret()) << nId;
        setting.SetStringValue(u"Geheim42");
        const CString strXml = CXmlSerializable::ObjectToXml(&setting);
        const CString strList = setting.ToPropertyList();
        EXPECT_EQ(strXml.Find(u"Geheim42"), -1) << xmltest::U8(strXml);
        EXPECT_EQ(strList.Find(u"Geheim42"), -1) << xmltest::U8(strList);
        EXPECT_NE(strXml.Find(u"StringValue=\"***\""), -1) << xmltest::U8(strXml);

        // What comes back masked keeps, or gets back, the stored value.
        CGeneralSetting echo(setting);
        echo.FromPropertyList(strList);
        EXPECT_EQ(xmltest::U8(echo.GetStringValue()), "Geheim42");
        CGeneralSetting xmlEcho(setting);
        xmlEcho.LoadFromXml(xmltest::Parse(strXml).get());
        EXPECT_EQ(xmltest::U8(xmlEcho.GetStringValue()), "Geheim42");
        // A new object has no stored value to keep, so the mask reads as empty and is never taken
        // for the secret itself. RestoreSecretFrom then fills the value in from the old setting; a
        // caller that reads into a new object needs this step before it stores the result.
        CGeneralSetting fresh;
        fresh.FromPropertyList(strList);
        EXPECT_EQ(xmltest::U8(fresh.GetStringValue()), "");
        fresh.RestoreSecretFrom(setting);
        EXPECT_EQ(xmltest::U8(fresh.GetStringValue()), "Geheim42");
    }
    // A neighbour of 604 without the secret flag, to show that the mark is set row by row.
    CGeneralSetting plain(603);
    EXPECT_FALSE(plain.IsSecret());
}

}  // namespace
