/*
 * Runs CIniFile against two profile files in a temporary directory, one standing for the user's
 * settings and one for the machine's. The fixture sets both paths before a test, and the test then
 * opens the root keys and reads or sets values through CIniFile's static functions. What reached
 * the disk is checked apart from CIniFile, by loading the user's file again or searching its
 * bytes. The open keys and the paths are shared static state, so a test closes the keys and opens
 * them again when it wants the files read afresh.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profilefile.h"
#include "testsupport/tempdir.h"
#include "server/base/inifile.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CIniFileBase::SetProfileFiles(CString::FromUtf8(UserFile()), CString::FromUtf8(m_dir.Utf8("machine.profile")));
    }
    void TearDown() override
    {
        // The keys are closed while the paths still name the files; the next test then starts
        // without open keys or leftover paths.
        CIniFile::CloseRootKeys();
        CIniFileBase::SetProfileFiles(CString(), CString());
    }
    void Open(bool bWriteDefaults)
    {
        CString strError;
        ASSERT_TRUE(CIniFile::OpenRootKeys(u"Software\\Vantrel\\QEL", bWriteDefaults, false, &strError)) << strError.ToUtf8();
    }
    std::string UserFile() const { return m_dir.Utf8("user.profile"); }
    void WriteMachine(const std::string& strText) { WriteBytes(m_dir.Utf8("machine.profile"), strText); }
    // The value as the user's file holds it, or null.
    bool UserValue(const CIniFile::CValueInfo& info, CProfileValue& value)
    {
        // A new CProfileFile for each call reads what is on disk, not what CIniFile may hold in
        // memory. False means either that the file did not load or that the value is absent.
        CProfileFile file(CString::FromUtf8(UserFile()));
        CString strError;
        if (!file.Load(strError)) return false;
        CString strKey(u"Software\\Vantrel\\QEL");
        // A value with an empty section lies directly in the root key; one in "Settings" lies in
        // the root key's path followed by \Settings.
        if (*info.pszSection) strKey += CString(u"\\") + info.pszSection;
        return file.QueryValue(strKey, info.pszName, value);
    }

    CTempDir m_dir;
};

TEST_F(IniFileTest, EveryValueHasItsDefaultAndWritesItBackOnlyWhenMarked)
{
    Open(true);
    // The loop runs over the value table itself, so a value added there is checked without a
    // change here.
    for (int n = 0; n < CIniFile::ValueCount; ++n) {
        const auto nValue = static_cast<CIniFile::EValue>(n);
        const CIniFile::CValueInfo& info = CIniFile::GetInfo(nValue);
        const std::string strName = CString(info.pszSection).ToUtf8() + "\\" + CString(info.pszName).ToUtf8();
        CProfileValue stored;
        switch (info.nType) {
        case CIniFile::Text:
            EXPECT_EQ(CIniFile::GetText(nValue), CString(info.pszDefault)) << strName;
            break;
        case CIniFile::Boolean:
            EXPECT_EQ(CIniFile::GetBool(nValue), info.nDefault != 0) << strName;
            break;
        default:
            EXPECT_EQ(CIniFile::GetInt(nValue), info.nDefault) << strName;
            // A default outside its own range would be moved to a bound on reading and could not
            // be returned as it stands in the table.
            EXPECT_GE(info.nDefault, info.nMinimum) << strName;
            EXPECT_LE(info.nDefault, info.nMaximum) << strName;
            break;
        }
        // Checks both ways: a marked value must be in the user's file after opening, an unmarked
        // one must be missing from it.
        EXPECT_EQ(UserValue(info, stored), info.bWriteBack) << strName;
        if (info.bWriteBack) {
            // Booleans are stored like numbers, as a dword holding the table's default.
            const CProfileValue expected = info.nType == CIniFile::Text ? CProfileValue::FromText(info.pszDefault)
                                                                        : CProfileValue::FromDword(static_cast<DWORD>(info.nDefault));
            EXPECT_EQ(stored, expected) << strName;
        }
    }
    // The values the table marks as never written back.
    EXPECT_EQ(ReadBytes(UserFile()).find("MainDatabase"), std::string::npos);
    EXPECT_EQ(ReadBytes(UserFile()).find("LanguageId"), std::string::npos);
    EXPECT_EQ(ReadBytes(UserFile()).find("LatestInstalledSetup"), std::string::npos);
}

TEST_F(IniFileTest, SettersExistForTheValuesTheProgramWritesAndPersist)
{
    Open(false);
    for (int n = 0; n < CIniFile::ValueCount; ++n) {
        const auto nValue = static_cast<CIniFile::EValue>(n);
        const CIniFile::CValueInfo& info = CIniFile::GetInfo(nValue);
        const std::string strName = CString(info.pszSection).ToUtf8() + "\\" + CString(info.pszName).ToUtf8();
        switch (info.nType) {
        case CIniFile::Text:
            // The setter's result must agree with the table's mark, so a value without a setter
            // has to refuse the write.
            EXPECT_EQ(CIniFile::SetText(nValue, u"/x/y"), info.bSetter) << strName;
            if (info.bSetter) {
                EXPECT_EQ(CIniFile::GetText(nValue), CString(u"/x/y")) << strName;
            }
            // A setter of the wrong type is refused even where the value has a setter of its own.
            EXPECT_FALSE(CIniFile::SetInt(nValue, 1)) << strName;
            break;
        case CIniFile::Boolean:
            // Writing the opposite of the default exposes a setter that reports success but
            // changes nothing.
            EXPECT_EQ(CIniFile::SetBool(nValue, info.nDefault == 0), info.bSetter) << strName;
            if (info.bSetter) {
                EXPECT_EQ(CIniFile::GetBool(nValue), info.nDefault == 0) << strName;
            }
            break;
        default: {
            const LONG nNew = info.nMaximum;  // in range, and unlike every default
            EXPECT_EQ(CIniFile::SetInt(nValue, nNew), info.bSetter) << strName;
            if (info.bSetter) {
                EXPECT_EQ(CIniFile::GetInt(nValue), nNew) << strName;
            }
            EXPECT_FALSE(CIniFile::SetText(nValue, u"1")) << strName;
            break;
        }
        }
    }
    // Read again from the file by a fresh open: the values persisted.
    CIniFile::CloseRootKeys();
    Open(false);
    // These four follow from the loop above: the numbers were set to their maximum, the text to
    // /x/y, and ShowTrayIcon to the opposite of its default, which is on.
    EXPECT_EQ(CIniFile::GetInt(CIniFile::LocationId), 2147483647);
    EXPECT_EQ(CIniFile::GetText(CIniFile::TestMailAddress), CString(u"/x/y"));
    EXPECT_FALSE(CIniFile::GetBool(CIniFile::ShowTrayIcon));
    EXPECT_EQ(CIniFile::GetInt(CIniFile::MDISnapWidth), 100);
}

TEST_F(IniFileTest, RangesTakeStoredValuesToTheNearerBound)
{
    // Pairs just outside a range show the bound taken: for MDISnapWidth 1 becomes 2, 101 becomes
    // 100, and 50 stays. The -1 for DebugLevel is stored as the dword 4294967295 and must be read
    // as signed, or it would go to the upper bound instead of 0.
    const struct {
        CIniFile::EValue nValue;
        LONG nStored;
        LONG nRead;
    } cases[] = {
        {CIniFile::MDISnapWidth, 1, 2},
        {CIniFile::MDISnapWidth, 101, 100},
        {CIniFile::MDISnapWidth, 50, 50},
        {CIniFile::AlarmsViewLimit, 0, 1},
        {CIniFile::QueueChartRefreshRate, 99, 100},
        {CIniFile::CallViewRefreshRate, 10000001, 10000000},
        {CIniFile::OverviewAgent, 16777217, 16777216},
        {CIniFile::DebugLevel, -1, 0},
    };
    for (const auto& c : cases) {
        const CIniFile::CValueInfo& info = CIniFile::GetInfo(c.nValue);
        {
            // The value is put straight into the file, since the setters are not what is tested
            // here; the block ends this file object before CIniFile opens the same file.
            CProfileFile file(CString::FromUtf8(UserFile()));
            CString strError;
            ASSERT_TRUE(file.Load(strError));
            ASSERT_TRUE(file.SetValue(CString(u"Software\\Vantrel\\QEL\\") + info.pszSection, info.pszName,
                                      CProfileValue::FromDword(static_cast<DWORD>(c.nStored))));
        }
        Open(true);
        EXPECT_EQ(CIniFile::GetInt(c.nValue), c.nRead) << CString(info.pszName).ToUtf8() << " " << c.nStored;
        // With write-back the stored value is replaced by the bound, which later reads return.
        CProfileValue stored;
        ASSERT_TRUE(UserValue(info, stored));
        EXPECT_EQ(stored, CProfileValue::FromDword(static_cast<DWORD>(c.nRead)));
        // Closed before the next case edits the file, so that its Open reads the new value.
        CIniFile::CloseRootKeys();
    }
}

TEST_F(IniFileTest, ColoursByIndexAndTheInstallationsValue)
{
    Open(false);
    EXPECT_EQ(CIniFile::GetOverviewColour(0), 16744703u);
    EXPECT_EQ(CIniFile::GetOverviewColour(5), 2113791u);
    EXPECT_EQ(CIniFile::GetQueueChartColour(3), 3381759u);
    EXPECT_EQ(CIniFile::GetQueueChartColour(7), 14803425u);
    // Overview colours have the indices 0 to 5, so -1 and 6 are the nearest ones outside: reading
    // gives 0 and setting fails. The queue chart's indices end at 7.
    for (int nIndex : {-1, 6}) {
        EXPECT_EQ(CIniFile::GetOverviewColour(nIndex), 0u);
        EXPECT_FALSE(CIniFile::SetOverviewColour(nIndex, 1));
    }
    EXPECT_EQ(CIniFile::GetQueueChartColour(8), 0u);
    EXPECT_FALSE(CIniFile::SetQueueChartColour(8, 1));
    EXPECT_TRUE(CIniFile::SetQueueChartColour(3, 0x123456));
    EXPECT_EQ(CIniFile::GetQueueChartColour(3), 0x123456u);
    // The file holds the number in decimal, 0x123456 being 1193046, under the name that belongs to
    // index 3.
    EXPECT_NE(ReadBytes(UserFile()).find("[Software\\Vantrel\\QEL\\Queue Chart]\n\"Other group\"=dword:1193046\n"),
              std::string::npos);

    // The last installed setup is the machine's alone.
    EXPECT_EQ(CIniFile::GetText(CIniFile::LatestInstalledSetup), CString(u"0"));
    {
        CProfileFile user(CString::FromUtf8(UserFile()));
        CString strError;
        ASSERT_TRUE(user.Load(strError));
        ASSERT_TRUE(user.SetValue(u"Software\\Vantrel\\QEL\\Settings", u"LatestInstalledSetup", CProfileValue::FromText(u"9")));
    }
    WriteMachine("[Software\\Vantrel\\QEL\\Settings]\n\"LatestInstalledSetup\"=\"8.2.1.5\"\n\"MainDatabase\"=\"DSN=qel\"\n");
    CIniFile::CloseRootKeys();
    Open(true);
    EXPECT_EQ(CIniFile::GetText(CIniFile::LatestInstalledSetup), CString(u"8.2.1.5"));
    EXPECT_EQ(CIniFile::GetText(CIniFile::MainDatabase), CString(u"DSN=qel"));
    EXPECT_TRUE(CIniFile::RegisterScriptFileType());
}

}  // namespace
