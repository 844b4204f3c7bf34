// The console's state, data, quota, listen-in, message, report, package and web lines, and the desktop
// script of the interviewer client.
#include <algorithm>
#include <memory>

#include "infra/log/applog.h"
#include "infra/threads/readerwriterlock.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "platform/memfile.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/consolesend.h"
#include "server/agents/consolesenders.h"
#include "server/agents/serveragent.h"
#include "server/base/qelmessages.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

using consolesend::FormatLine;
using consolesend::Send;
using consolesend::SendLine;
using consolesend::SendWithBytes;

namespace {

// Callers pass the very block that follows the line, so the checksum in the line covers just those
// bytes and not the line itself.
DWORD Checksum(const std::vector<BYTE>& block)
{
    return CStaticTools::GetChecksumForMemory(block.data(), block.size());
}

// The lines carry sizes as 32-bit values, so a block has to stay below 4 GiB for the announced
// size to match the bytes sent.
UINT SizeOf(const std::vector<BYTE>& block)
{
    return static_cast<UINT>(block.size());
}

// Equal-length int arrays, one after the other, as their raw 4-byte values.
std::vector<BYTE> ArraysAsBytes(const serveragent::CIntArrays& arrArrays)
{
    std::vector<BYTE> bytes;
    for (const std::vector<LONG>& arr : arrArrays) {
        // Only the values are copied, with no lengths or separators between the arrays. Two arrays
        // of three values each become 24 bytes, the second starting at byte 12, so the reader has
        // to know the common length to split them. An empty array adds nothing.
        const BYTE* p = reinterpret_cast<const BYTE*>(arr.data());
        bytes.insert(bytes.end(), p, p + arr.size() * sizeof(LONG));
    }
    return bytes;
}

// An empty set counts as equal: the loop body, and with it front(), is never reached when there
// are no arrays.
bool SameLengths(const serveragent::CIntArrays& arrArrays)
{
    for (const std::vector<LONG>& arr : arrArrays) {
        if (arr.size() != arrArrays.front().size())
            return false;
    }
    return true;
}

// The survey's whole quota as the console reads it; false when the quota cannot be read in time.
bool GetQuotaTree(int nSurveyId, std::vector<BYTE>& tree)
{
    // There is no process-wide survey for id 0: nothing to send.
    if (nSurveyId == 0)
        return false;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId, false);
    ASSERT(pSurvey);
    if (!pSurvey)
        return false;
    // A survey without a quota is an ordinary case and ends here without an assertion, unlike an
    // unknown survey above.
    const std::shared_ptr<CQuota> pQuota = pSurvey->GetQuota();
    if (!pQuota)
        return false;
    // The wait for the read lock is bounded by the configured timeout; when it runs out, the
    // caller's buffer is left as it was. The tree is copied out under the lock, so callers can
    // send it later without holding the quota.
    CReadLockGuard guard(pSurvey->GetQuotaLock(), false);
    if (!guard.Lock(static_cast<DWORD>(CSettings::GetObjectLockTimeout())))
        return false;
    pQuota->GetUpdateTree(tree);
    // An empty tree is reported like a missing one, so no line announcing 0 bytes goes out for it.
    return !tree.empty();
}

// The kinds travel as the second value of the quota lines: 1 goes with the whole tree, 4 with the
// blocks sent through SendQuotaUpdateData.
constexpr short QUOTA_TREE = 1;
constexpr short QUOTA_DATA = 4;

CString QuotaTreeLine(int nSurveyId, const std::vector<BYTE>& tree)
{
    return FormatLine(EConsoleLine::QuotaTree, static_cast<LONG>(nSurveyId), static_cast<int>(QUOTA_TREE), SizeOf(tree));
}

// Both listen-in results come through here and differ only in the line they use, so the rules on
// participation and rights have to hold for both.
bool SendListenIn(const CAgent& agent, EConsoleLine nLine, int a, int nCallId, int nResult, LONG nCallAgentId)
{
    // A result of 0 is held back while participation is switched off, and the answer then tells
    // only whether the agent has a hub. Other results go out whatever the setting is.
    if (nResult == 0 && !CSettings::IsListenInParticipationAllowed())
        return agent.GetSockets() != nullptr;
    constexpr LONG RIGHT_LISTEN_IN = 6;
    constexpr SHORT TYPE_AGENT = 2;
    // The right is checked for the receiving agent over the agent in the call. With nCallAgentId 0
    // or below there is nobody to check, so HasRight isn't asked and the last value is 0;
    // otherwise it is 1 or 0 by the right.
    const LONG nMayListen = nCallAgentId > 0 && serveragent::HasRight(agent, RIGHT_LISTEN_IN, TYPE_AGENT, nCallAgentId);
    return SendLine(agent, nLine, static_cast<LONG>(a), static_cast<LONG>(nCallId), static_cast<LONG>(nResult), nMayListen);
}

}  // namespace

namespace serveragent {

// ---- Session and state ----

bool SendLogonResult(const CAgent& agent, int nResult, int b, const CString& strText)
{
    // The line names the receiving agent itself by its id, between the result and b.
    const CString strLine = FormatLine(EConsoleLine::LogonResult, static_cast<LONG>(nResult),
                                       static_cast<LONG>(agent.GetId()), static_cast<LONG>(b), strText);
    // SendLine isn't enough here, because the same connection may have to be closed right after
    // the line. Without a console the answer is false and nothing is sent.
    return consolesend::WithConnections(agent, [&](IAgentConnection* pConsole, IAgentConnection*) {
        if (!pConsole)
            return false;
        // The line has to go before the close, or the console would not learn the reason. Results
        // 0 and 9 keep the connection open; a result of 3, say, sends the line and then closes it.
        pConsole->SendFormattedV(u"%s", MakeFormatArgs(strLine));
        // A refused console hears why and is closed; an accepted one goes on with its initial data.
        if (nResult != 0 && nResult != 9)
            pConsole->CloseConnection();
        return true;
    });
}

bool SendAgentState(const CAgent& agent, int nAgentId)
{
    // Two agents are involved: the state text describes nAgentId, while the line goes to the
    // console of the agent passed in.
    const std::shared_ptr<const CAgent> pTarget = CAgent::GetObject(nAgentId, false);
    ASSERT(pTarget);
    // Nothing can be told about an unknown agent, so no line goes out. The answer then says only
    // that the receiver has a hub, so true doesn't prove that a line was sent.
    if (!pTarget)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, EConsoleLine::AgentState, nAgentId, GetStateText(*pTarget));
}

bool SendTaskState(const CAgent& agent, int nTaskId)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId, false);
    // A task that can't be found is skipped without an assertion, and the answer falls back to
    // whether the receiver has a hub.
    if (!pTask)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, EConsoleLine::TaskState, nTaskId, pTask->GetPropertiesString());
}

bool SendListState(const CAgent& agent, int nListId, const CString& strState)
{
    return SendLine(agent, EConsoleLine::ListState, nListId, strState);
}

bool SendListInfo(const CAgent& agent, int nId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::ListInfo, static_cast<LONG>(nId), strText);
}

bool SendSlaValues(const CAgent& agent, int nSlaId, const CString& strValues)
{
    return SendLine(agent, EConsoleLine::SlaValues, nSlaId, strValues);
}

bool SendInboundGroupEvent(const CAgent& agent, int nGroupId, int a, int b)
{
    return SendLine(agent, EConsoleLine::InboundGroupEvent, nGroupId, a, b);
}

bool SendNoRights(const CAgent& agent, int nAgentId)
{
    // The name belongs to nAgentId, which need not be the receiver. An id that yields no name is
    // shown under the fixed administrator name, so the line never carries an empty one.
    CString strName = CAgent::GetName(nAgentId);
    if (strName.IsEmpty())
        strName = CString(u"QEL/Administrator");
    return SendLine(agent, EConsoleLine::NoRights, strName);
}

bool SendPermissionError(const CAgent& agent, const CString& strText)
{
    return SendLine(agent, EConsoleLine::PermissionError, strText);
}

bool SendLockRequestResult(const CAgent& agent, int nResultCode, const CString& strText)
{
    // The first value is always 0 here; the result code comes second.
    return SendLine(agent, EConsoleLine::LockRequestResult, 0, nResultCode, strText);
}

bool SendMailingCheck(const CAgent& agent, int a, int b, const CString& strText)
{
    return SendLine(agent, EConsoleLine::MailingCheck, a, static_cast<LONG>(b), strText);
}

bool SendNextCallStats(const CAgent& agent, ULONGLONG nRequestId, int b, const std::vector<CString>& arrRecords)
{
    CString strRecords;
    // A blank follows each record, the last one included, so "a" and "b" become "a b ". The number
    // of records goes ahead of the text as its own value.
    for (const CString& strRecord : arrRecords)
        strRecords += strRecord + u" ";
    return SendLine(agent, EConsoleLine::NextCallStats, nRequestId, static_cast<UINT>(b),
                    static_cast<LONGLONG>(arrRecords.size()), strRecords);
}

bool SendNextCallStatArrays(const CAgent& agent, ULONGLONG nRequestId, int b, const CIntArrays& arrArrays)
{
    // The assertion is the only check: where it is compiled out, arrays of unequal length are
    // still joined and sent. The caller has to pass equal lengths.
    ASSERT(SameLengths(arrArrays));
    const std::vector<BYTE> bytes = ArraysAsBytes(arrArrays);
    // This line states neither the byte count nor the length of the arrays; only the request id
    // and b precede the raw values.
    return SendWithBytes(agent, EConsoleLine::NextCallStatArrays,
                         FormatLine(EConsoleLine::NextCallStatArrays, nRequestId, static_cast<UINT>(b)), bytes.data(),
                         bytes.size());
}

bool SendTextLines(const CAgent& agent, const std::vector<CString>& arrLines)
{
    return consolesend::SendLines(agent, arrLines);
}

// ---- Searches and data blocks ----

bool SendFoundCalls(const CAgent& agent, const std::vector<BYTE>& block, ULONGLONG nRequestId, int nCount)
{
    // The count comes from the caller and isn't checked against the block. Size and checksum are
    // taken from the block, so they match the bytes that follow.
    const CString strLine = FormatLine(EConsoleLine::FoundCalls, nRequestId, static_cast<UINT>(nCount), SizeOf(block),
                                       Checksum(block));
    return SendWithBytes(agent, EConsoleLine::FoundCalls, strLine, block.data(), block.size());
}

bool SendFoundContacts(const CAgent& agent, const std::vector<BYTE>& block, const std::vector<LONG>& arrListIds,
                       ULONGLONG nRequestId, int nCount)
{
    // The searched lists go first, as one value joined with semicolons, and the request id moves
    // to second place, unlike in the other search results.
    const CString strLine =
        FormatLine(EConsoleLine::FoundContacts, CStaticTools::WriteStringSeparatorVectorLong(arrListIds, u';'),
                   nRequestId, static_cast<UINT>(nCount), SizeOf(block), Checksum(block));
    return SendWithBytes(agent, EConsoleLine::FoundContacts, strLine, block.data(), block.size());
}

bool SendFoundOutboundStats(const CAgent& agent, const std::vector<BYTE>& block, ULONGLONG nRequestId, int nCount)
{
    const CString strLine = FormatLine(EConsoleLine::FoundOutboundStats, nRequestId, static_cast<UINT>(nCount),
                                       SizeOf(block), Checksum(block));
    return SendWithBytes(agent, EConsoleLine::FoundOutboundStats, strLine, block.data(), block.size());
}

bool SendUpdateOutboundStats(const CAgent& agent, int nGroupId, const std::vector<BYTE>& block)
{
    // The group id takes the place of a request id and there is no count, only the size and
    // checksum of the block.
    const CString strLine =
        FormatLine(EConsoleLine::UpdateOutboundStats, static_cast<LONG>(nGroupId), SizeOf(block), Checksum(block));
    return SendWithBytes(agent, EConsoleLine::UpdateOutboundStats, strLine, block.data(), block.size());
}

bool SendOutboundStatistics(const CAgent& agent, LONG nGroupId, const COutboundGroupStatistics& statistics)
{
    std::vector<BYTE> block;
    try {
        CMemFile file;
        {
            // The archive lives in its own scope because it buffers what is stored. Its end
            // flushes the rest into the memory file; reading the file's data before that could
            // miss the tail.
            CArchive ar(&file, CArchive::store);
            statistics.Store(ar);
        }
        block = file.GetData();
    } catch (const std::exception& e) {
        // A failure in Store drops whatever was written, so no half block goes out. The line is
        // still sent, with size 0 and no bytes after it, and the error text is cut to 256
        // characters for the log.
        block.clear();
        LogErrorId(IDS_ERROR_IN_FUNCTION, CString::FromUtf8(e.what()).Left(256),
                   CString(u"CSupervisorSocketBase::SendUpdateOutboundStats"));
    }
    return SendUpdateOutboundStats(agent, nGroupId, block);
}

bool SendCallHistory(const CAgent& agent, int nListId, int nContactId, const std::vector<BYTE>& block,
                     ULONGLONG nRequestId, int nCount)
{
    const CString strLine = FormatLine(EConsoleLine::CallHistory, static_cast<LONG>(nListId),
                                       static_cast<LONG>(nContactId), nRequestId, static_cast<UINT>(nCount),
                                       SizeOf(block), static_cast<UINT>(Checksum(block)));
    return SendWithBytes(agent, EConsoleLine::CallHistory, strLine, block.data(), block.size());
}

bool SendFoundInterviews(const CAgent& agent, int nRequestId, const std::vector<int>& arrInterviewIds)
{
    std::vector<BYTE> block;
    for (int nId : arrInterviewIds) {
        // The copy into a fixed-width integer pins each id to 4 bytes in the server's own byte
        // order. Three ids give a block of 12 bytes, and the line then states both 3 and 12.
        const int32_t n = nId;
        const BYTE* p = reinterpret_cast<const BYTE*>(&n);
        block.insert(block.end(), p, p + sizeof(n));
    }
    const CString strLine = FormatLine(EConsoleLine::FoundInterviews, static_cast<LONG>(nRequestId),
                                       static_cast<LONG>(arrInterviewIds.size()), static_cast<LONG>(block.size()),
                                       Checksum(block));
    return SendWithBytes(agent, EConsoleLine::FoundInterviews, strLine, block.data(), block.size());
}

bool SendInterview(const CAgent& agent, int nSurveyId, int nInterviewId, int, const std::vector<BYTE>& file)
{
    // The unnamed int parameter has no effect; the line holds just the survey, the interview, the
    // size and the checksum.
    const CString strLine = FormatLine(EConsoleLine::Interview, static_cast<LONG>(nSurveyId),
                                       static_cast<LONG>(nInterviewId), static_cast<LONG>(file.size()), Checksum(file));
    return SendWithBytes(agent, EConsoleLine::Interview, strLine, file.data(), file.size());
}

bool SendSurveyUnlock(const CAgent& agent, int nSurveyId, int b, const CString& strText)
{
    return SendLine(agent, EConsoleLine::SurveyUnlock, static_cast<LONG>(nSurveyId), b, strText);
}

bool SendSurveyMonitorData(const CAgent& agent, int nSurveyId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::SurveyMonitorData, static_cast<LONG>(nSurveyId), strText);
}

bool SendSurveyMonitorState(const CAgent& agent, int nSurveyId, bool bUseDataConnection)
{
    // An unknown survey answers false even when the agent has a hub, unlike the state senders
    // above, which answer by the hub.
    if (!CSurveyTask::GetObject(nSurveyId, false))
        return false;
    // Built before the supervisor lock is taken: the survey's state has locks of its own.
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    // The links pointer is loaded once into a local, so the test for null and the call use the
    // same value even if it is replaced meanwhile.
    ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
    // Without a survey runtime the text is empty, but the monitoring line still goes out.
    const CString strText = pSurveys ? pSurveys->GetMonitoringText(nSurveyId) : CString();
    const CString strMonitorLine = FormatLine(EConsoleLine::SurveyMonitorData, static_cast<LONG>(nSurveyId), strText);
    std::vector<BYTE> tree;
    // No quota, an empty tree or a lock that isn't free in time only leaves the tree out; the
    // monitoring line doesn't depend on it.
    const bool bTree = GetQuotaTree(nSurveyId, tree);
    CAgentSockets* pSockets = agent.GetSockets().get();
    ASSERT(pSockets);
    // Both sends share one callback, so the tree is handed over before the monitoring line. A
    // missing console stops both, even if the data connection is there.
    return pSockets && pSockets->WithSupervisorConnections([&](IAgentConnection* pConsole, IAgentConnection* pData) {
        if (!pConsole)
            return false;
        if (bTree)
            pConsole->SendLineAndBytes(QuotaTreeLine(nSurveyId, tree), tree.data(), static_cast<int>(tree.size()));
        // The flag moves only the monitoring line; the tree above goes to the console in either
        // case.
        IAgentConnection* pTarget = bUseDataConnection ? pData : pConsole;
        // The quota tree has gone out even when the data channel asked for is missing.
        if (!pTarget)
            return false;
        pTarget->SendFormattedV(u"%s", MakeFormatArgs(strMonitorLine));
        return true;
    });
}

bool SendWebLog(const CAgent& agent, int a, int b, const std::vector<BYTE>& bytes)
{
    // The web log goes with its size but without a checksum.
    const CString strLine =
        FormatLine(EConsoleLine::WebLog, static_cast<LONG>(a), b, static_cast<LONG>(bytes.size()));
    return SendWithBytes(agent, EConsoleLine::WebLog, strLine, bytes.data(), bytes.size());
}

bool SendCallDetails(const CAgent& agent, const CString& strDetails)
{
    return SendLine(agent, EConsoleLine::CallDetails, strDetails);
}

bool SendListStatistics(const CAgent& agent, int nListId, ULONGLONG nRequestId, int c, const CIntArrays& arrArrays)
{
    // The line takes its dimensions from the first array, so there has to be one and it has to
    // hold values. Otherwise nothing is sent and the answer only tells whether there is a hub.
    if (arrArrays.empty() || arrArrays.front().empty()) {
        ASSERT(FALSE);
        return agent.GetSockets() != nullptr;
    }
    ASSERT(SameLengths(arrArrays));
    const std::vector<BYTE> bytes = ArraysAsBytes(arrArrays);
    // The two last values let the reader split the block: three arrays of five values are
    // announced as 3 and 5 and followed by 60 bytes. No byte count is sent.
    const CString strLine = FormatLine(EConsoleLine::ListStatistics, nListId, nRequestId, static_cast<UINT>(c),
                                       static_cast<LONG>(arrArrays.size()), static_cast<LONG>(arrArrays.front().size()));
    return SendWithBytes(agent, EConsoleLine::ListStatistics, strLine, bytes.data(), bytes.size());
}

bool SendVxScriptInterview(const CAgent& agent, int nTaskId, const CGuid& guid, const std::vector<BYTE>* pFile)
{
    // A null pointer means there is no file and uses a line of its own with two zeros in place of
    // size and checksum. A file that exists but is empty takes the ordinary line below, with size
    // 0.
    if (!pFile)
        return SendLine(agent, EConsoleLine::VxScriptInterviewNone, static_cast<LONG>(nTaskId), guid.ToString(), 0u, 0u);
    const CString strLine = FormatLine(EConsoleLine::VxScriptInterview, static_cast<LONG>(nTaskId), guid.ToString(),
                                       static_cast<LONG>(pFile->size()), Checksum(*pFile));
    return SendWithBytes(agent, EConsoleLine::VxScriptInterview, strLine, pFile->data(), pFile->size());
}

bool SendFileContent(const CAgent& agent, const std::vector<BYTE>& file)
{
    return SendWithBytes(agent, EConsoleLine::FileContent, FormatLine(EConsoleLine::FileContent, SizeOf(file)),
                         file.data(), file.size());
}

bool SendCallRecordingFile(const CAgent& agent, ULONGLONG nRequestId, int a, const CString& strText)
{
    // No bytes follow this line; the console gets the request id, a and the text.
    return SendLine(agent, EConsoleLine::CallRecordingFile, nRequestId, static_cast<LONG>(a), strText);
}

// ---- Quotas ----

bool SendQuotaTree(const CAgent& agent, int nSurveyId, int)
{
    std::vector<BYTE> tree;
    // A survey without a readable quota is no failure here: nothing is sent and the answer is
    // whether the agent has a hub. The unnamed int parameter plays no part.
    if (!GetQuotaTree(nSurveyId, tree))
        return agent.GetSockets() != nullptr;
    return SendWithBytes(agent, EConsoleLine::QuotaTree, QuotaTreeLine(nSurveyId, tree), tree.data(), tree.size());
}

bool SendQuotaUpdate(const CAgent& agent, int nSurveyId, SHORT nKind, const std::vector<BYTE>& bytes)
{
    // The kind is passed on unchecked, so the caller has to choose one that fits the bytes.
    const CString strLine =
        FormatLine(EConsoleLine::QuotaUpdate, static_cast<LONG>(nSurveyId), static_cast<int>(nKind), SizeOf(bytes));
    return SendWithBytes(agent, EConsoleLine::QuotaUpdate, strLine, bytes.data(), bytes.size());
}

bool SendQuotaUpdateData(const CAgent& agent, int nSurveyId, const std::vector<BYTE>& bytes)
{
    return SendQuotaUpdate(agent, nSurveyId, QUOTA_DATA, bytes);
}

bool SendQuotaUpdateResult(const CAgent& agent, int nSurveyId, SHORT nKind, const std::vector<BYTE>& bytes, int e,
                           const CString& strText)
{
    // The values e and the text belong to the line and come after the size; the bytes still follow
    // the whole line.
    const CString strLine = FormatLine(EConsoleLine::QuotaUpdateResult, static_cast<LONG>(nSurveyId),
                                       static_cast<int>(nKind), SizeOf(bytes), e, strText);
    return SendWithBytes(agent, EConsoleLine::QuotaUpdateResult, strLine, bytes.data(), bytes.size());
}

bool SendQuotaListRequest(const CAgent& agent, int a, int b, const COleDateTime& odtTime)
{
    // The format writes no time zone, so 14:05 goes out as T14:05:00 whichever zone it was taken
    // in. SendQuotaListRequestNow passes UTC, and other callers need to know which they pass.
    return SendLine(agent, EConsoleLine::QuotaListRequest, static_cast<LONG>(a), b,
                    odtTime.Format(u"%Y-%m-%dT%H:%M:%S"));
}

bool SendQuotaListRequestNow(const CAgent& agent, int a)
{
    // The second value is fixed at -1 for a request stamped with the current time.
    return SendQuotaListRequest(agent, a, -1, CTimeTools::GetCurrentTimeUTC());
}

bool SendQuotaListEntry(const CAgent& agent, int a, bool b, int c, const CString& strText)
{
    return SendLine(agent, EConsoleLine::QuotaListEntry, static_cast<LONG>(a), b ? 1 : 0, static_cast<LONG>(c), strText);
}

bool SendQuotaListNote(const CAgent& agent, int a, int b, const CString& strText)
{
    return SendLine(agent, EConsoleLine::QuotaListNote, static_cast<LONG>(a), static_cast<LONG>(b), strText);
}

bool SendQuotaAvailability(const CAgent& agent, int a, int b, int nListId,
                           const std::map<LONG, std::vector<BYTE>>& mapRecords)
{
    std::vector<BYTE> bytes;
    // The map is walked by rising id, which fixes the order of the records. The ids and the single
    // lengths aren't added: records of 8 and 12 bytes are sent as one block announced as 20.
    for (const auto& [nId, record] : mapRecords)
        bytes.insert(bytes.end(), record.begin(), record.end());
    const CString strLine = FormatLine(EConsoleLine::QuotaAvailability, static_cast<LONG>(a), static_cast<LONG>(b),
                                       static_cast<LONG>(nListId), SizeOf(bytes));
    return SendWithBytes(agent, EConsoleLine::QuotaAvailability, strLine, bytes.data(), bytes.size());
}

// ---- Listen-in and recordings ----

bool SendListenInParameters(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3,
                            const CString& s4)
{
    return SendLine(agent, EConsoleLine::ListenInParameters, s1, s2, s3, s4);
}

bool SendListenInPrivate(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3,
                         const CString& s4)
{
    return SendLine(agent, EConsoleLine::ListenInPrivate, s1, s2, s3, s4);
}

bool SendListenInStop(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3)
{
    return SendLine(agent, EConsoleLine::ListenInStop, s1, s2, s3);
}

bool SendListenInAgentResult(const CAgent& agent, int a, int nCallId, int nResult, LONG nCallAgentId)
{
    // Only the line differs from SendListenInResult; whether it goes out and what the last value
    // says is settled in SendListenIn.
    return SendListenIn(agent, EConsoleLine::ListenInAgentResult, a, nCallId, nResult, nCallAgentId);
}

bool SendListenInResult(const CAgent& agent, int a, int nCallId, int nResult, LONG nCallAgentId)
{
    return SendListenIn(agent, EConsoleLine::ListenInResult, a, nCallId, nResult, nCallAgentId);
}

bool SendRecordingError(const CAgent& agent, SHORT a, int b, int c)
{
    return SendLine(agent, EConsoleLine::RecordingError, static_cast<int>(a), static_cast<LONG>(b), static_cast<LONG>(c));
}

bool SendRecordingResult(const CAgent& agent, int a)
{
    return SendLine(agent, EConsoleLine::RecordingResult, a);
}

// ---- Messages and mail ----

bool SendMessageList(const CAgent& agent, int nId, const std::vector<std::shared_ptr<CMessageHeader>>& arrMessages)
{
    // Escaped one by one, so that the blanks between them stay separators.
    CString strMessages;
    for (const std::shared_ptr<CMessageHeader>& pMessage : arrMessages) {
        // Null entries are skipped. A blank ends each encoded entry, so the last one is followed
        // by a blank too.
        if (pMessage)
            strMessages += CAsyncSocketEx::EncodeParameter(pMessage->GetPropertyListString()) + u" ";
    }
    CString strLine;
    // The line is formatted directly, as the entries are encoded already and their separating
    // blanks must stay as they are.
    strLine.Format(GetConsoleLine(EConsoleLine::MessageList).pszFormat, static_cast<LONG>(nId), strMessages);
    return Send(agent, EConsoleLine::MessageList, strLine);
}

bool SendMessage(const CAgent& agent, const CMessage& message, int a, const std::vector<LONG>& arrRecipients)
{
    std::vector<BYTE> bytes;
    for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i) {
        // A null attachment takes up no bytes in the block, in contrast to one whose file is
        // missing.
        const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i);
        if (!pAttachment)
            continue;
        // A negative size counts as 0, since the cast to an unsigned type would otherwise ask for
        // a huge buffer.
        const size_t nSize = static_cast<size_t>(std::max<LONG>(pAttachment->GetSize(), 0));
        const size_t nStart = bytes.size();
        // The full stated size is reserved and zeroed before reading, so later attachments keep
        // their place whatever happens to this one. With sizes 100 and 50, the second starts at
        // byte 100 and the block has 150 bytes even if the first can't be read.
        bytes.resize(nStart + nSize, BYTE{0});
        const auto logError = [&] {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"Error while sending attachment %s supervisor %s.", pAttachment->GetName(),
                               agent.GetDisplayName());
        };
        CFile* pFile = pAttachment->GetFile();
        if (!pFile) {
            // The attachment is logged and its zeros stay in the block; the message still goes out
            // with the others.
            logError();
            continue;
        }
        try {
            // The file belongs to the attachment and may have been read before, so its position
            // can be anywhere.
            pFile->SeekToBegin();
            size_t nDone = 0;
            // A read may return fewer bytes than asked for, so it goes on until the stated size is
            // reached. A read of 0 is the end of the file: if 80 of 100 bytes exist, the last 20
            // stay zero and nothing is logged.
            while (nDone < nSize) {
                const UINT nRead = pFile->Read(bytes.data() + nStart + nDone, static_cast<UINT>(nSize - nDone));
                if (nRead == 0)
                    break;
                nDone += nRead;
            }
        } catch (const CFileException&) {
            // What was read before the error stays in the block, the remainder is zero, and the
            // loop goes on with the next attachment.
            logError();
        }
    }
    CString strRecipients;
    for (const LONG nRecipient : arrRecipients) {
        // The separator goes in front of each recipient but the first, so 5 and 8 give "5;8" and
        // an empty list gives an empty string.
        if (!strRecipients.IsEmpty())
            strRecipients += u";";
        strRecipients.AppendFormat(u"%ld", nRecipient);
    }
    // One size covers all attachments together, padding zeros included.
    const CString strLine =
        FormatLine(EConsoleLine::MessageSend, message.GetPropertyListString(true), a, strRecipients, SizeOf(bytes));
    return SendWithBytes(agent, EConsoleLine::MessageSend, strLine, bytes.data(), bytes.size());
}

bool SendMessageState(const CAgent& agent, int nMessageId, bool bFlag)
{
    return SendLine(agent, EConsoleLine::MessageState, static_cast<LONG>(nMessageId), bFlag ? 1 : 0);
}

bool SendMessageUpdate(const CAgent& agent, int a, int b, bool bFlag)
{
    return SendLine(agent, EConsoleLine::MessageUpdate, static_cast<LONG>(a), static_cast<LONG>(b), bFlag ? 1 : 0);
}

bool SendTestMailResult(const CAgent& agent, int a, int b, int c, const CString& q, bool bFlag, const CString& r)
{
    // The line's order isn't that of the parameters: b and c lead, then the flag, then a, and r
    // comes before q. Swapped arguments of equal type would compile unnoticed.
    return SendLine(agent, EConsoleLine::TestMailResult, b, c, bFlag ? 1 : 0, a, r, q);
}

// ---- Reports ----

bool SendReportRunResult(const CAgent& agent, int a, const CString& q, const CString& r)
{
    // The second value is 0 here, while SendReportRunError puts its code in the same place of the
    // same line.
    return SendLine(agent, EConsoleLine::ReportRunResult, static_cast<LONG>(a), 0, q, r);
}

bool SendReportRunError(const CAgent& agent, int a, int b, const CString& strText)
{
    // This shares its line with SendReportRunResult, so b should not be 0, or the console would
    // read the same second value as for a run result. The last text stays empty.
    return SendLine(agent, EConsoleLine::ReportRunResult, static_cast<LONG>(a), b, strText, CString());
}

bool SendReportMonitorEntry(const CAgent& agent, int a, LONGLONG b, int c, const CString& strText)
{
    return SendLine(agent, EConsoleLine::ReportMonitorEntry, static_cast<LONG>(a), b, static_cast<LONG>(c), strText);
}

bool SendReportMonitorEnd(const CAgent& agent, int a, LONGLONG b, int c)
{
    // The values stand as in a monitor entry, with an empty text in last place.
    return SendLine(agent, EConsoleLine::ReportMonitorEnd, static_cast<LONG>(a), b, static_cast<LONG>(c), CString());
}

bool SendReportFollowUp(const CAgent& agent, int nReportId)
{
    return SendLine(agent, EConsoleLine::ReportFollowUp, nReportId);
}

bool SendReportChangeFile(const CAgent& agent, int a, const CString& strText)
{
    return SendLine(agent, EConsoleLine::ReportChangeFile, a, strText);
}

// ---- Tasks, packages and exports ----

bool SendTaskPackageResult(const CAgent& agent, int nTaskId, bool bOk, const CString& q, const CString& r)
{
    return SendLine(agent, EConsoleLine::TaskPackageResult, static_cast<LONG>(nTaskId), bOk ? 1 : 0, q, r);
}

bool SendPackageImportResult(const CAgent& agent, const CString& q, bool bOk, const CString& r)
{
    // The text q leads and the flag comes second, whereas SendTaskPackageResult starts with the
    // task id.
    return SendLine(agent, EConsoleLine::PackageImportResult, q, bOk ? 1 : 0, r);
}

bool SendTaskExportResult(const CAgent& agent, int nTaskId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::TaskExportResult, static_cast<LONG>(nTaskId), strText);
}

bool SendTaskImportResult(const CAgent& agent, int nTaskId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::TaskImportResult, static_cast<LONG>(nTaskId), strText);
}

bool SendListExportResult(const CAgent& agent, int nListId, int b, const CString& q, const CString& r)
{
    return SendLine(agent, EConsoleLine::ListExportResult, static_cast<LONG>(nListId), b, q, r);
}

bool SendSurveyRelease(const CAgent& agent, int nSurveyId)
{
    return SendLine(agent, EConsoleLine::SurveyRelease, nSurveyId);
}

// ---- Web interviewing ----

bool SendWebInterview(const CAgent& agent, int nConnectionId, LONGLONG nValue, const CString& strInterview)
{
    return SendLine(agent, EConsoleLine::WebInterview, nConnectionId, nValue, strInterview);
}

bool SendWebInterviewEnd(const CAgent& agent, int nConnectionId, int b)
{
    return SendLine(agent, EConsoleLine::WebInterviewEnd, nConnectionId, static_cast<LONG>(b));
}

bool SendWebPanelConfig(const CAgent& agent, int nConnectionId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::WebPanelConfig, nConnectionId, strText);
}

bool SendWebPanelList(const CAgent& agent, int nConnectionId, const CString& strText)
{
    return SendLine(agent, EConsoleLine::WebPanelList, nConnectionId, strText);
}

bool SendWebPanelAdd(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText)
{
    // The value b is passed on as an unsigned 32-bit number, so -1 becomes 4294967295.
    return SendLine(agent, EConsoleLine::WebPanelAdd, static_cast<LONG>(nConnectionId), static_cast<DWORD>(b), c, strText);
}

bool SendWebPanelChangeId(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText)
{
    return SendLine(agent, EConsoleLine::WebPanelChangeId, static_cast<LONG>(nConnectionId), static_cast<DWORD>(b), c,
                    strText);
}

bool SendWebPanelRemove(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText)
{
    return SendLine(agent, EConsoleLine::WebPanelRemove, static_cast<LONG>(nConnectionId), static_cast<DWORD>(b), c,
                    strText);
}

bool SendWebPanelSwitch(const CAgent& agent, int nConnectionId, int b, int c, bool d, const CString& strText)
{
    // The flag d goes out before c, the reverse of the parameter order, so this line can't be
    // filled like those of the other panel changes.
    return SendLine(agent, EConsoleLine::WebPanelSwitch, static_cast<LONG>(nConnectionId), static_cast<DWORD>(b),
                    d ? 1 : 0, c, strText);
}

// ---- The interviewer client ----

void RunDesktopScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<CCall> pCall)
{
    // Without a hub the script isn't run and nothing reports it. The call's pointer is moved on,
    // so this function keeps no share of it once the hub has taken over.
    if (CAgentSockets* pSockets = agent.GetSockets().get())
        pSockets->RunDesktopScript(agent, strEventName, std::move(pCall));
}

void DumpOutboundCategories(const CAgent& agent, CString& strText)
{
    // An agent with a positive id is expected to have a state; ids of 0 and below may lack one.
    ASSERT(agent.GetId() <= 0 || agent.GetAgentState());
    // Without a server state the caller's text is left unchanged.
    if (CAgentState* pState = agent.GetServerState().get())
        pState->DumpOutboundCategories(strText, agent.GetId());
}

}  // namespace serveragent
