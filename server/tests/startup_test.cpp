#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "model/core/storedpassword.h"
#include "server/app/startup.h"
#include "server/tests/servertestenv.h"

namespace {

class CMapSettings : public IStartupSettings {
public:
    bool GetTextSetting(int nId, CString& strValue) override
    {
        const auto it = m_values.find(nId);
        if (it == m_values.end()) return false;
        strValue = it->second;
        return true;
    }
    void SaveTextSetting(int nId, const CString& strValue) override
    {
        m_values[nId] = strValue;
        ++m_nSaves;
    }
    std::map<int, CString> m_values;
    int m_nSaves = 0;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("qelstart_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_strDir = CString::FromUtf8(m_dir.string());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    CCaptureLog m_log;
    std::filesystem::path m_dir;
    CString m_strDir;
};

TEST_F(StartupTest, WorkingDirectoryComesFromItsSettingOrTheDefaultAndIsCreated)
{
    CMapSettings settings;
    CString strWorking;
    EXPECT_FALSE(EnsureWorkingDirectory(settings, m_strDir, strWorking));  // no setting object

    settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY] = CString();
    const CString strDefault = m_strDir + u"/work";
    EXPECT_TRUE(EnsureWorkingDirectory(settings, strDefault, strWorking));
    EXPECT_EQ(strWorking, strDefault);
    EXPECT_EQ(settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY], strDefault);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "work"));

    // One level only: a missing parent is an error, logged with the path.
    settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY] = m_strDir + u"/a/b";
    EXPECT_FALSE(EnsureWorkingDirectory(settings, strDefault, strWorking));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0].Find(u"while creating working directory '"), m_log.Errors()[0].Find(u"while"));
}

TEST_F(StartupTest, MasterKeyFileIsMadeForItsOwnerAloneAndReadBack)
{
    CMapSettings settings;
    settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE] = CString(u"  ");
    CString strKey;
    ASSERT_TRUE(LoadMasterKey(settings, m_strDir, strKey));
    // The setting keeps the short form, not the expanded path.
    EXPECT_EQ(settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE], CString(u"\\qel.key"));
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "qel.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsValidMasterKey(strKey));
    EXPECT_EQ(strKey.Right(2), CString(u"\r\n"));

    CString strAgain;
    ASSERT_TRUE(LoadMasterKey(settings, m_strDir, strAgain));
    EXPECT_EQ(strAgain, strKey);
    for (const CCaptureLog::CLine& line : m_log.Lines()) EXPECT_EQ(line.m_strText.Find(strKey.Mid(32, 40)), -1);
}

TEST_F(StartupTest, InvalidKeyFileIsRefusedAndLeftAlone)
{
    CMapSettings settings;
    settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE] = CString(u"\\keys\\other.key");
    std::filesystem::create_directories(m_dir / "keys");
    std::ofstream(m_dir / "keys" / "other.key") << "not a key\n";
    CString strKey;
    EXPECT_FALSE(LoadMasterKey(settings, m_strDir, strKey));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0], CString(u"Invalid master encryption key in file ") +
                                     CString::FromUtf8((m_dir / "keys" / "other.key").string()) + u"!");
    std::ifstream in(m_dir / "keys" / "other.key");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not a key");
}

TEST_F(StartupTest, WriteMasterKeyFileReportsTheSystemError)
{
    LONG nError = -1;
    EXPECT_FALSE(WriteMasterKeyFile(m_strDir + u"/missing/qel.key", nError));
    EXPECT_EQ(nError, ENOENT);
}

TEST_F(StartupTest, InitialAccountPasswordsComeFromTheInstallationOrAreRandom)
{
    setenv("QEL_INITIAL_PASSWORD_SUPERVISOR", "s3cret-Initial", 1);
    CString strPlain;
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Supervisor")), strPlain));
    EXPECT_EQ(strPlain, CString(u"s3cret-Initial"));
    unsetenv("QEL_INITIAL_PASSWORD_SUPERVISOR");
    EXPECT_TRUE(m_log.Lines().empty());

    unsetenv("QEL_INITIAL_PASSWORD_AGENT");
    CString strFirst, strSecond;
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Agent")), strFirst));
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Agent")), strSecond));
    EXPECT_NE(strFirst, strSecond);
    EXPECT_GE(strFirst.GetLength(), 32);
    for (const CCaptureLog::CLine& line : m_log.Lines()) EXPECT_EQ(line.m_strText.Find(strFirst), -1);
}

}  // namespace
