// The statistics writer's handlers of every message but the call messages: one table from message id to
// its handler. A handler takes the records it owns into owners on its first line, so that they are freed
// whatever the outcome, and hands on only what travels on. Every message that writes a row retries a
// connection-class failure for as long as it lasts (the full form), so a short outage loses nothing;
// the queries keep their shorter forms because a requester waits for them.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "model/alarms/alarm.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/statcall.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/codingcommand.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/jobs/recording.h"
#include "model/messages/message.h"
#include "model/tasks/surveyfeedback.h"
#include "tevcmn/propertylist.h"
#include "platform/window.h"
#include "server/base/mainthreadfeeds.h"
#include "server/base/requesterlinks.h"
#include "server/base/serverservices.h"
#include "server/base/statisticsanswers.h"
#include "server/callflow/telephonycalls.h"
#include "server/groups/outboundgrouphost.h"
#include "server/stats/querystatistics.h"
#include "server/stats/session.h"
#include "server/stats/statannotation.h"
#include "server/stats/statappointment.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statgroupmembership.h"
#include "server/stats/statmessages.h"
#include "server/stats/statpause.h"
#include "server/stats/statrecords.h"
#include "server/stats/statrequests.h"
#include "server/stats/statseein.h"
#include "server/stats/stattelephony.h"
#include "server/stats/webinterviewstat.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

using ERetry = CStatDBThread::ERetry;

// The heap record a message parameter carries, owned from here on.
template <class T>
std::unique_ptr<T> TakeStatRecord(UINT_PTR nParam)
{
    // The cast is unchecked, so the type named at the call must be the very type the sender
    // allocated. The owner deletes the record with plain delete, hence it must come from new, and
    // the handlers dereference it without a test, hence a parameter read this way must not be 0.
    return std::unique_ptr<T>(reinterpret_cast<T*>(nParam));
}

// Null for as long as no answers object is registered; callers test the result before they use it.
// The pointer is loaded afresh at each call, so a handler asks for it after its store operation
// rather than before.
IStatisticsAnswers* StatAnswers()
{
    return ServerServices().pStatisticsAnswers.load();
}

// Gives null both when there is no answers object and when no connection with this identity is
// found. The shared pointer keeps the connection object alive while an answer is sent through it.
std::shared_ptr<IApiSocket> FindStatApiSocket(LONGLONG nIdentity)
{
    IStatisticsAnswers* pAnswers = StatAnswers();
    return pAnswers ? pAnswers->FindApiSocket(nIdentity) : nullptr;
}

// The API connection of a requester, which must be an API client's action source.
std::shared_ptr<IApiSocket> FindStatRequesterApiSocket(int nSourceId)
{
    // The lookup goes in two steps: the source id gives the action source, and that source's
    // connection key gives the socket. A source that has gone, or one of another session type,
    // ends in null, which the callers take as nobody left to answer.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource || pSource->GetSessionType() != CSupervisorActionSource::SOURCE_API) return nullptr;
    return FindStatApiSocket(pSource->GetConnectionKey());
}

// ---- Writes of one record ----

// The one record that wParam carries.
template <class T, auto pfnSave>
void OnSaveRecord(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    // T is the type behind wParam, which for some table rows is itself a shared_ptr. Freeing such
    // a record drops one reference and leaves the shared object to its other holders.
    const auto pRecord = TakeStatRecord<T>(wParam);
    // The record is captured by reference and stays owned by this function until the operation has
    // ended, so a repeated attempt saves the same object. pfnSave is fixed at compile time and has
    // to accept a T and return a result that tells success.
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) { return (db.*pfnSave)(*pRecord); });
}

// The record that wParam carries with the time (a heap COleDateTime) that lParam carries.
template <class T, auto pfnSave>
void OnSaveRecordAt(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeStatRecord<T>(wParam);
    // Both parameters are owned before the store is touched, so the time is freed together with
    // the record even when the save fails.
    const auto pTime = TakeStatRecord<COleDateTime>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) { return (db.*pfnSave)(*pRecord, *pTime); });
}

void OnSavePauseStat(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    // SavePauseStat takes single values rather than the record. The strings and times are read
    // from the record at each attempt, so it has to outlive the operation.
    const auto pPause = TakeStatRecord<CStatPause>(wParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SavePauseStat(pPause->strPauseName, pPause->nSessionId, pPause->odtStart, pPause->odtEnd,
                                pPause->nUTCOffsetAgent, pPause->nOutboundTaskId, pPause->nPauseId);
    });
}

// A new alarm's sender waits: a bounded form, and the Id the store left (a new alarm's own, or the
// unsaved one, which the next update sends as new again) goes back whatever the outcome.
void OnSaveNewAlarm(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The alarm must outlive the operation because its Id is read back from it afterwards.
    const auto pAlarm = TakeStatRecord<CAlarm>(wParam);
    thread.RunStatOperation(ERetry::Bounded, [&](CStatDb& db) { return db.SaveAlarm(*pAlarm); });
    // lParam is 0 or the address of an int that belongs to the sender. It is written after the
    // last attempt, so the sender must keep that int alive until this handler is through. This
    // handler does not free it.
    if (lParam != 0) *reinterpret_cast<int*>(lParam) = pAlarm->GetId();
}

void OnSaveRecording(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The store call takes a shared pointer, so ownership moves from the unique owner into a
    // shared one. The recording is freed here at the end unless the store has kept a reference.
    const std::shared_ptr<CRecording> pRecording(TakeStatRecord<CRecording>(wParam));
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        // The flag is set to true anew for each attempt, so a value left by a failed one does not
        // leak into the next. Its final value is not used here.
        bool bKnown = true;
        return db.SaveRecording(pRecording, static_cast<int>(lParam), bKnown);
    });
}

// A finished recording of the telephony server. The row record travels on to the main thread, which
// announces the recording; the store's recording object does not carry the row's fields yet, so only the
// known flag's start value goes with it.
void OnSaveFinishedRecording(CStatDBThread&, WPARAM wParam, LPARAM)
{
    auto pRecording = TakeStatRecord<CStatRecording>(wParam);
    const bool bKnown = true;
    // The pointer is given up after the post has succeeded; a refused post leaves it with the
    // owner, which frees it. Once posted, the record may already be gone on the main thread, so it
    // must not be read after this call. release() touches just the local pointer.
    if (PostToMainThread(WM_MAIN_RECORDING_SAVED, bKnown ? 1 : 0, reinterpret_cast<LPARAM>(pRecording.get())))
        pRecording.release();
}

void OnSaveMessageStat(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    const auto pMessage = TakeStatRecord<CMessage>(wParam);
    // The recipients travel as a second heap record in lParam, and both are freed here. Neither
    // parameter may be 0, since both are dereferenced.
    const auto pRecipients = TakeStatRecord<std::map<LONG, bool>>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveMessageStat(*pMessage, *pRecipients); });
}

void OnDeleteMessages(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    // The request is taken apart before the store is called: the numbers are copied, the id list
    // is moved out, and the remaining shell is freed. A long outage then holds no more than the
    // list.
    auto pRequest = TakeStatRecord<CStatDeleteMessagesRequest>(wParam);
    const LONG nAgentId = pRequest->nAgentId;
    const int nMode = pRequest->nMode;
    const std::unique_ptr<std::vector<LONG>> pIds = std::move(pRequest->pMessageIds);
    pRequest.reset();
    // Stands in for a request that came without an id list, so that DeleteMessages gets a valid,
    // empty vector. It is declared outside the lambda because the call takes a reference to it.
    const std::vector<LONG> lstNone;
    thread.RunStatOperation(ERetry::Full,
                            [&](CStatDb& db) { return db.DeleteMessages(nAgentId, pIds ? *pIds : lstNone, nMode); });
}

void OnSaveCodingStat(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // Here the record is in lParam, while wParam is a plain number. Taking ownership of the wrong
    // one would delete an arbitrary address.
    const auto pCommand = TakeStatRecord<CCodingCommand>(lParam);
    thread.RunStatOperation(ERetry::Full,
                            [&](CStatDb& db) { return db.SaveCodingStat(static_cast<LONG>(wParam), *pCommand); });
}

// Both parameters are plain numbers, so nothing is owned. The casts keep the low 32 bits, which
// preserves negative values: a -1 sent as a 64-bit WPARAM of all one bits arrives as LONG -1.
void OnUpdateTaskResult(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.UpdateTaskResult(static_cast<LONG>(wParam), static_cast<int>(lParam));
    });
}

void OnSaveSeeInStat(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The ids and the times come as two separate records. The call below joins them in the order
    // SaveSeeInStat expects; most of its arguments are numbers, so a swapped pair could compile
    // unnoticed.
    const auto pIds = TakeStatRecord<CStatSeeInIds>(wParam);
    const auto pTimes = TakeStatRecord<CStatSeeInTimes>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SaveSeeInStat(pIds->SupervisorId, pIds->SessionIdSupervisor, pIds->SessionIdAPI, pIds->SessionIdAgent,
                                pIds->AgentId, pTimes->Start, pTimes->Stop, pTimes->UTCOffsetSupervisor,
                                pTimes->UTCOffsetAgent);
    });
}

void OnSaveListenInStat(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // Built like the see-in handler, but with its own record types, a call id in front, and
    // offsets that are cast to int for the store call. The two pairs of records are not
    // interchangeable.
    const auto pIds = TakeStatRecord<CStatListenInIds>(wParam);
    const auto pTimes = TakeStatRecord<CStatListenInTimes>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SaveListenInStat(pIds->CallId, pIds->SupervisorId, pIds->SupervisorSessionId, pIds->ApiSessionId,
                                   pIds->AgentSessionId, pIds->ListenToAgentId, pIds->ListenToCallId,
                                   pTimes->StartTime, pTimes->EndTime, static_cast<int>(pTimes->UtcOffsetSupervisor),
                                   static_cast<int>(pTimes->UtcOffsetAgent));
    });
}

// One retry cycle per element: a failed element does not stop the others.
void OnSaveStatAppointments(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    // The list is owned here, its elements are shared. They are written in list order, and because
    // of the full form an outage at one element holds up those behind it.
    const auto pList = TakeStatRecord<std::vector<std::shared_ptr<CStatAppointment>>>(wParam);
    for (const std::shared_ptr<CStatAppointment>& pAppointment : *pList)
        thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) { return db.SaveStatAppointment(pAppointment); });
}

void OnSaveSurveyFeedback(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    const auto pFeedback = TakeStatRecord<CSurveyFeedback>(wParam);
    // The result is kept, unlike in the plain save handlers, because the announcement depends on
    // it. lParam goes along as a plain number.
    const bool bSaved = thread.RunStatOperation(
        ERetry::Full, [&](CStatDb& db) { return db.SaveSurveyFeedback(*pFeedback, static_cast<int>(lParam)); });
    if (!bSaved) return;
    // Announced after the save, so listeners do not hear of feedback that the store lacks. The
    // same object is passed that the store has just worked on, still owned by this function.
    // Without an answers object the row stays saved and the announcement is dropped.
    if (IStatisticsAnswers* pAnswers = StatAnswers()) pAnswers->AnnounceSurveyFeedback(*pFeedback);
}

void OnSaveRtpStreamRequestResults(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    const auto pResults = TakeStatRecord<CStatRtpStreamResults>(wParam);
    // Replaces a missing stream id or server address, both of which are optional pointers in the
    // record. With no stream id, for instance, the store gets an empty string and not a null
    // dereference.
    const CString strNone;
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SaveRTPStreamRequestResults(pResults->nCallId, pResults->nResult,
                                              pResults->pStreamId ? *pResults->pStreamId : strNone,
                                              pResults->pServerAddress ? *pResults->pServerAddress : strNone,
                                              pResults->nPort, pResults->nAction);
    });
}

// No heap record comes with this message: both parameters are numbers, and treating either as a
// pointer would free a foreign address.
void OnDeleteRecording(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.DeleteRecording(static_cast<LONG>(wParam), static_cast<int>(lParam));
    });
}

void OnSetRecordingsToAborted(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The two numbers select the recordings to change, so one message may touch several rows in a
    // single store call. Nothing is owned here.
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SetRecordingsToAbortedForJobInstanceAndTechnology(static_cast<LONG>(wParam), static_cast<int>(lParam));
    });
}

void OnSaveEmailEntry(CStatDBThread& thread, WPARAM, LPARAM lParam)
{
    // The entry is copied by value and the heap record is freed at the end of this statement, when
    // the temporary owner goes. The operation works on the copy, which stays valid over repeated
    // attempts.
    const CStatMailEntry entry = *TakeStatRecord<CStatMailEntry>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SaveEmailEntry(entry.m_strEmailAddress, entry.m_nSurveyId, entry.m_nListId, entry.m_nContactId,
                                 entry.m_nType, entry.m_odtTime, entry.m_strSmtpUsed, entry.m_strSender,
                                 entry.m_strSubject, entry.m_strMailResult, entry.m_odtBouncedTime,
                                 entry.m_strBouncedReason, entry.m_strBouncedMail, entry.m_strCc, entry.m_strBcc,
                                 entry.m_strReplyTo);
    });
}

void OnUpdateEmailEntry(CStatDBThread& thread, WPARAM, LPARAM lParam)
{
    // Copied and freed in one statement, as for a new entry. The update carries just the ids, the
    // type and the bounce fields; there is nothing in it to change the sender, subject or
    // recipients.
    const CStatMailUpdate update = *TakeStatRecord<CStatMailUpdate>(lParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.UpdateEmailEntry(update.m_nSurveyId, update.m_nContactId, update.m_nType, update.m_odtBouncedTime,
                                   update.m_strBouncedReason, update.m_strBouncedMail);
    });
}

// ---- Queries; their answers go back to the requester ----

void OnGetAlarmList(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The request holds the row limit and the sort order, while lParam is passed as the first
    // argument of the query. No answer is built here: success or failure of the operation is not
    // looked at.
    const auto pRequest = TakeStatRecord<CStatListRequest>(wParam);
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.GetAlarmList(static_cast<LONG>(lParam), pRequest->nMaxRows, pRequest->strSortColumn,
                               pRequest->bAscending);
    });
}

void OnGetRecordingList(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The same request type as for alarms, but with the form that tries once more at once, so the
    // requester does not wait through a long outage.
    const auto pRequest = TakeStatRecord<CStatListRequest>(wParam);
    thread.RunStatOperation(ERetry::OnceAtOnce, [&](CStatDb& db) {
        return db.GetRecordingList(static_cast<LONG>(lParam), pRequest->nMaxRows, pRequest->strSortColumn,
                                   pRequest->bAscending);
    });
}

void OnGetMessageList(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    const auto pRequest = TakeStatRecord<CStatListRequest>(wParam);
    // CStatDb::GetMessageList posts its answer to the main thread itself, with lParam as the
    // requester, so there is nothing to send from here.
    thread.RunStatOperation(ERetry::OnceAfterOneSecond, [&](CStatDb& db) {
        return db.GetMessageList(static_cast<LONG>(lParam), pRequest->nMaxRows, pRequest->strSortColumn,
                                 pRequest->bAscending);
    });
}

void OnGetMessage(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    const CStatMessageRequest request = *TakeStatRecord<CStatMessageRequest>(wParam);
    thread.RunStatOperation(ERetry::OnceAfterOneSecond, [&](CStatDb& db) {
        // nValue is not used for the search: it returns unchanged in the posted result, so that
        // the requester can match it. The W belongs to the name because the Windows headers turn a
        // plain GetMessage into GetMessageW in a Unicode build.
        return db.GetMessageW(request.nAgentId, request.nMessageId, request.nValue);
    });
}

void OnSetMessageRead(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    const CStatMessageReadRequest request = *TakeStatRecord<CStatMessageReadRequest>(wParam);
    // This writes, hence the full form in the midst of the queries. After the flag is stored,
    // CStatDb::SetMessageRead also tries to tell the sender whether all recipients have read the
    // message; a failure of that second part does not fail the operation.
    thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        return db.SetMessageRead(request.nAgentId, request.nMessageId, request.bRead);
    });
}

// A coding query of an API connection. The request is freed first (its times move out and go after the
// operation); the answer goes to the connection that asked, when it is still there.
template <class TList, class FQuery>
void RunCodingQuery(CStatDBThread& thread, WPARAM wParam, FQuery fnQuery,
                    void (IApiSocket::*pfnSend)(LONG, bool, const TList&))
{
    // The move takes the optional times out of the heap record, which a copy could not do if they
    // are uniquely owned; the emptied record is freed at the end of the statement.
    const CStatCodingRequest request = std::move(*TakeStatRecord<CStatCodingRequest>(wParam));
    TList lstResult;
    const bool bOk = thread.RunStatOperation(ERetry::Fixed, [&](CStatDb& db) {
        // The query may run more than once. Without this, rows from an attempt that broke off
        // halfway would be followed by the same rows again.
        lstResult.clear();
        return fnQuery(db, request, lstResult);
    });
    // The connection is looked up after the query, by identity and not by a pointer kept from
    // before, so one that closed meanwhile is simply not found. A failure is sent too, with bOk
    // false; the list then must not be taken as complete.
    if (const auto pSocket = FindStatApiSocket(request.nConnectionIdentity))
        ((*pSocket).*pfnSend)(request.nRequestId, bOk, lstResult);
}

void OnGetCodingSessions(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    using CSessions = std::vector<std::shared_ptr<CSessionAPI>>;
    RunCodingQuery<CSessions>(
        thread, wParam,
        [](CStatDb& db, const CStatCodingRequest& request, CSessions& lstSessions) {
            // Either time may be missing from the request; a default-constructed COleDateTime
            // takes its place, so the store call gets two valid references.
            return db.GetCodingSessions(request.nValue1, request.nValue2, request.pFrom ? *request.pFrom : COleDateTime(),
                                        request.pTo ? *request.pTo : COleDateTime(), lstSessions);
        },
        &IApiSocket::SendCodingSessions);
}

void OnGetCodingCommands(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    using CCommands = std::vector<std::unique_ptr<CCodingCommand>>;
    RunCodingQuery<CCommands>(
        thread, wParam,
        [](CStatDb& db, const CStatCodingRequest& request, CCommands& lstCommands) {
            // Just nValue1 counts for this query. The second value and the times of the shared
            // request type are ignored.
            return db.GetCodingCommands(request.nValue1, lstCommands);
        },
        &IApiSocket::SendCodingCommands);
}

void OnGetCodingAgents(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    RunCodingQuery<std::vector<LONG>>(
        thread, wParam,
        [](CStatDb& db, const CStatCodingRequest& request, std::vector<LONG>& lstAgentIds) {
            // As with the commands, nValue1 is the sole criterion. The result holds plain ids, so
            // unlike the other two lists there are no objects to free.
            return db.GetCodingAgents(request.nValue1, lstAgentIds);
        },
        &IApiSocket::SendCodingAgents);
}

void OnGetCallDetails(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    // The owner is not const because the holder is handed on. CStatDb::GetCallDetails fills the
    // details inside it and posts the same holder to the main thread, with wParam as the request
    // id, so requester and answer share one record.
    auto pHolder = TakeStatRecord<CCallDetailsRequest>(lParam);
    thread.RunStatOperation(ERetry::OnceAtOnce, [&](CStatDb& db) {
        return db.GetCallDetails(static_cast<LONG>(wParam), std::move(pHolder));
    });
}

// Requester -3 is the server's own user interface, answered through its window; any other an agent,
// answered through the agent's console. A requester that went away loses the answer.
void OnGetPredictiveStats(CStatDBThread& thread, WPARAM wParam, LPARAM lParam)
{
    const auto pRequest = TakeStatRecord<CStatPredictiveRequest>(lParam);
    // The narrowing keeps the sign, which the comparison with -3 below relies on: a -3 widened to
    // a 64-bit WPARAM comes back as -3.
    const LONG nRequesterId = static_cast<LONG>(wParam);
    std::unique_ptr<CPredictiveStatArray> pStats;
    thread.RunStatOperation(ERetry::Once, [&](CStatDb& db) {
        pStats = db.GetPredictiveStats(nRequesterId, pRequest->nOutboundGroupId,
                                       pRequest->pFrom ? *pRequest->pFrom : COleDateTime(),
                                       pRequest->pTo ? *pRequest->pTo : COleDateTime());
        // A null result is the failure sign of this query, so it is turned into the bool the
        // operation expects. An empty array is not null and counts as success.
        return pStats != nullptr;
    });
    // After a failure nothing is sent, neither to the window nor to the agent.
    if (!pStats) return;
    if (nRequesterId == -3) {
        // The window record is optional, and its handle may belong to a window closed since the
        // request. Both cases end without a post, and the statistics are freed on return.
        const HWND hWnd = pRequest->pWindow ? pRequest->pWindow->hWnd : nullptr;
        // The message number comes from the requester. The window procedure owns the array once
        // the post has gone through; if the window vanishes between the test and the post, the
        // post fails and the array stays owned here.
        if (hWnd && IsWindow(hWnd) &&
            PostMessageW(hWnd, pRequest->nWindowMessage, reinterpret_cast<WPARAM>(pStats.get()), 0))
            pStats.release();
        return;
    }
    if (IStatisticsAnswers* pAnswers = StatAnswers()) pAnswers->SendPredictiveStatsToAgent(nRequesterId, pStats);
}

// The daemon thread hears the answer also when there is none (lParam 0).
void OnGetOutboundStats(CStatDBThread& thread, WPARAM, LPARAM lParam)
{
    // The two times are copied out and the inner block frees the request before the query starts,
    // so nothing of it is held while the store works.
    COleDateTime odtFrom, odtTo;
    {
        const auto pRequest = TakeStatRecord<COutboundStatisticsRequest>(lParam);
        odtFrom = pRequest->m_odtFrom;
        odtTo = pRequest->m_odtTo;
    }
    std::unique_ptr<COutboundStatisticsMap> pMap;
    thread.RunStatOperation(ERetry::Once, [&](CStatDb& db) {
        pMap = db.GetOutboundStats(odtFrom, odtTo);
        // Null means failure, as with the predictive statistics, but here it does not end the
        // handler: the post below goes out with a null map.
        return pMap != nullptr;
    });
    // Without a host, or when its daemon thread refuses the message, the map is freed at the end
    // of the function. Releasing a null map after a successful post does no harm.
    IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load();
    if (pHost && pHost->PostToDaemonThread(WM_DAEMON_STAT_OUTBOUND_STATISTICS, 0,
                                           reinterpret_cast<LPARAM>(pMap.get())))
        pMap.release();
}

// The procedures carry the UTC offset: after a failure the script creates what is missing, and a new
// connection tries once more.
void OnRecreateStoredProcedures(CStatDBThread& thread, WPARAM, LPARAM)
{
    // The step returns false even after the script has run, because the procedures themselves are
    // still not re-created then. bDone therefore speaks of the procedures, not of the script.
    const bool bDone = thread.RunStatOperation(ERetry::OnceAtOnce, [](CStatDb& db) {
        if (db.RecreateStoredProcedures()) return true;
        db.RunCreateAndCheckScript();
        return false;
    });
    // The last try leaves the script out, and its result is not examined: after it the message
    // counts as handled either way.
    if (!bDone) thread.RunStatOperation(ERetry::Once, [](CStatDb& db) { return db.RecreateStoredProcedures(); });
}

void OnExecuteQuery(CStatDBThread& thread, WPARAM, LPARAM lParam)
{
    auto pHolder = TakeStatRecord<CStatisticsQueryHolder>(lParam);
    // A second reference to the query, so that it can be run without going through the holder,
    // which leaves this thread at the end.
    const std::shared_ptr<IQelQueryStatisticsObject> pQuery = pHolder->pQuery;
    // A holder without a query skips the store and counts as a failure. The main thread hears of
    // both outcomes: wParam is 0 for success and 1 for failure, and the holder goes back in either
    // case.
    const bool bOk = pQuery && thread.RunStatOperation(ERetry::Query, [&](CStatDb& db) { return pQuery->Execute(db); });
    if (PostToMainThread(WM_MAIN_NOTIFY_STAJOB, bOk ? 0 : 1, reinterpret_cast<LPARAM>(pHolder.get())))
        pHolder.release();
}

void OnFindLastJobInstances(CStatDBThread& thread, WPARAM, LPARAM)
{
    // Created before the query so that the main thread gets a valid list even when nothing could
    // be read; the scheduler's start message is posted in both cases.
    auto pList = std::make_unique<CJobInstanceList>();
    // Built once and then shared by later calls. It is const, and the query gets it as its filter.
    static const std::vector<int> lstStates{-1, 1, 2, 3, 5};
    const bool bFound = thread.RunStatOperation(ERetry::OnceAfterOneSecond, [&](CStatDb& db) {
        return db.FindLastJobInstances(lstStates, -1, *pList, true);
    });
    // The scheduler starts from an empty list rather than from part of one.
    if (!bFound) pList->clear();
    if (PostToMainThread(WM_MAIN_INIT_JOB_SCHEDULER, reinterpret_cast<WPARAM>(pList.get()), 0)) pList.release();
}

void OnLoadJobScheduleStates(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    // The ids are the whole request. The outcome is not reported from here, so a failed load
    // passes without an answer by this handler.
    const auto pIds = TakeStatRecord<std::vector<LONG>>(wParam);
    thread.RunStatOperation(ERetry::OnceAfterOneSecond, [&](CStatDb& db) { return db.LoadJobScheduleStates(*pIds); });
}

void OnFindSurveyFeedback(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    auto pRequest = TakeStatRecord<CStatFindSurveyFeedbackRequest>(wParam);
    const int nRequesterId = pRequest->nRequesterId;
    const LONG nRequestId = pRequest->nRequestId;
    const LONG nFirstId = pRequest->nFirstFeedbackId;
    const int nMaxCount = pRequest->nMaxCount;
    // The conditions are optional and doubly held: the request has a pointer to a shared pointer.
    // Copying the inner one keeps the conditions alive after the request is freed; without it the
    // search gets an empty shared pointer.
    std::shared_ptr<CFindSurveyFeedbackConditions> pConditions;
    if (pRequest->pConditions) pConditions = *pRequest->pConditions;
    pRequest.reset();
    std::vector<std::unique_ptr<CSurveyFeedback>> lstFeedback;
    const bool bOk = thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        // Throws away what an earlier attempt had found, so a repeated search does not deliver the
        // same feedback twice.
        lstFeedback.clear();
        return db.FindSurveyFeedback(pConditions, nFirstId, nMaxCount, lstFeedback);
    });
    // The requester is known by its action source id, not by a connection identity as in the
    // coding queries, hence the other lookup. It is told of a failure as well, through bOk.
    if (const auto pSocket = FindStatRequesterApiSocket(nRequesterId))
        pSocket->SendFoundSurveyFeedback(nRequestId, bOk, lstFeedback);
}

void OnGetSurveyFeedbackFile(CStatDBThread& thread, WPARAM wParam, LPARAM)
{
    const CStatSurveyFeedbackFileRequest request = *TakeStatRecord<CStatSurveyFeedbackFileRequest>(wParam);
    std::vector<BYTE> data;
    DWORD nLength = 0;
    const bool bOk = thread.RunStatOperation(ERetry::Full, [&](CStatDb& db) {
        // Data and length belong together and are both reset, so a failed attempt cannot leave the
        // bytes of one try with the length of another.
        data.clear();
        nLength = 0;
        return db.GetSurveyFeedbackFile(request.nSurveyId, request.nFeedbackId, request.nKind, data, nLength);
    });
    if (const auto pSocket = FindStatRequesterApiSocket(request.nRequesterId))
        pSocket->SendSurveyFeedbackFile(request.nRequestId, bOk, data, nLength);
}

// ---- Messages whose work arrives with later modules: the request is freed, and a requester that
// waits hears of the failure ----

constexpr int ANNOTATION_DATABASE_ERROR = 106;

void OnSaveAnnotation(CStatDBThread&, WPARAM, LPARAM lParam)
{
    // The owner lives to the end of the function. This matters because the annotation below is a
    // reference into the request and is still read while the answer is sent.
    const auto pRequest = TakeStatRecord<CStatAnnotationSave>(lParam);
    if (!pRequest->pAnnotation) return;
    const CAnnotation& annotation = *pRequest->pAnnotation;
    // Kind 2 is answered to an agent. An unsaved annotation, with an Id of 0 or less, goes to its
    // creator, a saved one to whoever modified it: Id 0 picks GetCreatedBy, Id 57 picks
    // GetModifiedBy. Kind 8 with a positive source id is answered through the API connection, and
    // other kinds get no answer.
    if (pRequest->nRequestKind == 2) {
        const LONG nAgentId = annotation.GetId() <= 0 ? annotation.GetCreatedBy() : annotation.GetModifiedBy();
        if (IStatisticsAnswers* pAnswers = StatAnswers())
            pAnswers->SendAnnotationResultToAgent(nAgentId, false, pRequest->nRequestId, annotation);
    } else if (pRequest->nRequestKind == 8 && pRequest->nSourceId > 0) {
        if (const auto pSocket = FindStatRequesterApiSocket(pRequest->nSourceId))
            pSocket->SendAnnotationResult(pRequest->nRequestId, ANNOTATION_DATABASE_ERROR, annotation.GetId(), CString());
    }
}

// The returned owner is discarded, which deletes the request at the end of the statement. The type
// still has to be right, or the wrong destructor would run.
void OnFindCalls(CStatDBThread&, WPARAM, LPARAM lParam) { TakeStatRecord<CStatFindCallsRequest>(lParam); }

// Uses neither parameter. Its row in the table makes the dispatcher report the message as handled.
void OnResumeSpeechJobInstances(CStatDBThread&, WPARAM, LPARAM) {}

void OnGetRecordingsToProcess(CStatDBThread&, WPARAM wParam, LPARAM)
{
    // Naming the request type here is what frees its members along with it.
    TakeStatRecord<CStatRecordingsToProcessRequest>(wParam);
}

void OnGetRecordingSegmentsForCall(CStatDBThread&, WPARAM wParam, LPARAM)
{
    TakeStatRecord<CStatRecordingSegmentsRequest>(wParam);
}

// One row of the table. A plain function pointer, and not a std::function, lets the table be
// constexpr and so be checked at compile time.
struct CStatMessageHandler {
    UINT nMessage;
    void (*pfnHandle)(CStatDBThread&, WPARAM, LPARAM);
};

// In id order.
constexpr CStatMessageHandler s_arrStatHandlers[] = {
    {WM_STAT_SAVE_PAUSE_STAT, OnSavePauseStat},
    {WM_STAT_SAVE_SESSION, OnSaveRecordAt<CSession, &CStatDb::SaveSession>},
    {WM_STAT_SAVE_ALARM, OnSaveRecord<CAlarm, &CStatDb::SaveAlarm>},
    {WM_STAT_SAVE_SESSION_SUPERVISOR, OnSaveRecordAt<CSessionSupervisor, &CStatDb::SaveSessionSupervisor>},
    {WM_STAT_GET_ALARM_LIST, OnGetAlarmList},
    {WM_STAT_GET_RECORDING_LIST, OnGetRecordingList},
    {WM_STAT_SAVE_RECORDING, OnSaveRecording},
    {WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP, OnSaveRecord<CStatGroupMembership, &CStatDb::SaveStatGroupMembership>},
    {WM_STAT_SAVE_WEB_INTERVIEW_STAT, OnSaveRecord<CWebInterviewStatSet, &CStatDb::SaveWebInterviewStats>},
    {WM_STAT_SAVE_RECORDING_1050, OnSaveFinishedRecording},
    {WM_STAT_SAVE_MESSAGE_STAT, OnSaveMessageStat},
    {WM_STAT_GET_MESSAGE_LIST, OnGetMessageList},
    {WM_STAT_GET_MESSAGE, OnGetMessage},
    {WM_STAT_SET_MESSAGE_READ, OnSetMessageRead},
    {WM_STAT_SAVE_SESSION_API, OnSaveRecordAt<std::shared_ptr<CSessionAPI>, &CStatDb::SaveSessionAPI>},
    {WM_STAT_DELETE_MESSAGES, OnDeleteMessages},
    {WM_STAT_SAVE_CODING_STAT, OnSaveCodingStat},
    {WM_STAT_GET_CODING_SESSIONS, OnGetCodingSessions},
    {WM_STAT_GET_CODING_COMMANDS, OnGetCodingCommands},
    {WM_STAT_GET_CODING_AGENTS, OnGetCodingAgents},
    {WM_STAT_UPDATE_TASK_RESULT, OnUpdateTaskResult},
    {WM_STAT_SAVE_SEE_IN_STAT, OnSaveSeeInStat},
    {WM_STAT_SAVE_LISTEN_IN_STAT, OnSaveListenInStat},
    {WM_STAT_FIND_CALLS, OnFindCalls},
    {WM_STAT_GET_CALL_DETAILS, OnGetCallDetails},
    {WM_STAT_SAVE_PREDICTIVE_STAT, OnSaveRecord<CPredictiveStat, &CStatDb::SavePredictiveStat>},
    {WM_STAT_GET_PREDICTIVE_STATS, OnGetPredictiveStats},
    {WM_STAT_GET_OUTBOUND_STATS, OnGetOutboundStats},
    {WM_STAT_SAVE_STAT_INTERVIEW, OnSaveRecord<CStatInterview, &CStatDb::SaveStatInterview>},
    {WM_STAT_RECREATE_STORED_PROCEDURES, OnRecreateStoredProcedures},
    {WM_STAT_SAVE_ALARM_1072, OnSaveNewAlarm},
    {WM_STAT_SAVE_ANNOTATION, OnSaveAnnotation},
    {WM_STAT_EXECUTE_QUERY, OnExecuteQuery},
    {WM_STAT_FIND_LAST_JOB_INSTANCES, OnFindLastJobInstances},
    {WM_STAT_SAVE_STAT_SUPERVISOR_ACTION, OnSaveRecord<CStatSupervisorAction, &CStatDb::SaveStatSupervisorAction>},
    {WM_STAT_SAVE_STAT_APPOINTMENT, OnSaveRecord<std::shared_ptr<CStatAppointment>, &CStatDb::SaveStatAppointment>},
    {WM_STAT_SAVE_SURVEY_FEEDBACK, OnSaveSurveyFeedback},
    {WM_STAT_FIND_SURVEY_FEEDBACK, OnFindSurveyFeedback},
    {WM_STAT_GET_SURVEY_FEEDBACK_FILE, OnGetSurveyFeedbackFile},
    {WM_STAT_SAVE_JOB_SCHEDULE_STATE, OnSaveRecord<std::shared_ptr<CJobScheduleSharedState>, &CStatDb::SaveJobScheduleState>},
    {WM_STAT_LOAD_JOB_SCHEDULE_STATES, OnLoadJobScheduleStates},
    {WM_STAT_SAVE_RTP_STREAM_REQUEST_RESULTS, OnSaveRtpStreamRequestResults},
    {WM_STAT_DELETE_RECORDING, OnDeleteRecording},
    {WM_STAT_SAVE_STAT_APPOINTMENT_1086, OnSaveStatAppointments},
    {WM_STAT_RESUME_SPEECH_JOB_INSTANCES, OnResumeSpeechJobInstances},
    {WM_STAT_GET_RECORDINGS_TO_PROCESS, OnGetRecordingsToProcess},
    {WM_STAT_GET_RECORDING_SEGMENTS_FOR_CALL, OnGetRecordingSegmentsForCall},
    {WM_STAT_SET_RECORDINGS_TO_ABORTED_FOR_JOB_INSTANCE_AND_TECHNOLOGY, OnSetRecordingsToAborted},
    {WM_STAT_SAVE_EMAIL_ENTRY, OnSaveEmailEntry},
    {WM_STAT_UPDATE_EMAIL_ENTRY, OnUpdateEmailEntry},
};

// The binary search in DispatchStatMessage needs this order; a row in the wrong place stops the
// build instead of making messages unreachable. Equal ids pass the check: 10, 20, 20 compiles, and
// the search would find just the first 20.
static_assert(std::is_sorted(std::begin(s_arrStatHandlers), std::end(s_arrStatHandlers),
                             [](const CStatMessageHandler& a, const CStatMessageHandler& b) {
                                 return a.nMessage < b.nMessage;
                             }));

}  // namespace

// Returns whether the message was known, not whether its work succeeded: a handler whose store
// operation failed still gives true.
bool CStatDBThread::DispatchStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // The call messages are offered first, so an id handled there does not reach the table.
    if (HandleCallStatMessage(nMsg, wParam, lParam)) return true;
    // Finds the first row whose id is not below nMsg. With rows 10, 20 and 30, a search for 20
    // stops at 20, one for 25 stops at 30, and one for 40 gives the end.
    const auto it = std::lower_bound(std::begin(s_arrStatHandlers), std::end(s_arrStatHandlers), nMsg,
                                     [](const CStatMessageHandler& h, UINT n) { return h.nMessage < n; });
    // Both misses are caught here: past the last row, and a gap between two ids. The end must be
    // tested first, as it cannot be dereferenced. On false no handler has run, so records in the
    // parameters have not been taken over.
    if (it == std::end(s_arrStatHandlers) || it->nMessage != nMsg) return false;
    // From here on the heap records behind the parameters belong to the handler and may already be
    // freed when it returns, so they must not be read again.
    it->pfnHandle(*this, wParam, lParam);
    return true;
}
