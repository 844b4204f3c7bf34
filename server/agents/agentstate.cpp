// The agent's server state: sessions, categories, live calls, statistics requests and push records.
#include "server/agents/agentstate.h"

#include <algorithm>

#include "server/agents/agentstatesettings.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/stats/session.h"
#include "tevcmn/timetools.h"

namespace {

// The services the application serves, used while no test installs its own.
class CAppAgentStateServices : public IAgentStateServices {
public:
    SHORT GetSessionSaveInterval() const override
    {
        // The pointer is loaded once into a local, so the null test and the call use the same
        // object even if another thread replaces the published pointer between them.
        const IAgentStateSettings* pSettings = ServerServices().pAgentStateSettings.load();
        // Without a settings object the interval falls back to 30 seconds.
        return pSettings ? pSettings->GetSessionSaveInterval() : 30;
    }
    bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        IStatisticsSink* pStatistics = ServerServices().pStatistics.load();
        // False both when no sink is published and when the sink refuses the message; in either
        // case the caller still owns the objects behind wParam and lParam.
        return pStatistics && pStatistics->PostToStatDbThread(nMessage, wParam, lParam);
    }
    // The contact-list runtime that answers these requests is not part of the server yet.
    void RequestNextCallStats(ULONGLONG, UINT, LONG, const CContactListIdList&, bool, LONG) override {}
    void RequestCallsStats(ULONGLONG, UINT, LONG, const CContactListIdList&, const COleDateTime&, LONG) override {}
};

CAppAgentStateServices g_appServices;
// Never null: it starts at the application's services, and SetServices turns null back into them.
// That is why Services() dereferences it without a check.
std::atomic<IAgentStateServices*> g_pServices{&g_appServices};

IAgentStateServices& Services()
{
    return *g_pServices.load();
}

}  // namespace

CAgentState::CAgentState() : CAgentState(nullptr) {}

// Guarantees that m_pQuotaAnswers is never null, so the quota methods use it unchecked. A caller
// that passes its own pointer shares one set of answers with this object, so a mark or a clear
// made through either is seen by both.
CAgentState::CAgentState(std::shared_ptr<CQuotaCategoryAnswers> pQuotaAnswers)
    : m_pQuotaAnswers(pQuotaAnswers ? std::move(pQuotaAnswers) : std::make_shared<CQuotaCategoryAnswers>())
{
}

CAgentState::~CAgentState() = default;

void CAgentState::SetServices(IAgentStateServices* pServices)
{
    // The installed object is not owned here. It must outlive each call that may still be using
    // it, since Services() hands out a plain reference.
    g_pServices.store(pServices ? pServices : &g_appServices);
}

// The value is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CContactCategory& CAgentState::GetEmptyCategory()
{
    // A value without bytes: the category every contact of a task without categories has.
    static const CContactCategory empty = [] {
        CContactCategory category;
        category.SetBytes(nullptr, 0);
        return category;
    }();
    return empty;
}

// ---- Login sessions ----

bool CAgentState::SetSession(std::shared_ptr<CSession> pSession)
{
    // The lock is held across SaveSession, which takes it again on the same thread; this relies on
    // the critical section being re-entrant. Storing the session and posting its first record are
    // thus one step for other threads. A null session replaces the old one and gives false.
    CSingleLock lock(&m_csSession, TRUE);
    m_pSession = std::move(pSession);
    return SaveSession(true);
}

bool CAgentState::StartSession(LONG nSessionId, LONG nAgentId)
{
    COleDateTime odtStart = CTimeTools::GetCurrentTimeUTC();
    return SetSession(std::make_shared<CSession>(nSessionId, nAgentId, odtStart));
}

bool CAgentState::ClearSession()
{
    // Drops the session without posting it. A caller that wants its last state recorded calls
    // SaveSession(true) first.
    CSingleLock lock(&m_csSession, TRUE);
    const bool bHad = m_pSession != nullptr;
    m_pSession.reset();
    return bHad;
}

bool CAgentState::GetSession(CSession& out)
{
    CSingleLock lock(&m_csSession, TRUE);
    if (!m_pSession)
        return false;
    // Copied under the lock, so the caller gets a consistent snapshot to read without it; out
    // stays untouched when there is no session.
    out = *m_pSession;
    return true;
}

LONG CAgentState::GetSessionId()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_pSession ? m_pSession->GetSessionId() : -1;
}

CString CAgentState::GetSessionIPAddress()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_pSession ? m_pSession->GetIPAddress() : CString();
}

CString CAgentState::GetSessionHostName()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_pSession ? m_pSession->GetHostName() : CString();
}

// Shared by the agent and the supervisor session. The caller must hold m_csSession, because the
// session is read, copied and stamped here without further locking. The result tells only that a
// session exists: true is also returned when the save was not due or the post was refused.
template <class Session>
bool CAgentState::SaveLocked(Session* pSession, bool bForced, UINT nMessage)
{
    if (!pSession)
        return false;
    const COleDateTime odtNow = COleDateTime::GetCurrentTime();
    if (!bForced) {
        const COleDateTime odtDue = pSession->GetLastSaveTime() + COleDateTimeSpan(0, 0, 0, Services().GetSessionSaveInterval());
        // Allows half a second for rounding in the date arithmetic. With an interval of 30 and a
        // last save at 12:00:00, at 12:00:29 one second is left and nothing is posted; at 12:00:30
        // the difference is about zero and the save goes out, even if rounding leaves it slightly
        // above zero.
        const double dEarlySeconds = (odtDue - odtNow).GetTotalSeconds();
        if (dEarlySeconds >= 0.5)
            return true;
    }
    // The statistics writer works on its own copy, so it needs neither this lock nor the live
    // session. The copy and the end time travel as raw pointers in the message parameters; once
    // the post succeeds they belong to the receiver and must not be touched here.
    auto* pCopy = new Session(*pSession);
    auto* pEnd = new COleDateTime(CTimeTools::GetCurrentTimeUTC());
    if (!Services().PostToStatistics(nMessage, reinterpret_cast<WPARAM>(pCopy), reinterpret_cast<LPARAM>(pEnd))) {
        // Nobody took them; the failed post has been logged by the application.
        delete pCopy;
        delete pEnd;
    }
    // Also reached after a refused post, so the next unforced attempt waits a full interval again.
    // The posted copy was made earlier and carries the previous save time.
    pSession->SetLastSaveTime(odtNow);
    return true;
}

bool CAgentState::SaveSession(bool bForced)
{
    CSingleLock lock(&m_csSession, TRUE);
    return SaveLocked(m_pSession.get(), bForced, WM_STAT_SAVE_SESSION);
}

bool CAgentState::SaveSupervisorSession(bool bForced)
{
    CSingleLock lock(&m_csSession, TRUE);
    // The supervisor session has no lock of its own; m_csSession guards both. The separate message
    // number tells the receiver which session type the pointer refers to.
    return SaveLocked(m_pSupervisorSession.get(), bForced, WM_STAT_SAVE_SESSION_SUPERVISOR);
}

// The session operations that only reach the current session under the lock.
#define WITH_SESSION(call)                  \
    CSingleLock lock(&m_csSession, TRUE);   \
    if (!m_pSession)                        \
        return false;                       \
    m_pSession->call;                       \
    return true

bool CAgentState::SetSessionAlarm(LONG nAlarmCode, LONG nAlarmId)
{
    // The macro declares the lock and returns on both paths, so it has to be the whole body of the
    // method.
    WITH_SESSION(SetAlarm(nAlarmCode, nAlarmId));
}

bool CAgentState::RemoveSessionAlarm(LONG nAlarmCode)
{
    WITH_SESSION(RemoveAlarm(nAlarmCode));
}

bool CAgentState::GetSessionAlarm(LONG nAlarmCode, LONG& nAlarmId)
{
    CSingleLock lock(&m_csSession, TRUE);
    // Written out instead of using the macro, because the answer must be GetAlarm's own result and
    // not merely that a session exists.
    return m_pSession && m_pSession->GetAlarm(nAlarmCode, nAlarmId);
}

bool CAgentState::CountSessionCall(bool bInbound)
{
    WITH_SESSION(AddCall(bInbound));
}

bool CAgentState::MarkSessionInterviewStarted(BYTE bInbound)
{
    // Any non-zero byte counts as inbound, so 2 is treated like 1.
    WITH_SESSION(StartInterview(bInbound != 0));
}

bool CAgentState::CountSessionInterviewEnd(SHORT nResult, bool bInbound)
{
    WITH_SESSION(EndInterview(nResult, bInbound));
}

bool CAgentState::AddSessionPulses(bool bInbound, LONG nCount)
{
    WITH_SESSION(AddPulses(bInbound, nCount));
}

bool CAgentState::SetSessionOutboundMode(bool bOutbound, const COleDateTime& odtAt)
{
    WITH_SESSION(SetOutboundMode(bOutbound, odtAt));
}

bool CAgentState::SetSessionStatus(LONG nStatus)
{
    WITH_SESSION(SetAgentStatus(nStatus));
}

bool CAgentState::SetSessionCallTimes(bool bSpeaking, bool bRinging, bool bInbound, const COleDateTime& odtAt)
{
    WITH_SESSION(SetCallState(bSpeaking, bRinging, bInbound, odtAt));
}

#undef WITH_SESSION

bool CAgentState::SetSupervisorSession(std::shared_ptr<CSessionSupervisor> pSession)
{
    CSingleLock lock(&m_csSession, TRUE);
    m_pSupervisorSession = std::move(pSession);
    // Takes m_csSession a second time on this thread, as SetSession does, and posts the first
    // record before another thread can replace the session.
    return SaveSupervisorSession(true);
}

bool CAgentState::ClearSupervisorSession()
{
    CSingleLock lock(&m_csSession, TRUE);
    const bool bHad = m_pSupervisorSession != nullptr;
    m_pSupervisorSession.reset();
    return bHad;
}

LONG CAgentState::GetSupervisorSessionId()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_pSupervisorSession ? m_pSupervisorSession->GetSessionId() : -1;
}

CString CAgentState::GetSupervisorSessionToken()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_pSupervisorSession ? m_pSupervisorSession->GetToken() : CString();
}

// ---- Outbound skill categories and the quota-category cache ----

INT_PTR CAgentState::GetSkillCategoryCount()
{
    CSingleLock lock(&m_csSkillCategories, TRUE);
    return m_arrSkillCategories.GetSize();
}

void CAgentState::GetSkillCategories(CContactCategoryArray& out)
{
    CSingleLock lock(&m_csSkillCategories, TRUE);
    for (INT_PTR i = 0; i < m_arrSkillCategories.GetSize(); ++i)
        out.Add(m_arrSkillCategories[i]);
}

void CAgentState::SetSkillCategories(const CContactCategoryArray& source, bool bClearFirst)
{
    // The source may be another agent's list under its own lock; its size is read before ours is taken.
    const INT_PTR nCount = source.GetSize();
    CSingleLock lock(&m_csSkillCategories, TRUE);
    if (bClearFirst)
        m_arrSkillCategories.RemoveAll();
    // Walks backwards, so the order is reversed: a list holding X that receives A, B, C without
    // clearing becomes X, C, B, A.
    for (INT_PTR i = nCount - 1; i >= 0; --i)
        m_arrSkillCategories.Add(source[i]);
}

void CAgentState::AddSkillCategory(const CContactCategory& category)
{
    CSingleLock lock(&m_csSkillCategories, TRUE);
    m_arrSkillCategories.Add(category);
}

void CAgentState::ClearSkillCategories()
{
    CSingleLock lock(&m_csSkillCategories, TRUE);
    m_arrSkillCategories.RemoveAll();
}

void CAgentState::DumpOutboundCategories(CString& strText, LONG nAgentId)
{
    {
        // The inner block releases the skill lock before the quota answers are read, so the two
        // are never held together.
        CSingleLock lock(&m_csSkillCategories, TRUE);
        strText.AppendFormat(u"\tAgent %ld - outbound skill categories (count: %ld):\r\n", nAgentId,
                             static_cast<LONG>(m_arrSkillCategories.GetSize()));
        for (INT_PTR i = 0; i < m_arrSkillCategories.GetSize(); ++i)
            strText.AppendFormat(u"\t\t%s\r\n", m_arrSkillCategories[i].ToHexString());
    }
    // One snapshot feeds both the counts and the lists, so they agree even if answers change
    // meanwhile. With five answers, two of them true, the headings show 2 and 3.
    const std::vector<std::pair<CContactCategory, bool>> arrAnswers = m_pQuotaAnswers->GetAll();
    LONG nInSkills = 0;
    for (const auto& [category, bIn] : arrAnswers)
        nInSkills += bIn ? 1 : 0;
    const auto listPart = [&](bool bWanted) {
        for (const auto& [category, bIn] : arrAnswers)
            if (bIn == bWanted) strText.AppendFormat(u"\t\t%s\r\n", category.ToHexString());
    };
    strText.AppendFormat(u"\tAgent %ld - outbound quota categories in skills (count: %ld):\r\n", nAgentId, nInSkills);
    listPart(true);
    strText.AppendFormat(u"\tAgent %ld - outbound quota categories not in skills (count: %ld):\r\n", nAgentId,
                         static_cast<LONG>(arrAnswers.size()) - nInSkills);
    listPart(false);
}

bool CAgentState::GetQuotaCategoryInSkills(const CContactCategory& category, bool& bInSkills)
{
    return m_pQuotaAnswers->Get(category, bInSkills);
}

void CAgentState::MarkQuotaCategoryInSkills(const CContactCategory& category) { m_pQuotaAnswers->Set(category, true); }

void CAgentState::MarkQuotaCategoryNotInSkills(const CContactCategory& category) { m_pQuotaAnswers->Set(category, false); }

void CAgentState::GetQuotaCategoriesInSkills(CList<CContactCategory>& out)
{
    // Replaces what the caller's list holds, unlike GetSkillCategories, which appends.
    out.RemoveAll();
    for (const auto& [category, bIn] : m_pQuotaAnswers->GetAll())
        if (bIn) out.AddTail(category);
}

void CAgentState::ClearQuotaCategories() { m_pQuotaAnswers->Clear(); }

// ---- Live calls ----

bool CAgentState::UpdateActiveCall(LONG nCallId, bool bEnded)
{
    CSingleLock lock(&m_csActiveCalls, TRUE);
    const auto it = std::find(m_lstActiveCalls.begin(), m_lstActiveCalls.end(), nCallId);
    // A repeated start and the end of an unknown call change nothing, so each id is listed at most
    // once. From a list holding 7, starting 7 again or ending 9 leaves it as it is and gives
    // false; ending 7 empties it and gives true.
    if (bEnded && it != m_lstActiveCalls.end())
        m_lstActiveCalls.erase(it);
    else if (!bEnded && it == m_lstActiveCalls.end())
        m_lstActiveCalls.push_back(nCallId);
    return m_lstActiveCalls.empty();
}

bool CAgentState::RemoveActiveCall(LONG nCallId)
{
    return UpdateActiveCall(nCallId, true);
}

INT_PTR CAgentState::GetActiveCallCount()
{
    CSingleLock lock(&m_csActiveCalls, TRUE);
    return static_cast<INT_PTR>(m_lstActiveCalls.size());
}

// ---- Statistics requests of client windows ----

bool CAgentState::BeginRequest(CReaderWriterLock& lock, std::map<ULONGLONG, bool>& map, ULONGLONG hWnd,
                               const std::function<void()>& request)
{
    // The check, the request and the record are one step, so a window never has two requests running.
    CWriteLockGuard guard(lock);
    const auto it = map.find(hWnd);
    if (it != map.end() && it->second)
        return false;
    // Runs under the writer lock, so an EndRequest from another thread waits until the record
    // below exists and cannot be overtaken by it. If the request throws, no record is made and the
    // window may ask again.
    request();
    map[hWnd] = true;
    return true;
}

bool CAgentState::EndRequest(CReaderWriterLock& lock, std::map<ULONGLONG, bool>& map, ULONGLONG hWnd)
{
    CWriteLockGuard guard(lock);
    // False when nothing was recorded for the window, for example after the records were cleared.
    return map.erase(hWnd) > 0;
}

bool CAgentState::BeginNextCallStatsRequest(ULONGLONG hWnd, UINT nMessage, LONG nAgentId,
                                            const CContactListIdList& listIds, bool bFlag, LONG nRequesterId)
{
    // Capturing by reference is enough because BeginRequest runs the lambda before it returns.
    // Each kind of request has its own lock and map, so a window may have one of each running.
    return BeginRequest(m_lockNextCallStats, m_mapNextCallStatsRequests, hWnd, [&] {
        Services().RequestNextCallStats(hWnd, nMessage, nAgentId, listIds, bFlag, nRequesterId);
    });
}

bool CAgentState::EndNextCallStatsRequest(ULONGLONG hWnd)
{
    return EndRequest(m_lockNextCallStats, m_mapNextCallStatsRequests, hWnd);
}

void CAgentState::ClearNextCallStatsRequests()
{
    // Forgets the records only; requests already handed out are not cancelled, and their windows
    // may start new ones at once.
    CWriteLockGuard guard(m_lockNextCallStats);
    m_mapNextCallStatsRequests.clear();
}

bool CAgentState::BeginCallsStatsRequest(ULONGLONG hWnd, UINT nMessage, LONG nAgentId,
                                         const CContactListIdList& listIds, const COleDateTime& odtFrom,
                                         LONG nRequesterId)
{
    return BeginRequest(m_lockCallsStats, m_mapCallsStatsRequests, hWnd, [&] {
        Services().RequestCallsStats(hWnd, nMessage, nAgentId, listIds, odtFrom, nRequesterId);
    });
}

bool CAgentState::EndCallsStatsRequest(ULONGLONG hWnd)
{
    return EndRequest(m_lockCallsStats, m_mapCallsStatsRequests, hWnd);
}

// ---- Push records ----

void CAgentState::ClearPushRecords()
{
    // The same mutex guards GetPush and SetPush, so no single read or write falls between the six
    // clears. Afterwards the getters answer a zero time and version -1, as if nothing had been
    // pushed.
    CSingleLock lock(&m_mtxPush, TRUE);
    m_mapTaskPushTime.clear();
    m_mapListPushTime.clear();
    m_mapAgentPushTime.clear();
    m_mapTaskPushVersion.clear();
    m_mapListPushVersion.clear();
    m_mapAgentPushVersion.clear();
}
