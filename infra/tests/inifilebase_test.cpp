/*
 * Exercises CIniFileBase, which serves settings from a user profile file and a machine profile
 * file through static calls. Each test writes the files it needs, opens the profile, and compares
 * the values returned and often the file text on disk. A read tries the user file, then the
 * machine file, then the caller's default; writes go to the user file, which can also receive
 * missing defaults. The paths and the open state are static, so the fixture sets the paths before
 * each test and closes and resets them afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "infra/ini/inifilebase.h"
#include "platform/profilefile.h"
#include "platform/tests/testfolder.h"
#include "platform/winapp.h"

namespace {

// The two profile files in a folder of the test's own; the profile is closed again at the end.
class IniFileBaseTest : public ::testing::Test {
protected:
    // Only the paths are set here. Each test opens the profile itself, after writing the files, so
    // that their content is there when it is loaded.
    void SetUp() override
    {
        CIniFileBase::SetProfileFiles(CString::FromUtf8(User()), CString::FromUtf8(Machine()));
    }
    // Closes before the paths are cleared, while the folder still exists, since m_dir is destroyed
    // after TearDown. Without this the static state would carry over into the next test.
    void TearDown() override
    {
        CIniFileBase::CloseRootKeys();
        CIniFileBase::SetProfileFiles(CString(), CString());
    }
    std::string User() const { return m_dir.File("user/qel.profile"); }
    std::string Machine() const { return m_dir.File("machine/qel.profile"); }
    static void Write(const std::string& strPath, const std::string& strText) { WriteTestFile(strPath, strText); }
    // Opens the profile enabled. bWriteDefaults is the overall switch for write-back; a getter's
    // last argument asks for it per call, and both must be true for a default to be stored.
    void Open(bool bWriteDefaults = true)
    {
        CString strError;
        ASSERT_TRUE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", bWriteDefaults, false, &strError))
            << strError.ToUtf8();
    }

    CTestFolder m_dir;
};

TEST_F(IniFileBaseTest, DisabledProfileGivesDefaultsAndRefusesWrites)
{
    Write(User(), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:5\n");
    // The last argument disables the profile. Opening still succeeds, but the 5 in the file is
    // ignored and the getters return their defaults.
    ASSERT_TRUE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", true, true));
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"DebugLevel", 2, 0, 100, true), 2);
    EXPECT_TRUE(CIniFileBase::GetSettingBool(u"Settings", u"Flag", true, true));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"LogFile", u"x", true), CString(u"x"));
    EXPECT_FALSE(CIniFileBase::SetSettingInt(u"Settings", u"DebugLevel", 3));
    EXPECT_FALSE(CIniFileBase::SetSettingString(u"Settings", u"LogFile", u"y"));
    EXPECT_FALSE(CIniFileBase::SetSettingBool(u"Settings", u"Flag", false));
    EXPECT_FALSE(CIniFileBase::RegDeleteSetting(CIniFileBase::UserRoot, u"Settings", u"DebugLevel"));
    // The reads above asked for write-back too, so the unchanged text shows that neither defaults
    // nor direct writes got through.
    EXPECT_EQ(ReadTestFile(User()), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:5\n");
    EXPECT_FALSE(std::filesystem::exists(Machine()));
}

TEST_F(IniFileBaseTest, ClosedProfileIsReadAsEmptyAndRefusesWrites)
{
    Write(User(), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:5\n");
    Open();
    // Reading 5 first proves that the file was loaded, so the default 2 further down can only come
    // from closing.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"DebugLevel", 2, 0, 100, true), 5);
    CIniFileBase::CloseRootKeys();
    // As before the profile was opened: no values, no write-back of defaults, no writes.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"DebugLevel", 2, 0, 100, true), 2);
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"LogFile", u"x", true), CString(u"x"));
    EXPECT_FALSE(CIniFileBase::SetSettingInt(u"Settings", u"DebugLevel", 3));
    EXPECT_FALSE(CIniFileBase::RegDeleteSetting(CIniFileBase::UserRoot, u"Settings", u"DebugLevel"));
    EXPECT_EQ(ReadTestFile(User()), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:5\n");
}

TEST_F(IniFileBaseTest, MissingBoolAndTextDefaultsAreWrittenBackWhenAsked)
{
    Write(Machine(), "[Software\\Vantrel\\QEL\\Settings]\n\"ShowNTAccount\"=dword:0\n");
    Open();
    // The machine file's 0 beats the default true, and a value found there is not copied to the
    // user file.
    EXPECT_FALSE(CIniFileBase::GetSettingBool(u"Settings", u"ShowNTAccount", true, true)) << "found: not written";
    EXPECT_TRUE(CIniFileBase::GetSettingBool(u"Settings", u"MonitoringApiLocalOnly", true, true));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"LatestInstalledSetup", u"0", true), CString(u"0"));
    // Write-back is not asked for here, so LogFile must be missing from the text compared below.
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"LogFile", u"", false), CString());
    // The user file did not exist before; the first default written back creates it. Bools are
    // stored as dword 0 or 1, texts in quotes, in the order they were written.
    EXPECT_EQ(ReadTestFile(User()),
              "[Software\\Vantrel\\QEL\\Settings]\n\"MonitoringApiLocalOnly\"=dword:1\n\"LatestInstalledSetup\"=\"0\"\n");
}

TEST_F(IniFileBaseTest, UserValueWinsAndTheMachineFileIsTheFallback)
{
    Write(User(), "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"/home/u/qel.txt\"\n");
    Write(Machine(), "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"/var/log/qel.txt\"\n\"DebugFile\"=\"/var/log/qeld.txt\"\n"
                     "[Software\\Vantrel\\QEL]\n\"LanguageId\"=dword:7\n");
    Open();
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"LogFile", u"", true), CString(u"/home/u/qel.txt"));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"DebugFile", u"", true), CString(u"/var/log/qeld.txt"));
    // An empty section name addresses the profile key itself instead of a key below it.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"", u"LanguageId", 0, 0, 100, false), 7) << "the profile key itself";
    CString strValue;
    // RegQueryString looks in the one root it is given, without the fallback the getters have, so
    // the same value is missing under the user root and found under the machine root.
    EXPECT_FALSE(CIniFileBase::RegQueryString(CIniFileBase::UserRoot, u"Settings", u"DebugFile", strValue));
    EXPECT_TRUE(CIniFileBase::RegQueryString(CIniFileBase::MachineRoot, u"Settings", u"DebugFile", strValue));
    // Found values are not written back; the machine file is never written.
    EXPECT_EQ(ReadTestFile(User()), "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"/home/u/qel.txt\"\n");
}

TEST_F(IniFileBaseTest, IntegersOutOfRangeTakeTheNearerBoundAndTheNextFileIsTried)
{
    // The dword 4294967295 has all 32 bits set and reads as -1 when taken as a signed int.
    Write(User(), "[Software\\Vantrel\\QEL\\Options]\n\"A\"=dword:500\n\"B\"=dword:500\n\"C\"=dword:4294967295\n");
    Write(Machine(), "[Software\\Vantrel\\QEL\\Options]\n\"A\"=dword:50\n");
    Open();
    // The user's 500 is outside 0 to 100, so the search goes on, and the machine's 50 is in range
    // and wins over a clamped 100.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"A", 15, 0, 100, true), 50);
    // B has no second file to turn to, so 500 is cut to the upper bound 100.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"B", 15, 0, 100, false), 100);
    EXPECT_NE(ReadTestFile(User()).find("\"B\"=dword:500"), std::string::npos) << "not asked to write back";
    // Asking for write-back stores the clamped value too: the file's 500 becomes 100.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"B", 15, 0, 100, true), 100);
    EXPECT_NE(ReadTestFile(User()).find("\"B\"=dword:100"), std::string::npos) << ReadTestFile(User());
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"C", 15, 2, 100, true), 2) << "-1 is below the minimum";
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"Missing", 15, 2, 100, true), 15);
    EXPECT_NE(ReadTestFile(User()).find("\"Missing\"=dword:15"), std::string::npos);

    // Opened without write-back (the tools): nothing is written, whatever the caller asks.
    CIniFileBase::CloseRootKeys();
    Open(false);
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Options", u"Other", 15, 2, 100, true), 15);
    EXPECT_EQ(ReadTestFile(User()).find("Other"), std::string::npos);
}

TEST_F(IniFileBaseTest, ValueTypesAsTheRegistryReadsThem)
{
    // The bytes of Multi are UTF-16 in little-endian order: a, null, b, null, and a last null that
    // ends the list.
    Write(User(),
          "[Software\\Vantrel\\QEL\\Settings]\n"
          "\"TextOne\"=\"1\"\n\"TextZero\"=\"0\"\n\"TextLong\"=\"10\"\n\"Number\"=dword:3\n"
          "\"Expand\"=expand:\"%HOME%/qel\"\n\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\"Empty\"=\"\"\n"
          "\"Bytes\"=hex(3):02,01\n");
    Open(false);
    // A number is up to 4 bytes of any type: the text "1" with its null is 0x31.
    EXPECT_TRUE(CIniFileBase::GetSettingBool(u"Settings", u"TextOne", false, false));
    // Even the text "0" reads as true: its bytes are 0x30 and a null, which is not zero as a
    // number.
    EXPECT_TRUE(CIniFileBase::GetSettingBool(u"Settings", u"TextZero", false, false));
    EXPECT_FALSE(CIniFileBase::GetSettingBool(u"Settings", u"TextLong", false, false)) << "6 bytes: absent";
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"TextOne", 0, 0, 1000, false), 0x31);
    // The bytes 02, 01 are taken lowest first, and the missing upper bytes count as zero, giving
    // 0x0102.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"Bytes", 0, 0, 1000, false), 0x0102);
    // Texts come only from text values, unexpanded; of a multi-string its first string; an empty text
    // value holds its null character and reads as empty.
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"Number", u"dflt", false), CString(u"dflt"));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"Expand", u"", false), CString(u"%HOME%/qel"));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"Multi", u"", false), CString(u"a"));
    // The result is empty and not dflt, which shows that an empty text counts as found.
    EXPECT_EQ(CIniFileBase::GetSettingString(u"Settings", u"Empty", u"dflt", false), CString());
}

TEST_F(IniFileBaseTest, WrittenValuesReadBackAndTextsEndWithTheirNull)
{
    Open();
    EXPECT_TRUE(CIniFileBase::SetSettingString(u"SMTP", u"TestMailAddress", u"a@b.example"));
    EXPECT_TRUE(CIniFileBase::SetSettingInt(u"Settings", u"LocationId", 7));
    EXPECT_TRUE(CIniFileBase::SetSettingBool(u"Alarms", u"ViewTop", false));
    EXPECT_EQ(CIniFileBase::GetSettingString(u"SMTP", u"TestMailAddress", u"", false), CString(u"a@b.example"));
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"LocationId", 0, 0, 100, false), 7);
    EXPECT_FALSE(CIniFileBase::GetSettingBool(u"Alarms", u"ViewTop", true, false));
    // Loads the file afresh with CProfileFile, so the check sees what has reached the disk while
    // the profile is still open, not what CIniFileBase remembers.
    CProfileFile file(CString::FromUtf8(User()));
    CString strError;
    ASSERT_TRUE(file.Load(strError));
    CProfileValue value;
    ASSERT_TRUE(file.QueryValue(u"Software\\Vantrel\\QEL\\SMTP", u"TestMailAddress", value));
    EXPECT_EQ(value.m_dwType, REG_SZ);
    // The address has 11 characters; with the null that is 12 units of two bytes each, so the null
    // fills bytes 22 and 23.
    ASSERT_EQ(value.m_data.size(), 24u);
    EXPECT_EQ(value.m_data[22], 0);
    EXPECT_EQ(value.m_data[23], 0);
    ASSERT_TRUE(file.QueryValue(u"Software\\Vantrel\\QEL\\Alarms", u"ViewTop", value));
    EXPECT_EQ(value, CProfileValue::FromDword(0));
    EXPECT_TRUE(CIniFileBase::RegDeleteSetting(CIniFileBase::UserRoot, u"Settings", u"LocationId"));
    // The machine file has no such value either, so the read after the delete ends at the default
    // 0.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"LocationId", 0, 0, 100, false), 0);
}

TEST_F(IniFileBaseTest, InvalidFileIsReportedByNameAndLineAndLeftAsItIs)
{
    const std::string strBroken = "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:x\n";
    Write(User(), strBroken);
    Write(Machine(), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:4\n");
    CString strError;
    EXPECT_FALSE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", true, false, &strError));
    // rfind with position 0 matches only at the start, so this compares the beginning of the
    // message and leaves the rest of it open.
    EXPECT_EQ(strError.ToUtf8().rfind("The profile file '" + User() + "' is not valid at line 2: dword:", 0), 0u)
        << strError.ToUtf8();
    // The machine file still serves; the user's is neither read nor written, defaults included.
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"DebugLevel", 2, 0, 100, true), 4);
    EXPECT_EQ(CIniFileBase::GetSettingInt(u"Settings", u"Missing", 2, 0, 100, true), 2);
    EXPECT_FALSE(CIniFileBase::SetSettingInt(u"Settings", u"DebugLevel", 3));
    EXPECT_EQ(ReadTestFile(User()), strBroken);
}

TEST_F(IniFileBaseTest, DefaultKeyPathAndFilePlaces)
{
    {
        CWinApp app(u"QEL");
        app.SetRegistryKey(u"Vantrel");
        // With a null path the key path comes from the application object: the registry key
        // Vantrel and the name QEL below Software. The object must therefore be alive during this
        // call.
        ASSERT_TRUE(CIniFileBase::OpenRootKeys(nullptr, false, false));
        EXPECT_EQ(CIniFileBase::GetKeyPath(), CString(u"Software\\Vantrel\\QEL"));
    }
    const char* pszOld = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string strOld = pszOld ? pszOld : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(CIniFileBase::GetDefaultUserProfileFile(), CString(u"/cfg/qel/qel.profile"));
    // Restores the variable for later tests, and removes it again if it was not set, which is not
    // the same as setting it to empty.
    if (pszOld) setenv("XDG_CONFIG_HOME", strOld.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    // The expected place depends on the computer running the test: /etc/qel if this user may write
    // there, otherwise the folder passed in. A missing /etc/qel also makes access fail.
    if (access("/etc/qel", W_OK) != 0)
        EXPECT_EQ(CIniFileBase::GetDefaultMachineProfileFile(u"/srv/qel"), CString(u"/srv/qel/qel.profile"));
    else
        EXPECT_EQ(CIniFileBase::GetDefaultMachineProfileFile(u"/srv/qel"), CString(u"/etc/qel/qel.profile"));
}

}  // namespace
