// The interviewer connection's side of a call: delivery, interview data with its checksum both ways, the
// end of the call with its result (also after a lost connection), and the messages the server sends on its
// own. The lines are fed to the connection as the platform would deliver them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/agents/location.h"
#include "model/contacts/contact.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistmail.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vxscripttask.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/sockets/catisocket.h"
#include "server/stats/statannotation.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catiinterviewtest {

namespace {

// The fed and expected lines spell this id out as 31, so both have to change together.
constexpr LONG SURVEY = 31;

// One recorded end of a call. The recording app fills it by position, so the order of the fields
// here must match the order of the values there.
struct CEndCall {
    LONG nAgentId, nSecondAgentId;
    SHORT nResult, nSubResult;
    LONG nTaskId;
    std::shared_ptr<CContact> pContact;
    LONG nUtcOffset;
    bool bAfterConnectionLost;
    CString strPhone;
};

// Takes the place of the fixture's usual app, so that ended calls and annotations land in vectors
// the tests can read.
class CEndRecordingApp : public updatetest::CUpdateTestApp {
public:
    // Parameters without a name are not recorded. The contact's shared pointer is moved into the
    // record, which keeps the contact alive after the connection has dropped it from its map.
    void OnEndInterview(LONG nAgentId, LONG nSecondAgentId, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                        std::shared_ptr<CContact> pContact, bool, LONG, const CString&, const COleDateTime&, SHORT,
                        bool, bool, const CString&, LONG nUtcOffset, bool bAfterConnectionLost,
                        const CString& strPhone) override
    {
        m_vecEnds.push_back({nAgentId, nSecondAgentId, nResult, nSubResult, nTaskId, std::move(pContact), nUtcOffset,
                             bAfterConnectionLost, strPhone});
    }
    // The annotations the statistics writer would store.
    BOOL PostToStatDbThread(UINT nMessage, WPARAM, LPARAM lParam) override
    {
        if (nMessage != WM_STAT_SAVE_ANNOTATION) return FALSE;
        // The request arrives as a raw pointer in lParam. The unique_ptr takes it over and frees
        // it once its text has been copied out; for other messages the function returns before
        // touching lParam.
        std::unique_ptr<CStatAnnotationSave> pRequest(reinterpret_cast<CStatAnnotationSave*>(lParam));
        const CAnnotation& a = *pRequest->pAnnotation;
        // Gives one line per annotation, for example "type 7 call 700 by 1 fr".
        m_vecAnnotations.push_back("type " + std::to_string(a.GetType()) + " call " + std::to_string(a.GetCallId()) +
                                   " by " + std::to_string(a.GetCreatedBy()) + " " + a.GetName().ToUtf8());
        return TRUE;
    }
    std::vector<CEndCall> m_vecEnds;
    std::vector<std::string> m_vecAnnotations;
};

// The survey's state: takes interview data unless told otherwise.
class CDataSurveys : public requesterpeers::CTestPeers {
public:
    // The block is recorded before the answer is decided, so a refused block appears in m_vecData
    // too. The text is built from pointer and length and needs no terminator.
    bool ReceiveCatiInterviewData(LONG nSurveyId, LONG nVocatraCallId, const BYTE* pData, UINT nLength) override
    {
        m_vecData.push_back(std::to_string(nSurveyId) + " call " + std::to_string(nVocatraCallId) + " " +
                            std::string(reinterpret_cast<const char*>(pData), nLength));
        return m_bTakes;
    }
    // The default of -1 stands for a survey whose quota is not loaded; a test sets 2 to have
    // categories of two bytes counted.
    int GetQuotaCategoryLength(LONG) override { return m_nCategoryLength; }
    // The category is recorded in hexadecimal, so the bytes 0A and 0B read as "0x0A0B".
    void UpdateRunningInterviewCategory(LONG nSurveyId, const CContact& contact, const CContactCategory& category) override
    {
        m_vecData.push_back(std::to_string(nSurveyId) + " call " + std::to_string(contact.GetVocatraCallId()) +
                            " category " + category.ToHexString().ToUtf8());
    }
    // Writes two records: a line in m_vecData, in sequence with the survey's other events, and the
    // contact's own fields in m_vecKeyIns, where a contact rebuilt from the client's list can be
    // checked.
    void EndKeyIn(LONG nSurveyId, LONG nAgentId, const CContact& contact, LONG nKeyedBy) override
    {
        m_vecData.push_back("key-in " + std::to_string(nSurveyId) + " agent " + std::to_string(nAgentId) + " call " +
                            std::to_string(contact.GetVocatraCallId()) + " by " + std::to_string(nKeyedBy));
        m_vecKeyIns.push_back("call " + std::to_string(contact.GetCallId()) + " interview " +
                              std::to_string(contact.GetSurveyInterviewId()) + " state " +
                              std::to_string(contact.GetSurveyInterviewState()) + " task " +
                              std::to_string(contact.GetTaskId()));
    }
    // Reports the interview as resumed without sending a start. A STRTOU line in such a test would
    // therefore have come from the connection itself.
    bool ResumeInterview(LONG nSurveyId, LONG nAgentId, const CContact& contact) override
    {
        m_vecData.push_back("resume " + std::to_string(nSurveyId) + " agent " + std::to_string(nAgentId) + " call " +
                            std::to_string(contact.GetVocatraCallId()));
        return true;
    }
    // Set to false to have the survey refuse interview data.
    bool m_bTakes = true;
    int m_nCategoryLength = -1;
    std::vector<std::string> m_vecData;
    std::vector<std::string> m_vecKeyIns;  // the ended key-ins' contacts
};

// A connection without a network: Feed puts in received bytes, and what the connection sends
// collects in m_strSent.
class CFedSocket : public CCatiSocket {
public:
    CFedSocket() : CCatiSocket(1)
    {
        // These tests accept no real connection, so the command map is prepared here, before the
        // first Feed.
        InitCommandMap();
        // The client speaks 8-bit text, so that the expected lines read plainly.
        m_bWideText = false;
        // Must agree with m_bWideText: 8-bit text is one byte per character.
        m_nCharWidth = 1;
    }
    // Appends by length, so control characters and zero bytes inside a block are kept.
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    }
    // The bytes may stop anywhere, even inside a data block; the connection keeps the incomplete
    // part until the next call brings the rest.
    void Feed(const std::string& strBytes)
    {
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
    }
    // Returns the text and empties it in one step, so each check sees just what was sent since the
    // previous Take.
    std::string Take() { return std::exchange(m_strSent, std::string()); }
    // No real socket reports the close, so the handler is called directly.
    void Close() override { OnClose(0); }
    std::string m_strSent;
};

// Interview data is summed with this function, not with the CRC32 used for task images.
std::string Checksum(const std::string& str)
{
    return std::to_string(CStaticTools::GetChecksumForMemory(str.data(), str.size()));
}

class CatiInterviewTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // The old app is destroyed before the new one is built, so the two do not exist side by
        // side.
        m_app.reset();
        auto pApp = std::make_unique<CEndRecordingApp>();
        // The raw pointer gives access to the recorded vectors; m_app owns the object, so it must
        // not be deleted through m_pApp.
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        CRequesterLinks links;
        // One test object serves as both the surveys and the lists.
        links.pSurveys = &m_surveys;
        links.pLists = &m_surveys;
        m_app->SetRequesterLinks(links);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(SURVEY);
        pSurvey->SetName(CString(u"Survey"));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(1);
        pAgent->SetUserName(CString(u"ann"));
        // First and last name appear as "Ann Lee" in the outbound start, while the logon answer
        // uses the user name "ann".
        pAgent->SetFirstName(CString(u"Ann"));
        pAgent->SetLastName(CString(u"Lee"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        // The connection knows its agent, but the agent does not yet have it as its CATI
        // connection. Tests that depend on that link set it themselves.
        m_pSocket = std::make_shared<CFedSocket>();
        m_pSocket->SetAgentId(1);
        // Set directly, without running a logon, so the commands are accepted from the first line
        // on.
        m_pSocket->SetLoggedOn(true);
    }
    void TearDown() override
    {
        // The connection is released before the registries its commands look things up in are
        // emptied.
        m_pSocket.reset();
        // Locations and script tasks are added by single tests and would otherwise remain
        // registered for the next one.
        CLocation::GetRegistry().EraseAll();
        CVxScriptTask::EraseAll(true);
        agenttest::CAgentTest::TearDown();
    }
    // Puts a call into the connection's map under two ids: the server's own, such as 70, and the
    // telephony one, such as 700, which FindContactByKvCallId looks for. The offset of 3600 is the
    // value expected when the client reports none.
    std::shared_ptr<CContact> AddCall(LONG nCallId, LONG nVocatraCallId, LONG nTaskId = SURVEY)
    {
        auto pContact = std::make_shared<CContact>();
        pContact->SetCallId(nCallId);
        pContact->SetVocatraCallId(nVocatraCallId);
        pContact->SetTaskId(nTaskId);
        pContact->SetCurrentUTCOffset(3600);
        m_pSocket->AddContact(pContact);
        return pContact;
    }
    // Builds the property list a client would send, encoded so that it travels as a single
    // parameter. Spaces become \f in that form, which is why tests that read a list back first
    // replace \f by a space.
    static std::string List(std::initializer_list<std::pair<const char16_t*, LONG>> values)
    {
        CPropertyList list;
        for (const auto& [pszKey, nValue] : values) list.SetProperty(pszKey, static_cast<int32_t>(nValue));
        return CAsyncSocketEx::EncodeParameter(list.GetString()).ToUtf8();
    }

    // Points into the object m_app owns and is valid for as long as m_app holds it.
    CEndRecordingApp* m_pApp = nullptr;
    CDataSurveys m_surveys;
    std::shared_ptr<CFedSocket> m_pSocket;
};

TEST_F(CatiInterviewTest, EndInboundAndEndOutboundEndTheMappedCallAlike)
{
    for (const char* pszWord : {"ENDOUT", "ENDINB"}) {
        // Added anew in each round, because ending the call takes it out of the map.
        const auto pContact = AddCall(70, 700);
        // The number behind the command is the result, 3, and TevSecondaryCode gives the
        // sub-result, 4.
        m_pSocket->Feed(std::string(pszWord) + " 3 " + List({{u"KvCallId", 700}, {u"TevSecondaryCode", 4}}) + "\r");
        ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u) << pszWord;
        const CEndCall& end = m_pApp->m_vecEnds[0];
        EXPECT_EQ(end.pContact, pContact);
        EXPECT_EQ(end.nAgentId, 1);
        // The list names no qelAgentId, so the second agent is the connection's own agent as well.
        EXPECT_EQ(end.nSecondAgentId, 1);
        EXPECT_EQ(end.nResult, 3);
        EXPECT_EQ(end.nSubResult, 4);
        EXPECT_EQ(end.nTaskId, SURVEY);
        EXPECT_EQ(end.nUtcOffset, 3600) << "the contact's own offset when the client sends none";
        EXPECT_FALSE(end.bAfterConnectionLost);
        EXPECT_EQ(m_pSocket->FindContactByKvCallId(700), nullptr) << "the call left the map";
        EXPECT_EQ(m_pSocket->Take(), "") << "nothing is answered";
        // Comes last because end refers to an element of this vector. The second round also
        // expects exactly one entry.
        m_pApp->m_vecEnds.clear();
    }
}

TEST_F(CatiInterviewTest, AFinishedKeyInIsWrittenBackToItsSurveyWithItsInterview)
{
    // The value 1 in lstType marks a key-in. TevCompleted becomes interview state 1, and
    // qelAgentId names who keyed the answers, agent 3, while the connection's agent is still 1.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 1}, {u"qelTaskId", SURVEY}, {u"qelCallId", 90}, {u"keyInterviewId", 12},
                                      {u"qelAgentId", 3}, {u"TevCompleted", 1}}) + "\r");
    // With the optional keys missing, the interview id falls back to -1, the state to 0 and the
    // keying agent to 0.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 1}, {u"qelTaskId", SURVEY}, {u"qelCallId", 91}}) + "\r");
    // A task that is no survey, and a kind that is neither a call nor a key-in: nothing.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 1}, {u"qelTaskId", 99}, {u"qelCallId", 92}}) + "\r");
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 2}, {u"qelTaskId", SURVEY}, {u"qelCallId", 93}}) + "\r");
    // The two ignored lines left no record. "call 0" is the telephony id, which a key-in does not
    // bring; its server ids 90 and 91 appear in the second vector.
    EXPECT_EQ(m_surveys.m_vecData, (std::vector<std::string>{"key-in 31 agent 1 call 0 by 3", "key-in 31 agent 1 call 0 by 0"}));
    EXPECT_EQ(m_surveys.m_vecKeyIns, (std::vector<std::string>{"call 90 interview 12 state 1 task 31",
                                                              "call 91 interview -1 state 0 task 31"}));
    EXPECT_TRUE(m_pApp->m_vecEnds.empty()) << "a key-in is no call";
    EXPECT_EQ(m_pSocket->Take(), "");
}

TEST_F(CatiInterviewTest, ACallTheConnectionDoesNotHoldIsRebuiltAndWritten)
{
    // No list: an inbound call, ended with the reported result and the lost-connection flag.
    m_pSocket->Feed("ENDOUT 7 " + List({{u"KvCallId", 800}, {u"qelCallId", 80}, {u"qelTaskId", SURVEY},
                                        {u"qelAgentId", 9}, {u"TevUTCOffsetRespondent", -60}}) + "\r");
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    // Refers into m_vecEnds, so it must not be used after the vector is cleared below.
    const CEndCall& end = m_pApp->m_vecEnds[0];
    // Without a qelListId the rebuilt contact has list id -1.
    EXPECT_EQ(end.pContact->GetListId(), -1);
    EXPECT_EQ(end.pContact->GetCallId(), 80);
    EXPECT_EQ(end.nResult, 7);
    EXPECT_EQ(end.nSecondAgentId, 9) << "the agent who made the call";
    // The offset sent by the client, -60, is used for the rebuilt contact.
    EXPECT_EQ(end.nUtcOffset, -60);
    EXPECT_TRUE(end.bAfterConnectionLost);

    // A list that does not exist: the debug line names it, and a stand-in contact is still written.
    m_pApp->m_vecEnds.clear();
    // WRCACL has no result parameter of its own; the result comes from calResult in the list. An
    // lstType of 0 marks a call.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 0}, {u"calResult", 5}, {u"qelListId", 44}, {u"KvCallId", 801},
                                      {u"qelTaskId", SURVEY}}) + "\r");
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    EXPECT_EQ(m_pApp->m_vecEnds[0].nResult, 5);
    EXPECT_TRUE(m_pApp->HasLine("Write call after connection lost: list 44 not found - continuing with dummy contact"));

    // A task that no longer exists: only the debug line.
    m_pApp->m_vecEnds.clear();
    // The call is given up before a contact is written, because task 99 is not registered.
    m_pSocket->Feed("ENDOUT 7 " + List({{u"KvCallId", 802}, {u"qelTaskId", 99}}) + "\r");
    EXPECT_TRUE(m_pApp->m_vecEnds.empty());
    EXPECT_TRUE(m_pApp->HasLine("Received 'write call after connection lost' for non-existing task. Task ID: 99, "
                                "Call ID: 802."));
    // The failed attempt also leaves nothing behind in the connection's map.
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(802), nullptr);
}

TEST_F(CatiInterviewTest, ACallOfAListIsAbandonedWhenTheAgentWorksOnAnotherConnection)
{
    // The list is registered but has no contacts, so contact 3 cannot be found in it later.
    auto pList = std::make_shared<CContactList>();
    pList->SetId(44);
    ASSERT_TRUE(CContactList::Add(pList, true));
    // Gives the agent a CATI connection other than m_pSocket, which is the condition for dropping
    // the call.
    ConnectCati(*CAgent::GetObject(1));
    // List, task and agent all exist, so the other connection is the one thing that keeps this
    // call from being written.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 0}, {u"calResult", 5}, {u"qelListId", 44}, {u"qelNumberId", 3},
                                      {u"KvCallId", 801}, {u"qelTaskId", SURVEY}}) + "\r");
    EXPECT_TRUE(m_pApp->m_vecEnds.empty());
    EXPECT_EQ(m_pSocket->Take(), "");

    // On its own connection the list's call is written, as a stand-in when the list cannot give the contact.
    CAgent::GetObject(1)->GetSockets()->SetCatiConnection(m_pSocket, 1);
    // The same line as before. With m_pSocket as the agent's connection the call is now written,
    // although list 44 still lacks contact 3.
    m_pSocket->Feed("WRCACL " + List({{u"lstType", 0}, {u"calResult", 5}, {u"qelListId", 44}, {u"qelNumberId", 3},
                                      {u"KvCallId", 801}, {u"qelTaskId", SURVEY}}) + "\r");
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    EXPECT_TRUE(m_pApp->HasLine("contact 3 not found in list 44 - continuing with dummy contact"));
}

TEST_F(CatiInterviewTest, InterviewDataIsTakenOnlyWithItsChecksumAndOnlyOnceWhole)
{
    // One call, known as 70 to the server and as 700 to the telephony; both ids are used below to
    // find it.
    AddCall(70, 700);
    const std::string strData = "answers";
    // Task, call id, length, checksum and a flag for the kind of call id: 1 means the telephony id
    // 700, 0 the server's id 70. The 7 is the length of "answers".
    const std::string strLine = "SNDINT 31 700 7 " + Checksum(strData) + " 1\r";
    // The block arrives in two pieces, with the next command behind it.
    m_pSocket->Feed(strLine + strData.substr(0, 3));
    // Three of the seven bytes are there, so neither the survey nor the client may hear of the
    // block yet.
    EXPECT_TRUE(m_surveys.m_vecData.empty());
    EXPECT_EQ(m_pSocket->Take(), "");
    // The remaining four bytes complete the first block. What follows in the same delivery must be
    // read as a new command, here one with a block of length 0.
    m_pSocket->Feed(strData.substr(3) + "SNDINT 31 70 0 " + Checksum("") + " 0\r");
    ASSERT_EQ(m_surveys.m_vecData.size(), 2u);
    EXPECT_EQ(m_surveys.m_vecData[0], "31 call 700 answers");
    EXPECT_EQ(m_surveys.m_vecData[1], "31 call 700 ") << "an empty block, its call found by the server's id";
    // The answer repeats the call id and the flag as the client sent them, so the second one says
    // 70 and 0 although the survey was given 700.
    EXPECT_EQ(m_pSocket->Take(), "SNDINT 31 0 700 1\rSNDINT 31 0 70 0\r");

    // A server call id no call carries reaches the survey as an unknown telephony call.
    m_pSocket->Feed("SNDINT 31 71 1 " + Checksum("x") + " 0\rx");
    // No call has the server id 71. The data is still passed on, with -1 as the telephony id.
    EXPECT_EQ(m_surveys.m_vecData.back(), "31 call -1 x");
    m_pSocket->Take();

    // A wrong checksum: logged, not answered, the block dropped and the stream kept in step.
    m_surveys.m_vecData.clear();
    m_pSocket->Feed("SNDINT 31 700 7 12345 1\ranswersLSTLOC 1 2\r");
    EXPECT_TRUE(m_surveys.m_vecData.empty());
    EXPECT_TRUE(m_pApp->HasLine("Unable to process interview data for survey 31, call 700: Invalid checksum when data "
                                "was received (calculated " +
                                Checksum(strData) + " - should be 12345)"));
    // The compared eleven characters are "LSTLOC 1 2 ". This answer arrives because exactly the
    // seven announced bytes were dropped and the text behind them was read as a command.
    EXPECT_EQ(m_pSocket->Take().substr(0, 11), "LSTLOC 1 2 ");

    // Refused by the survey, or for a task that does not exist: no answer.
    m_surveys.m_bTakes = false;
    // Line and checksum are correct here, so the missing answer comes from the survey's refusal
    // alone.
    m_pSocket->Feed(strLine + strData);
    m_pSocket->Feed("SNDINT 99 700 7 " + Checksum(strData) + " 1\r" + strData);
    EXPECT_EQ(m_pSocket->Take(), "");
}

TEST_F(CatiInterviewTest, AnInterviewHeartbeatKeepsTheAgentsInterviewState)
{
    AddCall(70, 700);
    // Task 99 is not a registered survey, so heartbeats for call 701 take the path for other
    // tasks.
    AddCall(71, 701, 99);
    const auto pAgent = CAgent::GetObject(1);
    // Taken before the first heartbeat, so that a new interview state can be seen to raise the
    // agent's change count.
    const LONG nChanges = pAgent->GetServerState()->GetChangeCount();
    // For a survey the first two fields are cut off: "x" and the category "0A0B". The rest is kept
    // whole, so the later semicolon stays in "page 3;of 9", and \f turns back into a space.
    m_pSocket->Feed("INTHBT 700 x;0A0B;page\f3;of\f9\r");
    EXPECT_EQ(pAgent->GetInterviewState(), CString(u"page 3;of 9")) << "a survey's state follows its category";
    EXPECT_GT(pAgent->GetServerState()->GetChangeCount(), nChanges);
    // Without a survey there is no category to split off, and the semicolon remains part of the
    // state.
    m_pSocket->Feed("INTHBT 701 whole;text\r");
    EXPECT_EQ(pAgent->GetInterviewState(), CString(u"whole;text")) << "another task's heartbeat is the state";
    m_pSocket->Feed("INTHBT 799 other\r");
    EXPECT_EQ(pAgent->GetInterviewState(), CString(u"whole;text")) << "no call, no change";
    EXPECT_EQ(m_pSocket->Take(), "");

    // With the survey's quota loaded the running interview counts under the category it reports; a
    // category of another length is logged and changes no count, but the state is still kept.
    m_surveys.m_nCategoryLength = 2;
    // "0A0B" is two bytes and fits the length of 2. The next line's "0A" is one byte, hence the
    // "(1)" and "(2)" in the logged text.
    m_pSocket->Feed("INTHBT 700 x;0A0B;page\f4\r");
    m_pSocket->Feed("INTHBT 700 x;0A;page\f5\r");
    // A single entry: the earlier heartbeats came while the length was -1 and reported no
    // category.
    EXPECT_EQ(m_surveys.m_vecData, std::vector<std::string>{"31 call 700 category 0x0A0B"});
    EXPECT_TRUE(m_pApp->HasLine("Error when receiving cati interview heartbeat: quota category length (1) doesn't "
                                "match category definition (2)"));
    EXPECT_EQ(pAgent->GetInterviewState(), CString(u"page 5"));
}

TEST_F(CatiInterviewTest, InterviewDataGoesToTheClientWithItsChecksumAheadOfTheOutboundStart)
{
    // The contact is known to the map, which the start needs, because SendOutboundStart is given
    // just the telephony id.
    const auto pContact = AddCall(70, 700);
    pContact->SetSurveyInterviewId(12);
    const std::string strData = "stored";
    m_pSocket->SendOutboundStart(SURVEY, 700, reinterpret_cast<const BYTE*>(strData.data()),
                                 static_cast<UINT>(strData.size()));
    const std::string strSent = m_pSocket->Take();
    // The line names both ids of the call, 70 and 700, then length 6 and the checksum of "stored".
    // The block has to precede STRTOU, so that the client already holds the data when the call
    // starts.
    const std::string strHead = "SNDINT 31 0 70 700 6 " + Checksum(strData) + "\r" + strData + "STRTOU ";
    ASSERT_EQ(strSent.substr(0, strHead.size()), strHead);
    // Takes what lies between the head and the final \r, which is the 1 subtracted from the
    // length.
    CString strText = CString::FromUtf8(strSent.substr(strHead.size(), strSent.size() - strHead.size() - 1));
    // Undoes the encoding of spaces; the property list is parsed from the plain text.
    strText.Replace(u'\f', u' ');
    const CPropertyList list(strText);
    EXPECT_EQ(list.GetPropertyLong(u"qelTaskId"), SURVEY);
    EXPECT_EQ(list.GetPropertyLong(u"qelCallId"), 70);
    EXPECT_EQ(list.GetPropertyLong(u"KvCallId"), 700);
    EXPECT_EQ(list.GetPropertyLong(u"TevIntvw"), 12);
    EXPECT_EQ(list.GetPropertyString(u"qelAgent"), CString(u"Ann Lee"));

    // A call the map does not hold starts nothing.
    m_pSocket->SendOutboundStart(SURVEY, 999, nullptr, 0);
    // Neither a data line nor a start is sent for an id missing from the map.
    EXPECT_EQ(m_pSocket->Take(), "");
}

// The outbound start of a list's contact: its keys in their order, the list's appointment settings and
// invitation mail, the contact's own fields, the quota rule of an important appointment and the recording
// the agent's outbound group asks for; a script task names the list's fields instead.
TEST_F(CatiInterviewTest, AnOutboundStartCarriesTheListsSettingsAndTheContactsFieldsInOrder)
{
    // The registered survey is read-only through this pointer, so the test edits a copy and swaps
    // it in with Replace. The old pointer is still needed to say which object is replaced.
    const std::shared_ptr<const CSurveyTask> pStored = CSurveyTask::GetObject(SURVEY);
    auto pSurvey = std::make_shared<CSurveyTask>(*pStored);
    const auto pResults = agenttest::BuiltInCallResults();
    pSurvey->SetCallResultSettings(pResults);
    auto pAppointments = std::make_shared<CAppointmentSettings>();
    pAppointments->SetAllowAppointments(true);
    pAppointments->SetAllowCallAcknowledgement(true);
    // An appointment of importance 2 or more may ignore the quota; the contact below has 3.
    pAppointments->SetIgnoreQuotaImportanceMin(2);
    pSurvey->SetAppointmentSettings(pAppointments);
    // This language becomes the text of the annotation checked further down.
    pSurvey->SetDefaultLanguage(CString(u"fr"));
    ASSERT_TRUE(CSurveyTask::Replace(pStored, pSurvey));
    auto pList = std::make_shared<CContactList>(45);
    CContactListField extId, phone, mail, mobile;
    extId.SetName(u"Ext");
    extId.SetType(10);
    extId.AddRole(1, 0);
    phone.SetName(u"Phone");
    phone.SetType(10);
    phone.AddRole(2, 0);
    mail.SetName(u"Mail");
    mail.SetType(10);
    mail.AddRole(3, 0);
    mobile.SetName(u"Mobile");
    mobile.SetType(10);
    mobile.AddRole(5, 0);
    // The order fixes the field indexes: Ext is 0, Phone 1, Mail 2 and Mobile 3. The contact's
    // field indexes and values below rely on it.
    pList->SetFields({extId, phone, mail, mobile}, false);
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(SURVEY);
    CContactListMail invitation;
    invitation.SetTemplatePath(u"invite.htm");
    invitation.SetSubject(u"Your opinion");
    pList->SetInvitationMail(invitation);
    ASSERT_TRUE(CContactList::Add(pList, true));
    auto pDialling = std::make_shared<CDiallingProperties>();
    pDialling->SetRecordWholeInterview(true);
    pDialling->SetRecordWholeInterviewInStereo(true);
    pDialling->SetAllowInterruptRecording(true);
    auto pGroup = std::make_shared<COutboundGroup>(3);
    // The group's recording settings apply because it overrides the task's; the survey itself is
    // given none here.
    pGroup->SetOverrideTaskDialingSettings(true);
    pGroup->SetDialingSettings(pDialling);
    ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    const std::shared_ptr<const CAgent> pAnn = CAgent::GetObject(1);
    auto pAgent = std::make_shared<CAgent>(*pAnn);
    // Links the agent to group 3. The agent is replaced by a changed copy, as the survey was
    // above.
    pAgent->SetOutboundGroupId(3);
    ASSERT_TRUE(CAgent::Replace(pAnn, pAgent));

    const auto pContact = AddCall(70, 700);
    pContact->SetId(8);
    // The contact just names list 45 and is not added to it, so its field values have to be set
    // here by index.
    pContact->SetListId(45);
    pContact->SetExternalUniqueIdFieldIndex(0);
    // Index 0 is Ext and index 2 is Mail, the same indexes the two values below are stored under.
    pContact->SetEmailFieldIndex(2);
    pContact->SetFieldValue(0, _variant_t(CString(u"X-17")));
    pContact->SetFieldValue(2, _variant_t(CString(u"ann@example.org")));
    pContact->SetCallAcknowledgementMessage(CString(u"Please confirm"));
    // Reaches the minimum of 2, so the start carries TevAppIgnoreQuota with 1.
    pContact->SetAppointmentImportance(3);
    pContact->SetAppointmentTime(COleDateTime(2026, 3, 2, 15, 0, 0));
    // No interview data is passed, so no SNDINT block precedes the start and the text begins with
    // STRTOU.
    m_pSocket->SendOutboundStart(SURVEY, 700, nullptr, 0);
    const std::string strSent = m_pSocket->Take();
    ASSERT_EQ(strSent.substr(0, 7), "STRTOU ");
    // Drops the seven characters of "STRTOU " and the closing \r, together the 8 in the length.
    CString strText = CString::FromUtf8(strSent.substr(7, strSent.size() - 8));
    strText.Replace(u'\f', u' ');
    const CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    // Returns the names in the order they were sent, which lookups by key could not show.
    list.GetNamesAndValues(arrNames, arrValues);
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) names.push_back(arrNames[i].ToUtf8());
    // The complete list in its exact order, so a key that is added, dropped or moved in the
    // outbound start has to be changed here too.
    const std::vector<std::string> expected{
        "qelTaskId", "qelTaskType", "qelTaskName", "qelCallId", "KvCallId", "qelLastCallTime", "qelLastCall",
        "qelLastCallResult", "qelLastCallSubResult", "qelCallCount", "qelUsingTelephony", "qelListId", "qelNumberId",
        "qelContactId", "qelListPriority", "qelAgentId", "qelAgent", "qelIsApp", "qelAppMax", "qelAppAgent",
        "qelCallAck", "qelCallAckMsg", "qelListInvitationMail", "qelPhone", "qelDerivation", "qelRecoverTime",
        "qelEmail", "qelExternalUniqueId", "qelTimeZoneId", "qelVisibleColumns", "qelApplicationId",
        "TevAdditionalCodes", "qelHideResultCodes", "qelDropCallResultCodes", "TevAppIgnoreQuota", "qelProgression",
        "qelKeepIncompletes", "qelIsWebSurvey", "TevImportance", "qelAppointment", "TevIntvw",
        "qelTaskInterviewGuid", "TevPosition", "qelStereoRecordFile", "qelIsRecording", "qelStopRecording"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(list.GetPropertyBool(u"qelIsApp"));
    EXPECT_EQ(list.GetPropertyString(u"qelCallAckMsg"), CString(u"Please confirm"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelListInvitationMail"));
    EXPECT_EQ(list.GetPropertyString(u"qelEmail"), CString(u"ann@example.org"));
    EXPECT_EQ(list.GetPropertyString(u"qelExternalUniqueId"), CString(u"X-17"));
    EXPECT_EQ(list.GetPropertyLong(u"TevAppIgnoreQuota"), 1) << "importance 3 reaches the settings' 2";
    // The 70 in the file name is the server's call id, not the telephony id 700.
    EXPECT_EQ(list.GetPropertyString(u"qelStereoRecordFile"), CString(u"all_70_stereo.wav"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelStopRecording"));
    EXPECT_EQ(m_pApp->m_vecAnnotations, std::vector<std::string>{"type 7 call 700 by 1 fr"}) << "the survey's language";

    // A script task names the list's telephone, e-mail and unique-id fields for the contact's number.
    auto pScript = std::make_shared<CVxScriptTask>();
    pScript->SetId(41);
    pScript->SetCallResultSettings(pResults);
    ASSERT_TRUE(CVxScriptTask::Add(pScript, true));
    // Index 1 counts the telephone fields, not all fields: Phone is 0 and Mobile is 1, so the
    // start must name Mobile.
    pList->SetCurrentPhoneNumber(*pContact, 1);
    m_pSocket->SendOutboundStart(41, 700, nullptr, 0);
    // Cuts off the head but leaves the final \r, which the second Replace removes.
    CString strScript = CString::FromUtf8(m_pSocket->Take().substr(7));
    strScript.Replace(u'\f', u' ');
    strScript.Replace(u"\r", u"");
    const CPropertyList script(strScript);
    EXPECT_EQ(script.GetPropertyString(u"qelPhoneField"), CString(u"Mobile"));
    EXPECT_EQ(script.GetPropertyString(u"qelEmailField"), CString(u"Mail"));
    EXPECT_EQ(script.GetPropertyString(u"qelUniqueIdField"), CString(u"Ext"));
    // The key is missing altogether instead of being sent as 0.
    EXPECT_FALSE(script.HasProperty(u"TevAppIgnoreQuota"));
}

// A contact whose interview has data resumes it through its survey, which sends the start itself; one
// whose interview belongs to another task starts afresh, with a debug line.
TEST_F(CatiInterviewTest, AnOutboundCallResumesItsInterviewOnlyInItsOwnTask)
{
    // Not added to the connection beforehand, so the lookup below shows that StartOutboundCall
    // itself enters the call in the map.
    auto pContact = std::make_shared<CContact>();
    pContact->SetCallId(70);
    pContact->SetVocatraCallId(700);
    pContact->SetTaskId(SURVEY);
    // An interview id is what makes the start a resumption.
    pContact->SetSurveyInterviewId(12);
    m_pSocket->StartOutboundCall(SURVEY, pContact);
    EXPECT_EQ(m_surveys.m_vecData, std::vector<std::string>{"resume 31 agent 1 call 700"});
    EXPECT_EQ(m_pSocket->Take(), "") << "the survey sends the start";
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(700), pContact);

    auto pScript = std::make_shared<CVxScriptTask>();
    pScript->SetId(41);
    pScript->SetCallResultSettings(agenttest::BuiltInCallResults());
    ASSERT_TRUE(CVxScriptTask::Add(pScript, true));
    // The contact still carries task 31 and interview 12, so starting it for task 41 is the
    // mismatch being tested. The new telephony id makes it a separate call.
    pContact->SetVocatraCallId(701);
    m_pSocket->StartOutboundCall(41, pContact);
    EXPECT_EQ(m_pSocket->Take().substr(0, 7), "STRTOU ");
    EXPECT_TRUE(m_pApp->HasLine("for which the task doesn't match the previous task. Previous task: 31"));
    // Still just the entry from the first start: the survey was not asked to resume for the other
    // task.
    EXPECT_EQ(m_surveys.m_vecData.size(), 1u);
}

TEST_F(CatiInterviewTest, AnInboundCallCarriesItsTaskAndIdsAndEntersTheMap)
{
    auto pContact = std::make_shared<CContact>();
    pContact->SetCallId(90);
    pContact->SetVocatraCallId(900);
    // The call belongs to no contact list.
    pContact->SetListId(-1);
    // An unknown task must leave the map alone too, or the connection would hold a call the client
    // has not heard of.
    m_pSocket->StartInboundCall(99, pContact);
    EXPECT_EQ(m_pSocket->Take(), "") << "no such task";
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(900), nullptr);
    m_pSocket->StartInboundCall(SURVEY, pContact);
    const std::string strSent = m_pSocket->Take();
    ASSERT_EQ(strSent.substr(0, 7), "STRTIN ");
    CString strText = CString::FromUtf8(strSent.substr(7, strSent.size() - 8));
    strText.Replace(u'\f', u' ');
    const CPropertyList list(strText);
    EXPECT_EQ(list.GetPropertyLong(u"qelCallId"), 90);
    EXPECT_EQ(list.GetPropertyLong(u"KvCallId"), 900);
    EXPECT_EQ(list.GetPropertyLong(u"qelAgentId"), 1);
    EXPECT_FALSE(list.HasProperty(u"qelTaskHasLists")) << "the survey has no contact list";
    EXPECT_FALSE(list.HasProperty(u"KvCLI"));
    EXPECT_TRUE(list.HasProperty(u"qelVisibleColumns"));
    // The default of -1 tells a missing key from one that was sent with the value 0.
    EXPECT_EQ(list.GetPropertyLong(u"qelApplicationId", -1), 0);
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(900), pContact);
}

TEST_F(CatiInterviewTest, AClosingConnectionEndsItsCallsAsLostAndLogsTheAgentOff)
{
    // The session is opened through the app, so that the agent has one which can be seen to close
    // below, although the logon itself is refused with 103.
    ASSERT_EQ(m_app->CreateCatiSession(m_pSocket, 1, -1, 0), 103) << "no profile: the agent stays logged off";
    const auto pContact = AddCall(70, 700);
    // The second call is a key-in, so closing the connection has two kinds of call to deal with.
    AddCall(72, 720)->SetKeyIn(true);
    m_pSocket->Close();
    EXPECT_EQ(m_surveys.m_vecData, std::vector<std::string>{"key-in 31 agent 1 call 720 by 1"}) << "a key-in ends in its survey";
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    // The client reported no result for this call; the closing connection supplies 15 itself.
    EXPECT_EQ(m_pApp->m_vecEnds[0].nResult, 15);
    EXPECT_EQ(m_pApp->m_vecEnds[0].pContact, pContact);
    // The flag marks a call that a client reports after its connection was lost, not one the
    // server ends while closing.
    EXPECT_FALSE(m_pApp->m_vecEnds[0].bAfterConnectionLost);
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(700), nullptr);
    EXPECT_TRUE(Has(m_app->TakeHooks(), "PostToContactListGlobalThread 1029 1 0")) << "the agent's session closed";
}

TEST_F(CatiInterviewTest, TheServersOwnMessagesKeepTheirFormats)
{
    // The values are chosen for their formatting: -42 is sent as 42, 9.6 seconds as 10 and 2.4 as
    // 2. The empty caller number becomes a single space.
    CCallInfo call;
    call.nCallId = -42;
    call.strCli = CString();
    call.strDid = CString(u"12:34");
    call.nCallType = 3;
    call.bInbound = true;
    call.dTotalSeconds = 9.6;
    call.dQueueSeconds = 2.4;
    call.bStateChange12 = true;
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(4);
    // The colon separates the fields of CALINF, so it is removed from values: "Sales:North" is
    // sent as "SalesNorth" and "12:34" as "1234".
    pGroup->SetName(CString(u"Sales:North"));
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    call.nInboundGroupId = 4;
    m_pSocket->SendCallInfo(3, call);
    EXPECT_EQ(m_pSocket->Take(), "CALINF 42:SalesNorth:10:2: :1234:3:1:3:1:0\r");

    m_pSocket->SendOutboundAvailability(false);
    m_pSocket->SendOutboundAvailability(true);
    EXPECT_EQ(m_pSocket->Take(), "AVLOUT 0\rAVLOUT 1\r") << "no outbound group";
    m_pSocket->SendManualDial(4);
    // The space in the first text is sent as \f and the empty second text as \b, so the client can
    // still split the line at its spaces.
    m_pSocket->SendStartManualCall(5, CString(u"a b"), CString());
    EXPECT_EQ(m_pSocket->Take(), "MANDIA 4\rSTAMNC 5 a\fb \b\r");
    // Mode 0 sends 1 with the agent's flag set, mode 1 sends 1 although the flag is off, and mode
    // 2 sends 0 although it is on.
    for (auto [nMode, bAgent, pszLine] : {std::tuple{0, true, "UPDSFT 1\r"}, std::tuple{1, false, "UPDSFT 1\r"},
                                          std::tuple{2, true, "UPDSFT 0\r"}}) {
        CSettings::SetInt(807, nMode);
        m_pSocket->SendSoftphoneTrace(bAgent);
        EXPECT_EQ(m_pSocket->Take(), pszLine) << nMode;
    }
    // The second block may be null when its length is 0.
    m_pSocket->SendQuotaUpdate(31, 1, "abc", 3, nullptr, 0);
    EXPECT_EQ(m_pSocket->Take(), "QTAUPD 31 1 3\rabc") << "one block: its own length";
    // Both blocks go out as one: the stated length is the sum, 2 and 3 giving 5, and the bytes
    // follow each other without a gap.
    m_pSocket->SendQuotaUpdate(31, 4, "ab", 2, "cde", 3);
    EXPECT_EQ(m_pSocket->Take(), "QTAUPD 31 4 5\rabcde");

    // The logon answer names the agent and its location and counts the connection as logged on.
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(6);
    // The name contains a space to show that it is encoded in the answer, as "desk\f6".
    pLocation->SetName(CString(u"desk 6"));
    ASSERT_TRUE(CLocation::Add(pLocation, true));
    // SetUp marked the connection as logged on. This is undone first, so that the last check
    // proves SendLogonResult sets it.
    m_pSocket->SetLoggedOn(false);
    m_pSocket->SendLogonResult(0, 6);
    EXPECT_EQ(m_pSocket->Take(), "ALOGON 0 6 ann desk\f6\r");
    EXPECT_TRUE(m_pSocket->IsLoggedOn());
}

}  // namespace

}  // namespace catiinterviewtest
