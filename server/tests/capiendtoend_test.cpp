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
        // Resources lie in numbered folders beside the questionnaire. The Interviews folder is not
        // made here, so the server has to create it on the first upload.
        std::filesystem::create_directories(m_dir.Utf8("alpha/Resources/3"));
        std::ofstream(m_dir.Utf8("alpha/Resources/3/logo.png"), std::ios::binary) << "picture";
        WriteImage(1000);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(12);
        pSurvey->SetName(CString(u"Alpha"));
        pSurvey->SetPath(Text(m_dir.Utf8("alpha/alpha.qex")));
        // Surveys and groups live in registers shared by the whole process, so TearDown must empty
        // them or the next test would meet these ids again.
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        auto pGroup = std::make_shared<CCapiGroup>();
        pGroup->SetId(1);
        pGroup->SetName(CString(u"field"));
        pGroup->SetSurveyId(12);
        auto pMembership = std::make_shared<CCapiMembership>();
        // Agent 7 is the one LogOn brings in. Access goes from agent to group to survey, so
        // without this membership survey 12 would be refused just as survey 13 is below.
        pMembership->SetAgentId(7);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(CCapiGroup::Add(pGroup, true));
    }
    void TearDown() override
    {
        // Clients are closed before the registers are emptied, so that no request is still being
        // served from a survey or group on its way out.
        CloseClients();
        CCapiGroup::EraseAll();
        CSurveyTask::EraseAll(false);
        capitest::CCapiTest::TearDown();
    }
    std::string WriteImage(size_t nSize)
    {
        std::string strImage(nSize, '\0');
        // Byte 0 is 0 and byte 1 is 13, a carriage return, so a block cut at a string end or line
        // end would show. Steps of 13 alone would repeat every 256 bytes; i / 97 shifts the
        // pattern as it goes on.
        for (size_t i = 0; i < nSize; ++i) strImage[i] = static_cast<char>(i * 13 + i / 97);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a client asks for it.
        std::ofstream(m_dir.Utf8("alpha/alpha.qex"), std::ios::binary) << strImage;
        return strImage;
    }
    // Decodes the first argument of the line as a property list. at(0) throws on a line without
    // arguments, which fails the test instead of reading past the end.
    static CPropertyList ListOf(const CString& strLine)
    {
        CPropertyList list;
        list.SetString(CInterviewerClient::Arguments(strLine).at(0));
        return list;
    }

    // "SNDINT" with the interview's bytes behind the line; the receipt.
    static std::string Upload(CCapiClient& client, LONG nSurveyId, LONG nInterviewId, const std::string& strInterview)
    {
        CString strUpload;
        strUpload.Format(u"SNDINT %ld %ld 1 %d %u", nSurveyId, nInterviewId, static_cast<int>(strInterview.size()),
                         static_cast<unsigned>(CStaticTools::GetChecksumForMemory(strInterview.data(), strInterview.size())));
        client.SendWithBlock(strUpload, strInterview);
        CString strReceipt;
        // An empty string means that no receipt came; a receipt ends in 1 for stored and 0 for
        // refused.
        return client.WaitFor(CString(u"SNDINT"), strReceipt) ? strReceipt.ToUtf8() : std::string();
    }
    std::string StoredInterview(LONG nInterviewId)
    {
        // A file that does not exist also gives an empty string, so callers compare with the text
        // they expect.
        std::ifstream stored(m_dir.Utf8("alpha/Interviews/" + std::to_string(nInterviewId) + ".int"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stored), {});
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
    // The end of the request is the bare command without arguments, which is how a client tells it
    // from the answer that carried the file.
    ASSERT_TRUE(client.WaitFor(CString(u"SURUPD"), strLine));
    EXPECT_EQ(strLine, CString(u"SURUPD"));

    // In parts, for this client's build.
    strImage = WriteImage(900000);
    client.Send(CString(u"SURUPD 2 12"));
    std::string strJoined;
    // Parts count from 0, so three parts are 0, 1 and 2, and they are joined in the order they
    // arrive. SURJPT follows with their number, from which the client can tell that it has them
    // all.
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
    // The 7 is the length of "picture", the block behind the line.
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
    // INTVWC goes out right behind the upload, but the receipt is awaited first. The count of 1
    // for survey 12 then shows that the upload was counted before that request was answered.
    EXPECT_EQ(Ask(client, "INTVWC", "SNDINT"), "SNDINT 12 900 1");
    ASSERT_TRUE(client.WaitFor(CString(u"INTVWC"), strLine));
    EXPECT_EQ(strLine, CString(u"INTVWC 12:1 "));
    std::ifstream stored(m_dir.Utf8("alpha/Interviews/900.int"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), strInterview);
}

TEST_F(CapiEndToEndTest, AClientReachesOnlyTheSurveysOfItsGroupsAndOnlyItsOwnInterviews)
{
    // Survey 13 belongs to a group the agent is not in.
    std::filesystem::create_directories(m_dir.Utf8("beta/Resources/3"));
    // Beta's files really exist, so the empty answers below come from the refusal and not from a
    // gap on disk.
    std::ofstream(m_dir.Utf8("beta/Resources/3/secret.png"), std::ios::binary) << "secret";
    std::ofstream(m_dir.Utf8("beta/beta.qex"), std::ios::binary) << "beta questionnaire";
    auto pBeta = std::make_shared<CSurveyTask>();
    pBeta->SetId(13);
    pBeta->SetName(CString(u"Beta"));
    pBeta->SetPath(Text(m_dir.Utf8("beta/beta.qex")));
    // Set for Beta and left alone for Alpha, so the two surveys differ in what SURINC asks about.
    pBeta->SetKeepIncompletes(true);
    ASSERT_TRUE(CSurveyTask::Add(pBeta, true));
    auto pOther = std::make_shared<CCapiGroup>();
    pOther->SetId(2);
    pOther->SetName(CString(u"others"));
    pOther->SetSurveyId(13);
    ASSERT_TRUE(CCapiGroup::Add(pOther, true));

    CCapiClient& client = LogOn(Listen());
    // A refused SURUPD still sends its closing line, so a client waiting for the end is not left
    // hanging, while SURPRT and SURRES stay silent.
    EXPECT_EQ(AnswersTo(client, "SURUPD 0 13"), std::vector<std::string>{"SURUPD"}) << "only the end of the request";
    EXPECT_TRUE(AnswersTo(client, "SURPRT 13 0").empty());
    EXPECT_TRUE(AnswersTo(client, "SURRES 13 3").empty());
    EXPECT_EQ(AnswersTo(client, "SURINC 12;13"), std::vector<std::string>{"SURINC \b 12;"}) << "the flags of its own survey";
    EXPECT_TRUE(m_app->HasLine("Face-to-face agent 7 asked for survey 13 of none of its groups: refused"));
    EXPECT_EQ(Upload(client, 13, 901, "into a foreign survey"), "SNDINT 13 901 0");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("beta/Interviews/901.int")));

    // Another interviewer of the same group cannot replace ann's interview; ann herself may send it again.
    EXPECT_EQ(Upload(client, 12, 900, "ann's answers"), "SNDINT 12 900 1");
    auto pDan = AddInterviewer(10, u"dan", u"pw", PROFILE_CAPI);
    // A changed copy takes the old group's place, so the object the running server may be reading
    // is not altered. dan has to be a member before he uploads, or he would be refused for the
    // survey and not for the interview's owner.
    auto pGroup = std::make_shared<CCapiGroup>(*CCapiGroup::GetObject(1));
    auto pMembership = std::make_shared<CCapiMembership>();
    pMembership->SetAgentId(10);
    pGroup->AddMembership(pMembership);
    ASSERT_TRUE(CCapiGroup::Replace(CCapiGroup::GetObject(1), pGroup));
    CCapiClient& dan = Connect(Listen(2));
    dan.SendLogon(CString(u"dan"), CString(u"pw"), 6000);
    CString strLine;
    ASSERT_TRUE(dan.WaitFor(CString(u"CHKPWD"), strLine));
    ASSERT_EQ(strLine.ToUtf8(), "CHKPWD 0 10");
    EXPECT_EQ(Upload(dan, 12, 900, "dan's answers"), "SNDINT 12 900 0");
    // The receipt alone would not show whether the file had been overwritten before the refusal.
    EXPECT_EQ(StoredInterview(900), "ann's answers");
    EXPECT_EQ(Upload(client, 12, 900, "ann's corrected answers"), "SNDINT 12 900 1");
    EXPECT_EQ(StoredInterview(900), "ann's corrected answers");
    // A number not yet taken is accepted from dan, which shows that the refusal of 900 was about
    // its owner and not about his access to survey 12.
    EXPECT_EQ(Upload(dan, 12, 902, "dan's own"), "SNDINT 12 902 1");
}

}  // namespace
