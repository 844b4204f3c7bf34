// The run-time state of a web connection, shared by every version of the connection: the web interviews
// the farm's servers run, the surveys published on the farm, the windows waiting for answers to their
// requests, the start and last-activity times and the most interviews seen at once. Used from the web
// link's socket threads and the main thread; each map has its own lock and no operation holds two.
// Stored interviews and surveys are never changed: a change replaces the pointer.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/core/qelobject.h"
#include "model/groups/webinterview.h"
#include "model/groups/weblivesurvey.h"
#include "model/registry/atomicsharedptr.h"
#include "platform/oledatetime.h"
#include "platform/window.h"

class CWebConnectionSharedState : public CQelObjectState {
public:
    using InterviewPtr = std::shared_ptr<CWebInterview>;
    using SurveyPtr = std::shared_ptr<CWebLiveSurvey>;
    using InterviewList = std::vector<std::pair<int32_t, InterviewPtr>>;

    explicit CWebConnectionSharedState(LONG nConnectionId) : CQelObjectState(nConnectionId) {}
    ~CWebConnectionSharedState() override = default;

    // Two states are never compared: a debug assertion, and false.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }
    // A state holding copies of the published surveys, for writing XML while the link changes this one.
    std::shared_ptr<CWebConnectionSharedState> CreateXmlSnapshot() const;

    // ---- Interviews, by the farm's interview key ----
    InterviewPtr GetInterview(int32_t nKey) const;
    void SetInterview(int32_t nKey, InterviewPtr pInterview);
    // Replaces the stored pointer only when it is pExpected; otherwise pExpected gets the stored one.
    bool CompareExchangeInterview(int32_t nKey, InterviewPtr& pExpected, InterviewPtr pDesired);
    void RemoveInterview(int32_t nKey);
    // Appends in key order.
    void GetInterviews(InterviewList& list) const;
    // Appends the set entries in key order and drops the empty ones.
    void GetInterviewsAndPurge(InterviewList& list);
    // Per survey id the GUIDs of the interviews that server runs (its name compared exactly).
    void GetInterviewGuidsByServer(const CString& strWebServer, std::map<LONG, std::vector<CGuid>>& mapGuids,
                                   bool bIncludeTest) const;
    size_t GetInterviewCount() const;

    // ---- Windows waiting for the farm's answers ----
    // Ids count from 1 per connection.
    DWORD AddRequest(HWND hWnd);
    // Takes the entry out; false (and a null window) for an id not waiting.
    bool TakeRequest(DWORD dwRequestId, HWND& hWnd);

    // ---- Published surveys, by survey id ----
    virtual void SetWebSurvey(const CWebLiveSurvey& survey);
    // True when a survey was stored (new, or different from the stored one); an equal one leaves the
    // stored object in place.
    virtual bool UpdateWebSurvey(const CWebLiveSurvey& survey);
    virtual void RemoveWebSurvey(LONG nSurveyId);
    virtual void ClearWebSurveys();
    bool HasWebSurvey(LONG nSurveyId) const;
    size_t GetWebSurveyCount() const;
    SurveyPtr GetWebSurvey(LONG nSurveyId) const;
    // Empties the list, then fills it in survey-id order.
    void GetWebSurveys(std::vector<SurveyPtr>& list) const;

    // At shut-down.
    virtual void Reset();

    // The zero date-time until set.
    COleDateTime GetStartTime() const;
    void SetStartTime(const COleDateTime& odt);
    // A heartbeat of the farm, not a change of the state that the pushes send.
    COleDateTime GetLastActivityTime() const;
    void SetLastActivityTime(const COleDateTime& odt);
    int64_t GetMaxInterviews() const { return m_nMaxInterviews.load(); }
    void SetMaxInterviews(int64_t n) { StoreRaising(m_nMaxInterviews, n); }

private:
    mutable std::recursive_mutex m_interviewLock;
    std::map<int32_t, InterviewPtr> m_mapInterviews;
    std::atomic<int32_t> m_nRequestCounter{0};
    mutable CReaderWriterLock m_requestLock;
    std::map<DWORD, HWND> m_mapRequests;
    mutable std::recursive_mutex m_surveyLock;
    std::map<LONG, SurveyPtr> m_mapWebSurveys;
    atomic_shared_ptr<COleDateTime> m_pStartTime;
    atomic_shared_ptr<COleDateTime> m_pLastActivityTime;
    std::atomic<int64_t> m_nMaxInterviews{0};
};
