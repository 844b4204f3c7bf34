// Key-in of paper interviews on the interviewer connection: the start with its refusals, through the
// telephony server or at once, after the survey has loaded; the stored data ahead of the answer; the
// search and the stop; and the end of an interview an API client asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "server/tests/catiworkenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catikeyintest {

namespace {

using namespace catiwork;

// Feeds key-in commands into an interviewer connection and checks the lines sent back, the calls
// noted in m_peers and the contacts the connection holds. A start enters as a STAKYI line, or
// through StartKeyIn where the test chooses the call id. A survey counts as loaded while its id is
// in m_setLoaded, so a test sets that before the command. Sent hands over what has gone out so
// far, and a test calls it between steps to keep their answers apart.
class CatiKeyInTest : public CCatiWorkTest {
protected:
    void SetUp() override
    {
        CCatiWorkTest::SetUp();
        // The agent keys in for its group.
        COutboundGroup::Erase(GROUP);
        // The last argument makes it a key-in group; with false, the same start is refused with
        // -2.
        AddGroup(GROUP, TASK, true);
    }
    std::vector<std::string> Ask(const std::string& strLine) { return m_pSocket->Ask(strLine); }
    // The answer "STAKYI code call interview list" split into its four parts.
    static void SplitAnswer(const std::string& strLine, std::vector<std::string>& arrParts)
    {
        // Cleared first, since a test reuses one vector for several answers.
        arrParts.clear();
        size_t nStart = 0;
        // Cuts at each space; what follows the last one is added after the loop. A list carries \f
        // for its spaces, so it stays one part: "STAKYI 0 -1 0 list" gives five.
        for (size_t nEnd; (nEnd = strLine.find(' ', nStart)) != std::string::npos; nStart = nEnd + 1)
            arrParts.push_back(strLine.substr(nStart, nEnd - nStart));
        arrParts.push_back(strLine.substr(nStart));
    }
};

TEST_F(CatiKeyInTest, AStartIsRefusedWithoutASurveyOrAKeyInGroup)
{
    COutboundGroup::Erase(GROUP);
    AddGroup(GROUP, TASK, false);
    // A refusal still repeats the interview asked for, 17, has -1 for the call, and ends in \b,
    // the empty list. The codes differ: -2 for a group without key-in, -1 for a task that is no
    // survey.
    EXPECT_EQ(Ask("STAKYI 17"), std::vector<std::string>{"STAKYI -2 -1 17 \b"}) << "an ordinary group";
    COutboundGroup::Erase(GROUP);
    AddGroup(GROUP, 99, true);
    EXPECT_EQ(Ask("STAKYI 17"), std::vector<std::string>{"STAKYI -1 -1 17 \b"}) << "its task is no survey";
    EXPECT_TRUE(m_peers.m_vecKeyIns.empty());
}

TEST_F(CatiKeyInTest, ALoadedSurveyStartsAtOnceWithoutATelephonyServer)
{
    // Must come before the command, or the answer would wait for the survey to load.
    m_peers.m_setLoaded.insert(TASK);
    const auto arrLines = Ask("STAKYI 0");
    ASSERT_EQ(arrLines.size(), 1u) << m_pSocket->m_strSent;
    std::vector<std::string> arrParts;
    SplitAnswer(arrLines[0], arrParts);
    ASSERT_EQ(arrParts.size(), 5u);
    EXPECT_EQ(arrParts[0], "STAKYI");
    EXPECT_EQ(arrParts[1], "0") << "a new interview (0) has no data to read";
    EXPECT_EQ(arrParts[2], "-1") << "no telephony server: the call id stays -1";
    EXPECT_EQ(arrParts[3], "0");
    const CPropertyList list = Properties(arrLines[0]);
    EXPECT_EQ(list.GetPropertyLong(u"qelTaskId"), TASK);
    EXPECT_EQ(list.GetPropertyString(u"qelTaskName"), CString(u"Survey"));
    EXPECT_EQ(list.GetPropertyLong(u"qelAgentId"), AGENT);
    EXPECT_EQ(list.GetPropertyString(u"qelAgent"), CString(u"Ann Lee"));
    EXPECT_FALSE(list.HasProperty(u"qelPreviousAgent"));
    EXPECT_EQ(m_peers.m_vecKeyIns, std::vector<std::string>{"start 30 interview 0 agent 1 call -1"});
    // With no telephony server to give a call id, the contact is filed under -1.
    const std::shared_ptr<CContact> pContact = m_pSocket->FindContactByKvCallId(-1);
    ASSERT_TRUE(pContact);
    EXPECT_TRUE(pContact->IsKeyIn());
    EXPECT_EQ(pContact->GetTaskId(), TASK);
    EXPECT_EQ(pContact->GetInterviewSeed(), -1);
}

TEST_F(CatiKeyInTest, AStoredInterviewsDataGoesAheadAndNamesThePreviousAgent)
{
    m_peers.m_setLoaded.insert(TASK);
    m_peers.m_mapInterviews[44] = {"answers", OTHER_AGENT};
    // Called directly, so that the test can choose call 880.
    m_pSocket->StartKeyIn(TASK, 44, 880);
    auto arrLines = Sent(*m_pSocket);
    ASSERT_EQ(arrLines.size(), 2u);
    EXPECT_EQ(arrLines[0].rfind("SNDINT 30 0 ", 0), 0u) << arrLines[0];
    EXPECT_NE(arrLines[0].find(" 880 7 "), std::string::npos) << "the call and the data's length";
    // The data has no carriage return of its own, so splitting at carriage returns joins it to the
    // answer: 7 bytes of data, then "STAKYI 0 880 44" and the list. The answer is therefore read
    // from position 7.
    EXPECT_EQ(arrLines[1].substr(0, 10), "answers" + std::string("STA")) << "the block follows its line";
    std::vector<std::string> arrParts;
    const std::string strAnswer = arrLines[1].substr(7);
    SplitAnswer(strAnswer, arrParts);
    EXPECT_EQ(arrParts[1], "0");
    EXPECT_EQ(arrParts[2], "880");
    EXPECT_EQ(arrParts[3], "44");
    EXPECT_EQ(Properties(strAnswer).GetPropertyString(u"qelPreviousAgent"), CString(u"Bob Ray"));
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(880)->GetInterviewSeed(), 440);

    m_pSocket->StartKeyIn(TASK, 45, 881);  // no data stored
    arrLines = Sent(*m_pSocket);
    ASSERT_EQ(arrLines.size(), 1u) << "no data line";
    SplitAnswer(arrLines[0], arrParts);
    // -3 reports that no data could be read, yet the contact of call 881 is kept, so a later stop
    // can find it.
    EXPECT_EQ(arrParts[1], "-3");
    EXPECT_TRUE(m_pSocket->FindContactByKvCallId(881)) << "the key-in is still recorded";
}

TEST_F(CatiKeyInTest, WithATelephonyServerTheStartAsksItForACallAndARefusalStopsIt)
{
    m_app->SetContactHandoverLinks(nullptr, nullptr, &m_telephony);
    m_peers.m_setLoaded.insert(TASK);
    EXPECT_TRUE(Ask("STAKYI 17").empty()) << "the telephony server answers first";
    // Agent 1, survey 30, interview 17; the client hears nothing until a call exists.
    EXPECT_EQ(m_telephony.m_vecLines, std::vector<std::string>{"STAKIN 1 30 17"});

    m_peers.m_setLoaded.clear();
    m_pSocket->StartKeyIn(TASK, 17, 990);
    EXPECT_EQ(Sent(*m_pSocket), std::vector<std::string>{"STAKYI -1 990 17 \b"}) << "the survey was unloaded meanwhile";
    // Call 990 already exists at the telephony server, so a refusal this late must also end it
    // there.
    EXPECT_EQ(m_telephony.m_vecLines.back(), "STOKIN 990 1");
}

TEST_F(CatiKeyInTest, AnUnloadedSurveyAnswersOnlyOnceItHasLoaded)
{
    EXPECT_TRUE(Ask("STAKYI 0").empty());
    ASSERT_EQ(m_peers.m_vecReady.size(), 1u);
    EXPECT_EQ(m_peers.m_vecReady[0].nMessage, WM_MAIN_KEYIN_STATE);
    EXPECT_TRUE(m_peers.m_vecKeyIns.empty());

    m_peers.m_setLoaded.insert(TASK);
    // The first parameter tells whether the survey loaded, 1 here and 0 below. The second is the
    // one noted with the request and leads back to the waiting start.
    m_app->ProcessMessage(WM_MAIN_KEYIN_STATE, 1, m_peers.m_vecReady[0].lParam);
    auto arrLines = Sent(*m_pSocket);
    ASSERT_EQ(arrLines.size(), 1u);
    EXPECT_EQ(arrLines[0].rfind("STAKYI 0 -1 0 ", 0), 0u) << arrLines[0];

    // A survey that failed to load: the key-in ends as one of no survey.
    m_peers.m_setLoaded.clear();
    Ask("STAKYI 18");
    ASSERT_EQ(m_peers.m_vecReady.size(), 2u);
    m_app->ProcessMessage(WM_MAIN_KEYIN_STATE, 0, m_peers.m_vecReady[1].lParam);
    EXPECT_EQ(Sent(*m_pSocket), std::vector<std::string>{"STAKYI -1 -1 18 \b"});

    m_peers.m_setLoaded.clear();
    // The request to load is itself turned down, so no message will follow and the refusal must
    // come at once.
    m_peers.m_bSetReadyTakes = false;
    EXPECT_EQ(Ask("STAKYI 19"), std::vector<std::string>{"STAKYI -1 -1 19 \b"}) << "a survey that cannot load";
}

TEST_F(CatiKeyInTest, TheSearchGoesToTheSurveyOrAnswersNothingFound)
{
    CPropertyList search;
    search.SetProperty(u"Seed", int32_t{12});
    // No line comes back here: the search is passed to the survey, with "a;b;c" split at the
    // semicolons.
    EXPECT_TRUE(Ask("FNDKYI " + Encoded(search) + " a;b;c").empty());
    ASSERT_EQ(m_peers.m_vecKeyIns.size(), 1u);
    EXPECT_EQ(m_peers.m_vecKeyIns[0], "find 30 agent 1 Seed=12 [a][b][c]");

    // Changes the registered agent in place; without a group there is no survey to ask, so the
    // connection itself answers.
    std::const_pointer_cast<CAgent>(CAgent::GetObject(AGENT))->SetOutboundGroupId(-1);
    EXPECT_EQ(Ask("FNDKYI " + Encoded(search) + " a"), std::vector<std::string>{"KYIINT -1 -1 \b"});
}

TEST_F(CatiKeyInTest, StoppingAKeyInEndsItInTheSurvey)
{
    m_peers.m_setLoaded.insert(TASK);
    m_pSocket->StartKeyIn(TASK, 0, 770);
    // Takes the start's answer out of the way.
    Sent(*m_pSocket);
    EXPECT_TRUE(Ask("STOKYI 771").empty());
    EXPECT_EQ(m_peers.m_vecKeyIns.size(), 1u) << "an unknown call: nothing";
    EXPECT_TRUE(Ask("STOKYI 770").empty());
    EXPECT_EQ(m_peers.m_vecKeyIns.back(), "end 30 agent 1 call 770 by 1");
    EXPECT_FALSE(m_pSocket->FindContactByKvCallId(770));
}

TEST_F(CatiKeyInTest, AnApiInterviewEndPassesTheCallAndTheSecondaryCode)
{
    auto pContact = std::make_shared<CContact>();
    // The two call ids differ, 60 and 660, so that the lookup shows which one it uses.
    pContact->SetCallId(60);
    pContact->SetVocatraCallId(660);
    pContact->SetTaskId(TASK);
    m_pSocket->AddContact(pContact);
    CPropertyList closing;
    // The list contradicts the arguments on purpose, with code 1 against 4 and call 1 against 660;
    // the arguments must win.
    closing.SetProperty(u"TevSecondaryCode", int32_t{1});
    closing.SetProperty(u"KvCallId", int32_t{1});
    ASSERT_TRUE(CAgent::GetObject(AGENT)->GetSockets()->EndCatiInterviewForApi(660, 9, 4, closing.GetString()));
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    EXPECT_EQ(m_pApp->m_vecEnds[0].nResult, 9);
    EXPECT_EQ(m_pApp->m_vecEnds[0].nSubResult, 4) << "the given secondary code wins";
    EXPECT_EQ(m_pApp->m_vecEnds[0].pContact, pContact) << "found by the given call";

    m_pSocket->SetLoggedOn(false);
    EXPECT_FALSE(CAgent::GetObject(AGENT)->GetSockets()->EndCatiInterviewForApi(660, 9, 4, CString()))
        << "only a logged-on connection";
}

}  // namespace

}  // namespace catikeyintest
