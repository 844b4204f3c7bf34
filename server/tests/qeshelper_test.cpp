// Survey files compiled by the program's own executable as the command-line tool ("-qes-convert"): the
// helper's image is the one the tool's run mode makes in process, with the same checksum, and the
// server-side runner logs its start and outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/tasks/surveytaskbase.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "server/app/qelapp.h"
#include "server/app/qeshelper.h"
#include "server/lists/lsthelper.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/statictools.h"
#include "testsupport/logcapture.h"
#include "testsupport/samplequestionnaire.h"
#include "testsupport/tempdir.h"

namespace {

class CQesTestApp : public CQelApp {
public:
    explicit CQesTestApp(RunMode eMode) : CQelApp(eMode) { m_bAutoDelete = FALSE; }
};

std::string ReadQesTestBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QesHelperTest : public ::testing::Test {
protected:
    QesHelperTest() : m_tmp(m_dir.Dir()) {}
    void SetUp() override
    {
        lsthelper::SetHelperProgram(CString::FromUtf8(QEL_PROGRAM_PATH));
        // The survey file, made from an image of the sample questionnaire.
        auto pQuestionnaire = sample::Make();
        CFile file(m_dir.Path("sample.qex"), CFile::modeCreate | CFile::modeWrite);
        CArchiveVersion ar(&file, CArchive::store);
        pQuestionnaire->Serialize(ar, CString());
        ar.Close();
        file.Close();
        CString strError;
        ASSERT_EQ(0, CSurveyTaskBase::CreateQesFromQex(m_dir.Path("sample.qex"), m_dir.Path("Study.qes"), u"Study", strError))
            << strError.ToUtf8();
    }
    void TearDown() override { lsthelper::SetHelperProgram(CString()); }

    CTempDir m_dir;
    CScopedTmpDir m_tmp;
};

TEST_F(QesHelperTest, HelperImageEqualsTheInProcessOne)
{
    std::string strInProcess;
    DWORD dwInProcess = 0;
    {
        CQesTestApp tool(RunMode::CommandLine);
        CMemFile image;
        CString strError;
        ASSERT_TRUE(CSurveyTaskBase::CreateQexFromQes(m_dir.Path("Study.qes"), image, dwInProcess, strError)) << strError.ToUtf8();
        strInProcess.assign(image.GetData().begin(), image.GetData().begin() + static_cast<std::ptrdiff_t>(image.GetLength()));
    }

    CQesTestApp server(RunMode::Debug);
    CMemoryAppLog log(2);
    CString strResult;
    ASSERT_TRUE(qeshelper::RunQesHelperProcess(u"convert", -1, m_dir.Path("Study.qes"), strResult)) << strResult.ToUtf8();
    EXPECT_EQ(0, std::filesystem::path(strResult.ToUtf8()).filename().string().rfind("QEX", 0)) << strResult.ToUtf8();
    const std::string strHelper = ReadQesTestBytes(strResult.ToUtf8());
    std::filesystem::remove(strResult.ToUtf8());
    EXPECT_EQ(strInProcess, strHelper);
    EXPECT_EQ(dwInProcess, CStaticTools::GetChecksumForMemory(strHelper.data(), strHelper.size()));
    const CString strFile = m_dir.Path("Study.qes");
    EXPECT_EQ(1U, log.CountContaining(u"Helper process for qes action 'convert' on file '" + strFile +
                                      u"' for survey -1 started (timeout: "));
    EXPECT_EQ(1U, log.CountContaining(u"Helper process for qes action 'convert' on file '" + strFile +
                                      u"' for survey -1 completed successfully with result '" + strResult + u"'"));

    // Through the survey task, with the runner the server installs: the image lands where it was asked.
    CSurveyTaskBase::SetQesHelper(&qeshelper::RunQesHelperProcess);
    CMemFile image;
    DWORD dwChecksum = 0;
    CString strError;
    EXPECT_TRUE(CSurveyTaskBase::CreateQexFromQes(strFile, image, dwChecksum, strError)) << strError.ToUtf8();
    EXPECT_EQ(dwInProcess, dwChecksum);
    EXPECT_TRUE(CSurveyTaskBase::ConvertQesToQexFile(strFile, m_dir.Path("Wanted.qex"), strError)) << strError.ToUtf8();
    EXPECT_EQ(strInProcess, ReadQesTestBytes(m_dir.Utf8("Wanted.qex")));

    // What the helper cannot read comes back as its error text, with the exit code.
    std::ofstream(m_dir.Utf8("Broken.qes")) << "no database";
    EXPECT_FALSE(CSurveyTaskBase::ConvertQesToQexFile(m_dir.Path("Broken.qes"), m_dir.Path("Broken.qex"), strError));
    EXPECT_EQ(0, strError.Find(u"Error 4: ")) << strError.ToUtf8();
    EXPECT_EQ(1U, log.CountContaining(u"Helper process for qes action 'convert' on file '" + m_dir.Path("Broken.qes") +
                                      u"' for survey -1 failed with error 4: "));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("Broken.qex")));
    CSurveyTaskBase::SetQesHelper(nullptr);
}

}  // namespace
