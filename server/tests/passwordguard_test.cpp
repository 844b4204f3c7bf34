// Password checks that cannot be hammered: test interviewer and face-to-face clients guess against
// running listeners on the test clock. A failure's answer waits, the wait doubles, a guess pipelined
// behind another is not even looked at before the first one's wait is over, many connections guess no
// faster than one, other clients go on meanwhile, and a connection that keeps failing is closed.
#include <gtest/gtest.h>

#include <string>

#include "server/tests/capitestenv.h"
#include "server/tests/catilistenertestenv.h"
#include "server/tests/testprofile.h"

namespace {

class PasswordGuardTest : public catitest::CCatiListenerTest {
protected:
    void SetUp() override
    {
        catitest::CCatiListenerTest::SetUp();
        if (HasFatalFailure()) return;
        m_dwThread = StartListener(CListenSocketThread::KIND_CATI);
    }
    // Until the server has started its nHolds-th hold (a failure's, or a check waiting for its agent).
    void WaitForHolds(size_t nHolds)
    {
        EXPECT_TRUE(CInterviewerClient::Pump([&] { return m_app->CountLines("password check for agent") >= nHolds; }, 5000))
            << "hold " << nHolds;
        EXPECT_TRUE(m_clock.WaitUntilThreadWaits(m_dwThread));
    }
    // The client's next line of the word.
    static CString NextLine(CInterviewerClient& client, LPCTSTR pszWord = u"CHKPWD")
    {
        CString strLine;
        client.WaitFor(pszWord, strLine, 5000);
        return strLine;
    }
    // Once the server holds nHolds, the next line of the word, which must come with the clock at the time
    // and not a millisecond before.
    CString AnswerAfter(CInterviewerClient& client, DWORD dwMs, size_t nHolds, LPCTSTR pszWord = u"CHKPWD")
    {
        WaitForHolds(nHolds);
        if (dwMs > 1) Advance(m_dwThread, dwMs - 1);
        CString strEarly;
        EXPECT_FALSE(client.WaitFor(pszWord, strEarly, 300)) << "answered before " << dwMs << " ms";
        Advance(m_dwThread, 1);
        const CString strLine = NextLine(client, pszWord);
        EXPECT_FALSE(strLine.IsEmpty()) << "no answer after " << dwMs << " ms";
        return strLine;
    }

    DWORD m_dwThread = 0;
};

TEST(PasswordGuardDelays, TheWaitDoublesFromHalfASecondToSixteen)
{
    const struct {
        int nFailures;
        DWORD dwMs;
    } cases[] = {{0, 0}, {1, 500}, {2, 1000}, {3, 2000}, {5, 8000}, {6, 16000}, {7, 16000}, {40, 16000}, {100000, 16000}};
    for (const auto& c : cases) EXPECT_EQ(CPasswordGuard::GetDelayMs(c.nFailures), c.dwMs) << c.nFailures;
    // Forty wrong guesses on one connection take more than nine minutes instead of milliseconds.
    ULONGLONG nTotal = 0;
    for (int n = 1; n <= 40; ++n) nTotal += CPasswordGuard::GetDelayMs(n);
    EXPECT_EQ(nTotal, 575500u);
}

TEST(PasswordGuardDelays, StoredFormsCompareWholly)
{
    const struct {
        const char16_t* pszGiven;
        const char16_t* pszStored;
        bool bSame;
    } cases[] = {
        {u"ABCD", u"ABCD", true},  {u"", u"", true},          {u"ABCD", u"ABCE", false}, {u"ABC", u"ABCD", false},
        {u"ABCD", u"ABC", false},  {u"abcd", u"ABCD", false}, {u"", u"A", false},        {u"XBCD", u"ABCD", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPasswordGuard::IsSamePassword(CString(c.pszGiven), CString(c.pszStored)), c.bSame)
            << CString(c.pszGiven).ToUtf8() << " / " << CString(c.pszStored).ToUtf8();
    // A text that only ends in a null unit differs too.
    EXPECT_FALSE(CPasswordGuard::IsSamePassword(CString(u"A\0", 2), CString(u"A")));
}

TEST_F(PasswordGuardTest, EachFailureHoldsTheConnectionLongerAndPipelinedGuessesWait)
{
    auto pClient = Open(m_nCommandPort);
    // Five wrong guesses and the right one, all in one go: none is looked at before the one ahead of it has
    // had its answer.
    for (const char16_t* pszGuess : {u"a", u"b", u"c", u"d", u"e"})
        pClient->Send(CString(u"CHKPWD 1 1 ") + pszGuess);
    pClient->Send(u"CHKPWD 1 1 pw");
    size_t nHolds = 0;
    for (DWORD dwMs : {500u, 1000u, 2000u, 4000u, 8000u})
        EXPECT_EQ(AnswerAfter(*pClient, dwMs, ++nHolds), CString(u"CHKPWD 1 100")) << dwMs;
    // The right one was checked only now, and passes at once.
    EXPECT_EQ(NextLine(*pClient), CString(u"CHKPWD 1 0"));
    EXPECT_TRUE(m_app->HasLine("CHKPWD: failed password check for agent 1 from 127.0.0.1:"));
    EXPECT_TRUE(m_app->HasLine("(5 on this connection, 5 for the agent); the answer waits 8000 ms"));

    // A success starts the counts again; an unknown agent counts for the connection.
    pClient->Send(u"CHKPWD 1 77 pw");
    EXPECT_EQ(AnswerAfter(*pClient, 500, ++nHolds), CString(u"CHKPWD -1 1"));
}

TEST_F(PasswordGuardTest, ManyConnectionsGuessNoFasterThanOne)
{
    auto pFirst = Open(m_nCommandPort);
    auto pSecond = Open(m_nCommandPort);
    auto pThird = Open(m_nCommandPort);
    pFirst->Send(u"CHKPWD 1 1 a");
    WaitForHolds(1);
    pSecond->Send(u"CHKPWD 1 1 b");
    pThird->Send(u"CHKPWD 0 ann c");  // the same agent by its name
    // The first guess is checked at once and the others wait for its delay; then one of them is checked
    // and the last waits for the agent's doubled delay: three guesses take as long as on one connection.
    EXPECT_EQ(AnswerAfter(*pFirst, 500, 3), CString(u"CHKPWD 1 100"));
    WaitForHolds(5);
    Advance(m_dwThread, 999);
    EXPECT_FALSE(Answered(*pSecond) || Answered(*pThird));
    Advance(m_dwThread, 1);
    ASSERT_TRUE(CInterviewerClient::Pump([&] { return pSecond->GetPendingCount() + pThird->GetPendingCount() > 0; }, 5000));
    EXPECT_EQ(pSecond->GetPendingCount() + pThird->GetPendingCount(), 1u) << "one at a time";
    CInterviewerClient& last = pSecond->GetPendingCount() > 0 ? *pThird : *pSecond;
    (pSecond->GetPendingCount() > 0 ? *pSecond : *pThird).TakeLines();
    EXPECT_EQ(AnswerAfter(last, 2000, 6), CString(u"CHKPWD 1 100"));

    // The agent's fourth failure holds the answer for its 4 s; another agent's check is not held, nor is
    // any other client meanwhile.
    pFirst->Send(u"CHKPWD 1 1 d");
    WaitForHolds(7);
    EXPECT_EQ(Ask(*pSecond, u"CHKPWD 1 2 pw"), CString(u"CHKPWD 2 0"));
    EXPECT_EQ(Ask(*pThird, u"LSTAGT 1 2 9").Left(13), CString(u"LSTAGT 1 2 9 "));
    EXPECT_EQ(AnswerAfter(*pFirst, 4000, 7), CString(u"CHKPWD 1 100"));
}

TEST_F(PasswordGuardTest, AnAgentsFailuresAreForgottenAQuarterOfAnHourAfterTheLast)
{
    auto pFirst = Open(m_nCommandPort);
    pFirst->Send(u"CHKPWD 1 1 a");
    EXPECT_EQ(AnswerAfter(*pFirst, 500, 1), CString(u"CHKPWD 1 100"));
    // Just within the time another connection's failure is the agent's second.
    Advance(m_dwThread, static_cast<DWORD>(CPasswordGuard::AGENT_MEMORY_MS) - 500);
    auto pSecond = Open(m_nCommandPort);
    pSecond->Send(u"CHKPWD 1 1 b");
    EXPECT_EQ(AnswerAfter(*pSecond, 1000, 2), CString(u"CHKPWD 1 100"));
    // Past it, the agent starts again.
    Advance(m_dwThread, static_cast<DWORD>(CPasswordGuard::AGENT_MEMORY_MS) + 1);
    auto pThird = Open(m_nCommandPort);
    pThird->Send(u"CHKPWD 1 1 c");
    EXPECT_EQ(AnswerAfter(*pThird, 500, 3), CString(u"CHKPWD 1 100"));
}

TEST_F(PasswordGuardTest, AConnectionThatKeepsFailingIsClosedAfterItsLastAnswer)
{
    testprofile::CTestProfile profile;
    ASSERT_TRUE(CIniFileBase::SetSettingInt(u"Settings", u"PasswordFailuresBeforeClose", 3));
    auto pClient = Open(m_nCommandPort);
    for (const char16_t* pszLine : {u"APPLGN 2 1 5 0 a x", u"CHGPWD 1 1 b new", u"ALOGON 1 5 0"}) pClient->Send(pszLine);
    EXPECT_EQ(AnswerAfter(*pClient, 500, 1, u"ALOGON"), CString(u"ALOGON 100 -1 \b \b"));
    EXPECT_EQ(AnswerAfter(*pClient, 1000, 2, u"CHGPWD"), CString(u"CHGPWD 1 2"));
    EXPECT_EQ(AnswerAfter(*pClient, 2000, 3, u"ALOGON"), CString(u"ALOGON 100 5 \b \b")) << "a logon without a checked password";
    EXPECT_TRUE(CInterviewerClient::Pump([&] { return pClient->IsClosed(); }, 5000));
    EXPECT_TRUE(m_app->HasLine("is closed after 3 failed password checks"));
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"pw"));
}

TEST_F(PasswordGuardTest, APasswordOfAnAgentLoggedOnElsewhereCannotBeChanged)
{
    auto pAnn = LogOn(1);
    ASSERT_TRUE(pAnn);
    auto pOther = Open(m_nCommandPort);
    // Answered as the password check answers it, at once, and no guess counted.
    EXPECT_EQ(Ask(*pOther, u"CHGPWD 1 1 pw new"), CString(u"CHGPWD -1 6"));
    EXPECT_EQ(Ask(*pOther, u"CHGPWD 0 ann wrong new"), CString(u"CHGPWD -1 6"));
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"pw"));
}

class CapiPasswordGuardTest : public capitest::CCapiTest {
protected:
    // The clients run on the server's thread: pumping them runs its timers too. Once the server holds
    // nHolds, the next line of the word, which must come with the clock at the time and not before.
    std::string AnswerAfter(CCapiClient& client, DWORD dwMs, size_t nHolds, LPCTSTR pszWord = u"CHKPWD")
    {
        EXPECT_TRUE(CInterviewerClient::Pump([&] { return m_app->CountLines("password check for agent") >= nHolds; }, 5000));
        CString strLine;
        m_clock.Advance(dwMs - 1);
        EXPECT_FALSE(client.WaitFor(pszWord, strLine, 200)) << "answered before " << dwMs << " ms";
        m_clock.Advance(1);
        EXPECT_TRUE(client.WaitFor(pszWord, strLine, 5000)) << "no answer after " << dwMs << " ms";
        return strLine.ToUtf8();
    }

    CTestClock m_clock;
};

TEST_F(CapiPasswordGuardTest, FaceToFaceLogonsWaitAfterEachFailureAndChangesElsewhereAreRefused)
{
    CCapiClient& client = Connect(Listen());
    client.SendLogon(CString(u"ann"), CString(u"wrong"), 6000);
    client.SendLogon(CString(u"nobody"), CString(u"x"), 6000);
    client.SendLogon(CString(u"ann"), CString(u"secret"), 6000);
    EXPECT_EQ(AnswerAfter(client, 500, 1), "CHKPWD 2 7");
    EXPECT_EQ(AnswerAfter(client, 1000, 2), "CHKPWD 1");
    CString strLine;
    ASSERT_TRUE(client.WaitFor(CString(u"CHKPWD"), strLine));
    EXPECT_EQ(strLine.ToUtf8(), "CHKPWD 0 7");

    // Bob's interviewer client is logged on: his password stays, and no guess was counted.
    ConnectCati(*CAgent::GetObject(8));
    CCapiClient& other = Connect(Listen(2));
    EXPECT_EQ(Ask(other, "CHGPWD bob pw new", "CHGPWD"), "CHGPWD 3");
    EXPECT_EQ(CAgent::GetObject(8)->GetEncryptedPassword(), CString(u"pw"));
    other.Send(CString(u"CHGPWD cid wrong new"));
    EXPECT_EQ(AnswerAfter(other, 500, 3, u"CHGPWD"), "CHGPWD 2");
}

}  // namespace
