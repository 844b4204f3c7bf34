// An interviewer's pauses and call control, from the client's line on its connection to the line the
// stand-in telephony server receives over a real command channel, and back: the agent states the
// telephony server reports reach the client as "AGSTAT". Without a telephony server the pauses are
// decided by the server and the call control goes nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "model/agents/agentsharedstate.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/vxscripttask.h"
#include "platform/timeutil.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/callflow/callflow.h"
#include "server/sockets/catisocket.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/vocatralink.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/handshakeclient.h"
#include "testsupport/tempdir.h"
#include "tevcmn/crc32.h"
#include "tools/telephony/telephonypeer.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catitelephonycommandstest {

namespace {

// Upper bound for the waits on another thread. The waits end as soon as their condition holds, so
// a passing test doesn't spend this time; it runs out when an expected line or connection fails to
// come.
constexpr int c_nWaitMs = 10000;
// The ids differ from one another so that an expected line shows which argument went where: in
// "PDTRIG 700 1 41 2" the call, the agent and the task can't be mistaken for each other.
constexpr LONG AGENT = 1;
constexpr LONG PROFILE = 10;
constexpr LONG TASK = 41;
constexpr LONG GROUP = 30;
constexpr LONG CALL = 700;

// Replaces the two application services that the commands under test call. Call ids become
// predictable and key-in requests become texts to compare, such as "1 leave" for agent 1.
class CCommandsApp : public updatetest::CUpdateTestApp {
public:
    LONG GetNextCallId() override { return ++m_nLastCallId; }
    void RequestAgentKeyIn(LONG nAgentId, bool bKeyIn) override
    {
        m_vecKeyInRequests.push_back(std::to_string(nAgentId) + " " + (bKeyIn ? "enter" : "leave"));
    }
    // Incremented before use, so the first new call id is 501, which is the id the manual dial in
    // the call control table expects.
    LONG m_nLastCallId = 500;
    std::vector<std::string> m_vecKeyInRequests;
};

// The contacts given back to their lists.
class CReleasingCallFlow : public ICallFlow {
public:
    void OnResultDial(LONG, LONG, LONG, LONG) override {}
    void OnCallStat(const CCallStatRecord&) override {}
    void ChangeAgentStatus(LONG, LONG) override {}
    // Keeps the id and leaves the contact itself untouched, so a test sees which selections were
    // given up and in what order.
    void ReleaseContactInList(CContact& contact) override { m_vecReleased.push_back(contact.GetId()); }
    std::vector<LONG> m_vecReleased;
};

// The agent's interviewer connection without a peer: the test's lines are received as the client's, and
// what the connection sends, from any thread, is kept.
class CRecordingCati : public CCatiSocket {
public:
    CRecordingCati() : CCatiSocket(1)
    {
        InitCommandMap();
        // The client speaks 8-bit text, so that the expected lines read plainly.
        m_bWideText = false;
        // Belongs with the text mode set above. Ask injects one byte per character and Take splits
        // single bytes at the carriage return, so both settings must agree.
        m_nCharWidth = 1;
    }
    void SendBytes(const void* pData, int nLength) override
    {
        // The telephony thread can make the connection send while the test's thread reads, so
        // every access to m_strSent is made under this mutex.
        std::lock_guard lock(m_mtx);
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
        m_cv.notify_all();
    }
    // The answers sent while the line was handled, each without its carriage return.
    std::vector<std::string> Ask(const std::string& strLine)
    {
        // Drops whatever was sent earlier, so that the result holds the answers to this line
        // alone. A line expected from the telephony thread must therefore be awaited with
        // WaitForLine before the next Ask, or it is lost here.
        Take();
        const std::string strBytes = strLine + "\r";
        // The answers are collected as soon as this call returns. What another thread sends later
        // is not part of the result.
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
        return Take();
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mtx);
        std::vector<std::string> arrLines;
        // Cuts at the carriage returns: "AGSTAT 1 \rAGSTAT 2 x\r" gives "AGSTAT 1 " with its
        // closing blank and "AGSTAT 2 x". Two returns in a row would give an empty line, so an
        // unexpected empty answer also shows up in a comparison.
        for (size_t nStart = 0, nEnd; (nEnd = m_strSent.find('\r', nStart)) != std::string::npos; nStart = nEnd + 1)
            arrLines.push_back(m_strSent.substr(nStart, nEnd - nStart));
        // Clears the whole buffer, including a last piece that has no carriage return yet.
        m_strSent.clear();
        return arrLines;
    }
    // Waits for a line that another thread makes the connection send.
    bool WaitForLine(const std::string& strLine)
    {
        std::unique_lock lock(m_mtx);
        // The predicate is checked before sleeping, so a line that has already come counts too.
        // The text found is not removed; the next Ask or Take does that. The carriage return added
        // to the search pins the end of the line, so "AGSTAT 1 " doesn't match a status that is
        // followed by a text.
        return m_cv.wait_for(lock, std::chrono::milliseconds(c_nWaitMs),
                             [&] { return m_strSent.find(strLine + "\r") != std::string::npos; });
    }
    void MarkLoggedOn() { SetLoggedOn(true); }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::string m_strSent;
};

// SetUp leaves an agent who is logged on, available and without telephony. A test that needs the
// command channel calls ConnectTelephony first. Client lines go in through m_pSocket->Ask, and
// what they cause is read from the answers, from m_pApp, from m_callFlow or, with telephony, from
// m_peer.
class CatiTelephonyCommandsTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // The base fixture's application is destroyed before its replacement is built, so the two
        // never exist side by side. The typed pointer is taken before the move and stays valid,
        // since the move hands over the same object.
        m_app.reset();
        auto pApp = std::make_unique<CCommandsApp>();
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        m_app->SetSupervisorSessions(&m_sessions);
        m_app->SetRunningObjects(&m_running);
        // The last argument is the telephony link. It stays null until ConnectTelephony installs
        // one, and the tests without telephony rely on that.
        m_app->SetContactHandoverLinks(nullptr, &m_callFlow, nullptr);

        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(PROFILE);
        pProfile->SetName(CString(u"interviewers"));
        pProfile->SetAllowedModules({1});
        // The list names the exceptions: with the flags below, pauses 7 and 8 are allowed and 9 is
        // refused.
        CList<LONG, LONG> listForbidden;
        listForbidden.AddTail(9);
        pProfile->GetCati().SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW,
                                              static_cast<SHORT>(EObjectType::Pause), true, true, listForbidden);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
        AddPause(8, u"Short");
        AddPause(7, u"Lunch break");
        AddPause(9, u"Forbidden");

        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(AGENT);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetRestrictionId(PROFILE);
        pAgent->SetOutboundGroupId(GROUP);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        // Fetched from the store instead of keeping pAgent, because the tests have to watch the
        // agent that the store hands out.
        m_pAgent = CAgent::GetObject(AGENT);
        m_pAgent->SetStatusId(1);
        m_pSocket = std::make_shared<CRecordingCati>();
        m_pAgent->GetSockets()->SetCatiConnection(m_pSocket, AGENT);
        m_pSocket->MarkLoggedOn();
        // The id returned is what a logged recording request carries as its source. A test sets
        // the connection's source to -1 to show that nothing is logged without one.
        m_nSourceId = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_INTERVIEWER, -1, -1, AGENT, 77);
        m_pSocket->SetActionSourceId(m_nSourceId);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the application may be
        // missing. If it is there, it must let go of the thread and the links before they are
        // destroyed below.
        if (m_app) {
            m_app->SetVocatraSocketThread(nullptr);
            m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        }
        m_pLink.reset();
        m_pThread.reset();
        m_peer.Stop();
        m_filePeer.Stop();
        RemoveSupervisorActionSource(m_nSourceId);
        // The stores are static and outlive the fixture, so a task left here would still be found
        // by the next test.
        CVxScriptTask::EraseAll(true);
        CTasks::EraseAll();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }

    // The application's command channel to the stand-in telephony server, its events handled by the
    // application.
    void ConnectTelephony()
    {
        m_filePeer.SetFileChannel();
        ASSERT_TRUE(m_filePeer.Start(static_cast<uint16_t>(FindFreePort())));
        ASSERT_TRUE(m_peer.Start(static_cast<uint16_t>(FindFreePort())));
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        CSettings::SetString(GS_RECORDINGS_CALL_RECORDING_PATH, CString::FromUtf8(m_dir.Dir() + "/rec/"));
        CSettings::SetString(GS_VOCATRA_REMOTE_HOST, u"127.0.0.1");
        CSettings::SetInt(GS_VOCATRA_REMOTE_PORT_NUMBER, m_peer.GetPort());
        CSettings::SetInt(GS_QEL_ID, 7);
        CSettings::SetString(GS_QELGUID, u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        m_pThread = std::make_unique<CVocatraSocketThread>(m_app.get());
        m_pThread->Connect();
        ASSERT_TRUE(m_peer.WaitForConnections(1, c_nWaitMs));
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_nWaitMs);
        while (!m_pThread->IsConnected()) {
            ASSERT_LT(std::chrono::steady_clock::now(), tEnd);
            std::this_thread::yield();
        }
        m_app->SetVocatraSocketThread(m_pThread.get());
        // The link over the thread, as the application installs it once connected.
        m_pLink = std::make_unique<CVocatraLink>(m_pThread.get());
        m_app->SetContactHandoverLinks(nullptr, &m_callFlow, m_pLink.get());
    }
    // The telephony server's next line with the word (the nSkip-th).
    std::string Received(const std::string& strWord, size_t nSkip = 0)
    {
        CTelephonyPeerLine line;
        // nSkip counts the earlier lines with the same word from zero: Received("REQPAU", 1) waits
        // for the second REQPAU. A timeout is a non-fatal failure, so the test goes on with
        // whatever the line holds.
        EXPECT_TRUE(m_peer.WaitForLine(strWord, line, c_nWaitMs, nSkip)) << strWord;
        return line.strLine;
    }
    size_t CountReceived(const std::string& strWord)
    {
        // Takes the lines that have arrived so far and doesn't wait. To prove that something was
        // not sent, call Settle first; otherwise a late line could be missed.
        const auto arrLines = m_peer.GetLines();
        return static_cast<size_t>(std::count_if(arrLines.begin(), arrLines.end(),
                                                 [&](const CTelephonyPeerLine& line) { return line.Word() == strWord; }));
    }
    // Everything sent before the marker command has reached the telephony server once the marker has.
    void Settle(size_t nMarkers)
    {
        // Commands travel in order on one channel, so the marker can't overtake anything sent
        // before it. nMarkers is the number of REQMAN lines already received, 0 for the first use
        // in a test.
        m_pSocket->Ask("REQMAN");
        Received("REQMAN", nMarkers);
    }
    CAgentState& State() { return *m_pAgent->GetServerState(); }
    static CSmartPtr<CContact> Previewed(LONG nContactId)
    {
        // An id is enough here, since the release of a selection is recorded by id alone.
        CSmartPtr<CContact> pContact(new CContact);
        pContact->SetId(nContactId);
        return pContact;
    }
    std::shared_ptr<CContact> AddCall(LONG nVocatraCallId, bool bBrief)
    {
        // Gives the connection a call that the handlers can find by its telephony call id and,
        // through the task id, lead to the task. The task itself is not created here; a test that
        // needs it adds it.
        auto pContact = std::make_shared<CContact>();
        pContact->SetTaskId(TASK);
        pContact->SetVocatraCallId(nVocatraCallId);
        pContact->SetBrief(bBrief);
        m_pSocket->AddContact(pContact);
        return pContact;
    }

    CCommandsApp* m_pApp = nullptr;
    CReleasingCallFlow m_callFlow;
    std::shared_ptr<const CAgent> m_pAgent;
    std::shared_ptr<CRecordingCati> m_pSocket;
    int m_nSourceId = -1;
    CTempDir m_dir;
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    std::unique_ptr<CVocatraSocketThread> m_pThread;
    // Declared after the thread, so that it is destroyed before it even if TearDown did not reset
    // it.
    std::unique_ptr<CVocatraLink> m_pLink;
};

// ---- Pauses ----

TEST_F(CatiTelephonyCommandsTest, WithoutTelephonyAPauseAtOnceStartsAndEndsHereAndTheClientHearsItsStatus)
{
    m_pSocket->AddSelectedContact(Previewed(3));
    // The second value tells when the pause is wanted: 1 for later, 0 at once. A later pause is
    // only remembered as the requested one, while status and selection stay as they are.
    EXPECT_TRUE(m_pSocket->Ask("REQPAU 7 1").empty());
    EXPECT_EQ(m_pAgent->GetStatusId(), 1) << "a pause for later waits for the telephony server";
    EXPECT_TRUE(m_callFlow.m_vecReleased.empty()) << "the selection stays";
    EXPECT_EQ(State().GetRequestedPauseId(), 7);

    EXPECT_EQ(m_pSocket->Ask("REQPAU 7 0"), std::vector<std::string>{"AGSTAT 2 Lunch break"})
        << "the pause name as it is, its blank not encoded";
    EXPECT_EQ(m_pAgent->GetStatusId(), 2);
    EXPECT_EQ(m_pAgent->GetCurrentPauseId(), 7);
    EXPECT_EQ(m_callFlow.m_vecReleased, std::vector<LONG>{3}) << "a pause at once gives the selection back";

    EXPECT_EQ(m_pSocket->Ask("ENDPAU"), std::vector<std::string>{"AGSTAT 1 "}) << "an empty text ends in a blank";
    EXPECT_EQ(m_pAgent->GetStatusId(), 1);
    // Available with nothing requested: only the request is cleared.
    State().SetRequestedPauseId(8);
    EXPECT_TRUE(m_pSocket->Ask("ENDPAU").empty());
    EXPECT_EQ(State().GetRequestedPauseId(), 0);

    // The end of a pause of an agent available for key-in waits for key-in work.
    m_pAgent->SetAvailableForKeyIn(true);
    // Status 14 instead of 1 at the end of this pause comes from the key-in flag set above; the
    // pause itself starts like any other.
    m_pSocket->Ask("REQPAU 8 0");
    EXPECT_EQ(m_pSocket->Ask("ENDPAU"), std::vector<std::string>{"AGSTAT 14 "});
}

// Three profile states are run through in turn on the same agent: a profile that forbids the
// pause, no profile at all, and an id that leads to no profile. The first drops the request and
// clears it, the second lets pause 9 start, the third refuses the pause but keeps the request.
TEST_F(CatiTelephonyCommandsTest, APauseTheRightsProfileForbidsIsDroppedAndARequestIsClearedByTheEnd)
{
    EXPECT_TRUE(m_pSocket->Ask("REQPAU 9 0").empty());
    EXPECT_EQ(m_pAgent->GetStatusId(), 1);
    EXPECT_EQ(State().GetRequestedPauseId(), 0);
    // An agent without a profile id is not asked.
    m_pAgent->GetServerState()->SetRequestedPauseId(0);
    CLFObjectEdit<CAgent> edit(m_pAgent);
    edit->SetRestrictionId(0);
    ASSERT_TRUE(edit.Save(true));
    EXPECT_EQ(m_pSocket->Ask("REQPAU 9 0"), std::vector<std::string>{"AGSTAT 2 Forbidden"});
    // A rights profile id that names no profile refuses every pause.
    CLFObjectEdit<CAgent> missing(CAgent::GetObject(AGENT));
    missing->SetRestrictionId(55);
    ASSERT_TRUE(missing.Save(true));
    // Ends pause 9 from the step before. Without this the agent would still be in status 2, and
    // the last check could not tell a refused pause 7 from a granted one.
    m_pSocket->Ask("ENDPAU");
    EXPECT_TRUE(m_pSocket->Ask("REQPAU 7 0").empty());
    EXPECT_EQ(State().GetRequestedPauseId(), 7) << "kept: the profile was not there to refuse it";
    // Read from the store again, because the agent was saved twice since m_pAgent was fetched.
    EXPECT_EQ(CAgent::GetObject(AGENT)->GetStatusId(), 1);
}

TEST_F(CatiTelephonyCommandsTest, WithTelephonyThePauseGoesThroughItAndItsAgentStatesReachTheClient)
{
    ConnectTelephony();
    m_pSocket->AddSelectedContact(Previewed(5));
    State().SetSelectingNumber(true);
    EXPECT_TRUE(m_pSocket->Ask("REQPAU 7 0").empty());
    // The client sends the pause and then when it is wanted; the telephony line has the agent,
    // when, and then the pause. "REQPAU 7 0" from agent 1 thus becomes "REQPAU 1 0 7".
    EXPECT_EQ(Received("REQPAU"), "REQPAU 1 0 7");
    EXPECT_FALSE(State().IsSelectingNumber());
    EXPECT_EQ(m_callFlow.m_vecReleased, std::vector<LONG>{5});
    EXPECT_EQ(m_pAgent->GetStatusId(), 1) << "the telephony server decides";

    // The telephony server grants the pause: the client hears it with the pause's name.
    ASSERT_TRUE(m_peer.Send("AGSTAT 1 2"));
    ASSERT_TRUE(m_pSocket->WaitForLine("AGSTAT 2 Lunch break"));
    EXPECT_EQ(m_pAgent->GetStatusId(), 2);

    m_pSocket->Ask("ENDPAU");
    EXPECT_EQ(Received("ENDPAU"), "ENDPAU 1");
    ASSERT_TRUE(m_peer.Send("AGSTAT 1 1"));
    ASSERT_TRUE(m_pSocket->WaitForLine("AGSTAT 1 "));

    // A request the telephony server still holds is withdrawn; one it has not granted ends here.
    m_pSocket->Ask("REQPAU 8 1");
    EXPECT_EQ(Received("REQPAU", 1), "REQPAU 1 1 8");
    m_pSocket->Ask("ENDPAU");
    EXPECT_EQ(Received("CREQPA"), "CREQPA 1");
    m_pAgent->SetStatusId(16);
    State().SetRequestedPauseId(8);
    EXPECT_EQ(m_pSocket->Ask("ENDPAU"), std::vector<std::string>{"AGSTAT 1 "});
    // A forbidden pause never reaches the telephony server.
    m_pSocket->Ask("REQPAU 9 0");
    Settle(0);
    // The two are the requests for pauses 7 and 8; the one for 9 would have been the third. The
    // marker has arrived by now, so the count is final.
    EXPECT_EQ(CountReceived("REQPAU"), 2u);
    EXPECT_EQ(CountReceived("ENDPAU"), 1u) << "the ungranted pause ended without the telephony server";
}

// The same request is sent with and without the deferred flag. With it the application is asked to
// take the agent out of key-in; without it the number of such requests stays at one. The test
// clears the flag itself, so it says nothing about who does so in operation.
TEST_F(CatiTelephonyCommandsTest, AKeyInReleaseHeldBackGoesWithThePauseRequest)
{
    State().SetKeyInLeaveDeferred(true);
    m_pSocket->Ask("REQPAU 7 1");
    EXPECT_EQ(m_pApp->m_vecKeyInRequests, std::vector<std::string>{"1 leave"});
    State().SetKeyInLeaveDeferred(false);
    m_pSocket->Ask("REQPAU 7 1");
    EXPECT_EQ(m_pApp->m_vecKeyInRequests.size(), 1u);
}

TEST_F(CatiTelephonyCommandsTest, ThePauseListHoldsThePausesTheProfileAllowsAndEchoesBothValues)
{
    m_pSocket->AddSelectedContact(Previewed(6));
    // The two values are there to be echoed in front of the list, so that the client can match the
    // answer to its request.
    const auto arrLines = m_pSocket->Ask("LSTPAU 4 3");
    ASSERT_EQ(arrLines.size(), 1u);
    EXPECT_EQ(arrLines[0].rfind("LSTPAU 4 3 ", 0), 0u) << arrLines[0];
    const CPropertyList list = ListOf(arrLines[0]);
    // The default "-" tells a pause missing from the list apart from one with a name, which the
    // check for 9 relies on.
    EXPECT_EQ(list.GetPropertyString(u"7", u"-"), CString(u"Lunch break"));
    EXPECT_EQ(list.GetPropertyString(u"8", u"-"), CString(u"Short"));
    EXPECT_EQ(list.GetPropertyString(u"9", u"-"), CString(u"-")) << "forbidden";
    EXPECT_TRUE(m_callFlow.m_vecReleased.empty());

    // -1 from an agent in number selection gives the selection up first.
    EXPECT_EQ(m_pSocket->Ask("LSTPAU 4 -1").size(), 1u);
    EXPECT_TRUE(m_callFlow.m_vecReleased.empty()) << "not selecting";
    State().SetSelectingNumber(true);
    EXPECT_EQ(m_pSocket->Ask("LSTPAU 4 -1")[0].rfind("LSTPAU 4 -1 ", 0), 0u);
    EXPECT_EQ(m_callFlow.m_vecReleased, std::vector<LONG>{6});

    // No profile: an empty list.
    CLFObjectEdit<CAgent> edit(m_pAgent);
    edit->SetRestrictionId(0);
    ASSERT_TRUE(edit.Save(true));
    // A lone \b stands for an empty argument, so the empty list still takes its place in the line.
    EXPECT_EQ(m_pSocket->Ask("LSTPAU 5 6"), std::vector<std::string>{"LSTPAU 5 6 \b"});
    EXPECT_TRUE(m_pSocket->Ask("LSTPAU 5").empty()) << "a wrong count has no answer";
}

// ---- Call control ----

TEST_F(CatiTelephonyCommandsTest, EachCallControlCommandBecomesItsTelephonyLine)
{
    ConnectTelephony();
    // Client line on the left, telephony line on the right. The agent's id 1 is added at the place
    // the command asks for, and a negative call id loses its sign, as "ONHOLD -4711" becomes
    // "ONHOLD 4711 1"; REJCAL keeps the sign. Inside an argument \f stands for a blank and \b for
    // an empty text. Most texts are passed on encoded, while CATDIA and PLDTMF send them raw:
    // "a\fb" arrives as "a b".
    const std::vector<std::pair<std::string, std::string>> arrCases = {
        {"MANDIA 0 555\f01 tag", "MANDIA 501 1 555\f01 tag"},  // a new call id first
        {"MANDIA 77 555 \b", "MANDIA 77 1 555 \b"},
        {"TRACAL 4711 4712", "TRACAL 4711 4712 1"},
        {"ONHOLD -4711", "ONHOLD 4711 1"},
        {"TAKBAC -4711", "TAKBAC 4711 1"},
        {"TAKCAL -4711", "TAKCAL 4711 1"},
        {"RECCAL 5 -4711", "RECCAL 5 4711 1 -1"},  // an interviewer's source names its agent third
        {"CONADD 3 4711", "CONADD 3 1 4711"},
        {"CONAGP 3 4", "CONAGP 3 4 1"},
        {"CONCAP 3 4 4711", "CONCAP 3 4 4711 1"},
        {"NEXCAL", "NEXCAL 1"},
        {"REJCAL -4711 2", "REJCAL -4711 1 2"},
        {"VOMAIL 2 -9", "VOMAIL 2 9"},
        {"BLITRA 4711 0049\f30", "BLITRA 1 4711 0049\f30"},
        {"TAGCAL 4711 vip\fcall", "TAGCAL 4711 vip\fcall"},
        {"PLSEND 3 4711", "PLSEND 3 4711 1"},
        {"CATDIA a\fb c", "CATDIA 1 a b c"},  // raw texts
        {"PLDTMF 12# \b", "PLDTMF 1 12# "},
        {"QREEND 3 4711", "QREEND 3 4711 1"},
    };
    // Counts the lines expected so far by command word, since MANDIA occurs twice. Its first case
    // waits with skip 0 and its second with skip 1.
    std::map<std::string, size_t> mapSeen;
    for (const auto& [strClient, strExpected] : arrCases) {
        EXPECT_TRUE(m_pSocket->Ask(strClient).empty()) << strClient;
        const std::string strWord = strExpected.substr(0, 6);
        EXPECT_EQ(Received(strWord, mapSeen[strWord]++), strExpected) << strClient;
    }
    const auto arrActions = m_pApp->TakeActions();
    // Of all the commands in the table, the recording request alone is logged as an action. It
    // keeps the call id with its sign, although the telephony line carries 4711.
    ASSERT_EQ(arrActions.size(), 1u);
    EXPECT_EQ(arrActions[0].nSourceId, m_nSourceId);
    EXPECT_EQ(arrActions[0].nObjectType, 1001);
    EXPECT_EQ(arrActions[0].nObjectId, -4711) << "the call id as received";
    EXPECT_EQ(arrActions[0].nAction, 18);
}

TEST_F(CatiTelephonyCommandsTest, WithoutTelephonyOnlyTheManualDialIsAnsweredAndTheRecordingLogged)
{
    for (const char* pszLine : {"TRACAL 1 2", "ONHOLD 1", "TAKBAC 1", "TAKCAL 1", "CONADD 1 2", "CONAGP 1 2",
                                "CONCAP 1 2 3", "NEXCAL", "REJCAL 1 2", "VOMAIL 1 2", "REQMAN", "BLITRA 1 x",
                                "TAGCAL 1 x", "PLSSTA 1 2 x", "PLSEND 1 2", "CATDIA a b", "PLDTMF a b",
                                "QREEND 1 2", "STAMNC 1 0 x", "STAMNC 1 4 x"})
        EXPECT_TRUE(m_pSocket->Ask(pszLine).empty()) << pszLine;
    EXPECT_EQ(m_pSocket->Ask("MANDIA 0 555 x"), std::vector<std::string>{"MANDIA -1"}) << "the dial fails at once";
    EXPECT_TRUE(m_pSocket->Ask("RECCAL 1 -3").empty());
    ASSERT_EQ(m_pApp->TakeActions().size(), 1u) << "the recording request is logged all the same";
    // With a known call and its task in place, the line logged for STAIVR is about the missing
    // connection and not about an unknown call.
    AddCall(CALL, false);
    auto pTask = std::make_shared<CVxScriptTask>();
    pTask->SetId(TASK);
    ASSERT_TRUE(CVxScriptTask::Add(pTask, true));
    m_pSocket->Ask("STAIVR ivr 700 x");
    EXPECT_TRUE(m_pApp->HasLine("[CCatiSocket::ProcessCommandSTAIVR]: Not connected to Vocatra"));
    // Without an action source the recording request is not even logged.
    m_pSocket->SetActionSourceId(-1);
    m_pSocket->Ask("RECCAL 1 -3");
    EXPECT_TRUE(m_pApp->TakeActions().empty());
}

// The rule compares with the last rejection that was let through: same call, less than ten whole
// seconds ago. Traced on the clock: 4711 goes at 10:00:00.5 and is dropped at 5.5; 4712 goes at
// 5.5 and so does 4711 after it; at 14.5 it is dropped, 14 - 5 being 9; at 15.1 it goes, 15 - 5
// being 10. The dropped attempt at 14.5 does not restart the time.
TEST_F(CatiTelephonyCommandsTest, ASecondRejectionOfTheSameCallWithinTenSecondsIsDropped)
{
    ConnectTelephony();
    CTestClock clock(2026, 3, 2, 10, 0, 0);
    // Starting half a second into a second makes whole-second counting visible; from a full
    // second, 9.6 s later would still count as 9.
    clock.Advance(500);
    size_t nSent = 0;
    // Waits for the line if one is expected. A dropped rejection can't be awaited, so those are
    // proved together by the final count of four.
    const auto reject = [&](const char* pszLine, bool bExpected) {
        m_pSocket->Ask(pszLine);
        if (bExpected) {
            ++nSent;
            Received("REJCAL", nSent - 1);
        }
    };
    reject("REJCAL 4711 0", true);
    clock.Advance(5000);
    reject("REJCAL 4711 0", false);
    reject("REJCAL 4712 0", true);
    reject("REJCAL 4711 0", true);  // another call in between reset the rule
    clock.Advance(9000);
    reject("REJCAL 4711 0", false);
    // 9.6 s after the last one accepted: 10 s in whole seconds.
    clock.Advance(600);
    reject("REJCAL 4711 1", true);
    Settle(0);
    EXPECT_EQ(CountReceived("REJCAL"), 4u);
}

TEST_F(CatiTelephonyCommandsTest, TheCallsTaskNamesTheSoundIvrAndQuestionRecordingAndPredictiveGroupsTrigger)
{
    ConnectTelephony();
    CTempDir dir;
    // The task's folder is one level below the temporary directory, so that "../outside.wav" names
    // a file that really exists outside it.
    const std::string strTaskDir = dir.Dir() + "/task";
    std::filesystem::create_directory(strTaskDir);
    auto pTask = std::make_shared<CVxScriptTask>();
    pTask->SetId(TASK);
    pTask->SetWorkingDirectory(CString::FromUtf8(strTaskDir));
    ASSERT_TRUE(CVxScriptTask::Add(pTask, true));
    const std::string strSound = "RIFF sound bytes";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the request reads them.
    std::ofstream(strTaskDir + "/intro.wav", std::ios::binary) << strSound;
    std::ofstream(dir.Dir() + "/outside.wav", std::ios::binary) << strSound;
    AddCall(CALL, false);
    AddCall(701, true);
    // The working directory gets a closing backslash and is encoded as an argument. The client's
    // file name is then appended as it came, even with "../" in it.
    const std::string strFolder = CAsyncSocketEx::EncodeParameter(CString::FromUtf8(strTaskDir + "\\")).ToUtf8();

    m_pSocket->Ask("PLSSTA 3 700 intro.wav");
    // After the path come the file's size and its CRC-32, here 16 for the bytes written above. A
    // file that isn't read gives "0 0". The outside file has the same content, so the zeros there
    // show that it was not opened for this.
    EXPECT_EQ(Received("PLSSTA"), "PLSSTA 3 700 1 " + strFolder + "intro.wav " + std::to_string(strSound.size()) + " " +
                                      std::to_string(CCrc32::CalcCrc32(strSound.data(), strSound.size())));
    m_pSocket->Ask("PLSSTA 3 700 missing.wav");
    EXPECT_EQ(Received("PLSSTA", 1), "PLSSTA 3 700 1 " + strFolder + "missing.wav 0 0") << "sent all the same";
    m_pSocket->Ask("PLSSTA 3 700 ../outside.wav");
    EXPECT_EQ(Received("PLSSTA", 2), "PLSSTA 3 700 1 " + strFolder + "../outside.wav 0 0")
        << "a file outside the task's folder is not read";

    m_pSocket->Ask("STAIVR ivr\fone 700 \b");
    EXPECT_EQ(Received("CALLOU"), "CALLOU 700 1 41 ivr one \b") << "the script name raw, the text encoded";
    m_pSocket->Ask("STAIVR ivr 999 x");
    EXPECT_TRUE(m_pApp->HasLine("[CCatiSocket::ProcessCommandSTAIVR]: Contact for call 999 not found."));

    m_pSocket->Ask("QRESTA 3 700 q3.wav");
    // The question first, then the call and the agent.
    EXPECT_EQ(Received("QRESTA"), "QRESTA 3 700 1 " + strFolder + "q3.wav");
    m_pSocket->Ask("QRESTA 3 999 q3.wav");
    EXPECT_TRUE(m_pApp->HasLine("Received request to start a question recording with an invalid call ID (999)."));

    // Triggers only for a predictive group, and never for a brief contact.
    m_pSocket->Ask("STATRG 700 2");
    auto pGroup = std::make_shared<COutboundGroup>();
    pGroup->SetId(GROUP);
    pGroup->SetName(CString(u"predictive"));
    auto pSettings = std::make_shared<CDiallingProperties>();
    pSettings->SetDialingMethod(4);
    pGroup->SetDialingSettings(pSettings);
    ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    // Call 701 is the brief contact. The group is predictive by now, so the contact is the reason
    // that no trigger goes out.
    m_pSocket->Ask("STATRG 701 2");
    m_pSocket->Ask("STATRG 700 2");
    m_pSocket->Ask("CANTRG 700 3");
    EXPECT_EQ(Received("PDTRIG"), "PDTRIG 700 1 41 2");
    EXPECT_EQ(Received("PDCTRI"), "PDCTRI 700 1 41 3");
    Settle(0);
    // One line of each kind: the trigger without a group, the one for the brief contact and the
    // requests for call 999 have left nothing on the channel.
    EXPECT_EQ(CountReceived("PDTRIG"), 1u);
    EXPECT_EQ(CountReceived("CALLOU"), 1u);
    EXPECT_EQ(CountReceived("QRESTA"), 1u);
}

}  // namespace

}  // namespace catitelephonycommandstest
