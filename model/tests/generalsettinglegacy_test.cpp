// General settings: the object for a setting id, and the readers of the settings that older installations
// kept under "Software\Vantrel\QEL\<section>" (the user's profile file before the machine's).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "infra/ini/inifilebase.h"
#include "model/settings/generalsetting.h"
#include "testsupport/tempdir.h"

namespace {

// The profile paths and root keys are static state of CIniFileBase. Each test therefore gets its
// own directory, sets the paths, writes both files and then opens the keys.
class GeneralSettingLegacy : public ::testing::Test {
protected:
    void SetUp() override
    {
        CIniFileBase::SetProfileFiles(m_dir.Path("user.profile"), m_dir.Path("machine.profile"));
        // The entries differ from the machine's on purpose: "Shared" is 1 here and 9 there, so a
        // value read tells which file it came from, while "LogFile" and "Empty" hold nothing here
        // that counts as a text.
        Write("user.profile",
              "[Software\\Vantrel\\QEL\\Settings]\n"
              "\"Shared\"=dword:1\n"
              "\"Two\"=dword:2\n"
              "\"Zero\"=dword:0\n"
              "\"Wide\"=hex(3):01,02,03,04,05,06,07,08\n"
              "\"LogFile\"=dword:7\n"
              "\"Empty\"=\"\"\n"
              "\"Path\"=expand:\"%HOME%/log\"\n"
              "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n");
        Write("machine.profile",
              "[Software\\Vantrel\\QEL\\Settings]\n"
              "\"Shared\"=dword:9\n"
              "\"MachineOnly\"=dword:42\n"
              "\"LogFile\"=\"/var/log/qel.txt\"\n"
              "\"Empty\"=\"machine\"\n"
              "[Software\\Vantrel\\QEL\\POP3]\n"
              "\"Address\"=\"pop.example\"\n");
        CString strError;
        // The keys are opened for the section "Other", yet the readers find "Settings" and "POP3"
        // beside it, so they do not depend on the section that was opened. A fatal check, since no
        // test means anything without open keys.
        ASSERT_TRUE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL\\Other", false, false, &strError)) << strError.ToUtf8();
    }
    void TearDown() override
    {
        // The keys are closed before the paths are cleared, so no open key refers to a profile
        // that is no longer set and the next test starts from nothing.
        CIniFileBase::CloseRootKeys();
        CIniFileBase::SetProfileFiles(CString(), CString());
    }
    void Write(const std::string& strName, const std::string& strText)
    {
        // Binary mode keeps the line ends exactly as the tests write them.
        std::ofstream out(m_dir.Utf8(strName), std::ios::binary);
        out << strText;
    }

    CTempDir m_dir;
};

TEST_F(GeneralSettingLegacy, NumbersUserBeforeMachine)
{
    // -5 is in neither file, so finding it afterwards proves that a failed read did not touch the
    // variable.
    LONG nValue = -5;
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryInt(u"Settings", u"Shared", nValue));
    EXPECT_EQ(1, nValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryInt(u"Settings", u"MachineOnly", nValue));
    EXPECT_EQ(42, nValue);
    nValue = -5;
    EXPECT_FALSE(CGeneralSetting::ReadLegacyRegistryInt(u"Settings", u"Missing", nValue));
    // A missing section is treated like a missing entry: the result is false and the value stays.
    EXPECT_FALSE(CGeneralSetting::ReadLegacyRegistryInt(u"Nothing", u"Shared", nValue));
    EXPECT_EQ(-5, nValue);

    bool bValue = false;
    // A number other than 0 reads as true, here 2; it need not be exactly 1.
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryBool(u"Settings", u"Two", bValue));
    EXPECT_TRUE(bValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryBool(u"Settings", u"Zero", bValue));
    EXPECT_FALSE(bValue);

    // Found, but more than 4 bytes: the value stays, and the caller can tell.
    bool bRead = true;
    nValue = -5;
    // The result says that the entry was found, and the last argument says whether its value was
    // taken. A caller that looks at the result alone would take the old -5 for the stored setting.
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryInt(u"Settings", u"Wide", nValue, &bRead));
    EXPECT_FALSE(bRead);
    EXPECT_EQ(-5, nValue);
    // Set to true first, so that an unread value wrongly taken as 0 would show.
    bValue = true;
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryBool(u"Settings", u"Wide", bValue, &bRead));
    EXPECT_FALSE(bRead);
    EXPECT_TRUE(bValue);
}

TEST_F(GeneralSettingLegacy, TextsSkipPlacesWithoutAText)
{
    CString strValue(u"old");
    // A number, then an empty text, in the user's file: the machine's text is taken.
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryString(u"Settings", u"LogFile", strValue));
    EXPECT_EQ(CString(u"/var/log/qel.txt"), strValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryString(u"Settings", u"Empty", strValue));
    EXPECT_EQ(CString(u"machine"), strValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryString(u"Settings", u"Path", strValue));
    // The reader returns the variable as it is written; expanding it is left to the caller.
    EXPECT_EQ(CString(u"%HOME%/log"), strValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryString(u"Settings", u"List", strValue));
    EXPECT_EQ(CString(u"a"), strValue);
    EXPECT_TRUE(CGeneralSetting::ReadLegacyRegistryString(u"POP3", u"Address", strValue));
    EXPECT_EQ(CString(u"pop.example"), strValue);
    strValue = u"kept";
    // "Shared" is a number in both files, so the search runs through both places without a text,
    // reports false and leaves the variable alone.
    EXPECT_FALSE(CGeneralSetting::ReadLegacyRegistryString(u"Settings", u"Shared", strValue));
    EXPECT_EQ(CString(u"kept"), strValue);
}

TEST(GeneralSetting, ObjectForASettingId)
{
    // The object type stays 24 whatever the id; an object made without an id has -1.
    const CGeneralSetting setting(6);
    EXPECT_EQ(6, setting.GetId());
    EXPECT_EQ(24, setting.GetObjectType());
    const CGeneralSetting none;
    EXPECT_EQ(-1, none.GetId());
    EXPECT_EQ(24, none.GetObjectType());
    CGeneralSetting copy(setting);
    EXPECT_TRUE(copy == setting);
}

}  // namespace
