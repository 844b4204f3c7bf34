/*
 * Keeps a web connection's interviews, waiting windows and published surveys in three maps that
 * several threads use at once. Apart from the purge of empty interview entries, a change to the
 * interviews or surveys takes the map's lock, replaces or erases a shared pointer and raises the
 * revision before the lock is released. Readers get copies of the shared pointers, so an object
 * they hold outlives its replacement in the map. The two times need no lock because each is
 * swapped as a whole object.
 */
#include "model/groups/webconnectionsharedstate.h"

#include "model/xml/xmlchildmapentry.h"
#include "platform/debug.h"

namespace {

using SurveyMap = std::map<LONG, CWebConnectionSharedState::SurveyPtr>;
using SurveyMapEntry = CXmlChildMapWithXmlSerializeableEntriesSerializationEntry<LONG, CWebConnectionSharedState::SurveyPtr, CWebLiveSurvey>;

}  // namespace

bool CWebConnectionSharedState::IsEqual(const CXmlSerializable*) const
{
    // A string literal is never null, so its negation is false and the assertion fires whenever
    // this line is reached.
    ASSERT(!"CWebConnectionSharedState::IsEqual");
    return false;
}

void CWebConnectionSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The entry gets the address of the live map and m_surveyLock is not taken here, which is why
    // a state that other threads are changing needs CreateXmlSnapshot first.
    if (pChildren)
        (*pChildren)[u"WebConnectionSurveys"] = std::make_shared<SurveyMapEntry>(&m_mapWebSurveys, CString(u"WebConnectionSurveys"));
}

// Copies each survey under the lock and skips entries without an object. Interviews, requests and
// times are not copied. The new state's own lock is not needed, as no other thread can know the
// snapshot before it is returned.
std::shared_ptr<CWebConnectionSharedState> CWebConnectionSharedState::CreateXmlSnapshot() const
{
    auto pSnapshot = std::make_shared<CWebConnectionSharedState>(GetParentId());
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    for (const auto& [nSurveyId, pSurvey] : m_mapWebSurveys)
        if (pSurvey) pSnapshot->m_mapWebSurveys[nSurveyId] = std::make_shared<CWebLiveSurvey>(*pSurvey);
    return pSnapshot;
}

// ---- Interviews -----------------------------------------------------------------------------------------

CWebConnectionSharedState::InterviewPtr CWebConnectionSharedState::GetInterview(int32_t nKey) const
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    const auto it = m_mapInterviews.find(nKey);
    return it == m_mapInterviews.end() ? nullptr : it->second;
}

// A null pointer is stored like any other: the key then counts in GetInterviewCount until it is
// removed or purged.
void CWebConnectionSharedState::SetInterview(int32_t nKey, InterviewPtr pInterview)
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    m_mapInterviews[nKey] = std::move(pInterview);
    RaiseRevision();
}

// Lets a caller change an interview without holding the lock meanwhile: read A, build the changed
// copy B, then call with A and B. If A is still stored, B replaces it. If another thread has
// stored C by then, the result is false and pExpected becomes C, from which the caller can build
// its change again. Pointers are compared, not contents, so an equal copy of A does not match.
bool CWebConnectionSharedState::CompareExchangeInterview(int32_t nKey, InterviewPtr& pExpected, InterviewPtr pDesired)
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    const auto it = m_mapInterviews.find(nKey);
    if (it == m_mapInterviews.end()) {
        // The link stores an interview before it exchanges it.
        ASSERT(!"CompareExchangeInterview: the interview was never stored");
        m_mapInterviews[nKey] = std::move(pDesired);
        RaiseRevision();
        return true;
    }
    if (it->second != pExpected) {
        pExpected = it->second;
        return false;
    }
    it->second = std::move(pDesired);
    // pDesired is empty after the move, so the new pointer is read back from the map. The caller
    // can pass pExpected straight into its next exchange.
    pExpected = it->second;
    RaiseRevision();
    return true;
}

void CWebConnectionSharedState::RemoveInterview(int32_t nKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    if (m_mapInterviews.erase(nKey) != 0) RaiseRevision();
}

void CWebConnectionSharedState::GetInterviews(InterviewList& list) const
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    for (const auto& entry : m_mapInterviews) list.emplace_back(entry.first, entry.second);
}

void CWebConnectionSharedState::GetInterviewsAndPurge(InterviewList& list)
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    for (auto it = m_mapInterviews.begin(); it != m_mapInterviews.end();) {
        if (it->second) {
            list.emplace_back(it->first, it->second);
            ++it;
        } else {
            // erase returns the entry after the removed one; incrementing the erased iterator
            // would be invalid. The revision stays, since only keys without an interview go.
            it = m_mapInterviews.erase(it);
        }
    }
}

// Adds to mapGuids without clearing it, so results of several servers can be collected in one map.
// The raw pointer is valid because the lock keeps the entry, and with it the owner, in place.
void CWebConnectionSharedState::GetInterviewGuidsByServer(const CString& strWebServer, std::map<LONG, std::vector<CGuid>>& mapGuids,
                                                          bool bIncludeTest) const
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    for (const auto& entry : m_mapInterviews) {
        const CWebInterview* pInterview = entry.second.get();
        if (pInterview && pInterview->GetWebServer() == strWebServer && (bIncludeTest || !pInterview->IsTest()))
            mapGuids[pInterview->GetSurveyId()].push_back(pInterview->GetGuid());
    }
}

size_t CWebConnectionSharedState::GetInterviewCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_interviewLock);
    return m_mapInterviews.size();
}

// ---- Requests -------------------------------------------------------------------------------------------

DWORD CWebConnectionSharedState::AddRequest(HWND hWnd)
{
    // The atomic counter gives concurrent calls different ids even before the lock is taken. The
    // window is registered before the id is returned, so an answer carrying that id finds it.
    const DWORD dwRequestId = static_cast<DWORD>(++m_nRequestCounter);
    CWriteLockGuard guard(m_requestLock);
    m_mapRequests[dwRequestId] = hWnd;
    return dwRequestId;
}

bool CWebConnectionSharedState::TakeRequest(DWORD dwRequestId, HWND& hWnd)
{
    // Finding and erasing happen under one write lock: if two threads bring the same id, one gets
    // the window and the other gets false.
    CWriteLockGuard guard(m_requestLock);
    hWnd = nullptr;
    const auto it = m_mapRequests.find(dwRequestId);
    if (it == m_mapRequests.end())
        return false;
    hWnd = it->second;
    m_mapRequests.erase(it);
    return true;
}

// ---- Web surveys ----------------------------------------------------------------------------------------

void CWebConnectionSharedState::SetWebSurvey(const CWebLiveSurvey& survey)
{
    auto pCopy = std::make_shared<CWebLiveSurvey>(survey);
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    // std::move is only a cast here. The pointer is emptied inside the assignment, after the key
    // has been read from pCopy.
    m_mapWebSurveys[pCopy->GetSurveyId()] = std::move(pCopy);
    RaiseRevision();
}

bool CWebConnectionSharedState::UpdateWebSurvey(const CWebLiveSurvey& survey)
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    // A reference to the map's slot, so the assignment below replaces the stored survey in place.
    // For an unknown id the slot is created empty and then filled. Readers holding the former
    // object keep it unchanged.
    SurveyPtr& pStored = m_mapWebSurveys[survey.GetSurveyId()];
    if (!pStored)
        ASSERT(!"UpdateWebSurvey: the survey was never stored");
    else if (pStored->CompareValues(survey))
        return false;
    pStored = std::make_shared<CWebLiveSurvey>(survey);
    RaiseRevision();
    return true;
}

void CWebConnectionSharedState::RemoveWebSurvey(LONG nSurveyId)
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    if (m_mapWebSurveys.erase(nSurveyId) != 0) RaiseRevision();
}

void CWebConnectionSharedState::ClearWebSurveys()
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    if (m_mapWebSurveys.empty()) return;
    m_mapWebSurveys.clear();
    RaiseRevision();
}

bool CWebConnectionSharedState::HasWebSurvey(LONG nSurveyId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    return m_mapWebSurveys.count(nSurveyId) != 0;
}

size_t CWebConnectionSharedState::GetWebSurveyCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    return m_mapWebSurveys.size();
}

CWebConnectionSharedState::SurveyPtr CWebConnectionSharedState::GetWebSurvey(LONG nSurveyId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    const auto it = m_mapWebSurveys.find(nSurveyId);
    return it == m_mapWebSurveys.end() ? nullptr : it->second;
}

void CWebConnectionSharedState::GetWebSurveys(std::vector<SurveyPtr>& list) const
{
    list.clear();
    std::lock_guard<std::recursive_mutex> lock(m_surveyLock);
    // The pointers remain usable after the lock is released, but the list does not follow later
    // changes of the map.
    for (const auto& entry : m_mapWebSurveys) list.push_back(entry.second);
}

// ---- Other ----------------------------------------------------------------------------------------------

void CWebConnectionSharedState::Reset()
{
    // Only the surveys go; interviews, waiting windows and times stay. The call is virtual, so an
    // override of ClearWebSurveys in a derived class runs here too.
    ClearWebSurveys();
}

COleDateTime CWebConnectionSharedState::GetStartTime() const
{
    // Loaded once into a local pointer, which keeps the value alive while it is copied, even if
    // SetStartTime replaces it at that moment.
    const std::shared_ptr<const COleDateTime> p = m_pStartTime.load();
    return p ? *p : COleDateTime();
}

void CWebConnectionSharedState::SetStartTime(const COleDateTime& odt)
{
    m_pStartTime.store(std::make_shared<const COleDateTime>(odt));
    RaiseRevision();
}

COleDateTime CWebConnectionSharedState::GetLastActivityTime() const
{
    const std::shared_ptr<const COleDateTime> p = m_pLastActivityTime.load();
    return p ? *p : COleDateTime();
}

void CWebConnectionSharedState::SetLastActivityTime(const COleDateTime& odt)
{
    m_pLastActivityTime.store(std::make_shared<const COleDateTime>(odt));
}
