// A face-to-face client against the server over a real socket, with the surveys served from their
// folders: the survey list, a survey file whole and in parts, a resource, an interview upload and the
// interview count it adds, each read by the client as the protocol frames it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/groups/capigroup.h"
#include "model/tasks/surveytask.h"
#include "server/tests/capitestenv.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

using capitest::Text;

class CapiEndToEndTest : public capitest::CCapiTest {
protected:
    void SetUp() override
    {
        capitest::CCapiTest::SetUp();
        std::filesystem::create_directories(m_dir.Utf8("alpha/Resources/3"));
        std::ofstream(m_dir.Utf8("alpha/Resources/3/logo.png"), std::ios::binary) << "picture";
        WriteImage(1000);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(12);
        pSurvey->SetName(CString(u"Alpha"));
        pSurvey->SetPath(Text(m_dir.Utf8("alpha/alpha.qex")));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        auto pGroup = std::make_shared<CCapiGroup>();
        pGroup->SetId(1);
        pGroup->SetName(CString(u"field"));
        pGroup->SetSurveyId(12);
        auto pMembership = std::make_shared<CCapiMembership>();
        pMembership->SetAgentId(7);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(CCapiGroup::Add(pGroup, true));
    }
    void TearDown() override
    {
        CloseClients();
        CCapiGroup::EraseAll();
        CSurveyTask::EraseAll(false);
        capitest::CCapiTest::TearDown();
    }
    std::string WriteImage(size_t nSize)
    {
        std::string strImage(nSize, '\0');
        for (size_t i = 0; i < nSize; ++i) strImage[i] = static_cast<char>(i * 13 + i / 97);
        std::ofstream(m_dir.Utf8("alpha/alpha.qex"), std::ios::binary) << strImage;
        return strImage;
    }
    static CPropertyList ListOf(const CString& strLine)
    {
        CPropertyList list;
        list.SetString(CInterviewerClient::Arguments(strLine).at(0));
        return list;
    }

    CTempDir m_dir;
};

TEST_F(CapiEndToEndTest, AClientFetchesItsSurveyAndSendsBackAnInterview)
{
    CCapiClient& client = LogOn(Listen());
    const std::string strList = Ask(client, "LSTSUR", "LSTSUR");
    const CPropertyList survey = ListOf(Text(strList));
    EXPECT_EQ(survey.GetPropertyLong(u"SurveyId", 0), 12);
    EXPECT_EQ(survey.GetPropertyLong(u"GroupId", 0), 1);
    EXPECT_EQ(survey.GetPropertyString(u"FileName", CString()), CString(u"Alpha"));

    // Whole: the line and the file's bytes, then the end of the request.
    std::string strImage = WriteImage(1000);
    client.Send(CString(u"SURUPD 0 12"));
    CString strLine;
    std::string strBlock;
    ASSERT_TRUE(client.WaitForBlock(CString(u"SURUPD"), strLine, strBlock));
    EXPECT_EQ(strBlock, strImage);
    EXPECT_EQ(ListOf(strLine).GetPropertyString(u"Checksum", CString()),
              CStaticTools::ToString(static_cast<uint32_t>(CStaticTools::GetChecksumForMemory(strImage.data(), strImage.size()))));
    ASSERT_TRUE(client.WaitFor(CString(u"SURUPD"), strLine));
    EXPECT_EQ(strLine, CString(u"SURUPD"));

    // In parts, for this client's build.
    strImage = WriteImage(900000);
    client.Send(CString(u"SURUPD 2 12"));
    std::string strJoined;
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(client.WaitForBlock(CString(u"SURPRT"), strLine, strBlock)) << n;
        EXPECT_EQ(ListOf(strLine).GetPropertyLong(u"PartNo", -1), n);
        strJoined += strBlock;
    }
    EXPECT_EQ(strJoined, strImage);
    ASSERT_TRUE(client.WaitFor(CString(u"SURJPT"), strLine));
    EXPECT_EQ(ListOf(strLine).GetPropertyLong(u"PartCount", 0), 3);

    client.Send(CString(u"SURRES 12 3"));
    ASSERT_TRUE(client.WaitForBlock(CString(u"SURRES"), strLine, strBlock));
    EXPECT_EQ(strLine, CString(u"SURRES 12 3 7 logo.png"));
    EXPECT_EQ(strBlock, "picture");

    const std::string strInterview = "answers of interview 900";
    CString strUpload;
    strUpload.Format(u"SNDINT 12 900 1 %d %u", static_cast<int>(strInterview.size()),
                     static_cast<unsigned>(CStaticTools::GetChecksumForMemory(strInterview.data(), strInterview.size())));
    {
        // The line and the interview's bytes behind it.
        CSingleLock lock(&client.GetSendLock(), TRUE);
        client.Send(strUpload);
        client.SendBytes(strInterview.data(), static_cast<int>(strInterview.size()));
    }
    EXPECT_EQ(Ask(client, "INTVWC", "SNDINT"), "SNDINT 12 900 1");
    ASSERT_TRUE(client.WaitFor(CString(u"INTVWC"), strLine));
    EXPECT_EQ(strLine, CString(u"INTVWC 12:1 "));
    std::ifstream stored(m_dir.Utf8("alpha/Interviews/900.int"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), strInterview);
}

}  // namespace
