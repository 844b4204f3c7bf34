// Stand-ins of the parts that carry answers back to requesters: API connections, survey and coding-group
// run-time states, agents' connections, the administration window and the report engine. Each records
// what it was asked to send as one line.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/mailingoptions.h"
#include "model/tasks/surveyfeedback.h"
#include "server/tests/idleagentruntime.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/stats/querystatistics.h"
#include "testsupport/utf8.h"

namespace requesterpeers {

using testsupport::U8;

// Joins with commas and no spaces; an empty vector gives an empty string. The result is for
// reading in a recorded line, not for splitting again, since a comma inside an element is not
// escaped.
inline std::string Join(const std::vector<CString>& arr)
{
    std::string s;
    // The comma depends on whether any text has been gathered, not on the position. So {"a", "",
    // "b"} gives "a,,b", but {"", "a"} gives plain "a": leading empty elements leave no trace.
    for (const CString& str : arr) s += (s.empty() ? "" : ",") + U8(str);
    return s;
}

// One API connection: every answer as the words of its line.
class CTestApiSocket : public IApiSocket {
public:
    // Keeps a reference to the caller's vector, so that vector has to outlive the socket,
    // including copies of the shared pointer that a requester still holds.
    explicit CTestApiSocket(std::vector<std::string>& lines) : m_lines(lines) {}
    // Reports a flag that can be switched from outside. The Send methods below do not look at it,
    // so a call on a disconnected socket is still recorded.
    bool IsConnected() const override { return m_bConnected; }
    void SendUpdateQuotaResult(LONG n1, LONG n2, const CString& str) override
    {
        Add("UPDQON " + std::to_string(n1) + " " + std::to_string(n2) + " " + U8(str));
    }
    void SendResultFile(LONG nRequestId, CFile* pFile, LONG nValue) override
    {
        // The file is tested for null and nothing else; it is not read, moved or closed here.
        // Request 7 with a null file and value 3 gives "api: GETRES 7 nofile 3".
        Add("GETRES " + std::to_string(nRequestId) + (pFile ? " file " : " nofile ") + std::to_string(nValue));
    }
    void SendObjectList(LONG n1, LONG n2, const CString& str) override
    {
        Add("LSTOBJ " + std::to_string(n1) + " " + std::to_string(n2) + " " + U8(str));
    }
    void SendInterviewList(LONG nRequestId, int nFlag, const CString& str) override
    {
        Add("LSTINT " + std::to_string(nRequestId) + " " + std::to_string(nFlag) + " " + U8(str));
    }
    void SendSurveyQuestions(LONG nRequestId, int nSurveyId, std::vector<CString>& arr) override
    {
        Add("SURQES " + std::to_string(nRequestId) + " " + std::to_string(nSurveyId) + " " + Join(arr));
    }
    void SendBatchCommandsResult(LONG nRequestId, int nSurveyId, LONG nValue, std::vector<CString>& arr) override
    {
        Add("BATCOM " + std::to_string(nRequestId) + " " + std::to_string(nSurveyId) + " " + std::to_string(nValue) +
            " " + Join(arr));
    }
    void SendLockSurveyResult(LONG nRequestId, int nSurveyId, const CString& str, LONG n1, LONG n2) override
    {
        Add("LCKSUR " + std::to_string(nRequestId) + " " + std::to_string(nSurveyId) + " " + U8(str) + " " +
            std::to_string(n1) + " " + std::to_string(n2));
    }
    void SendUpdateSurveyResult(int nSourceId, LONG nRequestId, int nSurveyId, LONG nValue, const CString& str) override
    {
        Add("UPDSUR " + std::to_string(nSourceId) + " " + std::to_string(nRequestId) + " " + std::to_string(nSurveyId) +
            " " + std::to_string(nValue) + " " + U8(str));
    }
    // Like the connection: the answer goes once nothing is pending.
    void SendQuotaCounts(LONG nRequestId, LONG nValue, std::shared_ptr<CQuotaCountRequest> pRequest) override
    {
        // Leaves no line while keys are pending, so the caller has to call again with the same
        // request once the set is empty. A missing GTFSUR line therefore means that the answer is
        // still waiting.
        if (!pRequest->setPending.empty()) return;
        std::string strFailed;
        // Writes the first half of each failed key, so two keys that share it show the same number
        // twice. The word "failed" stands even without failures: "GTFSUR 5 0 failed" is the full
        // success, "GTFSUR 5 0 failed 12" has one failure.
        for (const auto& key : pRequest->setFailed) strFailed += " " + std::to_string(key.first);
        Add("GTFSUR " + std::to_string(nRequestId) + " " + std::to_string(nValue) + " failed" + strFailed);
    }
    void SendInterviewIds(LONG nRequestId, int nSurveyId, double dNumber, LONGLONG nValue, SHORT nFlags) override
    {
        // The cast cuts the fraction, so 12.9 is written as 12. Without it std::to_string would
        // print six decimals. The number has to fit into an int.
        Add("GTINID " + std::to_string(nRequestId) + " " + std::to_string(nSurveyId) + " " +
            std::to_string(static_cast<int>(dNumber)) + " " + std::to_string(nValue) + " " + std::to_string(nFlags));
    }
    void CompleteStatisticsQuery(bool bSuccess, std::shared_ptr<IQelQueryStatisticsObject> pQuery) override
    {
        // The requester's id is taken from the query object because the call passes none, so
        // pQuery must not be null.
        Add("STAJOB " + std::to_string(pQuery->m_nRequesterId) + " " + std::to_string(bSuccess ? 1 : 0));
    }
    void SendSurveyModel(bool bFlag, int nSurveyId) override
    {
        Add("UPDSMO " + std::to_string(nSurveyId) + " " + std::to_string(bFlag ? 1 : 0));
    }
    void SendReportResult(LONG nReportId, LONG nErrorCode, const CString& strText) override
    {
        Add("REPRUN " + std::to_string(nReportId) + " " + std::to_string(nErrorCode) + " " + U8(strText));
    }

    void SendCallDetails(LONGLONG nTag, LONG nCode, const CString& strXml) override
    {
        // Checks just for the start of the opening tag, at any position including 0, so the line
        // stays the same when the details inside the XML change.
        Add("CALDET " + std::to_string(nTag) + " " + std::to_string(nCode) + (strXml.Find(u"<CallDetails") >= 0 ? " xml" : " no xml"));
    }
    void SendListenInResult(bool bAgent, LONG nCallId, LONG nCode) override
    {
        // One method serves two answers; the flag picks the word, and the fields after it have the
        // same layout for both.
        Add(std::string(bAgent ? "LISAGE " : "LISTIN ") + std::to_string(nCallId) + " " + std::to_string(nCode));
    }
    void SendManualCallAnswer(LONG nRequestId, LONG nCode, LONG nVocatraCallId) override
    {
        Add("CSMNCL " + std::to_string(nRequestId) + " " + std::to_string(nCode) + " " + std::to_string(nVocatraCallId));
    }
    void SendListContactsResult(LPCTSTR pszWord, LONG nRequestId, LONG nCode) override
    {
        // The answer word comes from the caller here, so the line shows which of the list-contact
        // commands was answered.
        Add(U8(CString(pszWord)) + " " + std::to_string(nRequestId) + " " + std::to_string(nCode));
    }
    // The found contacts by id.
    void SendFoundContacts(LONG nRequestId, LONG nCode, const std::vector<CSmartPtr<CContact>>& arrContacts) override
    {
        std::string str = "LCFNDR " + std::to_string(nRequestId) + " " + std::to_string(nCode);
        // The ids follow the order of the array, so the line also shows the sorting of the result.
        // Each entry is dereferenced and must not be null. No contacts leaves just the request and
        // the code.
        for (const CSmartPtr<CContact>& p : arrContacts) str += " " + std::to_string(p->GetId());
        Add(str);
    }
    void SendAvailabilityDetails(LONG nRequestId, const std::vector<BYTE>& block) override
    {
        // The 0 is fixed and the block's size is written twice, so a block of 40 bytes for request
        // 6 gives "QTAAVL 6 0 40 40".
        Add("QTAAVL " + std::to_string(nRequestId) + " 0 " + std::to_string(block.size()) + " " + std::to_string(block.size()));
        m_blocks.push_back(block);
    }
    // Copies of the availability blocks in the order sent, for looking at the bytes that the line
    // reduces to a size. They are kept per socket, while the lines are shared between sockets.
    std::vector<std::vector<BYTE>> m_blocks;

    // The statistics writer's answers: the request, the success and what the result holds.
    void SendCodingSessions(LONG nRequestId, bool bSuccess, const std::vector<std::shared_ptr<CSessionAPI>>& lst) override
    {
        AddStatAnswer("CODSES", nRequestId, bSuccess, lst.size());
    }
    void SendCodingCommands(LONG nRequestId, bool bSuccess, const std::vector<std::unique_ptr<CCodingCommand>>& lst) override
    {
        AddStatAnswer("CODCOM", nRequestId, bSuccess, lst.size());
    }
    void SendCodingAgents(LONG nRequestId, bool bSuccess, const std::vector<LONG>& lst) override
    {
        AddStatAnswer("CODAGE", nRequestId, bSuccess, lst.size());
    }
    void SendFoundSurveyFeedback(LONG nRequestId, bool bSuccess,
                                 const std::vector<std::unique_ptr<CSurveyFeedback>>& lst) override
    {
        AddStatAnswer("FNDSFB", nRequestId, bSuccess, lst.size());
    }
    void SendSurveyFeedbackFile(LONG nRequestId, bool bSuccess, const std::vector<BYTE>&, DWORD nLength) override
    {
        // Records the length the caller states, not the size of the byte vector, which is ignored.
        // A difference between the two would not show in the line.
        AddStatAnswer("SFBGFL", nRequestId, bSuccess, nLength);
    }
    void SendAnnotationResult(LONG nRequestId, int nResult, LONG nAnnotationId, const CString& strText) override
    {
        Add("UPDANO " + std::to_string(nRequestId) + " " + std::to_string(nResult) + " " + std::to_string(nAnnotationId) +
            " " + U8(strText));
    }
    void SendNewSurveyFeedback(const CSurveyFeedback& feedback) override
    {
        // Announcements carry no request id, since no request precedes them; the line has the
        // feedback's own id instead.
        Add("NEWSFB " + std::to_string(feedback.GetFeedbackId()));
    }

    // Starts as connected. Clearing it makes AnnounceSurveyFeedback pass over this socket, though
    // FindApiSocket still returns it.
    bool m_bConnected = true;

private:
    // The prefix separates these lines from those of other recorders on the same vector. It does
    // not name the connection, so two sockets given the same answer write equal lines.
    void Add(const std::string& str) { m_lines.push_back("api: " + str); }
    // Without the result when the query failed.
    void AddStatAnswer(const char* pszWord, LONG nRequestId, bool bSuccess, size_t nSize)
    {
        // Leaving the size out keeps a failed query apart from an empty result: request 3 gives
        // "CODSES 3 0" when it failed and "CODSES 3 1 0" when it succeeded and found nothing.
        Add(std::string(pszWord) + " " + std::to_string(nRequestId) + " " + std::to_string(bSuccess ? 1 : 0) +
            (bSuccess ? " " + std::to_string(nSize) : std::string()));
    }
    std::vector<std::string>& m_lines;
};

// Holds the open connections by identity and gives them all one list of lines, so the order of
// answers across connections can be checked. Broadcasts take two forms: question, task and time
// notices are written here as a single "all api" line however many sockets are open, while survey
// feedback really goes through the sockets.
class CTestApiSockets : public IApiSockets {
public:
    std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) override
    {
        const auto it = m_mapSockets.find(nIdentity);
        // An unknown identity gives null, as for a requester whose connection is gone. A socket
        // that is present but marked as disconnected is still returned, so callers have to ask
        // IsConnected themselves.
        return it != m_mapSockets.end() ? it->second : nullptr;
    }
    void NotifyQuestionChanged(int nSurveyId, LONG nQuestionId, const CString& str) override
    {
        m_lines.push_back("all api: QESCHN " + std::to_string(nSurveyId) + " " + std::to_string(nQuestionId) + " " +
                          U8(str));
    }
    void NotifyTaskModified(LONG nTaskId) override { m_lines.push_back("all api: TSKMOD " + std::to_string(nTaskId)); }
    void SendTimeSyncToAll() override { m_lines.push_back("all api: TTSYNC"); }
    void AnnounceSurveyFeedback(const CSurveyFeedback& feedback) override
    {
        // Each connected socket writes its own line, in ascending order of identity because the
        // map is sorted. With three sockets open and one disconnected, the same NEWSFB line
        // appears twice.
        for (const auto& [nIdentity, pSocket] : m_mapSockets)
            if (pSocket->IsConnected()) pSocket->SendNewSurveyFeedback(feedback);
    }

    // Registers a new connected socket and returns it, so that its flag and blocks can be reached.
    // Opening an identity again replaces the map entry; the earlier socket lives on while someone
    // holds it and keeps writing to the same list.
    std::shared_ptr<CTestApiSocket> Open(LONGLONG nIdentity)
    {
        auto pSocket = std::make_shared<CTestApiSocket>(m_lines);
        m_mapSockets[nIdentity] = pSocket;
        return pSocket;
    }

    // Erasing an entry makes the identity unknown to FindApiSocket, which differs from a socket
    // whose connected flag is off.
    std::map<LONGLONG, std::shared_ptr<CTestApiSocket>> m_mapSockets;
    // The sockets refer to this very vector. It may be cleared between steps, but a copy of the
    // whole object would share sockets that still write to the original's list.
    std::vector<std::string> m_lines;
};

// One object plays four interfaces and writes to one list, so the order between survey,
// coding-group, agent and contact-list calls is kept. Most methods only record; where a result is
// due it is fixed or set through the public fields. Unnamed parameters are those that leave no
// trace in the line.
class CTestPeers : public ISurveyRuntime, public ICodingGroupRuntime, public IAgentConnections, public IContactListRuntime {
public:
    void SendInterviewData(LONG nSurveyId, int nSourceId, LONG nRequestId, LONG, int, bool) override
    {
        Add("SURINT survey " + std::to_string(nSurveyId) + " source " + std::to_string(nSourceId) + " request " +
            std::to_string(nRequestId));
    }
    bool WriteInterviewFromMemory(LONG nSurveyId, LONG, std::vector<BYTE>& arrData, LONG, LONG, LONG, LONG, BYTE,
                                  LONGLONG) override
    {
        // The data arrives by non-const reference but is left as it was, and just its size is
        // noted. The fixed true below sends the caller down its success path.
        Add("write " + std::to_string(nSurveyId) + " bytes " + std::to_string(arrData.size()));
        return true;
    }
    void AddInterview(LONG nSurveyId, LONG, const CString& strXml, LONG) override
    {
        Add("add " + std::to_string(nSurveyId) + " " + U8(strXml));
    }
    void DeleteInterviews(LONG nSurveyId, int nSourceId, const std::vector<int>& arrIds) override
    {
        // Records how many ids were passed, not which, so a wrong id in a list of the right length
        // goes unnoticed.
        Add("delete " + std::to_string(nSurveyId) + " by " + std::to_string(nSourceId) + " count " +
            std::to_string(arrIds.size()));
    }
    void SendInterviewToSupervisor(LONG nSurveyId, int nSourceId, LONG nInterviewId) override
    {
        Add("interview " + std::to_string(nInterviewId) + " of " + std::to_string(nSurveyId) + " to " +
            std::to_string(nSourceId));
    }
    void UpdateEncryptionData(LONG nSurveyId) override { Add("encryption " + std::to_string(nSurveyId)); }
    void RequestInterviewForWeb(LONG nSurveyId, LONG n1, LONG n2, LONG n3, const std::vector<LONG>& key) override
    {
        std::string str;
        // Numbers never convert to empty text, so the emptiness test places each comma correctly:
        // {3, 0, 5} gives "3,0,5". An empty key leaves two spaces in a row in the line.
        for (LONG n : key) str += (str.empty() ? "" : ",") + std::to_string(n);
        Add("web interview " + str + " of " + std::to_string(nSurveyId) + " for " + std::to_string(n1) + " " +
            std::to_string(n2) + " " + std::to_string(n3));
    }
    // Plays back prepared answers. The question is recorded before the answer is looked up, so
    // calls beyond the prepared ones still show.
    bool UpdateCompleted(LONG nSurveyId, bool) override
    {
        Add("completed? " + std::to_string(nSurveyId));
        // Once the answers run out the survey counts as not completed. With {true, false}
        // prepared, three calls return true, false, false.
        if (m_arrCompleted.empty()) return false;
        // The value has to be copied before the erase, because front() of a vector<bool> is a
        // proxy into the storage that the next line shifts.
        const bool b = m_arrCompleted.front();
        m_arrCompleted.erase(m_arrCompleted.begin());
        return b;
    }
    void CompleteSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds, LONG nOptions) override
    {
        // The lists are reduced to their number, while the options are written as one plain
        // decimal value, so combined bits appear as their sum.
        Add("reload done " + std::to_string(nSurveyId) + " by " + std::to_string(nSourceId) + " lists " +
            std::to_string(arrListIds.size()) + " options " + std::to_string(nOptions));
    }
    void StopSurveyThreads(LONG nSurveyId, bool b1, bool b2) override
    {
        // The two flags are written as digits without a space between them: "stop survey 5 10"
        // means that the first was true and the second false.
        Add("stop survey " + std::to_string(nSurveyId) + " " + std::to_string(b1) + std::to_string(b2));
    }
    void ReceiveSurveyFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG, bool, const CString& strName,
                           LONGLONG nValue2) override
    {
        // Names the sender, file name and size but not the content. The final number is nValue2,
        // which ReceiveFile and RejectFile also write last, so the three kinds of line can be
        // matched by it.
        Add("survey file " + std::to_string(nTaskId) + " from " + std::to_string(nSourceId) + " " + U8(strName) + " " +
            std::to_string(arrData.size()) + " bytes " + std::to_string(nValue2));
    }
    void ReceiveFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG, LONGLONG nValue2) override
    {
        Add("task file " + std::to_string(nTaskId) + " from " + std::to_string(nSourceId) + " " +
            std::to_string(arrData.size()) + " bytes " + std::to_string(nValue2));
    }
    void RejectFile(LONG nTaskId, int nSourceId, LONGLONG nValue2) override
    {
        Add("reject file " + std::to_string(nTaskId) + " from " + std::to_string(nSourceId) + " " + std::to_string(nValue2));
    }
    void StopThreads(LONG nListId, bool) override { Add("stop list " + std::to_string(nListId)); }
    // From here to BroadcastSurveyQuota the answers are fixed and nothing is recorded: lists count
    // as loaded, and the calls for readiness, quota editing and agent synchronisation return
    // false. Code that relies on these calls leaves no sign of them in m_lines.
    bool IsLoaded(LONG) override { return true; }
    bool SetReady(LONG, UINT, LPARAM) override { return false; }
    bool IsQuotaBeingEdited(LONG) override { return false; }
    void SetQuotaRecomputePending(LONG, bool) override {}
    bool SynchroniseQuotaAgents(LONG) override { return false; }
    void RefreshQuotaRuntimeValues(LONG) override {}
    void BroadcastSurveyQuota(LONG) override {}
    bool RequestInterviews(LONG nGroupId, int, LONG, LONG nRequestId) override
    {
        // The request is recorded before the answer, so the line appears for a refused request
        // too; "takes" in the text does not mean that it was accepted.
        Add("coding group " + std::to_string(nGroupId) + " takes " + std::to_string(nRequestId));
        return m_bCodingTakes;
    }
    void SendSurveyModel(LONG nAgentId, int nSurveyId, bool) override
    {
        // Differs from SendSurveyModelToClient just in the first word, which is how the lines tell
        // the supervisor's connection from the interviewer's for the same agent id.
        Add("supervisor " + std::to_string(nAgentId) + ": UPDSMO " + std::to_string(nSurveyId));
    }
    void SendSurveyModelToClient(LONG nAgentId, int nSurveyId) override
    {
        Add("interviewer " + std::to_string(nAgentId) + ": UPDSMO " + std::to_string(nSurveyId));
    }

    void SendAlarmList(LONG nAgentId, const CAlarmList& list) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": ALALST " + std::to_string(list.size()));
    }
    void SendRecordingList(LONG nAgentId, const CRecordingList& list) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": RECLST " + std::to_string(list.size()));
    }
    void SendMessageList(LONG nAgentId, LONG nValue, const CMessageList& list) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": MSGLST " + std::to_string(nValue) + " " +
            std::to_string(list.size()));
    }
    void SendMessage(LONG nAgentId, const std::shared_ptr<CMessage>&, LONG nValue,
                     const std::vector<LONG>& arrRecipients) override
    {
        // The message itself is not touched, so a null pointer does no harm here. The number of
        // recipients is recorded, not their ids.
        Add("supervisor " + std::to_string(nAgentId) + ": MSGSND " + std::to_string(nValue) + " to " +
            std::to_string(arrRecipients.size()));
    }
    void SendMessageState(LONG nAgentId, LONG nMessageId, bool bFlag) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": STAMSG " + std::to_string(nMessageId) + " " +
            std::to_string(bFlag ? 1 : 0));
    }
    void SendSlaValues(LONG nAgentId, LONG nSlaId, const CString& strValues) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": SLAVAL " + std::to_string(nSlaId) + " " + U8(strValues));
    }
    void SendToSupervisor(LONG nAgentId, const CString& strLine) override
    {
        // The caller supplies the whole line, so its wording is checked as it stands, unlike the
        // methods around it that build their own.
        Add("supervisor " + std::to_string(nAgentId) + ": " + U8(strLine));
    }
    void SendSurveyData(LONG nAgentId, LONG n1, LONG n2, LONG n3, const std::vector<LONG>& arrIds) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": SURDAT " + std::to_string(n1) + " " + std::to_string(n2) +
            " " + std::to_string(n3) + " ids " + std::to_string(arrIds.size()));
    }
    void SendListExportResult(LONG nAgentId, LONG nListId, bool bFailed, const CString& strText,
                              const CString& strPath) override
    {
        // The path comes last and is written even when the export failed; empty text or an empty
        // path shows as nothing but its space.
        Add("supervisor " + std::to_string(nAgentId) + ": LSTEXP " + std::to_string(nListId) + " " +
            std::to_string(bFailed ? 1 : 0) + " " + U8(strText) + " " + U8(strPath));
    }

    void SendReportResult(LONG nAgentId, LONG nReportId, const CString& strResultFile,
                          const CString& strTargetFile) override
    {
        // The fixed 0 stands where SendReportError writes its code, so success and failure share
        // one layout: "REPRUN 8 0 ..." against "REPRUN 8 5 ..." for error 5.
        Add("supervisor " + std::to_string(nAgentId) + ": REPRUN " + std::to_string(nReportId) + " 0 " +
            U8(strResultFile) + " " + U8(strTargetFile));
    }
    void SendReportError(LONG nAgentId, LONG nReportId, LONG nErrorCode, const CString& strErrorText) override
    {
        Add("supervisor " + std::to_string(nAgentId) + ": REPRUN " + std::to_string(nReportId) + " " +
            std::to_string(nErrorCode) + " " + U8(strErrorText));
    }

    void SendMailingOptions(LONG nAgentId, const CMailingOptions& options) override
    {
        // Of all the options the SMTP server is the one that shows, enough to tell which set of
        // options was sent; differences in the others stay invisible.
        Add("supervisor " + std::to_string(nAgentId) + ": mailing options " + U8(options.GetSMTPServer()));
    }
    void SendTimeSync(LONG nAgentId) override { Add("agent " + std::to_string(nAgentId) + ": TTSYNC"); }

    std::vector<bool> m_arrCompleted;  // the answers of UpdateCompleted, in turn
    // The answer of RequestInterviews. Clear it to follow the path where the coding group refuses;
    // it holds for all calls until it is changed again.
    bool m_bCodingTakes = true;
    // Public, so that another recorder can be built on the same vector and its calls fall into one
    // sequence with these.
    std::vector<std::string> m_lines;

private:
    // Adds no prefix, unlike the window and the API sockets; the methods put the receiver or the
    // action at the start of the line themselves.
    void Add(const std::string& str) { m_lines.push_back(str); }
};

// The administration window: what each view and box was given.
class CTestWindow : public IAdministrationWindow {
public:
    // The lines belong to the caller and have to outlive the window. Passing a vector that others
    // write to as well shows the order between window calls and theirs.
    explicit CTestWindow(std::vector<std::string>& lines) : m_lines(lines) {}
    void FillAlarmView(const CAlarmList& list) override { Add("alarm view " + std::to_string(list.size())); }
    void FillRecordingView(const CRecordingList& list) override
    {
        Add("recording view " + std::to_string(list.size()));
    }
    void OnMessageList(LONG nValue, const CMessageList& list) override
    {
        Add("message list " + std::to_string(nValue) + " " + std::to_string(list.size()));
    }
    void OnMessageReceived(const std::shared_ptr<CMessage>&, LONG nValue) override
    {
        // The message's content is not read, so the line proves that one arrived with this value,
        // not which one it was.
        Add("message " + std::to_string(nValue));
    }
    void OnMessageStateChanged(LONG nMessageId, bool bFlag) override
    {
        Add("message state " + std::to_string(nMessageId) + " " + std::to_string(bFlag ? 1 : 0));
    }
    void ShowMessageBox(UINT nTextId, bool bError) override
    {
        // Both box methods begin with the same word; this one writes the number of the text, the
        // other the text itself. Text id 12 as an error gives "window: box 12 error".
        Add("box " + std::to_string(nTextId) + (bError ? " error" : " information"));
    }
    void ShowMessageBoxText(const CString& strText, bool bError) override
    {
        Add("box " + U8(strText) + (bError ? " error" : " information"));
    }

private:
    void Add(const std::string& str) { m_lines.push_back("window: " + str); }
    std::vector<std::string>& m_lines;
};

// The report engine: each call as a line.
class CTestReports : public IReportEngine {
public:
    // Writes to the caller's vector without a prefix, so the first word of each line, such as
    // "run", "show" or "end", is what marks it as a report call.
    explicit CTestReports(std::vector<std::string>& lines) : m_lines(lines) {}
    void RunReportFromDefinition(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId, LONG nObjectId, CFile&,
                                 const CString& strParameters) override
    {
        // The definition file is accepted but not read, so its content and position have no
        // influence on the line.
        m_lines.push_back("run definition " + Ids(nRequesterId, nIdentity, nReportId) + " object " +
                          std::to_string(nObjectId) + " " + U8(strParameters));
    }
    void RunStoredReport(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId, LONG nObjectId,
                         const CString& strParameters) override
    {
        m_lines.push_back("run stored " + Ids(nRequesterId, nIdentity, nReportId) + " object " +
                          std::to_string(nObjectId) + " " + U8(strParameters));
    }
    CString FormatError(LONG nErrorCode, const CString& strErrorText) override
    {
        // The one call that records nothing: its effect is the returned text, which turns up in
        // whatever the caller does with it. Code 5 with "no data" gives "error 5: no data", easy
        // to recognise in a later line.
        return CString::FromUtf8("error " + std::to_string(nErrorCode) + ": " + U8(strErrorText));
    }
    void OnReportFailed(LONG nReportId) override { m_lines.push_back("failed " + std::to_string(nReportId)); }
    void ShowReport(LONG nReportId, const CString& strFile) override
    {
        m_lines.push_back("show " + std::to_string(nReportId) + " " + U8(strFile));
    }
    void OnReportSaved(LONG nReportId, const CString& strFile) override
    {
        m_lines.push_back("saved " + std::to_string(nReportId) + " " + U8(strFile));
    }
    void EndReportRequest(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId) override
    {
        m_lines.push_back("end " + Ids(nRequesterId, nIdentity, nReportId));
    }

private:
    // Puts requester, connection identity and report into one word, such as "3/77/12", so that the
    // run and end lines of the same request can be compared directly.
    static std::string Ids(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId)
    {
        return std::to_string(nRequesterId) + "/" + std::to_string(nIdentity) + "/" + std::to_string(nReportId);
    }
    std::vector<std::string>& m_lines;
};

// Only the interviewer-client flag matters to these answers.
class CTestAgentRuntime : public CIdleAgentRuntime {
public:
    // Answers from the set alone, so an agent who was not entered counts as having no such socket.
    // Other questions fall to the base class.
    bool HasCatiSocket(LONG nAgentId) const override { return m_setCati.count(nAgentId) != 0; }

    // Filled from outside with agent ids. Changes take effect at the next call, so a client can
    // appear or vanish in the middle of a sequence.
    std::set<LONG> m_setCati;
};

}  // namespace requesterpeers
