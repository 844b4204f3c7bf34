// The survey files' store that serves face-to-face clients until the survey engine exists: the data image
// from the survey's file, resources from numbered folders, uploaded interviews kept with their note, the
// counts per agent and seeds handed out once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/tasks/surveytask.h"
#include "server/surveys/capisurveyfiles.h"
#include "server/tests/capitestenv.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

using capitest::Text;

// Runs the survey file store on a temporary folder tree in which survey 12 points at
// alpha/alpha.qex and its resources, interviews and notes lie in folders beside that file. One
// test reads the image, the resources and the revision; the other uploads interviews and then
// checks the files on disk, the counts per agent and the seeds. The store is given only a survey
// id, so the survey must be registered with its path before the first call; id 99 stays
// unregistered to show the refusals.
class CapiSurveyFilesTest : public capitest::CCapiTest {
protected:
    void SetUp() override
    {
        capitest::CCapiTest::SetUp();
        std::filesystem::create_directories(m_dir.Utf8("alpha/Resources/3"));
        std::filesystem::create_directories(m_dir.Utf8("alpha/Resources/notanumber"));
        Write("alpha/alpha.qex", "questionnaire image");
        Write("alpha/Resources/3/logo.png", "picture");
        Write("alpha/Resources/notanumber/x.png", "ignored");
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(12);
        pSurvey->SetName(CString(u"Alpha"));
        pSurvey->SetPath(Text(m_dir.Utf8("alpha/alpha.qex")));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    }
    void TearDown() override
    {
        // The survey registry is static and outlives the fixture, so survey 12 has to be taken out
        // before the next test adds it again.
        CSurveyTask::EraseAll(false);
        capitest::CCapiTest::TearDown();
    }
    void Write(const std::string& strRelative, const std::string& strBytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the store reads them.
        std::ofstream(m_dir.Utf8(strRelative), std::ios::binary) << strBytes;
    }
    static std::vector<BYTE> Upload(const std::string& strData)
    {
        std::vector<BYTE> arr(strData.begin(), strData.end());
        // Uploads arrive with two zero bytes behind the data: "first" is handed over as 7 bytes,
        // and 41.int must hold only 5.
        arr.push_back(0);
        arr.push_back(0);
        return arr;
    }

    CTempDir m_dir;
    CCapiSurveyFiles m_files;
};

TEST_F(CapiSurveyFilesTest, TheImageAndResourcesComeFromTheSurveysFolder)
{
    std::vector<BYTE> arrImage;
    DWORD dwChecksum = 0;
    ASSERT_TRUE(m_files.WriteTaskData(12, arrImage, dwChecksum));
    EXPECT_EQ(std::string(arrImage.begin(), arrImage.end()), "questionnaire image");
    // 19 is the length of the text without its terminating zero, which is not part of the file.
    EXPECT_EQ(dwChecksum, CStaticTools::GetChecksumForMemory("questionnaire image", 19));
    EXPECT_FALSE(m_files.WriteTaskData(99, arrImage, dwChecksum));

    CString strResources;
    ASSERT_TRUE(m_files.GetResourceChecksums(12, strResources));
    CString strExpected;
    strExpected.Format(u"3:%u;", static_cast<unsigned>(CStaticTools::GetChecksumForMemory("picture", 7)));
    EXPECT_EQ(strResources, strExpected) << "only numbered folders are resources";
    std::vector<BYTE> arrData;
    CString strPath;
    ASSERT_TRUE(m_files.GetResourceFile(12, 3, arrData, strPath));
    EXPECT_EQ(std::string(arrData.begin(), arrData.end()), "picture");
    EXPECT_EQ(std::filesystem::path(strPath.ToUtf8()).filename().string(), "logo.png");
    EXPECT_FALSE(m_files.GetResourceFile(12, 4, arrData, strPath));

    // Both start values differ from what is expected below, so the checks fail if the call leaves
    // either of them untouched.
    LONG nRevision = -5;
    COleDateTime odtRevision;
    odtRevision.SetStatus(COleDateTime::null);
    m_files.GetRevision(12, nRevision, odtRevision);
    EXPECT_EQ(nRevision, 1);
    EXPECT_EQ(odtRevision.GetStatus(), COleDateTime::valid);
    EXPECT_TRUE(m_files.IsLoaded(12));
}

TEST_F(CapiSurveyFilesTest, UploadsAreStoredWithTheirNoteCountedPerAgentAndSeedsAreNotReused)
{
    std::vector<BYTE> arrFirst = Upload("first"), arrSecond = Upload("second"), arrThird = Upload("third");
    ASSERT_TRUE(m_files.WriteInterviewFromMemory(12, 41, arrFirst, 7, true));
    ASSERT_TRUE(m_files.WriteInterviewFromMemory(12, 42, arrSecond, 7, false));
    ASSERT_TRUE(m_files.WriteInterviewFromMemory(12, 43, arrThird, 8, true));
    std::ifstream stored(m_dir.Utf8("alpha/Interviews/41.int"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "first") << "without the reader's two zeros";
    std::ifstream note(m_dir.Utf8("alpha/Interviews/42.txt"));
    CPropertyList list;
    ASSERT_TRUE(list.SetString(Text(std::string(std::istreambuf_iterator<char>(note), {}))));
    EXPECT_EQ(list.GetPropertyLong(u"AgentId", 0), 7);
    // The default is the opposite of the expected value, so a note that lacks the entry fails as
    // well.
    EXPECT_FALSE(list.GetPropertyBool(u"Completed", true));
    EXPECT_EQ(m_files.GetInterviewsForAgent(12, 7), 2);
    EXPECT_EQ(m_files.GetInterviewsForAgent(12, 8), 1);
    EXPECT_EQ(m_files.GetInterviewsForAgent(12, 9), 0);

    // Interviews 41 to 43 are stored, so the first seed is 44. Nothing is stored before the second
    // call, yet it gets 45: a seed counts as used once handed out, whichever agent asked.
    EXPECT_EQ(m_files.GetAvailableSeedForCapi(12, 7), 44) << "after the highest stored interview";
    EXPECT_EQ(m_files.GetAvailableSeedForCapi(12, 8), 45) << "each seed once";
    std::vector<BYTE> arrUnknown = Upload("x");
    EXPECT_FALSE(m_files.WriteInterviewFromMemory(99, 1, arrUnknown, 7, true)) << "no survey, nowhere to store";
}

}  // namespace
