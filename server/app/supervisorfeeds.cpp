// Results that other threads produced for a supervisor or for the administration window (requester -3),
// sent on from the main thread, and the alarm and SLA feeds of the logged-on supervisors. A requester
// that has gone gets nothing; what the message carried is freed all the same.

#include <memory>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "model/alarms/alarm.h"
#include "model/core/objecttype.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/app/qelapp.h"
#include "server/base/mainthreadfeeds.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

constexpr UINT IDS_LIST_EXPORTED = 62736;
constexpr UINT IDS_LIST_NOT_SYNCHRONISED = 62737;

// The object an alarm concerns, by the alarm's type code: a supervisor receives the alarm only with the
// view right on that object. NO_OBJECT: every logged-on supervisor receives it.
constexpr SHORT NO_OBJECT = -1;
// A run of alarm type codes, both ends included; a single code has nFirst equal to nLast, as in
// {6, 6, AGENT}.
struct CAlarmObjectRange {
    LONG nFirst;
    LONG nLast;
    SHORT nObjectType;
};
constexpr SHORT OUTBOUND = static_cast<SHORT>(EObjectType::OutboundGroup);
constexpr SHORT INBOUND = static_cast<SHORT>(EObjectType::InboundGroup);
constexpr SHORT AGENT = static_cast<SHORT>(EObjectType::Agent);
constexpr SHORT NUMBER = static_cast<SHORT>(EObjectType::InboundNumber);
constexpr SHORT MAILBOX = static_cast<SHORT>(EObjectType::EmailBox);
// No two ranges overlap, so the order of the rows is free. The gaps count: 5, 7, 13 and 92 stand
// in no row, and an alarm with such a code reaches no supervisor. A new type code therefore needs
// a row here, with NO_OBJECT when every logged-on supervisor is to receive it.
constexpr CAlarmObjectRange s_alarmObjects[] = {
    {1, 4, AGENT},        {6, 6, AGENT},          {14, 14, AGENT},        {101, 109, AGENT},   {801, 807, AGENT},
    {8, 12, INBOUND},     {208, 212, INBOUND},    {311, 312, OUTBOUND},   {401, 404, NUMBER},  {410, 410, NUMBER},
    {413, 413, NUMBER},   {501, 503, MAILBOX},    {50, 59, NO_OBJECT},    {80, 84, NO_OBJECT}, {90, 91, NO_OBJECT},
    {93, 95, NO_OBJECT},  {601, 601, NO_OBJECT},  {701, 701, NO_OBJECT},  {750, 750, NO_OBJECT},
};

}  // namespace

// True with NO_OBJECT and false mean different things. Code 210 lies in 208 to 212 and gives
// INBOUND; 55 lies in 50 to 59 and gives true with NO_OBJECT, so no right is asked for; 5 gives
// false and leaves nObjectType as the caller set it.
bool GetAlarmObjectType(LONG nTypeCode, SHORT& nObjectType)
{
    for (const CAlarmObjectRange& range : s_alarmObjects) {
        if (nTypeCode >= range.nFirst && nTypeCode <= range.nLast) {
            nObjectType = range.nObjectType;
            return true;
        }
    }
    return false;
}

// A snapshot of the agent registry, so that no registry lock is held while lines are sent.
static std::vector<std::shared_ptr<const CAgent>> AgentSnapshot()
{
    // The shared pointers keep each agent alive until the caller is done with the vector, even if
    // it leaves the registry meanwhile.
    std::vector<std::shared_ptr<const CAgent>> vecAgents;
    CAgent::Loop loop(false);
    while (loop.HasNext())
        if (std::shared_ptr<const CAgent> pAgent = loop.GetNext()) vecAgents.push_back(std::move(pAgent));
    return vecAgents;
}

// Requester -3 is the administration window, any other an agent; an agent that has gone gets nothing.
template <class TWindow, class TAgent>
static void AnswerRequester(const CRequesterLinks& links, LONG nRequesterId, TWindow toWindow, TAgent toAgent)
{
    // At most one of the two callbacks runs, and it runs before this returns, which is why the
    // handlers may capture their records by reference. When the window or the agent connections
    // are not there, the result is dropped.
    if (nRequesterId == CAgent::BUILTIN_USER_ID) {
        if (links.pWindow) toWindow(*links.pWindow);
    } else if (links.pAgentConnections && CAgent::GetObject(nRequesterId)) {
        toAgent(*links.pAgentConnections);
    }
}

void CQelApp::OnAlarmListResult(WPARAM wParam, LPARAM lParam)
{
    // Taken before any other check, so that the list is freed on every way out; the callbacks get
    // a reference that ends with this handler.
    const auto pList = TakeRecord<CAlarmList>(wParam);
    if (!pList) return;
    const LONG nRequesterId = static_cast<LONG>(lParam);
    AnswerRequester(
        *m_pRequesterLinks, nRequesterId, [&](IAdministrationWindow& window) { window.FillAlarmView(*pList); },
        [&](IAgentConnections& agents) { agents.SendAlarmList(nRequesterId, *pList); });
}

void CQelApp::OnRecordingListResult(WPARAM wParam, LPARAM lParam)
{
    const auto pList = TakeRecord<CRecordingList>(wParam);
    if (!pList) return;
    const LONG nRequesterId = static_cast<LONG>(lParam);
    AnswerRequester(
        *m_pRequesterLinks, nRequesterId, [&](IAdministrationWindow& window) { window.FillRecordingView(*pList); },
        [&](IAgentConnections& agents) { agents.SendRecordingList(nRequesterId, *pList); });
}

void CQelApp::OnMessageListResult(WPARAM wParam, LPARAM /*lParam*/)
{
    const auto pRecord = TakeRecord<CMessageListRecord>(wParam);
    // Both callbacks need the list, so a record without one is dropped like a missing record.
    if (!pRecord || !pRecord->pList) return;
    const CMessageList& list = *pRecord->pList;
    AnswerRequester(
        *m_pRequesterLinks, pRecord->nRequesterId,
        [&](IAdministrationWindow& window) { window.OnMessageList(pRecord->nValue, list); },
        [&](IAgentConnections& agents) { agents.SendMessageList(pRecord->nRequesterId, pRecord->nValue, list); });
}

void CQelApp::OnMessageResult(WPARAM wParam, LPARAM /*lParam*/)
{
    const auto pRecord = TakeRecord<CMessageResultRecord>(wParam);
    if (!pRecord) return;
    static const std::vector<LONG> s_arrNone;
    // A record without recipients counts as one with an empty list. The empty vector is static so
    // that the reference has a lasting object to bind to in either case. Only the agent's branch
    // passes the recipients on.
    const std::vector<LONG>& arrRecipients = pRecord->pRecipients ? *pRecord->pRecipients : s_arrNone;
    AnswerRequester(
        *m_pRequesterLinks, pRecord->nRequesterId,
        [&](IAdministrationWindow& window) { window.OnMessageReceived(pRecord->pMessage, pRecord->nValue); },
        [&](IAgentConnections& agents) {
            agents.SendMessage(pRecord->nRequesterId, pRecord->pMessage, pRecord->nValue, arrRecipients);
        });
}

void CQelApp::OnMessageStateResult(WPARAM wParam, LPARAM /*lParam*/)
{
    const auto pRecord = TakeRecord<CMessageStateRecord>(wParam);
    if (!pRecord) return;
    AnswerRequester(
        *m_pRequesterLinks, pRecord->nAgentId,
        [&](IAdministrationWindow& window) { window.OnMessageStateChanged(pRecord->nMessageId, pRecord->bFlag); },
        [&](IAgentConnections& agents) { agents.SendMessageState(pRecord->nAgentId, pRecord->nMessageId, pRecord->bFlag); });
}

void CQelApp::OnSlaResult(WPARAM wParam, LPARAM lParam)
{
    // The text travels in lParam and the SLA's Id in wParam, unlike the list results, whose record
    // is in wParam. There is no single requester: each connected supervisor with the right on this
    // SLA gets the values.
    const auto pText = TakeRecord<CString>(lParam);
    if (!pText) {
        ASSERT(FALSE);
        return;
    }
    const LONG nSlaId = static_cast<LONG>(wParam);
    IAgentConnections* pConnections = m_pRequesterLinks->pAgentConnections;
    if (!pConnections) return;
    for (const auto& pAgent : AgentSnapshot()) {
        if (IsSupervisorConnected(pAgent->GetId(), false) &&
            pAgent->IsObjectAllowed(static_cast<SHORT>(EObjectType::SLA), nSlaId))
            pConnections->SendSlaValues(pAgent->GetId(), nSlaId, *pText);
    }
}

void CQelApp::OnAlarmUpdate(WPARAM wParam, LPARAM /*lParam*/)
{
    // The message carries only the Id, so the alarm goes out as it is now, not as it was when the
    // message was posted; one that no longer exists is skipped.
    const std::shared_ptr<const CAlarm> pAlarm = CAlarm::GetObject(static_cast<LONG>(wParam));
    IAgentConnections* pConnections = m_pRequesterLinks->pAgentConnections;
    if (!pAlarm || !pConnections) return;
    CString strLine;
    for (const auto& pAgent : AgentSnapshot()) {
        if (!IsSupervisorConnected(pAgent->GetId(), false)) continue;
        SHORT nObjectType = NO_OBJECT;
        if (!GetAlarmObjectType(pAlarm->GetCode(), nObjectType)) {
            ASSERT(FALSE);
            continue;
        }
        // The alarm's object Id has a meaning only together with the type from the table: for code
        // 3 the supervisor needs the right on the agent with that Id, for code 502 on the mailbox.
        if (nObjectType != NO_OBJECT && !pAgent->IsObjectAllowed(nObjectType, pAlarm->GetObjectId())) continue;
        // Built for the first supervisor that may receive it and reused for the rest, so an alarm
        // that nobody may see is not encoded at all. The carriage return ends the line.
        if (strLine.IsEmpty())
            strLine.Format(u"UPDALA %d %s\r", static_cast<int>(CAgent::BUILTIN_USER_ID),
                           CAsyncSocketEx::EncodeParameter(pAlarm->ToPropertyList()));
        pConnections->SendToSupervisor(pAgent->GetId(), strLine);
    }
}

void CQelApp::OnSendSurveyData(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CSurveyDataRecord>(lParam);
    if (!pRecord || wParam == 0) return;
    // Looked up among the supervisors, with no branch for the administration window: any other
    // requester gets nothing.
    if (CSupervisors::GetObject(pRecord->nSupervisorId) && m_pRequesterLinks->pAgentConnections)
        m_pRequesterLinks->pAgentConnections->SendSurveyData(pRecord->nSupervisorId, pRecord->nValue1, pRecord->nValue2,
                                                           pRecord->nValue3, pRecord->arrIds);
}

void CQelApp::OnListExportDone(WPARAM wParam, LPARAM /*lParam*/)
{
    const auto pRecord = TakeRecord<CListExportRecord>(wParam);
    if (!pRecord) return;
    ReportListExportDone(pRecord->nListId, pRecord->bSuccess, pRecord->nSourceId, pRecord->strText, pRecord->strPath,
                         pRecord->bDeleteAfterExport);
}

void CQelApp::ReportListExportDone(LONG nListId, bool bSuccess, int nSourceId, const CString& strText,
                                   const CString& strPath, bool /*bDeleteAfterExport*/)
{
    // The source tells who asked for the export. Both kinds of recipient are handed bSuccess
    // inverted, so true means failure there. Text and path reach only a supervisor; the local user
    // sees one of two fixed texts. When the source is gone or of another session type, nobody is
    // told.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return;
    switch (pSource->GetSessionType()) {
    case CSupervisorActionSource::SOURCE_LOCAL_USER:
        if (m_pRequesterLinks->pWindow)
            m_pRequesterLinks->pWindow->ShowMessageBox(bSuccess ? IDS_LIST_EXPORTED : IDS_LIST_NOT_SYNCHRONISED, !bSuccess);
        break;
    case CSupervisorActionSource::SOURCE_SUPERVISOR:
        if (CAgent::GetObject(pSource->GetAgentId()) && m_pRequesterLinks->pAgentConnections)
            m_pRequesterLinks->pAgentConnections->SendListExportResult(pSource->GetAgentId(), nListId, !bSuccess, strText,
                                                                     strPath);
        break;
    default:
        break;
    }
}
