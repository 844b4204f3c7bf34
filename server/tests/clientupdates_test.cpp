// The client-update search: the newest program of the server's own major, minor and patch numbers from
// an accepted maker, in the update folder or its platform folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qel_version_record.h"
#include "server/app/qelapp.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace clientupdatestest {

namespace {

class CVersionsApp : public CQelApp {
public:
    CVersionsApp() : CQelApp(RunMode::Debug) {}
    // File name -> version and company, as their version resources would say.
    std::map<std::string, std::pair<CString, CString>> m_mapVersions;

    bool ReadExecutableVersion(const CString& strPath, CString& strVersion, CString& strCompany) override
    {
        const auto it = m_mapVersions.find(std::filesystem::path(strPath.ToUtf8()).filename().string());
        if (it == m_mapVersions.end()) return false;
        strVersion = it->second.first;
        strCompany = it->second.second;
        return true;
    }
};

class ClientUpdatesTest : public ::testing::Test {
protected:
    // A program of the server's own major, minor and patch numbers with the given build number.
    CString Own(int nBuild)
    {
        CString str;
        str.Format(u"%d.%d.%d.%d", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH, nBuild);
        return str;
    }
    void Program(const std::string& strRelative, const CString& strVersion, const CString& strCompany)
    {
        const std::filesystem::path path = std::filesystem::path(m_dir.Dir()) / strRelative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "program";
        m_app.m_mapVersions[path.filename().string()] = {strVersion, strCompany};
    }
    std::string Find(const char16_t* pszPlatform, std::string* pVersion = nullptr)
    {
        CString strPath(u"unchanged"), strVersion(u"unchanged");
        const bool bFound =
            m_app.FindNewestCompatibleExecutable(CString::FromUtf8(m_dir.Dir()), CString(pszPlatform), strPath, strVersion);
        if (pVersion) *pVersion = strVersion.ToUtf8();
        return bFound ? std::filesystem::path(strPath.ToUtf8()).filename().string() : "none:" + strPath.ToUtf8();
    }

    CTempDir m_dir;
    CVersionsApp m_app;
};

TEST_F(ClientUpdatesTest, NewestOfTheServersOwnLineFromAnAcceptedMaker)
{
    const CString strMaker(QEL_COMPANY_NAME);
    Program("client9.exe", Own(9), strMaker);
    Program("client10.EXE", Own(10), strMaker + u" ");  // a trailing blank is trimmed
    CString strNextMinor;
    strNextMinor.Format(u"%d.%d.0.0", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR + 1);
    Program("nextminor.exe", strNextMinor, strMaker);
    CString strOtherCase(strMaker);
    strOtherCase.MakeUpper();
    if (strOtherCase == strMaker) strOtherCase.MakeLower();
    Program("othercase.exe", Own(40), strOtherCase);  // the comparison is case-sensitive
    Program("nocompany.exe", Own(41), CString(u"Someone Else"));
    Program("threeparts.exe", CString(u"1.2.3"), strMaker);
    Program("notes.txt", Own(42), strMaker);
    std::string strVersion;
    EXPECT_EQ("client10.EXE", Find(u"", &strVersion));
    EXPECT_EQ(Own(10).ToUtf8(), strVersion);
}

TEST_F(ClientUpdatesTest, PlatformFolderIsAPlainNameAndAnEmptyFolderFindsNothing)
{
    Program("x64/client.exe", Own(3), CString(QEL_COMPANY_NAME));
    EXPECT_EQ("client.exe", Find(u"x64"));
    EXPECT_EQ("client.exe", Find(u"x/6:4")) << "the characters a file name may not hold are removed";
    EXPECT_EQ("none:unchanged", Find(u"arm"));
    Program("up.exe", Own(4), CString(QEL_COMPANY_NAME));
    Program("x64/up.exe", Own(4), CString(QEL_COMPANY_NAME));
    EXPECT_EQ("none:unchanged", Find(u"..")) << "a client's platform never leads out of the update folder";
    CString strPath(u"unchanged"), strVersion;
    EXPECT_FALSE(m_app.FindNewestCompatibleExecutable(CString(), CString(), strPath, strVersion));
    EXPECT_EQ("unchanged", strPath.ToUtf8());
}

}  // namespace

}  // namespace clientupdatestest
