// The statistics writer's messages other than the call messages, run by the thread's own dispatch over a
// facade whose store records what reaches it: every record a message carries is freed or arrives where
// it travels on (the address sanitizer reports what leaks or is freed twice), and query answers reach
// their requesters through the application's own look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/agents/annotation.h"
#include "model/alarms/alarm.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/statcall.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/codingcommand.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/groups/webinterview.h"
#include "model/jobs/recording.h"
#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/tasks/surveyfeedback.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "server/app/daemonthread.h"
#include "server/base/mainthreadfeeds.h"
#include "server/base/serverservices.h"
#include "server/callflow/telephonycalls.h"
#include "server/groups/outboundgrouphost.h"
#include "server/stats/querystatistics.h"
#include "server/stats/session.h"
#include "server/stats/statannotation.h"
#include "server/stats/statappointment.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statgroupmembership.h"
#include "server/stats/statisticsswitches.h"
#include "server/stats/statmessages.h"
#include "server/stats/statpause.h"
#include "server/stats/statrecords.h"
#include "server/stats/statrequests.h"
#include "server/stats/statseein.h"
#include "server/stats/statstorebase.h"
#include "server/stats/stattelephony.h"
#include "server/stats/webinterviewstat.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/requesterpeers.h"
#include "server/tests/statdbtestenv.h"
#include "server/tests/updatetestenv.h"
#include "tevcmn/propertylist.h"

namespace statdbhandlerstest {

// What reached the store, in order, and how it answers: the first nFailFirst operations fail (as an
// operation the store does not support, which ends every retry form at once), then all succeed.
struct CWriterScript {
    // One entry for each operation that goes through Answer: its name, then the values the store
    // was handed, in one string. The tests compare whole strings, so the spacing and order used in
    // the overrides are part of what is checked.
    std::vector<std::string> calls;
    // Counts down by one with each recorded operation. What is left over carries into the next
    // dispatch, so a test that reuses the script sets it again first: 1 fails just the next
    // operation, 100 fails more operations than one message makes here.
    int nFailFirst = 0;
    // The Id SaveAlarm hands to an alarm that arrives without one;
    // ANewAlarmsSenderReceivesTheIdTheStoreLeft expects the same 77.
    LONG nNewAlarmId = 77;
};

// Stands in for the database under CStatDb. An override turns its arguments into one line of the
// script and lets Answer decide the outcome; queries also fill their out parameters with a fixed
// number of entries, so a test can recognise the answer by its count alone. Times are left out of
// the recorded lines.
class CWriterStore : public CStatStoreBase {
public:
    // Keeps a reference, not a copy, because the store is handed away to the facade and the test
    // can only look at the script it still owns.
    explicit CWriterStore(CWriterScript& script) : m_script(script) {}

    bool SavePauseStat(const CString& strName, LONG nSessionId, const COleDateTime&, const COleDateTime&,
                       int nUTCOffsetAgent, LONG nSurveyId, LONG nPauseId) override
    {
        // Gives for example "SavePauseStat Lunch 11 60 12 13": the name first, then session,
        // offset, survey and pause in the order of the parameters.
        return Answer("SavePauseStat " + strName.ToUtf8() + " " + Nums({nSessionId, nUTCOffsetAgent, nSurveyId, nPauseId}));
    }
    bool SaveSession(const CSession&, const COleDateTime&) override { return Answer("SaveSession"); }
    bool SaveSessionSupervisor(const CSessionSupervisor&, const COleDateTime&) override
    {
        return Answer("SaveSessionSupervisor");
    }
    bool SaveSessionAPI(std::shared_ptr<CSessionAPI>, const COleDateTime&) override { return Answer("SaveSessionAPI"); }
    bool SaveAlarm(CAlarm& alarm) override
    {
        // A refused save returns before the Id is touched, so a new alarm keeps its -1 and the
        // sender can tell that nothing was stored.
        if (!Answer("SaveAlarm")) return false;
        // An alarm that already has a positive Id keeps it; only 0 and negative values count as
        // new.
        if (alarm.GetId() <= 0) alarm.SetId(m_script.nNewAlarmId);
        return true;
    }
    bool SaveRecording(std::shared_ptr<CRecording>, int nSourceId, bool& bKnown) override
    {
        // Set before the outcome is decided, so the caller's flag has a defined value after a
        // failure too.
        bKnown = false;
        return Answer("SaveRecording " + std::to_string(nSourceId));
    }
    bool SaveStatGroupMembership(const CStatGroupMembership&) override { return Answer("SaveStatGroupMembership"); }
    // This operation answers with a number instead of a bool: 5 after a success, -1 after a
    // failure.
    int SaveWebInterviewStat(const CWebInterviewStat&) override { return Answer("SaveWebInterviewStat") ? 5 : -1; }
    bool SaveMessageStat(const CMessage&, const std::map<LONG, bool>& mapRecipients) override
    {
        // Only the number of recipients is recorded; a map of two agents gives "SaveMessageStat
        // 2".
        return Answer("SaveMessageStat " + std::to_string(mapRecipients.size()));
    }
    bool DeleteMessages(LONG nAgentId, const std::vector<LONG>& lstIds, int nMode) override
    {
        // The cast is needed because a braced list of LONG does not accept the narrowing from
        // size_t. Three ids for agent 15 in mode 1 give "DeleteMessages 15 3 1".
        return Answer("DeleteMessages " + Nums({nAgentId, static_cast<LONG>(lstIds.size()), nMode}));
    }
    bool SaveCodingStat(LONG nSessionApiId, const CCodingCommand&) override
    {
        return Answer("SaveCodingStat " + std::to_string(nSessionApiId));
    }
    bool UpdateTaskResult(LONG nCallId, int nResult) override
    {
        return Answer("UpdateTaskResult " + Nums({nCallId, nResult}));
    }
    bool SaveSeeInStat(LONG n1, LONG n2, LONG n3, LONG n4, LONG n5, const COleDateTime&, const COleDateTime&, int n6,
                       int n7) override
    {
        // The names n1 to n7 only number the positions of the signature. The values are recorded
        // in that order, so a caller that passes its ids in another order shows up in the string.
        return Answer("SaveSeeInStat " + Nums({n1, n2, n3, n4, n5, n6, n7}));
    }
    bool SaveListenInStat(LONG n1, LONG n2, LONG n3, LONG n4, LONG n5, LONG n6, LONG n7, const COleDateTime&,
                          const COleDateTime&, int n8, int n9) override
    {
        return Answer("SaveListenInStat " + Nums({n1, n2, n3, n4, n5, n6, n7, n8, n9}));
    }
    bool SavePredictiveStat(const CPredictiveStat&) override { return Answer("SavePredictiveStat"); }
    bool SaveStatInterview(const CStatInterview&) override { return Answer("SaveStatInterview"); }
    bool SaveStatSupervisorAction(const CStatSupervisorAction&) override { return Answer("SaveStatSupervisorAction"); }
    bool SaveStatAppointment(std::shared_ptr<CStatAppointment> pAppointment) override
    {
        // A null appointment is recorded as contact 0 instead of being dereferenced.
        return Answer("SaveStatAppointment " + std::to_string(pAppointment ? pAppointment->nContactId : 0));
    }
    bool SaveSurveyFeedback(CSurveyFeedback&, int nFlag) override
    {
        return Answer("SaveSurveyFeedback " + std::to_string(nFlag));
    }
    bool SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState>) override { return Answer("SaveJobScheduleState"); }
    bool SaveRTPStreamRequestResults(LONG nCallId, SHORT nResult, const CString& strStreamId,
                                     const CString& strServer, int nPort, int nAction) override
    {
        return Answer("SaveRTPStreamRequestResults " + Nums({nCallId, nResult}) + " " + strStreamId.ToUtf8() + " " +
                      strServer.ToUtf8() + " " + Nums({nPort, nAction}));
    }
    bool DeleteRecording(LONG nId, int nSourceId) override { return Answer("DeleteRecording " + Nums({nId, nSourceId})); }
    bool SetRecordingsToAbortedForJobInstanceAndTechnology(LONG nJobInstanceId, int nTechnology) override
    {
        return Answer("SetRecordingsToAborted " + Nums({nJobInstanceId, nTechnology}));
    }
    bool SaveEmailEntry(const CString& strAddress, LONG nSurveyId, LONG nListId, LONG nContactId, int nType,
                        const COleDateTime&, const CString&, const CString& strSender, const CString&, const CString&,
                        const COleDateTime&, const CString&, const CString&, const CString&, const CString&,
                        const CString& strReplyTo) override
    {
        return Answer("SaveEmailEntry " + strAddress.ToUtf8() + " " + Nums({nSurveyId, nListId, nContactId, nType}) +
                      " " + strSender.ToUtf8() + " " + strReplyTo.ToUtf8());
    }
    bool UpdateEmailEntry(LONG nSurveyId, LONG nContactId, int nType, const COleDateTime&, const CString& strReason,
                          const CString&) override
    {
        return Answer("UpdateEmailEntry " + Nums({nSurveyId, nContactId, nType}) + " " + strReason.ToUtf8());
    }
    bool GetAlarmList(LONG nRequesterId, int nMaxRows, const CString& strSort, bool bAscending) override
    {
        // The flag is written as a digit, so a descending request for 20 rows by Time from
        // requester -3 reads "GetAlarmList -3 20 Time 0".
        return Answer("GetAlarmList " + Nums({nRequesterId, nMaxRows}) + " " + strSort.ToUtf8() + " " +
                      std::to_string(bAscending));
    }
    bool GetRecordingList(LONG nRequesterId, int nMaxRows, const CString& strSort, bool bAscending) override
    {
        return Answer("GetRecordingList " + Nums({nRequesterId, nMaxRows}) + " " + strSort.ToUtf8() + " " +
                      std::to_string(bAscending));
    }
    bool GetMessageList(LONG nRequesterId, int nMaxRows, const CString&, bool,
                        std::vector<std::shared_ptr<CMessageHeader>>&) override
    {
        // The header list stays as the caller passed it, and only the requester and the row limit
        // are recorded.
        return Answer("GetMessageList " + Nums({nRequesterId, nMaxRows}));
    }
    // Bypasses Answer: it leaves no line in the script and uses up no failure, so the operation
    // count of a message does not depend on whether the total is asked for.
    int GetTotalMessageCount(LONG) override { return 3; }
    bool GetMessageW(LONG nAgentId, LONG nMessageId, std::shared_ptr<CMessage>& pMessage) override
    {
        // On a refusal the caller's pointer is left alone; only a success puts an empty message
        // there.
        if (!Answer("GetMessageW " + Nums({nAgentId, nMessageId}))) return false;
        pMessage = std::make_shared<CMessage>();
        return true;
    }
    bool SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead) override
    {
        return Answer("SetMessageRead " + Nums({nAgentId, nMessageId, bRead}));
    }
    bool GetMessageRead(LONG, LONG& nSenderId, bool& bAllRead) override
    {
        // A fixed answer outside the script. It neither records a line nor takes from nFailFirst,
        // so "SetMessageRead" stays the one recorded operation of its message.
        nSenderId = 21;
        bAllRead = false;
        return true;
    }
    bool GetCodingSessions(LONG nAgentId, LONG nGroupId, const COleDateTime&, const COleDateTime&,
                           std::vector<std::shared_ptr<CSessionAPI>>& lstSessions) override
    {
        // Filled before the outcome is known, so a refused query also leaves two entries behind.
        // The API test expects "CODSES 1 0" in that case, without a count: the leftovers must not
        // be reported. The entries are null pointers, as only their number matters.
        lstSessions.resize(2);
        return Answer("GetCodingSessions " + Nums({nAgentId, nGroupId}));
    }
    bool GetCodingCommands(LONG nSessionApiId, std::vector<std::unique_ptr<CCodingCommand>>& lstCommands) override
    {
        // One command, added even when the query is then refused; a successful answer to request 1
        // reads "CODCOM 1 1 1".
        lstCommands.push_back(std::make_unique<CCodingCommand>());
        return Answer("GetCodingCommands " + std::to_string(nSessionApiId));
    }
    bool GetCodingAgents(LONG nGroupId, std::vector<LONG>& lstAgentIds) override
    {
        // Three agents, so that a successful answer to request 1 ends in 3: "CODAGE 1 1 3".
        lstAgentIds = {4, 5, 6};
        return Answer("GetCodingAgents " + std::to_string(nGroupId));
    }
    bool GetCallDetails(CCallDetails&) override { return Answer("GetCallDetails"); }
    // Succeeds without a line in the script, which keeps "GetCallDetails" the only operation a
    // call details request shows.
    bool FillStatsInfoInCallDetails(CCallDetails&) override { return true; }
    std::unique_ptr<CPredictiveStatArray> GetPredictiveStats(LONG nRequesterId, LONG nGroupId, const COleDateTime&,
                                                             const COleDateTime&) override
    {
        // A null result stands for the failure; a success returns two entries, which the agent's
        // console reports as "PredictiveStats 2".
        if (!Answer("GetPredictiveStats " + Nums({nRequesterId, nGroupId}))) return nullptr;
        auto pStats = std::make_unique<CPredictiveStatArray>();
        pStats->push_back(std::make_unique<CPredictiveStat>());
        pStats->push_back(std::make_unique<CPredictiveStat>());
        return pStats;
    }
    std::unique_ptr<COutboundStatisticsMap> GetOutboundStats(const COleDateTime&, const COleDateTime&) override
    {
        if (!Answer("GetOutboundStats")) return nullptr;
        // The map gets a single group, with key 3, so the daemon queue records a size of 1 for it.
        auto pMap = std::make_unique<COutboundStatisticsMap>();
        (*pMap)[3] = {1, 2, 3, 4};
        return pMap;
    }
    bool FindLastJobInstances(const std::vector<int>& lstStates, int nJobType, CJobInstanceList& lstInstances,
                              bool bCheckSchedules) override
    {
        // A store that failed half-way leaves what it read so far.
        lstInstances.resize(2);
        std::string strStates;
        // A comma follows each state, the last one included, so the states -1, 1, 2, 3 and 5
        // become "-1,1,2,3,5,". The two instances set above are there on a failure too, yet the
        // message table then expects "job instances 0": a partial result must not travel on.
        for (int n : lstStates) strStates += std::to_string(n) + ",";
        return Answer("FindLastJobInstances " + strStates + " " + Nums({nJobType, bCheckSchedules}));
    }
    bool LoadJobScheduleStates(const std::vector<LONG>& lstIds) override
    {
        return Answer("LoadJobScheduleStates " + std::to_string(lstIds.size()));
    }
    bool FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions>, LONG nFirstId, int nMaxCount,
                            std::vector<std::unique_ptr<CSurveyFeedback>>& lstFeedback) override
    {
        // One feedback whatever the outcome; a successful answer to request 8 reads "FNDSFB 8 1
        // 1".
        lstFeedback.push_back(std::make_unique<CSurveyFeedback>());
        return Answer("FindSurveyFeedback " + Nums({nFirstId, nMaxCount}));
    }
    bool GetSurveyFeedbackFile(LONG nSurveyId, LONG nFeedbackId, int nKind, std::vector<BYTE>& data,
                               DWORD& nLength) override
    {
        // Nine bytes with the matching length in nLength; the requester's answer "SFBGFL 8 1 9"
        // ends in that length.
        data.assign(9, 1);
        nLength = 9;
        return Answer("GetSurveyFeedbackFile " + Nums({nSurveyId, nFeedbackId, nKind}));
    }

private:
    // Joins the values with single spaces and none at the ends: {11, 60, 12} becomes "11 60 12".
    // Since the list holds LONG, a bool argument appears as 0 or 1.
    static std::string Nums(std::initializer_list<LONG> values)
    {
        std::string str;
        for (LONG n : values) str += (str.empty() ? "" : " ") + std::to_string(n);
        return str;
    }
    // The common end of the recorded operations. The line is added before the outcome is decided,
    // so refused attempts are in the script as well and a repeated attempt would show as an extra
    // entry; the tests' operation counts rely on that.
    bool Answer(const std::string& strCall)
    {
        m_script.calls.push_back(strCall);
        if (m_script.nFailFirst > 0) {
            --m_script.nFailFirst;
            // The error code matters as much as the false result: a code for an unsupported
            // operation ends the retries, so a test with refusals finishes after one attempt.
            SetLastError(E_NOTIMPL, CString(u"refused"));
            return false;
        }
        // Clears what an earlier refusal left, so that a success is not taken for a failure by
        // code that looks at the last error.
        ClearLastError();
        return true;
    }

    // Belongs to the test fixture and must outlive the store.
    CWriterScript& m_script;
};

// A deferred query whose work is one write of the store.
class CWriteQuery : public IQelQueryStatisticsObject {
public:
    // The fixed numbers tie this query to the line "UpdateTaskResult 41 2" in the message table.
    // Its bool result is the store's, so a refused write makes the query itself fail.
    bool Execute(CStatDb& db) override { return db.UpdateTaskResult(41, 2); }
};

// The daemon thread's queue; a refused post leaves the map with the writer.
class CDaemonQueue : public IOutboundGroupHost {
public:
    void ReleaseUnusedContacts(std::vector<CSmartPtr<CContact>>&, const CContact*) override {}
    LONG GetNextCallId() override { return 1; }
    BOOL PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // Refuses before lParam is wrapped, so the map is neither read nor freed here and still
        // belongs to the caller.
        if (!m_bAccept) return FALSE;
        // Accepting means taking ownership: the map is freed when this method returns, after its
        // size has been noted. The cast is made for any message, so this queue suits only posts
        // whose lParam is such a map or 0.
        std::unique_ptr<COutboundStatisticsMap> pMap(reinterpret_cast<COutboundStatisticsMap*>(lParam));
        // A missing map is noted as -1, which keeps it apart from an empty one, noted as 0.
        m_posts.push_back({nMessage, wParam, pMap ? static_cast<int>(pMap->size()) : -1});
        return TRUE;
    }
    void SendPredictiveContacts(LONG, LONG, LONG, const std::vector<LONG>&, const std::vector<CSmartPtr<CContact>>&) override {}
    bool IsOnMainThread() const override { return false; }

    struct CPost {
        UINT nMessage;
        WPARAM wParam;
        int nGroups;  // -1: no map
    };
    // Set to false to play a daemon thread that does not take the post.
    bool m_bAccept = true;
    std::vector<CPost> m_posts;
};

// A main-thread message with what its record held.
struct CPosted {
    UINT nMessage;
    // For a message that carries its record in wParam this is the address of an object that has
    // already been freed: it may be compared but not followed.
    WPARAM wParam;
    // The text FreePosted made from the record, all that remains of it once it is freed.
    std::string strRecord;
};

// The main-thread messages posted since the last call; their records freed as the main thread would.
std::string FreePosted(const MSG& msg)
{
    // The message id decides both the type behind the pointer and whether it sits in wParam or
    // lParam. The pairs here must match what the writer posts, since a wrong cast would delete an
    // object as the wrong type.
    switch (msg.message) {
    case WM_MAIN_MESSAGE_LIST_RESULT: delete reinterpret_cast<CMessageListRecord*>(msg.wParam); return "list";
    case WM_MAIN_MESSAGE_RESULT: delete reinterpret_cast<CMessageResultRecord*>(msg.wParam); return "message";
    case WM_MAIN_MESSAGE_STATE_RESULT: delete reinterpret_cast<CMessageStateRecord*>(msg.wParam); return "state";
    case WM_MAIN_NOTIFY_CALDET: delete reinterpret_cast<CCallDetailsRequest*>(msg.lParam); return "details";
    case WM_MAIN_RECORDING_SAVED: {
        // Held by a smart pointer because the text is built from the record; it is freed only
        // after the return value exists. The call id shows that the poster's own record arrived.
        const std::unique_ptr<CStatRecording> p(reinterpret_cast<CStatRecording*>(msg.lParam));
        return "recording " + std::to_string(p->CallId);
    }
    case WM_MAIN_NOTIFY_STAJOB: {
        const std::unique_ptr<CStatisticsQueryHolder> p(reinterpret_cast<CStatisticsQueryHolder*>(msg.lParam));
        // Tells a holder that still has its query from one that came back empty.
        return p->pQuery ? "query" : "no query";
    }
    case WM_MAIN_INIT_JOB_SCHEDULER: {
        const std::unique_ptr<CJobInstanceList> p(reinterpret_cast<CJobInstanceList*>(msg.wParam));
        return "job instances " + std::to_string(p->size());
    }
    // A message that is not listed gives "?" and its parameters are left alone. The "?" then
    // differs from the expected texts, so a newly posted message needs its own case here.
    default: return "?";
    }
}

// Empties the calling thread's queue without waiting and frees each record on the way. It is a
// free function because both fixtures in this file use it.
std::vector<CPosted> TakePostedMessages()
{
    std::vector<CPosted> arrPosted;
    for (MSG msg; PeekMessage(&msg, 0, 0, PM_REMOVE);) arrPosted.push_back({msg.message, msg.wParam, FreePosted(msg)});
    return arrPosted;
}

// Puts the writer on top of the recording store and catches its three ways out: messages to the
// main thread in this thread's own queue, posts to the daemon in m_daemon, and answers to API
// clients in m_apiSockets. The tests call the dispatch directly, so its effects can be checked as
// soon as the call returns.
class StatDbHandlersTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        MSG msg;
        // Nothing is removed by this call. On Windows a thread gets its message queue with its
        // first call of this kind, and messages can be posted to it only from then on.
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the main thread here
        statdb::SetSwitches(nullptr);
        CRequesterLinks links;
        links.pApiSockets = &m_apiSockets;
        // Only the API sockets are filled in here; agents and their consoles are added by the
        // tests that need them.
        m_app->SetRequesterLinks(links);
        // The service pointer is shared beyond this fixture, so the previous host is kept for
        // TearDown to put back.
        m_pPreviousHost = ServerServices().pOutboundGroups.exchange(&m_daemon);
    }
    void TearDown() override
    {
        // Must happen before the fixture goes away, or the shared services would keep pointing at
        // a destroyed m_daemon.
        ServerServices().pOutboundGroups = m_pPreviousHost;
        // The sources are registered outside the fixture and would otherwise still be there for
        // the next test.
        for (int nId : m_arrSources) RemoveSupervisorActionSource(nId);
        // Frees the records of messages a test did not look at and keeps them out of the next
        // test's queue.
        TakePosted();
        agenttest::CAgentTest::TearDown();
    }

    // Runs the message as the writer thread's queue would hand it over.
    bool Dispatch(UINT nMessage, WPARAM wParam, LPARAM lParam)
    {
        // True means that the id has a handler, which then owns whatever the parameters point to;
        // after false they still belong to the caller.
        return m_thread.DispatchStatMessage(nMessage, wParam, lParam);
    }
    int AddSource(int nKind, LONGLONG nIdentity)
    {
        // The id is remembered so that TearDown can remove the source again.
        const int nId = RegisterSupervisorActionSource(nKind, nIdentity, 0, 30, 31);
        m_arrSources.push_back(nId);
        return nId;
    }
    std::vector<CPosted> TakePosted() { return TakePostedMessages(); }

    CWriterScript m_script;
    // The thread gets a factory instead of a finished facade. The factory refers to m_script
    // through this, so m_script has to stay declared before the thread: members are destroyed in
    // reverse order, and the script then outlives the store that writes to it.
    CStatDBThread m_thread{[this] { return std::make_unique<CStatDb>(std::make_unique<CWriterStore>(m_script)); }};
    requesterpeers::CTestApiSockets m_apiSockets;
    CDaemonQueue m_daemon;
    // The host found in SetUp, put back in TearDown.
    IOutboundGroupHost* m_pPreviousHost = nullptr;
    std::vector<int> m_arrSources;
};

// Only changes the type of the pointer. Callers pass objects made with new or released from a
// smart pointer, and the dispatch becomes their owner.
template <class T>
WPARAM Param(T* p)
{
    return reinterpret_cast<WPARAM>(p);
}

// Returned as an owner, since several requests keep their times that way. Where the time itself is
// the message parameter, the caller releases it first.
std::unique_ptr<COleDateTime> Time(int nHour)
{
    return std::make_unique<COleDateTime>(2026, 3, 4, nHour, 0, 0);
}

// One message as a poster builds it, what reaches the store and what goes to the main thread.
struct CMessageCase {
    UINT nMessage;
    // A factory and not a finished pair, because the dispatch consumes the records and the table's
    // cases are run more than once; each run needs fresh ones.
    std::function<std::pair<WPARAM, LPARAM>()> fnMake;
    std::string strCall;  // the store operation's first call; empty: none
    int nCalls;           // how many operations reach the store when each succeeds
    // The texts expected from FreePosted, in the order of posting. The two lists differ where a
    // failure posts nothing or posts a different content.
    std::vector<std::string> arrPostedOnSuccess;
    std::vector<std::string> arrPostedOnFailure;
};

// The table shared by the scripted test and the one over the configured store. Within a record the
// numbers mostly differ from each other, so an argument passed in the wrong place changes the
// expected string. A new message needs a case here, and one in FreePosted if it posts a record to
// the main thread.
std::vector<CMessageCase> MessageCases()
{
    // Shared by the alarm, recording and message lists. The requester is not part of it; that
    // travels in lParam.
    const auto list = [] {
        auto p = new CStatListRequest;
        p->nMaxRows = 20;
        p->strSortColumn = u"Time";
        p->bAscending = false;
        return p;
    };
    // Shared by the three coding queries, which read the values differently: agent 1 and group 2
    // for the sessions, but only the first value for the commands (18) and the agents (19). No API
    // connection is opened for the table's run, so their answers go nowhere.
    const auto coding = [](LONG nValue) {
        auto p = new CStatCodingRequest;
        p->nConnectionIdentity = 900;
        p->nRequestId = 8;
        p->nValue1 = nValue;
        p->nValue2 = 2;
        p->pFrom = Time(8);
        p->pTo = Time(9);
        return p;
    };
    COleDateTime odtStart(2026, 3, 4, 8, 0, 0);
    return {
        {WM_STAT_SAVE_PAUSE_STAT, [] {
             auto p = new CStatPause;
             p->strPauseName = u"Lunch";
             p->nSessionId = 11;
             p->nUTCOffsetAgent = 60;
             p->nOutboundTaskId = 12;
             p->nPauseId = 13;
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "SavePauseStat Lunch 11 60 12 13", 1, {}, {}},
        {WM_STAT_SAVE_SESSION, [=]() mutable {
             // The session and its end time are two separate allocations, and the handler has to
             // free both.
             return std::pair<WPARAM, LPARAM>(Param(new CSession(1, 2, odtStart)), Param(Time(9).release()));
         }, "SaveSession", 1, {}, {}},
        {WM_STAT_SAVE_ALARM, [] { return std::pair<WPARAM, LPARAM>(Param(new CAlarm), 0); }, "SaveAlarm", 1, {}, {}},
        {WM_STAT_SAVE_SESSION_SUPERVISOR, [=]() mutable {
             return std::pair<WPARAM, LPARAM>(Param(new CSessionSupervisor(1, 2, odtStart)), Param(Time(9).release()));
         }, "SaveSessionSupervisor", 1, {}, {}},
        {WM_STAT_GET_ALARM_LIST, [=] { return std::pair<WPARAM, LPARAM>(Param(list()), -3); },
         "GetAlarmList -3 20 Time 0", 1, {}, {}},
        {WM_STAT_GET_RECORDING_LIST, [=] { return std::pair<WPARAM, LPARAM>(Param(list()), 14); },
         "GetRecordingList 14 20 Time 0", 1, {}, {}},
        {WM_STAT_SAVE_RECORDING, [] { return std::pair<WPARAM, LPARAM>(Param(new CRecording), 6); }, "SaveRecording 6",
         1, {}, {}},
        {WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP, [] { return std::pair<WPARAM, LPARAM>(Param(new CStatGroupMembership), 0); },
         "SaveStatGroupMembership", 1, {}, {}},
        {WM_STAT_SAVE_WEB_INTERVIEW_STAT, [] {
             // Three objects travel in one set, but the recording store sees a single operation,
             // "SaveWebInterviewStat".
             return std::pair<WPARAM, LPARAM>(
                 Param(new CWebInterviewStatSet(std::make_unique<CWebInterviewStat>(1, 2, 3), std::make_unique<CWebInterview>(),
                                                std::make_unique<CWebInterviewEventStat>(1, 2, 3, 4))),
                 0);
         }, "SaveWebInterviewStat", 1, {}, {}},
        {WM_STAT_SAVE_RECORDING_1050, [] {
             // No store operation is expected for this message. The record itself goes on to the
             // main thread in both outcomes, and its call id 321 identifies it there.
             auto p = new CStatRecording;
             p->CallId = 321;
             return std::pair<WPARAM, LPARAM>(Param(p), 6);
         }, "", 0, {"recording 321"}, {"recording 321"}},
        {WM_STAT_SAVE_MESSAGE_STAT, [] {
             // Message and recipients are separate allocations; the two map entries give the 2 in
             // the expected string.
             return std::pair<WPARAM, LPARAM>(Param(new CMessage), Param(new std::map<LONG, bool>{{1, true}, {2, false}}));
         }, "SaveMessageStat 2", 1, {}, {}},
        {WM_STAT_GET_MESSAGE_LIST, [=] { return std::pair<WPARAM, LPARAM>(Param(list()), 15); },
         "GetMessageList 15 20", 1, {"list"}, {"list"}},
        {WM_STAT_GET_MESSAGE, [] {
             // A failed read posts nothing, unlike the message list above, which posts its record
             // in both outcomes.
             return std::pair<WPARAM, LPARAM>(Param(new CStatMessageRequest{15, 16, 1}), 0);
         }, "GetMessageW 15 16", 1, {"message"}, {}},
        {WM_STAT_SET_MESSAGE_READ, [] {
             return std::pair<WPARAM, LPARAM>(Param(new CStatMessageReadRequest{15, 16, true}), 0);
         }, "SetMessageRead 15 16 1", 1, {"state"}, {}},
        {WM_STAT_SAVE_SESSION_API, [] {
             // The parameter is a shared pointer that itself lives on the heap, so that the
             // reference survives the trip through the queue. It is null here: the handler has to
             // free the outer object without looking into the inner one.
             return std::pair<WPARAM, LPARAM>(Param(new std::shared_ptr<CSessionAPI>), Param(Time(9).release()));
         }, "SaveSessionAPI", 1, {}, {}},
        {WM_STAT_DELETE_MESSAGES, [] {
             auto p = new CStatDeleteMessagesRequest;
             p->nAgentId = 15;
             // The id list is owned by the request, so freeing the request frees the list as well.
             p->pMessageIds = std::make_unique<std::vector<LONG>>(std::vector<LONG>{1, 2, 3});
             p->nMode = 1;
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "DeleteMessages 15 3 1", 1, {}, {}},
        {WM_STAT_SAVE_CODING_STAT, [] { return std::pair<WPARAM, LPARAM>(17, Param(new CCodingCommand)); },
         "SaveCodingStat 17", 1, {}, {}},
        {WM_STAT_GET_CODING_SESSIONS, [=] { return std::pair<WPARAM, LPARAM>(Param(coding(1)), 0); },
         "GetCodingSessions 1 2", 1, {}, {}},
        {WM_STAT_GET_CODING_COMMANDS, [=] { return std::pair<WPARAM, LPARAM>(Param(coding(18)), 0); },
         "GetCodingCommands 18", 1, {}, {}},
        {WM_STAT_GET_CODING_AGENTS, [=] { return std::pair<WPARAM, LPARAM>(Param(coding(19)), 0); },
         "GetCodingAgents 19", 1, {}, {}},
        {WM_STAT_UPDATE_TASK_RESULT, [] { return std::pair<WPARAM, LPARAM>(20, 3); }, "UpdateTaskResult 20 3", 1, {}, {}},
        {WM_STAT_SAVE_SEE_IN_STAT, [] {
             // The expected string ends its ids in 5 4, not 4 5: the record's fourth and fifth
             // values reach the store in exchanged positions. The two values kept with the times,
             // 6 and 7, follow.
             auto pIds = new CStatSeeInIds{1, 2, 3, 4, 5};
             auto pTimes = new CStatSeeInTimes{COleDateTime(), COleDateTime(), 6, 7};
             return std::pair<WPARAM, LPARAM>(Param(pIds), Param(pTimes));
         }, "SaveSeeInStat 1 2 3 5 4 6 7", 1, {}, {}},
        {WM_STAT_SAVE_LISTEN_IN_STAT, [] {
             // The record's order differs from the store's here too: values 6 and 7 are passed
             // before 4 and 5, which gives "1 2 3 6 7 4 5 8 9".
             auto pIds = new CStatListenInIds{1, 2, 3, 4, 5, 6, 7};
             auto pTimes = new CStatListenInTimes{COleDateTime(), COleDateTime(), 8, 9};
             return std::pair<WPARAM, LPARAM>(Param(pIds), Param(pTimes));
         }, "SaveListenInStat 1 2 3 6 7 4 5 8 9", 1, {}, {}},
        {WM_STAT_FIND_CALLS, [] {
             // No store operation and no post are expected. What the case checks is that criteria,
             // window holder and results are freed along with the request.
             auto p = new CStatFindCallsRequest;
             p->pCriteria = std::make_unique<CPropertyList>();
             p->pWindow = std::make_unique<CStatWindowHolder>();
             p->pResults = std::make_unique<std::vector<CStatCall>>(2);
             return std::pair<WPARAM, LPARAM>(4, Param(p));
         }, "", 0, {}, {}},
        {WM_STAT_GET_CALL_DETAILS, [] {
             auto p = new CCallDetailsRequest;
             // The details are owned by the request, and the whole request travels on to the main
             // thread after a success. After a failure nothing is posted, so the handler has to
             // free it.
             p->pDetails = std::make_unique<CCallDetails>();
             return std::pair<WPARAM, LPARAM>(21, Param(p));
         }, "GetCallDetails", 1, {"details"}, {}},
        {WM_STAT_SAVE_PREDICTIVE_STAT, [] { return std::pair<WPARAM, LPARAM>(Param(new CPredictiveStat), 0); },
         "SavePredictiveStat", 1, {}, {}},
        {WM_STAT_GET_PREDICTIVE_STATS, [] {
             auto p = new CStatPredictiveRequest;
             p->nOutboundGroupId = 22;
             p->pFrom = Time(8);
             p->pTo = Time(9);
             p->pWindow = std::make_unique<CStatWindowHolder>();  // the window closed meanwhile
             p->nWindowMessage = 5000;
             // The requester is signed but travels in an unsigned parameter; -3 has to come out as
             // -3 again, as "GetPredictiveStats -3 22" shows.
             return std::pair<WPARAM, LPARAM>(static_cast<WPARAM>(-3), Param(p));
         }, "GetPredictiveStats -3 22", 1, {}, {}},
        {WM_STAT_GET_OUTBOUND_STATS, [] {
             // The times are held by value in this request, hence the dereferencing. The result
             // goes to the daemon's queue and not to the main thread, so both lists of posted
             // texts are empty.
             return std::pair<WPARAM, LPARAM>(0, Param(new COutboundStatisticsRequest{*Time(8), *Time(9)}));
         }, "GetOutboundStats", 1, {}, {}},
        {WM_STAT_SAVE_STAT_INTERVIEW, [] { return std::pair<WPARAM, LPARAM>(Param(new CStatInterview), 0); },
         "SaveStatInterview", 1, {}, {}},
        {WM_STAT_SAVE_ALARM_1072, [] { return std::pair<WPARAM, LPARAM>(Param(new CAlarm), 0); }, "SaveAlarm", 1, {}, {}},
        {WM_STAT_SAVE_ANNOTATION, [] {
             // Names no source, so there is nobody to tell; the case covers only that the request
             // and its annotation are released.
             auto p = new CStatAnnotationSave;
             p->pAnnotation = std::make_shared<CAnnotation>();
             p->nRequestKind = 8;
             return std::pair<WPARAM, LPARAM>(0, Param(p));
         }, "", 0, {}, {}},
        {WM_STAT_EXECUTE_QUERY, [] {
             // The holder goes on to the main thread whether or not the query succeeded, still
             // with its query inside. The outcome is in wParam, which a test of its own checks.
             return std::pair<WPARAM, LPARAM>(0, Param(new CStatisticsQueryHolder{std::make_shared<CWriteQuery>()}));
         }, "UpdateTaskResult 41 2", 1, {"query"}, {"query"}},
        {WM_STAT_FIND_LAST_JOB_INSTANCES, [] { return std::pair<WPARAM, LPARAM>(0, 0); },
         "FindLastJobInstances -1,1,2,3,5, -1 1", 1, {"job instances 2"}, {"job instances 0"}},
        {WM_STAT_SAVE_STAT_SUPERVISOR_ACTION, [] { return std::pair<WPARAM, LPARAM>(Param(new CStatSupervisorAction), 0); },
         "SaveStatSupervisorAction", 1, {}, {}},
        {WM_STAT_SAVE_STAT_APPOINTMENT, [] {
             // The heap copy keeps the appointment alive after the local pointer is gone; without
             // it the queue would carry a dangling address.
             auto p = std::make_shared<CStatAppointment>();
             p->nContactId = 23;
             return std::pair<WPARAM, LPARAM>(Param(new std::shared_ptr<CStatAppointment>(p)), 0);
         }, "SaveStatAppointment 23", 1, {}, {}},
        {WM_STAT_SAVE_SURVEY_FEEDBACK, [] { return std::pair<WPARAM, LPARAM>(Param(new CSurveyFeedback), 24); },
         "SaveSurveyFeedback 24", 1, {}, {}},
        {WM_STAT_FIND_SURVEY_FEEDBACK, [] {
             auto p = new CStatFindSurveyFeedbackRequest;
             p->nFirstFeedbackId = 25;
             p->nMaxCount = 26;
             // The shared pointer is itself owned by the request, so both layers go away when the
             // request is freed.
             p->pConditions = std::make_unique<std::shared_ptr<CFindSurveyFeedbackConditions>>(
                 std::make_shared<CFindSurveyFeedbackConditions>());
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "FindSurveyFeedback 25 26", 1, {}, {}},
        {WM_STAT_GET_SURVEY_FEEDBACK_FILE, [] {
             // The first two values are the requester's source and request id and do not reach the
             // store; 27, 28 and 2 do. No answer is sent for source -1.
             return std::pair<WPARAM, LPARAM>(Param(new CStatSurveyFeedbackFileRequest{-1, 8, 27, 28, 2}), 0);
         }, "GetSurveyFeedbackFile 27 28 2", 1, {}, {}},
        {WM_STAT_SAVE_JOB_SCHEDULE_STATE, [] {
             return std::pair<WPARAM, LPARAM>(Param(new std::shared_ptr<CJobScheduleSharedState>), 0);
         }, "SaveJobScheduleState", 1, {}, {}},
        {WM_STAT_LOAD_JOB_SCHEDULE_STATES, [] {
             return std::pair<WPARAM, LPARAM>(Param(new std::vector<LONG>{1, 2}), 0);
         }, "LoadJobScheduleStates 2", 1, {}, {}},
        {WM_STAT_SAVE_RTP_STREAM_REQUEST_RESULTS, [] {
             auto p = new CStatRtpStreamResults;
             p->nCallId = 29;
             p->nResult = 1;
             p->pStreamId = std::make_unique<CString>(u"s1");
             p->pServerAddress = std::make_unique<CString>(u"10.0.0.1");
             p->nPort = 5004;
             p->nAction = 2;
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "SaveRTPStreamRequestResults 29 1 s1 10.0.0.1 5004 2", 1, {}, {}},
        {WM_STAT_DELETE_RECORDING, [] { return std::pair<WPARAM, LPARAM>(30, 6); }, "DeleteRecording 30 6", 1, {}, {}},
        {WM_STAT_SAVE_STAT_APPOINTMENT_1086, [] {
             // One message with two appointments makes two store operations. The table compares
             // only the first line, for contact 31, and then the count of 2.
             auto p = new std::vector<std::shared_ptr<CStatAppointment>>;
             for (LONG nContactId : {31, 32}) {
                 p->push_back(std::make_shared<CStatAppointment>());
                 p->back()->nContactId = nContactId;
             }
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "SaveStatAppointment 31", 2, {}, {}},
        {WM_STAT_RESUME_SPEECH_JOB_INSTANCES, [] { return std::pair<WPARAM, LPARAM>(6, 0); }, "", 0, {}, {}},
        {WM_STAT_GET_RECORDINGS_TO_PROCESS, [] {
             auto p = new CStatRecordingsToProcessRequest;
             // An empty job instance pointer; no store operation is expected, so the case is about
             // freeing the nested owners.
             p->pJobInstance = std::make_unique<std::shared_ptr<CJobInstance>>();
             p->pTechnologies = std::make_unique<std::set<int>>(std::set<int>{1, 2});
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "", 0, {}, {}},
        {WM_STAT_GET_RECORDING_SEGMENTS_FOR_CALL, [] {
             auto p = new CStatRecordingSegmentsRequest;
             p->pRecording = std::make_unique<std::shared_ptr<CRecording>>(std::make_shared<CRecording>());
             // The map is left empty. As above, the request has to be freed with all it owns
             // although the store is not asked.
             p->pJobInstances = std::make_unique<std::map<std::shared_ptr<CJobInstance>, std::set<int>>>();
             return std::pair<WPARAM, LPARAM>(Param(p), 0);
         }, "", 0, {}, {}},
        {WM_STAT_SET_RECORDINGS_TO_ABORTED_FOR_JOB_INSTANCE_AND_TECHNOLOGY, [] { return std::pair<WPARAM, LPARAM>(33, 2); },
         "SetRecordingsToAborted 33 2", 1, {}, {}},
        {WM_STAT_SAVE_EMAIL_ENTRY, [] {
             // The contact id is not set, and the expected string has 0 in its place, between list
             // 35 and type -3.
             auto p = new CStatMailEntry;
             p->m_strEmailAddress = u"a@example.org";
             p->m_nSurveyId = 34;
             p->m_nListId = 35;
             p->m_nType = -3;
             p->m_strSender = u"desk";
             p->m_strReplyTo = u"reply";
             return std::pair<WPARAM, LPARAM>(0, Param(p));
         }, "SaveEmailEntry a@example.org 34 35 0 -3 desk reply", 1, {}, {}},
        {WM_STAT_UPDATE_EMAIL_ENTRY, [] {
             auto p = new CStatMailUpdate;
             p->m_nSurveyId = 34;
             p->m_nContactId = 36;
             p->m_nType = 1;
             p->m_strBouncedReason = u"full";
             return std::pair<WPARAM, LPARAM>(0, Param(p));
         }, "UpdateEmailEntry 34 36 1 full", 1, {}, {}},
    };
}

// Keeps only the texts, as the table does not state message ids or wParam values.
std::vector<std::string> Records(const std::vector<CPosted>& arrPosted)
{
    std::vector<std::string> arr;
    for (const CPosted& posted : arrPosted) arr.push_back(posted.strRecord);
    return arr;
}

// Each message reaches its operation with the poster's values once, its records are freed whatever the
// outcome (a failure here ends every retry form at once), and what travels on reaches the main thread.
TEST_F(StatDbHandlersTest, EveryMessageRunsItsOperationAndFreesOrHandsOnItsRecords)
{
    for (const CMessageCase& c : MessageCases()) {
        for (const bool bSucceed : {true, false}) {
            SCOPED_TRACE(std::to_string(c.nMessage) + (bSucceed ? " succeeding" : " failing"));
            m_script.calls.clear();
            // Set anew in each pass, because a failing pass leaves most of its 100 refusals unused
            // and they would spoil the next success.
            m_script.nFailFirst = bSucceed ? 0 : 100;
            // Fresh records for each pass; those of the pass before are gone once they have been
            // dispatched.
            const auto [wParam, lParam] = c.fnMake();
            ASSERT_TRUE(Dispatch(c.nMessage, wParam, lParam));
            if (c.strCall.empty()) {
                EXPECT_TRUE(m_script.calls.empty());
            } else {
                // Stops the test before front() is called on an empty vector, which would be
                // undefined.
                ASSERT_FALSE(m_script.calls.empty());
                EXPECT_EQ(c.strCall, m_script.calls.front());
                // Checked in the failing pass as well, where a retry after a refusal would raise
                // the count above the table's.
                EXPECT_EQ(static_cast<size_t>(c.nCalls), m_script.calls.size());
            }
            // Also empties the queue, so the next pass sees only its own posts.
            EXPECT_EQ(bSucceed ? c.arrPostedOnSuccess : c.arrPostedOnFailure, Records(TakePosted()));
        }
    }
}

TEST_F(StatDbHandlersTest, IdsWithoutAHandlerAreLeftToTheCaller)
{
    for (const UINT nMessage : {1040u, 1047u, 1048u, 1074u, 1093u}) {
        SCOPED_TRACE(nMessage);
        // Both parameters are 0 because the dispatch takes nothing over for these ids; a record
        // passed here would have to be freed by the test.
        EXPECT_FALSE(Dispatch(nMessage, 0, 0));
    }
    EXPECT_TRUE(m_script.calls.empty());
}

TEST_F(StatDbHandlersTest, ANewAlarmsSenderReceivesTheIdTheStoreLeft)
{
    const struct {
        // With no refusals the store's 77 comes back; with 100 the save fails and the alarm still
        // has its initial -1.
        int nFailFirst;
        LONG nExpectedId;
    } cases[] = {{0, 77}, {100, -1}};  // a new alarm starts with Id -1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nFailFirst);
        m_script.nFailFirst = c.nFailFirst;
        // A start value that is neither of the expected ones, so an Id that was never written back
        // cannot pass as correct.
        int nId = -5;
        // The address of a local variable works as lParam only because the dispatch has finished
        // with it when it returns.
        ASSERT_TRUE(Dispatch(WM_STAT_SAVE_ALARM_1072, Param(new CAlarm), reinterpret_cast<LPARAM>(&nId)));
        EXPECT_EQ(c.nExpectedId, nId);
    }
}

TEST_F(StatDbHandlersTest, OutboundStatisticsReachTheDaemonAlsoWhenTheQueryFails)
{
    for (const bool bSucceed : {true, false}) {
        SCOPED_TRACE(bSucceed);
        m_daemon.m_posts.clear();
        m_script.nFailFirst = bSucceed ? 0 : 1;
        ASSERT_TRUE(Dispatch(WM_STAT_GET_OUTBOUND_STATS, 0, Param(new COutboundStatisticsRequest{*Time(8), *Time(9)})));
        ASSERT_EQ(1u, m_daemon.m_posts.size());
        EXPECT_EQ(CDaemonThread::WM_DAEMON_OUTBOUND_STATISTICS, m_daemon.m_posts[0].nMessage);
        EXPECT_EQ(0u, m_daemon.m_posts[0].wParam);
        // A post arrives in both outcomes: the one group of the store's map after a success, no
        // map at all (-1) after a failure.
        EXPECT_EQ(bSucceed ? 1 : -1, m_daemon.m_posts[0].nGroups);
    }
    // Without a daemon thread to take it the map is freed here.
    m_daemon.m_bAccept = false;
    m_script.nFailFirst = 0;
    // There is no expectation on the map here. The queue refuses it, and a map that was not freed
    // would be reported as a leak.
    ASSERT_TRUE(Dispatch(WM_STAT_GET_OUTBOUND_STATS, 0, Param(new COutboundStatisticsRequest{*Time(8), *Time(9)})));
}

TEST_F(StatDbHandlersTest, ADeferredQueryTellsTheMainThreadWhetherItFailed)
{
    for (const bool bSucceed : {true, false}) {
        SCOPED_TRACE(bSucceed);
        m_script.nFailFirst = bSucceed ? 0 : 100;
        ASSERT_TRUE(Dispatch(WM_STAT_EXECUTE_QUERY, 0, Param(new CStatisticsQueryHolder{std::make_shared<CWriteQuery>()})));
        const std::vector<CPosted> arrPosted = TakePosted();
        ASSERT_EQ(1u, arrPosted.size());
        EXPECT_EQ(WM_MAIN_NOTIFY_STAJOB, arrPosted[0].nMessage);
        // wParam carries the outcome: 0 for a query that succeeded, 1 for one that failed.
        EXPECT_EQ(bSucceed ? 0u : 1u, arrPosted[0].wParam);
    }
}

TEST_F(StatDbHandlersTest, OneAppointmentThatFailsDoesNotStopTheOthers)
{
    // Refuses only the first operation. The counter is 0 after contact 31, so 32 and 33 are
    // stored.
    m_script.nFailFirst = 1;
    auto pList = new std::vector<std::shared_ptr<CStatAppointment>>;
    for (LONG nContactId : {31, 32, 33}) {
        pList->push_back(std::make_shared<CStatAppointment>());
        pList->back()->nContactId = nContactId;
    }
    ASSERT_TRUE(Dispatch(WM_STAT_SAVE_STAT_APPOINTMENT_1086, Param(pList), 0));
    // Each contact appears once: the refused one is not tried again and does not keep the later
    // ones from being saved.
    EXPECT_EQ((std::vector<std::string>{"SaveStatAppointment 31", "SaveStatAppointment 32", "SaveStatAppointment 33"}),
              m_script.calls);
}

// The coding queries find their API connection by its identity; a closed one loses the answer.
TEST_F(StatDbHandlersTest, CodingQueriesAnswerTheirApiConnection)
{
    // Only 900 is connected. The last case below asks for 901 and expects no line at all.
    m_apiSockets.Open(900);
    // Returns the request ready to be dispatched; a new one is needed for each case, since the
    // handler frees it.
    const auto request = [](LONGLONG nIdentity, LONG nRequestId) {
        auto p = new CStatCodingRequest;
        p->nConnectionIdentity = nIdentity;
        p->nRequestId = nRequestId;
        p->pFrom = Time(8);
        p->pTo = Time(9);
        return Param(p);
    };
    const struct {
        UINT nMessage;
        int nFailFirst;
        LONGLONG nIdentity;
        // A line has the command, the request id, then 1 and the number of entries, or 0 alone
        // after a failure. "CODSES 1 1 2" is thus request 1, succeeded, two sessions.
        std::vector<std::string> arrLines;
    } cases[] = {
        {WM_STAT_GET_CODING_SESSIONS, 0, 900, {"api: CODSES 1 1 2"}},
        {WM_STAT_GET_CODING_SESSIONS, 100, 900, {"api: CODSES 1 0"}},
        {WM_STAT_GET_CODING_COMMANDS, 0, 900, {"api: CODCOM 1 1 1"}},
        {WM_STAT_GET_CODING_COMMANDS, 100, 900, {"api: CODCOM 1 0"}},
        {WM_STAT_GET_CODING_AGENTS, 0, 900, {"api: CODAGE 1 1 3"}},
        {WM_STAT_GET_CODING_AGENTS, 100, 900, {"api: CODAGE 1 0"}},
        {WM_STAT_GET_CODING_AGENTS, 0, 901, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMessage) + " " + std::to_string(c.nFailFirst) + " " + std::to_string(c.nIdentity));
        m_apiSockets.m_lines.clear();
        m_script.nFailFirst = c.nFailFirst;
        ASSERT_TRUE(Dispatch(c.nMessage, request(c.nIdentity, 1), 0));
        EXPECT_EQ(c.arrLines, m_apiSockets.m_lines);
    }
}

// The survey-feedback requests name an action source, which must be an API client's.
TEST_F(StatDbHandlersTest, SurveyFeedbackRequestsAnswerOnlyAnApiClientsSource)
{
    m_apiSockets.Open(900);
    const int nApi = AddSource(CSupervisorActionSource::SOURCE_API, 900);
    // Has the same identity as the API source, so the kind of the source is the only thing that
    // can keep its answer away from connection 900.
    const int nConsole = AddSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 900);
    const struct {
        int nSource;
        int nFailFirst;
        std::vector<std::string> arrLines;
    } cases[] = {
        {nApi, 0, {"api: FNDSFB 8 1 1", "api: SFBGFL 8 1 9"}},
        {nApi, 100, {"api: FNDSFB 8 0", "api: SFBGFL 8 0"}},
        {nConsole, 0, {}},
        {nApi + nConsole + 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSource) + " " + std::to_string(c.nFailFirst));
        m_apiSockets.m_lines.clear();
        // Both requests below draw on this one counter, so it has to be large enough to refuse the
        // two of them.
        m_script.nFailFirst = c.nFailFirst;
        auto pFind = new CStatFindSurveyFeedbackRequest;
        pFind->nRequesterId = c.nSource;
        pFind->nRequestId = 8;
        ASSERT_TRUE(Dispatch(WM_STAT_FIND_SURVEY_FEEDBACK, Param(pFind), 0));
        ASSERT_TRUE(Dispatch(WM_STAT_GET_SURVEY_FEEDBACK_FILE,
                             Param(new CStatSurveyFeedbackFileRequest{c.nSource, 8, 1, 2, 1}), 0));
        // Checks both answers together and in the order of the two dispatches; for a console's
        // source or an unknown one neither may appear.
        EXPECT_EQ(c.arrLines, m_apiSockets.m_lines);
    }
}

TEST_F(StatDbHandlersTest, OnlyAStoredSurveyFeedbackIsAnnouncedToEveryApiConnection)
{
    m_apiSockets.Open(900);
    // The second connection is what makes the announcement a broadcast: one stored feedback has to
    // give two equal lines.
    m_apiSockets.Open(901);
    for (const bool bSucceed : {true, false}) {
        SCOPED_TRACE(bSucceed);
        m_apiSockets.m_lines.clear();
        m_script.nFailFirst = bSucceed ? 0 : 100;
        auto pFeedback = new CSurveyFeedback;
        pFeedback->SetFeedbackId(42);
        ASSERT_TRUE(Dispatch(WM_STAT_SAVE_SURVEY_FEEDBACK, Param(pFeedback), 1));
        // After a refused save no connection may hear of the feedback, so the list is empty.
        const std::vector<std::string> arrExpected =
            bSucceed ? std::vector<std::string>{"api: NEWSFB 42", "api: NEWSFB 42"} : std::vector<std::string>{};
        EXPECT_EQ(arrExpected, m_apiSockets.m_lines);
    }
}

// An agent's predictive statistics go to the agent's console, which takes them over; without a console
// or an agent they are freed here.
TEST_F(StatDbHandlersTest, PredictiveStatisticsReachTheRequestingAgentsConsole)
{
    const auto pWithConsole = AddAgent(50, u"ann");
    const auto pConsole = ConnectSupervisor(*pWithConsole);
    // An agent without a console, the third case below. Requester 52 is not added at all, so it
    // stands for an unknown agent.
    AddAgent(51, u"bob");
    const struct {
        LONG nRequester;
        int nFailFirst;
        std::vector<std::string> arrConsole;
    } cases[] = {{50, 0, {"PredictiveStats 2"}}, {50, 100, {}}, {51, 0, {}}, {52, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nRequester) + " " + std::to_string(c.nFailFirst));
        m_script.nFailFirst = c.nFailFirst;
        // The console keeps its calls from the start, including those of earlier cases, so only
        // what is added after this point is compared.
        const size_t nBefore = pConsole->Calls().size();
        auto pRequest = new CStatPredictiveRequest;
        pRequest->pFrom = Time(8);
        pRequest->pTo = Time(9);
        ASSERT_TRUE(Dispatch(WM_STAT_GET_PREDICTIVE_STATS, static_cast<WPARAM>(c.nRequester), Param(pRequest)));
        const std::vector<std::string> arrCalls = pConsole->Calls();
        EXPECT_EQ(c.arrConsole, std::vector<std::string>(arrCalls.begin() + static_cast<long>(nBefore), arrCalls.end()));
    }
}

// Until annotations are saved on this thread, a requester that waits for the save hears that it failed.
TEST_F(StatDbHandlersTest, AnAnnotationRequesterHearsOfTheFailedSave)
{
    const auto pAgent = AddAgent(50, u"ann");
    const auto pCati = ConnectCati(*pAgent);
    // The connection counts as logged on from here, before the requests that are to be answered on
    // it.
    pCati->m_bLoggedOn = true;
    m_apiSockets.Open(900);
    const int nApi = AddSource(CSupervisorActionSource::SOURCE_API, 900);
    // Creator and modifier are set to different agents, 50 and 51, so the one that gets the answer
    // tells which of the two was taken for the requester.
    const auto request = [](int nKind, int nSource, LONG nAnnotationId) {
        auto p = new CStatAnnotationSave;
        p->nRequestId = 7;
        p->pAnnotation = std::make_shared<CAnnotation>();
        p->pAnnotation->SetId(nAnnotationId);
        p->pAnnotation->SetCreatedBy(50);
        p->pAnnotation->SetModifiedBy(51);
        p->nRequestKind = nKind;
        p->nSourceId = nSource;
        return reinterpret_cast<LPARAM>(p);
    };
    ASSERT_TRUE(Dispatch(WM_STAT_SAVE_ANNOTATION, 0, request(2, -1, -1)));  // a new one: its creator asked
    // Annotation 12 exists already, so its modifier counts as the requester. Agent 51 has no
    // connection in this test, and agent 50 must not get a second answer in its place.
    ASSERT_TRUE(Dispatch(WM_STAT_SAVE_ANNOTATION, 0, request(2, -1, 12)));  // a change: agent 51 asked
    // Kind 8 is answered through the action source, here API connection 900, which gets the
    // failure line with annotation id 12.
    ASSERT_TRUE(Dispatch(WM_STAT_SAVE_ANNOTATION, 0, request(8, nApi, 12)));
    // Source 0 leads to no API connection and must not add a second line.
    ASSERT_TRUE(Dispatch(WM_STAT_SAVE_ANNOTATION, 0, request(8, 0, 12)));
    const std::vector<std::string> arrCalls = pCati->Calls();
    // Exactly one: the answer to the first request. The other calls on this connection are of no
    // interest here, so they are not compared.
    EXPECT_EQ(1, std::count(arrCalls.begin(), arrCalls.end(), "UPDANO 7 0"));
    EXPECT_EQ((std::vector<std::string>{"api: UPDANO 7 106 12 "}), m_apiSockets.m_lines);
}

// The writer's own facade over the store the statistics connection names: what that store does not
// serve yet ends each message after one attempt, so no message waits on retries, and each still frees
// or hands on its records.
class StatDbHandlersStoreTest : public updatetest::CUpdateTestT<CStatDbBackendTest> {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTestT<CStatDbBackendTest>::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the main thread here
    }
    void TearDown() override
    {
        // Frees leftover records before the base class takes its environment down.
        TakePostedMessages();
        updatetest::CUpdateTestT<CStatDbBackendTest>::TearDown();
    }
};

TEST_P(StatDbHandlersStoreTest, EveryMessageEndsAndFreesItsRecordsOverTheConfiguredStore)
{
    // Built without a factory, so the thread opens its own facade in place of the recording store.
    CStatDBThread thread;
    for (const CMessageCase& c : MessageCases()) {
        SCOPED_TRACE(c.nMessage);
        const auto [wParam, lParam] = c.fnMake();
        ASSERT_TRUE(thread.DispatchStatMessage(c.nMessage, wParam, lParam));
        // Only frees what was posted. The outcome depends on the configured store, so the texts
        // are not compared.
        TakePostedMessages();
    }
}

// A parameterised test runs only for the values it is instantiated with; this line supplies the
// backends.
QEL_INSTANTIATE_BACKENDS(StatDbHandlersStoreTest);

}  // namespace statdbhandlerstest
