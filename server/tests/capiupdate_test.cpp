// The client-update offer and the setup download of the face-to-face client and of the other programs
// on its listeners: the folder of each, the offer's fields, the setup options, pieces of 10 MiB, and no
// path outside the setup folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "model/core/qxsharedapp.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "qel_version_record.h"
#include "server/tests/capitestenv.h"
#include "testsupport/tempdir.h"

namespace {

using capitest::Text;

// Feeds FCINFO and UPDATE lines to a recording connection and compares the bytes it would send, so
// no port or client takes part. The application is swapped for one that reads program versions
// from a map, which lets files of plain filler pass for setups of a chosen build. A test first
// points the folder settings into the temporary directory, then writes programs there, then asks.
// File and map entry are made together, so the offer sees a version for each program written.
class CVersionsApp : public updatetest::CUpdateTestApp {
public:
    std::map<std::string, CString> m_mapVersions;  // file name -> version
    // Looks up the bare file name, so programs of the same name in two folders would share one
    // version. A file that was not registered counts as unreadable.
    bool ReadExecutableVersion(const CString& strPath, CString& strVersion, CString& strCompany) override
    {
        const auto it = m_mapVersions.find(std::filesystem::path(strPath.ToUtf8()).filename().string());
        if (it == m_mapVersions.end()) return false;
        strVersion = it->second;
        strCompany = CString(QEL_COMPANY_NAME);
        return true;
    }
};

class CapiUpdateTest : public capitest::CCapiTest {
protected:
    void SetUp() override
    {
        capitest::CCapiTest::SetUp();
        // The base fixture's application is destroyed before its replacement is constructed, so
        // the two never exist side by side. m_app owns the new one; m_pApp is only a typed view of
        // it for reaching the map.
        m_app.reset();
        auto pApp = std::make_unique<CVersionsApp>();
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        std::filesystem::create_directories(m_dir.Utf8("fexa/x64"));
        std::filesystem::create_directories(m_dir.Utf8("other"));
    }
    CString Own(int nBuild)
    {
        // The server's own version with only the build number exchanged, so offers differ in the
        // last field alone.
        CString str;
        str.Format(u"%d.%d.%d.%d", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH, nBuild);
        return str;
    }
    std::string Program(const std::string& strRelative, int nBuild, size_t nSize = 7)
    {
        const std::string strPath = m_dir.Utf8(strRelative);
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before anything asks for it.
        std::ofstream(strPath, std::ios::binary) << std::string(nSize, 'p');
        m_pApp->m_mapVersions[std::filesystem::path(strPath).filename().string()] = Own(nBuild);
        return strPath;
    }
    static std::string Version() { return GetSharedApp()->GetVersionString().ToUtf8(); }

    CVersionsApp* m_pApp = nullptr;
    CTempDir m_dir;
};

TEST_F(CapiUpdateTest, TheOfferComesFromEachClientsOwnFolder)
{
    auto pSocket = std::make_shared<capitest::CRecordingCapiSocket>(1);
    EXPECT_EQ(pSocket->Ask("FCINFO TevraFexa"), "FCINFO 1 " + Version() + " 0.0.0.0 2 \f\r")
        << "no setup folder: no offer, the path one blank";
    CSettings::SetString(GS_SETUPS_TEVRAFEXA, Text(m_dir.Utf8("fexa")));
    CSettings::SetString(GS_AUTO_UPDATER_FEXAFORCE_PATH_TO_UPDATE_FILE, Text(m_dir.Utf8("other")));
    // The blank in the name makes the path depend on the encoding. Build 6 in the sub-folder must
    // not win over build 5 when no sub-folder is asked for.
    const std::string strFexa = Program("fexa/setup 1.exe", 5);
    Program("fexa/x64/setup64.exe", 6);
    const std::string strOther = Program("other/force.exe", 8);
    CString strEncoded = pSocket->EncodeParameter(Text(strFexa));
    EXPECT_EQ(pSocket->Ask("FCINFO TevraFexa"), "FCINFO 1 " + Version() + " " + Own(5).ToUtf8() + " 2 " + strEncoded.ToUtf8() + "\r");
    // "x/6:4" becomes "x64", the folder that holds build 6.
    EXPECT_NE(pSocket->Ask("FCINFO TevraFexa x/6:4").find(" " + Own(6).ToUtf8() + " "), std::string::npos)
        << "the sub-folder's slashes and colons are taken out";
    EXPECT_NE(pSocket->Ask("FCINFO FexaForce").find(strOther), std::string::npos) << "another client's folder";
    EXPECT_NE(pSocket->Ask("FCINFO TevraFexa ..").find(" 0.0.0.0 "), std::string::npos) << "never out of the folder";
    EXPECT_EQ(pSocket->Ask("FCINFO"), "") << "no client name: nothing";
    EXPECT_EQ(pSocket->Ask("FCINFO a b c"), "");
    CSettings::SetBool(GS_CAPI_SOCKET_1_REQUIRE_PASSWORD, false);
    EXPECT_EQ(pSocket->Ask("FCINFO TevraFexa").rfind("FCINFO 0 ", 0), 0u) << "the type's own first field";
}

TEST_F(CapiUpdateTest, TheSetupGoesInPiecesFromInsideItsFolderOnly)
{
    CSettings::SetString(GS_SETUPS_TEVRAFEXA, Text(m_dir.Utf8("fexa")));
    CSettings::SetString(GS_AUTO_UPDATER_FEXAFORCE_PATH_TO_UPDATE_FILE, Text(m_dir.Utf8("other")));
    // The blank between the options arrives as \f, and %QelPort% is replaced by the port set
    // below: "/S\f/port=4940".
    CSettings::SetString(GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_ARGUMENTS, CString(u"/S /port=%QelPort%"));
    CSettings::SetInt(GS_CAPI_SOCKET_1_PORT_NUMBER, 4940);
    // 25 MiB is 26214400 bytes: two full pieces of 10485760 and a rest of 5242880.
    const size_t nSize = 25 * 1024 * 1024;
    const std::string strSetup = Program("fexa/big.exe", 5, nSize);
    const std::string strOther = Program("other/force.exe", 8);
    auto pSocket = std::make_shared<capitest::CRecordingCapiSocket>();
    const std::string strAnswer = pSocket->Ask("UPDATE TevraFexa x " + pSocket->EncodeParameter(Text(strSetup)).ToUtf8());
    const std::string strLine = "UPDATE /S\f/port=4940 " + std::to_string(nSize) + "\r";
    ASSERT_EQ(strAnswer.size(), strLine.size() + nSize);
    EXPECT_EQ(strAnswer.substr(0, strLine.size()), strLine);
    // Only the last three sends are the file; the answer line goes out before them.
    const std::vector<int> arrPieces(pSocket->m_arrSizes.end() - 3, pSocket->m_arrSizes.end());
    EXPECT_EQ(arrPieces, (std::vector<int>{10485760, 10485760, 5242880}));

    EXPECT_EQ(pSocket->Ask("UPDATE TevraFexa"), "") << "too few arguments: nothing";
    EXPECT_EQ(pSocket->Ask("UPDATE FexaForce x force.exe"), "UPDATE \b 7\rppppppp")
        << "another client: its own folder, a relative name, no setup options";
    // The first path names a file that exists and was just served to FexaForce, so only the folder
    // decides. The second begins with the right folder and leaves it through "..", which a plain
    // comparison of beginnings would miss.
    for (const std::string& strPath : {m_dir.Utf8("other/force.exe"), m_dir.Utf8("fexa/../other/force.exe"),
                                       m_dir.Utf8("fexa/missing.exe"), std::string("/etc/passwd")})
        EXPECT_EQ(pSocket->Ask("UPDATE TevraFexa x " + pSocket->EncodeParameter(Text(strPath)).ToUtf8()), "UPDATE \f 0\r")
            << strPath;
}

}  // namespace
