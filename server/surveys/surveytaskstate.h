// CSurveyTaskState: the server's run-time state of a survey task: the web-interviewing servers the survey is
// published on, the per-thread survey-data engines, the survey's two worker threads and the quota
// edit-lock timers they run.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/contacts/contactcategory.h"
#include "model/tasks/surveytaskstate.h"

class CDBData;
class CSemiOpen;
class CSurveyThread;
class CSurveyWriteThread;

// The new semi-open answer categories an interview write found, as message 1136 carries them to the main
// thread; the list's holder owns the elements.
using CSemiOpenList = std::vector<CSemiOpen*>;

class CSurveyTaskState : public CSurveyTaskSharedState {
public:
    explicit CSurveyTaskState(LONG nTaskId);
    ~CSurveyTaskState() override;

    // The state of the loaded survey with that id; null when there is none.
    static std::shared_ptr<CSurveyTaskState> Find(LONG nSurveyId);

    // The publication follows the web servers' own reports, not this flag.
    void SetWebSurvey(bool bWebSurvey) override { (void)bWebSurvey; }
    // Published on at least one web-interviewing server.
    bool IsWebSurvey() const override;

    // The survey is (no longer) published on the web connection.
    void SetWebPublication(LONG nWebConnectionId, bool bPublished);

    // ---- Survey-data engines: one reader and one writer per thread ----
    // The calling thread's engine, marked in use and opened when it is not; never null, but possibly not
    // open: the caller tests IsOpenFlag.
    CDBData* GetDBData(bool bReader);
    CDBData* GetDBDataReader() { return GetDBData(true); }
    CDBData* GetDBDataWriter() { return GetDBData(false); }
    // Seconds (general setting 410), for every survey.
    static int GetDBDataIdleTime();
    static void SetDBDataIdleTime(int nSeconds);
    // The idle sweep over all loaded surveys.
    static void CloseIdleDBData();
    // Deletes the calling thread's engines in all loaded surveys (at the thread's end).
    static void DeleteThreadDBData();
    // Deletes every engine of the survey (the release of its resources).
    void DeleteAllDBData();
    // The engines of both directions the survey holds.
    size_t GetDBDataCount();

    // ---- Worker threads ----
    void StartThreads();
    void StopThreads(bool bWait, bool bAlsoWriteThread);
    void SuspendThreads();
    void ResumeThreads();
    // Starts the threads first when the target one does not run.
    BOOL PostToSurveyThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
    BOOL PostToSurveyWriteThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
    CSurveyThread* GetSurveyThread() const { return m_pSurveyThread.get(); }
    CSurveyWriteThread* GetSurveyWriteThread() const { return m_pSurveyWriteThread.get(); }

    // ---- Quota edit-lock timers (run by the survey thread; on it nothing is posted) ----
    // odtDue: now (UTC) plus the quota lock time-out.
    void StartQuotaLockTimer(COleDateTime& odtDue);
    void StopQuotaLockTimer();
    void StartQuotaPendingLockTimer();
    void StopQuotaPendingLockTimer();

    // Clears the quota category of every contact of this survey that an interviewer holds.
    void ResetAgentContactQuotaCategories();

    // On the main thread: the new semi-open categories an interview write found. The questionnaire and
    // the interviewers take them with the semi-open answers, which the server does not hold yet.
    void OnSemiOpenResponsesFound(const CSemiOpenList& arrSemiOpen) { (void)arrSemiOpen; }

    // ---- Accessors ----
    CReaderWriterLock& GetQuestionnaireLock() const { return GetSurveyLock(); }
    // Empty when none is held.
    CString GetSemiOpenResponseText() const;
    void SetSemiOpenResponseText(const CString& strText);

    // ---- What the quota engine asks of the survey ----
    // Without the recalculation of the survey's quota categories in this build, the category is only
    // logged as an error and no recalculation is reported started.
    void ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                    bool* pbStarted) override;
    // A new category is kept with its tokens and handed to the configuration-database thread to be saved.
    void RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens) override;
    // Sets the task's completed flag at once.
    void PostCompletedState(bool bCompleted) override;
    // Without the survey data store, the interview counts as not stored: the add completes at once as a
    // new interview's, with no lock of the caller held.
    void QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                     const CString& strBroker) override;
    // The tokens a registered category was entered with; false when it is not registered.
    bool GetRegisteredQuotaCategory(const CContactCategory& category, std::vector<int>& arrTokens) const;
    // Set once the lists' appointment counts reached the quota.
    bool IsQuotaUsable() const { return m_bQuotaUsable.load(); }
    void SetQuotaUsable(bool bUsable) { m_bQuotaUsable.store(bUsable); }

private:
    mutable CReaderWriterLock m_webLock;
    std::set<LONG> m_setWebPublications;

    // Guards both engine maps; keyed by thread id.
    std::mutex m_csDBDataMap;
    std::map<DWORD, std::unique_ptr<CDBData>> m_mapDBDataRead;
    std::map<DWORD, std::unique_ptr<CDBData>> m_mapDBDataWrite;

    std::unique_ptr<CSurveyThread> m_pSurveyThread;
    std::unique_ptr<CSurveyWriteThread> m_pSurveyWriteThread;

    mutable std::mutex m_semiOpenMutex;
    std::shared_ptr<const CString> m_pSemiOpenResponseText;

    mutable std::mutex m_mutexQuotaCategories;
    std::map<CContactCategory, std::vector<int>> m_mapQuotaCategories;
    std::atomic<bool> m_bQuotaUsable{false};
};

namespace surveystate {

// Survey tasks locked from now on get the server's state.
void InstallStateFactory();

}  // namespace surveystate
