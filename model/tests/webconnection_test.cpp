// Web connections: their values, XML and comparison; the run-time state all versions share (interviews,
// requests, published surveys, times); requests on behalf of windows and the farm's answers; the published
// surveys with their links.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/groups/webconnection.h"
#include "model/groups/webconnectionsharedstate.h"
#include "model/tasks/surveytask.h"
#include "model/tests/xmltestutil.h"
#include "tevcmn/crypter.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

namespace {

using xmltest::Xml;

// Checks CWebConnection together with its run-time state and the surveys published on it. A stored
// connection shares one state with its copies, while one that was never stored has none and gives
// neutral answers. A request gets its number from the state, which remembers the asking window
// under it, and goes out through the farm link; the answer comes back with that number and finds
// the window again. The fake window system and the recording farm install themselves in their
// constructors and withdraw in their destructors, so they must live as long as the calls that use
// them.
class CSupervisorApp : public CTestSharedApp {
public:
    // The publish test expects this number in the description made for a survey that has none of
    // its own.
    int GetCurrentSupervisorId() const override { return 7; }
};

// A window exists here only while its handle is in m_setLive, and posted messages are recorded
// instead of delivered. A test fills m_setLive before the answers arrive, since a failure for any
// other handle is dropped.
class CFakeWebWindows : public IWindowSystem {
public:
    CFakeWebWindows() { SetWindowSystem(this); }
    ~CFakeWebWindows() override
    {
        SetWindowSystem(nullptr);
        // wParam carries a CString on the heap that the receiving window would have to delete. No
        // window receives it here, so the destructor does. This relies on each posted message
        // carrying such a pointer; one with a plain number in wParam would make the delete
        // undefined.
        for (const auto& posted : m_arrPosted) delete reinterpret_cast<CString*>(std::get<2>(posted));
    }
    BOOL IsWindow(HWND hWnd) override { return m_setLive.count(hWnd) != 0; }
    BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_arrPosted.emplace_back(hWnd, nMsg, wParam, lParam);
        return TRUE;
    }
    // Reads the text without taking it over, so it can be asked for repeatedly until the
    // destructor frees it. The index is not checked, which is why tests first assert the number of
    // messages.
    std::string PostedText(size_t n) const { return U8(*reinterpret_cast<CString*>(std::get<2>(m_arrPosted[n]))); }

    std::set<HWND> m_setLive;
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> m_arrPosted;
};

// Records what would go to the farm.
class CRecordingFarm : public IWebFarmLink {
public:
    // The link is static in CWebConnection, so this one farm serves all connections until it is
    // taken back.
    CRecordingFarm() { CWebConnection::SetFarmLink(this); }
    ~CRecordingFarm() override { CWebConnection::SetFarmLink(nullptr); }

    // Keeps the number, survey Id, names and description; the task itself and the options are
    // ignored. Writing "sent" into strError lets a test see that the caller's text is passed down
    // to the link and back.
    bool SendPublishSurvey(const CWebConnection&, DWORD dwRequestId, LONG nSurveyId, const CString& strExternalName,
                           const CString& strInternalName, const CString& strDescription, const std::shared_ptr<const CSurveyTask>&,
                           bool, bool, bool, int32_t, CString& strError) override
    {
        m_vecRequests.push_back(dwRequestId);
        m_nSurveyId = nSurveyId;
        m_strExternalName = strExternalName;
        m_strInternalName = strInternalName;
        m_strDescription = strDescription;
        strError = u"sent";
        return true;
    }
    // The three sends from here on note only their number, in the same vector as publishing, so a
    // test can check the numbering across different kinds of request.
    void SendChangeSurveyId(const CWebConnection&, DWORD dwRequestId, LONG, LONG) override { m_vecRequests.push_back(dwRequestId); }
    void SendRemoveSurvey(const CWebConnection&, DWORD dwRequestId, LONG) override { m_vecRequests.push_back(dwRequestId); }
    void SendSurveyOnline(const CWebConnection&, DWORD dwRequestId, LONG, bool) override { m_vecRequests.push_back(dwRequestId); }
    void RequestSurveyList(const CWebConnection&) override {}
    void Disconnect(const CWebConnection&) override {}
    void RequestLog(const CWebConnection&) override {}
    // Says yes to each connection, so where a test sees IsConnected() return false, the connection
    // itself found no link.
    bool IsConnected(const CWebConnection&) override { return true; }

    std::vector<DWORD> m_vecRequests;
    LONG m_nSurveyId = 0;
    CString m_strExternalName, m_strInternalName, m_strDescription;
};

// Makes a handle out of a small number. It names no real window and serves only to be stored and
// compared.
HWND WebWindow(uintptr_t n)
{
    return reinterpret_cast<HWND>(n);
}

class WebConnectionTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        // Several tests use Id 3 and expect request numbers from 1 on, so neither the connections
        // nor their state may outlive a test.
        CWebConnection::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // Returns what the store yields for the Id rather than the local pointer, so the tests work
    // with the connection as other callers would get it.
    static std::shared_ptr<const CWebConnection> Store(LONG nId, const char16_t* pszExtensionUrl)
    {
        auto pConnection = std::make_shared<CWebConnection>();
        pConnection->SetId(nId);
        CString strName;
        strName.Format(u"Farm %ld", nId);
        pConnection->SetName(strName);
        pConnection->SetExtensionUrl(CString(pszExtensionUrl));
        EXPECT_TRUE(CWebConnection::Add(pConnection, true));
        return CWebConnection::GetObject(nId);
    }

    static CWebLiveSurvey Survey(LONG nSurveyId, const char16_t* pszName, bool bOnline = false)
    {
        CWebLiveSurvey survey;
        survey.SetSurveyId(nSurveyId);
        survey.SetName(CString(pszName));
        survey.SetOnline(bOnline);
        return survey;
    }
};

}  // namespace

TEST_F(WebConnectionTest, DefaultsXmlAndComparison)
{
    CWebConnection connection;
    EXPECT_EQ(-1, connection.GetInterviewTimeOut());
    EXPECT_FALSE(connection.GetSupportsPrettyLinks());
    const std::string strXml = Xml(connection);
    for (const char* pszPart : {"WebFarm=\"\"", "WebLiveLink=\"\"", "TevraExtUrl=\"\"", "SupportsPrettyLinks=\"false\"",
                                "InterviewTimeOut=\"-1\""})
        EXPECT_NE(strXml.find(pszPart), std::string::npos) << pszPart << " in " << strXml;
    EXPECT_EQ(std::string::npos, strXml.find("ObjectState"));  // no state without a stored Id

    connection.SetWebFarm(CString(u"{A1}"));
    // The ampersand has to be escaped in the XML and restored on reading, or the comparison below
    // fails.
    connection.SetExtensionUrl(CString(u"https://farm.example/ext?a=1&b=2"));
    connection.SetInterviewTimeOut(30);
    CWebConnection read;
    read.LoadFromXml(Parse(CString::FromUtf8(Xml(connection).c_str())).get());
    EXPECT_TRUE(read == connection);
    // The flag's text is matched by case: "True" reads as false, and only the next load, with
    // "true", switches it on.
    read.LoadFromXml(Parse(u"<WebConnection SupportsPrettyLinks=\"True\"/>").get());
    EXPECT_FALSE(read.GetSupportsPrettyLinks());
    read.LoadFromXml(Parse(u"<WebConnection SupportsPrettyLinks=\"true\"/>").get());
    EXPECT_TRUE(read.GetSupportsPrettyLinks());

    CWebConnection other(connection);
    // The farm's identifier is compared as plain text, so the same one in lower case makes the
    // connections differ.
    other.SetWebFarm(CString(u"{a1}"));
    EXPECT_FALSE(other == connection);
}

TEST_F(WebConnectionTest, VersionsShareTheirStateWhichWritesItsSurveysOnly)
{
    const std::shared_ptr<const CWebConnection> pStored = Store(3, u"https://farm.example/ext");
    // The copy refers to the same state instead of duplicating it. Both objects are const and can
    // still publish surveys, because SetWebSurvey changes the state and not the connection.
    const CWebConnection copy(*pStored);
    copy.SetWebSurvey(Survey(12, u"Brand & Co", true));
    copy.SetWebSurvey(Survey(4, u"Short"));
    EXPECT_TRUE(pStored->HasWebSurvey(12));
    EXPECT_EQ(2u, pStored->GetWebSurveyCount());
    EXPECT_TRUE(copy == *pStored);  // the state is not compared

    const std::string strXml = Xml(*pStored);
    // Surveys are written by ascending number, 4 before 12, although 12 was added first; sorting
    // the keys as text would put 12 in front.
    EXPECT_NE(strXml.find("<ObjectState><WebConnectionSurveys>"
                          "<WebConnectionSurvey Key=\"4\"><Value Name=\"Short\" Online=\"false\" /></WebConnectionSurvey>"
                          "<WebConnectionSurvey Key=\"12\"><Value Name=\"Brand &amp; Co\" Online=\"true\" /></WebConnectionSurvey>"
                          "</WebConnectionSurveys></ObjectState>"),
              std::string::npos)
        << strXml;
    // An incoming state changes nothing, and the state never makes a difference.
    CWebConnection read(*pStored);
    // The incoming survey list is empty, and read shares the state of pStored. If loading took the
    // list over, both surveys would vanish from the stored connection too.
    read.LoadFromXml(Parse(u"<WebConnection><ObjectState><WebConnectionSurveys/></ObjectState></WebConnection>").get());
    EXPECT_EQ(2u, pStored->GetWebSurveyCount());
    EXPECT_EQ(std::string::npos, U8(CXmlSerializable::WriteDeltaXml(&copy, pStored.get())).find("ObjectState"));

    copy.ResetState();
    EXPECT_EQ(0u, pStored->GetWebSurveyCount());
    // An emptied state still writes its elements, unlike a connection without a state, which
    // writes no ObjectState at all.
    EXPECT_NE(Xml(*pStored).find("<ObjectState><WebConnectionSurveys></WebConnectionSurveys></ObjectState>"), std::string::npos);

    // Without a state: the neutral answers.
    const CWebConnection loose;
    // There is no state to hold the survey, so it is dropped without an error.
    loose.SetWebSurvey(Survey(1, u"x"));
    EXPECT_FALSE(loose.HasWebSurvey(1));
    EXPECT_EQ(nullptr, loose.GetWebSurvey(1));
    EXPECT_EQ(0, loose.GetMaxInterviews());
    EXPECT_EQ(COleDateTime(), loose.GetStartTime());
}

TEST_F(WebConnectionTest, ChangesOfInterviewsSurveysAndFiguresRaiseTheStatesRevision)
{
    const auto pState = std::make_shared<CWebConnectionSharedState>(3);
    auto pInterview = std::make_shared<CWebInterview>();
    // One change and whether it must raise the revision, by exactly one; where nothing really
    // changes, the revision has to stay as it is.
    struct Step {
        const char* pszWhat;
        std::function<void()> fnChange;
        bool bChanges;
    };
    // The order matters, because the steps run on one state and build on each other. "same survey
    // again" is no change only because survey 4 was just published, and "no interview removed"
    // only because the step before has already taken interview 1. A heartbeat moves the activity
    // time but leaves the revision alone.
    const Step arrSteps[] = {
        {"survey published", [&] { pState->SetWebSurvey(Survey(4, u"alpha")); }, true},
        {"same survey again", [&] { pState->UpdateWebSurvey(Survey(4, u"alpha")); }, false},
        {"survey changed", [&] { pState->UpdateWebSurvey(Survey(4, u"alpha", true)); }, true},
        {"unknown survey removed", [&] { pState->RemoveWebSurvey(9); }, false},
        {"interview", [&] { pState->SetInterview(1, pInterview); }, true},
        {"interview exchanged", [&] { CWebConnectionSharedState::InterviewPtr p = pInterview; pState->CompareExchangeInterview(1, p, nullptr); }, true},
        {"interview removed", [&] { pState->RemoveInterview(1); }, true},
        {"no interview removed", [&] { pState->RemoveInterview(1); }, false},
        {"start", [&] { pState->SetStartTime(COleDateTime(2024, 3, 1, 10, 0, 0)); }, true},
        {"most interviews", [&] { pState->SetMaxInterviews(5); }, true},
        {"most interviews again", [&] { pState->SetMaxInterviews(5); }, false},
        {"heartbeat", [&] { pState->SetLastActivityTime(COleDateTime(2024, 3, 1, 10, 0, 1)); }, false},
        {"surveys cleared", [&] { pState->ClearWebSurveys(); }, true},
        {"nothing to clear", [&] { pState->ClearWebSurveys(); }, false},
    };
    for (const Step& step : arrSteps) {
        // Read anew before each step, so a step that miscounts does not make the following ones
        // fail as well.
        const LONG nBefore = pState->GetRevision();
        step.fnChange();
        EXPECT_EQ(nBefore + (step.bChanges ? 1 : 0), pState->GetRevision()) << step.pszWhat;
    }
}

TEST_F(WebConnectionTest, StateInterviewsRequestsSurveysAndTimes)
{
    CWebConnectionSharedState state(3);
    HWND hWnd = nullptr;
    // Numbers start at 1 and rise by one within a state.
    EXPECT_EQ(1u, state.AddRequest(WebWindow(10)));
    EXPECT_EQ(2u, state.AddRequest(WebWindow(11)));
    // Taking a request also removes it. The second try for number 1 fails and sets the handle to
    // null, so the window from the first call cannot be mistaken for an answer.
    EXPECT_TRUE(state.TakeRequest(1, hWnd));
    EXPECT_EQ(WebWindow(10), hWnd);
    EXPECT_FALSE(state.TakeRequest(1, hWnd));
    EXPECT_EQ(nullptr, hWnd);

    auto pFirst = std::make_shared<CWebInterview>();
    state.SetInterview(5, pFirst);
    auto pSecond = std::make_shared<CWebInterview>(*pFirst);
    pSecond->RegisterHit();
    auto pStale = std::make_shared<CWebInterview>();
    // pExpected is input and output. The stored interview is pFirst, so the first exchange fails
    // and puts pFirst into pExpected, which lets the second one succeed. The match is by pointer:
    // pStale holds the same default values as pFirst and is refused all the same.
    CWebConnectionSharedState::InterviewPtr pExpected = pStale;
    EXPECT_FALSE(state.CompareExchangeInterview(5, pExpected, pSecond));
    EXPECT_EQ(pFirst, pExpected);
    EXPECT_TRUE(state.CompareExchangeInterview(5, pExpected, pSecond));
    EXPECT_EQ(pSecond, state.GetInterview(5));
    // After a success pExpected holds the new interview, whereas std::atomic would leave the
    // expected value unchanged.
    EXPECT_EQ(pSecond, pExpected);

    CWebConnectionSharedState::InterviewList list{{99, nullptr}};
    // A null interview is an entry of its own. It is listed behind the given entry 99 and, by its
    // key, ahead of interview 5, although it was set later.
    state.SetInterview(2, nullptr);
    state.GetInterviews(list);
    ASSERT_EQ(3u, list.size());  // appended, in key order
    EXPECT_EQ(2, list[1].first);
    list.clear();
    // The purging variant leaves the null entry out of the list and also deletes it from the
    // state, so of keys 2 and 5 only 5 remains in both.
    state.GetInterviewsAndPurge(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(1u, state.GetInterviewCount());

    // GUIDs per survey of one server, test interviews only when asked.
    for (int32_t nKey : {10, 11, 12}) {
        auto p = std::make_shared<CWebInterview>();
        // Server names are matched by case, so key 12 on "WEB1" is left out. Without test
        // interviews only key 10 counts, which gives survey 70; with them key 11 adds survey 71,
        // which gives two.
        p->SetWebServer(nKey == 12 ? CString(u"WEB1") : CString(u"web1"));
        p->SetSurveyId(nKey == 10 ? 70 : 71);
        p->SetTest(nKey == 11);
        p->SetGuid(CGuid::Create());
        state.SetInterview(nKey, p);
    }
    std::map<LONG, std::vector<CGuid>> mapGuids;
    state.GetInterviewGuidsByServer(CString(u"web1"), mapGuids, false);
    EXPECT_EQ(1u, mapGuids.size());
    // operator[] would insert an empty entry for a missing survey, so the size of the map is
    // checked before this.
    EXPECT_EQ(1u, mapGuids[70].size());
    mapGuids.clear();
    state.GetInterviewGuidsByServer(CString(u"web1"), mapGuids, true);
    EXPECT_EQ(2u, mapGuids.size());

    // An equal survey keeps the stored object; a changed one replaces it.
    state.SetWebSurvey(Survey(12, u"S"));
    // Holding this pointer keeps the first object alive, so its replacement cannot land at the
    // same address and the inequality further down is reliable.
    const CWebConnectionSharedState::SurveyPtr pStored = state.GetWebSurvey(12);
    EXPECT_FALSE(state.UpdateWebSurvey(Survey(12, u"S")));
    EXPECT_EQ(pStored, state.GetWebSurvey(12));
    EXPECT_TRUE(state.UpdateWebSurvey(Survey(12, u"S", true)));
    EXPECT_NE(pStored, state.GetWebSurvey(12));
    EXPECT_TRUE(state.GetWebSurvey(12)->IsOnline());
    // Starts with two nulls to show that GetWebSurveys replaces the contents, whereas
    // GetInterviews appends to them.
    std::vector<CWebConnectionSharedState::SurveyPtr> vecSurveys{nullptr, nullptr};
    state.GetWebSurveys(vecSurveys);
    EXPECT_EQ(1u, vecSurveys.size());
    state.RemoveWebSurvey(12);
    // Survey 13 was never set; removing it does nothing.
    state.RemoveWebSurvey(13);
    EXPECT_FALSE(state.HasWebSurvey(12));

    EXPECT_EQ(COleDateTime(), state.GetStartTime());
    state.SetStartTime(COleDateTime(2026, 3, 1, 8, 0, 0));
    state.SetLastActivityTime(COleDateTime(2026, 3, 1, 9, 0, 0));
    state.SetMaxInterviews(40);
    EXPECT_EQ(COleDateTime(2026, 3, 1, 8, 0, 0), state.GetStartTime());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 9, 0, 0), state.GetLastActivityTime());
    EXPECT_EQ(40, state.GetMaxInterviews());

    // Never compared.
    EXPECT_FALSE(state.IsEqual(&state));
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));
}

TEST_F(WebConnectionTest, PublishRequestNamesAndDescription)
{
    CSupervisorApp app;
    CRecordingFarm farm;
    const std::shared_ptr<const CWebConnection> pConnection = Store(3, u"");
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetName(CString(u"Brand"));
    CString strError;
    EXPECT_TRUE(pConnection->RequestPublishSurvey(WebWindow(1), 12, pTask, true, false, false, 0, strError));
    EXPECT_EQ(CString(u"sent"), strError);
    EXPECT_EQ(12, farm.m_nSurveyId);
    // The task has only a name, so it serves as both the external and the internal name, and the
    // missing description is made up from the supervisor's number. Once the task has a description
    // of its own, that one is sent instead.
    EXPECT_EQ(CString(u"Brand"), farm.m_strExternalName);
    EXPECT_EQ(CString(u"Brand"), farm.m_strInternalName);
    EXPECT_EQ(CString(u"Added by QEL/Administrator (Supervisor ID 7)"), farm.m_strDescription);
    pTask->SetDescription(CString(u"Own text"));
    EXPECT_TRUE(pConnection->RequestPublishSurvey(WebWindow(1), 12, pTask, true, false, false, 0, strError));
    EXPECT_EQ(CString(u"Own text"), farm.m_strDescription);
    pConnection->RequestRemoveSurvey(WebWindow(1), 12);
    // Two publications and one removal draw their numbers from the same counter of the
    // connection's state.
    EXPECT_EQ((std::vector<DWORD>{1, 2, 3}), farm.m_vecRequests);

    // Without a farm link nothing is connected and nothing is sent.
    CWebConnection::SetFarmLink(nullptr);
    strError = u"kept";
    EXPECT_FALSE(pConnection->IsConnected());
    EXPECT_FALSE(pConnection->RequestPublishSurvey(WebWindow(1), 12, pTask, true, false, false, 0, strError));
    // The error text stays as the caller left it, so it tells nothing about why the request was
    // refused.
    EXPECT_EQ(CString(u"kept"), strError);
    // Nor without a state.
    CWebConnection::SetFarmLink(&farm);
    const CWebConnection loose;
    // The farm is installed again, so this refusal comes from the missing state: without it there
    // is no number under which an answer could find its window.
    EXPECT_FALSE(loose.RequestPublishSurvey(WebWindow(1), 12, pTask, true, false, false, 0, strError));
}

TEST_F(WebConnectionTest, AnswersReachTheirWindowOnlyOnFailure)
{
    CFakeWebWindows windows;
    windows.m_setLive = {WebWindow(1), WebWindow(2)};
    CRecordingFarm farm;
    const std::shared_ptr<const CWebConnection> pConnection = Store(3, u"");
    pConnection->RequestRemoveSurvey(WebWindow(1), 12);       // request 1
    pConnection->RequestSurveyOnline(WebWindow(2), 12, true);  // request 2
    pConnection->RequestChangeSurveyId(WebWindow(9), 12, 13);  // request 3, a window that is gone

    // Code 0 means success, so nothing is posted, yet the request is taken. That is why the later
    // failure for number 1 finds no window. All these calls return true, so the result does not
    // tell whether a message was shown.
    EXPECT_TRUE(pConnection->OnRemoveSurveyAnswer(1, 0, CString()));
    EXPECT_TRUE(pConnection->OnRemoveSurveyAnswer(1, 6, CString()));  // taken already: shows nothing
    EXPECT_TRUE(windows.m_arrPosted.empty());
    EXPECT_TRUE(pConnection->OnSurveyOnlineAnswer(2, true, 14, CString(u"12")));
    ASSERT_EQ(1u, windows.m_arrPosted.size());
    EXPECT_EQ(WebWindow(2), std::get<0>(windows.m_arrPosted[0]));
    EXPECT_EQ(WM_WEBCONNECTION_REQUEST_FAILED, std::get<1>(windows.m_arrPosted[0]));
    // The text joins a heading for the kind of request with the text of the farm's code: 14 is a
    // survey not found, and the detail "12" fills in its number.
    EXPECT_EQ("Set survey Online failed!\n\nSurvey with QEL ID 12 not found", windows.PostedText(0));
    // Window 9 is not live when its failure arrives, so nothing is posted for it and the count
    // stays at 1.
    EXPECT_TRUE(pConnection->OnChangeSurveyIdAnswer(3, 2, CString(u"13")));
    EXPECT_EQ(1u, windows.m_arrPosted.size());
}

TEST_F(WebConnectionTest, ErrorTextsOfTheFarmsCodes)
{
    // Codes 8 and 9 share a text that turns plural with more than one character in the detail. The
    // last of those rows follows from putting a blank behind each character: "a b" becomes "a",
    // three blanks, "b" and a blank. The first two blanks turn into "space " and the third stays,
    // which gives "aspace  b ".
    struct {
        int nCode;
        const char16_t* pszDetail;
        const char* pszText;
    } const cases[] = {
        {1, u"x", "Deserialization has failed (error: x)"},
        {6, u"x", "Locking failed"},
        {9, u"#", "Name empty or contains an invalid character.\nInvalid character:\n\t#"},
        {8, u" ", "Name empty or contains an invalid character.\nInvalid character:\n\tspace"},
        {8, u"ab", "Name empty or contains invalid characters.\nInvalid characters:\n\ta b "},
        {9, u"a b", "Name empty or contains invalid characters.\nInvalid characters:\n\taspace  b "},  // the pairs of blanks, from the left
        {16, u"", "Could not create interview table on SQL Server"},
        {101, u"", "WebConnection not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pszText, U8(CWebConnection::GetErrorText(c.nCode, CString(c.pszDetail)))) << c.nCode;
    EXPECT_EQ("Unknown error", U8(CWebConnection::GetErrorText(42, CString())));
    // The count covers the whole test: the listed codes and the unknown 42 together raise one
    // assertion in debug builds.
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));
}

TEST_F(WebConnectionTest, PublishedSurveyXmlComparisonAndLinks)
{
    const CWebLiveSurvey fresh;
    EXPECT_EQ(-1, fresh.GetSurveyId());
    // The Id is missing from the survey's own XML; in the list written by a state it appears as
    // the Key around the survey.
    EXPECT_EQ("<WebConnectionSurvey Name=\"\" Online=\"false\" />", Xml(fresh));
    CWebLiveSurvey survey = Survey(12, u"Brand");
    CWebLiveSurvey other(survey);
    EXPECT_TRUE(other == survey);
    // The description takes part in the comparison, not just the Id, the name and the online flag.
    other.SetDescription(CString(u"d"));
    EXPECT_TRUE(other != survey);

    Store(3, u"https://farm.example/ext");
    // The address in front of the link comes from the connection stored under the given Id. There
    // is no connection 4, so the whole link is empty.
    EXPECT_EQ(CString(), survey.GetStartSurveyLink(4, false, CString()));
    EXPECT_EQ("https://farm.example/ext?Action=StartSurvey&SurveyName=Brand", U8(survey.GetStartSurveyLink(3, false, CString())));
    // The optional parts follow in a fixed order, question before test flag, and the blank in "Q
    // 1" becomes %20.
    EXPECT_EQ("https://farm.example/ext?Action=StartSurvey&SurveyName=Brand&FromQuestion=Q%201&Test=true",
              U8(survey.GetStartSurveyLink(3, true, CString(u"Q 1"))));
    // A value cannot end itself or add a parameter.
    EXPECT_EQ("%20%20%20", U8(CWebLiveSurvey::UrlEscape(CString(u"   "))));
    // Escaping works on the bytes of the UTF-8 form, so U+00E4 becomes the two escapes %C3 and
    // %A4. The percent sign is escaped itself, while "-", "_" and "." stay as they are.
    EXPECT_EQ("a%26Test%3Dtrue%23%25%C3%A4-_.", U8(CWebLiveSurvey::UrlEscape(CString(u"a&Test=true#%\u00e4-_."))));

    CContactBase contact;
    contact.SetId(88);
    contact.SetListId(5);
    // Unlike the start link, a panel link for the unknown connection 4 is still built, only
    // without an address in front. Contact 88 and its list 5 are encoded separately and joined by
    // "@". The expected text calls CodeNumber16 as well, so this fixes the layout of the link and
    // not the encoding.
    EXPECT_EQ("?Action=DoPanel&Survey=" + U8(CCrypter::CodeNumber16(12, 0)) + "&PanelId=" + U8(CCrypter::CodeNumber16(88, 0)) + "@" +
                  U8(CCrypter::CodeNumber16(5, 0)),
              U8(survey.GetDoPanelLink(4, contact, false, CString())));
    // The external link carries the survey's name and the broker's own values in plain form
    // instead of encoded numbers.
    EXPECT_EQ("?Action=DoExternalPanel&SurveyName=Brand&Broker=B&BrokerPanelId=7&Test=true",
              U8(survey.GetDoExternalPanelLink(4, CString(u"B"), CString(u"7"), true, CString())));
}
