// CSurveyTaskState: the server's run-time state of a survey task: the web-interviewing servers the survey is
// published on, the per-thread survey-data engines, the survey's two worker threads and the quota
// edit-lock timers they run.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/contactcategorydefinition.h"
#include "model/registry/atomicsharedptr.h"
#include "model/lists/quotacategorydata.h"
#include "model/quota/quotaimpact.h"
#include "model/tasks/surveytaskstate.h"
#include "platform/synch.h"

class CContact;
class CDBData;
class CDodeveSaisie;
class CEncryptionKey;
class CFile;
class CFindSurveyInterviewsFilter;
class CGuid;
class CPropertyList;
class CStringArray;
class CMemFile;
class CQuestionnaire;
class CQuotaQel;
class CSemiOpen;
class CSubSurveyLock;
class CSurveyData;
class CSurveyTask;
class IApiSocket;
struct CEndedInterview;
struct CSurveyApiSearchRequest;
struct CWebInterviewRequest;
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
    // The quota's choice, for a caller that holds the questionnaire and quota locks; 104 without quota.
    int GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff,
                              bool& bIsListFirstPriority, CQuotaCategoryTable& mapData,
                              const std::vector<CContactCategory>& lstUnavailable, std::list<CContactCategory>& lstReached,
                              const CQuotaImpact::Vector* pPending, LONG nPendingCount,
                              const std::map<CContactCategory, LONG>* pInUse, bool bNotifyLists, LONG nAgentId);

    // On the main thread: the new semi-open categories an interview write found. The questionnaire and
    // the interviewers take them with the semi-open answers, which the server does not hold yet.
    void OnSemiOpenResponsesFound(const CSemiOpenList& arrSemiOpen) { (void)arrSemiOpen; }

    // ---- Accessors ----
    CReaderWriterLock& GetQuestionnaireLock() const { return GetSurveyLock(); }
    // Empty when none is held.
    CString GetSemiOpenResponseText() const;
    void SetSemiOpenResponseText(const CString& strText);

    // ---- Loading, unloading and the run-time members ----
    // Names of the survey's timed locks in soft-break reports, and the source given with them.
    static constexpr LPCTSTR LOCK_QUESTIONNAIRE = u"Questionnaire";
    static constexpr LPCTSTR LOCK_QUOTA = u"Quota";
    static constexpr LPCTSTR LOCK_SURVEY_DATA = u"Survey Data";
    static constexpr LPCTSTR LOCK_SKILL_DATA = u"Skill Data";
    static constexpr LPCTSTR LOCK_SOURCE = u"QEL/SurveyTaskState";
    // Encryption key kinds.
    static constexpr int KEY_REGULAR_QUESTIONS = 0;
    static constexpr int KEY_ANONYMIZED_QUESTIONS = 1;

    using CSurveyTaskSharedState::Load;
    using CSurveyTaskSharedState::Unload;
    // The survey's new id to both threads and the quota runtime.
    void OnNotify(LONG nOldId, LONG nNewId) override;
    bool SetReady(int nReply, LPARAM lReplyData) override;
    // Load(false, bAnyThread).
    bool Load(bool bAnyThread) override;
    bool Load(bool bReload, bool bAnyThread) override;
    bool Unload(bool bTask, bool bResources, bool bData, bool bQuota, bool bSemiOpens) override;
    bool ReadQuestionnaire() override;
    // Fills the full or the light cached questionnaire (the light one without resources).
    bool LoadData(bool bFull, bool bForce, CString* pError) override;
    bool PrepareFields() const override;
    // Reads the survey's interviews into a new survey data object.
    bool ReadCurrentData();
    // Stores the interview files left in the working folder ("Intvw*") and moves them to "QEL-Interviews".
    void StoreWorkingDirectoryInterviews();
    // Writes the questionnaire file to the path, which must not exist.
    bool SaveToFile(const CString& strPath, CString* pError);
    // After the survey left the registry: the interviews held in memory into the working folder, then the
    // threads, connections and sub-survey locks released.
    void WriteMemoryInterviewsAndRelease(const CSurveyTask& task);
    // The response lookups of closed questions for list field imports; false on a lock time-out or
    // without a questionnaire.
    bool BuildImportMaps(bool bForce);
    // The 0-based response index a field value (any letter case) stands for in the closed question's
    // lookup, building the lookups first when they are not; false when the question or value is unknown.
    // The caller holds no import-map lock.
    bool FindImportResponse(LONG nQuestionCode, bool bMultiple, const CString& strValue, int& nIndex);
    // Question code to shortcut, replaced at every load; "" when there is no map or entry.
    void SetQuestionShortcuts(std::unique_ptr<std::map<LONG, CString>> pShortcuts);
    CString GetQuestionShortcut(LONG nQuestionCode) const;
    void RefreshSkillCategoryDefinition(bool bRecalculate);
    // The bytes of a skill category; 0 when "Skill Data" cannot be had.
    UINT GetSkillCategoryLength();
    // After survey data was imported from a survey file.
    void RefreshAfterDataImport(bool bFull);

    // Kinds KEY_REGULAR_QUESTIONS and KEY_ANONYMIZED_QUESTIONS; another kind changes nothing and the
    // getter answers an empty pointer.
    bool GenerateEncryptionKey(int nKind);
    void SetEncryptionKey(int nKind, const std::vector<BYTE>& arrKeyBytes);
    void GetEncryptionKeyBytes(int nKind, std::vector<BYTE>& arrKeyBytes) const;
    bool HasEncryptionKey(int nKind) const;
    std::shared_ptr<CEncryptionKey> GetEncryptionKey(int nKind) const;
    void GetEncryptionSettings(bool& bEncryptAll, std::set<LONG>& setNonEncrypted) const;
    void SetEncryptionSettings(bool bEncryptAll, const std::set<LONG>& setNonEncrypted);

    LONG GetInterviewCompletionNotifications() const { return m_nInterviewCompletionNotifications.load(); }
    void SetInterviewCompletionNotifications(LONG n) { m_nInterviewCompletionNotifications.store(n); }
    LONG GetQuestionChangedNotifications() const { return m_nQuestionChangedNotifications.load(); }
    void SetQuestionChangedNotifications(LONG n) { m_nQuestionChangedNotifications.store(n); }
    // An unset time reads as 0.
    COleDateTime GetTimeLastReload() const;
    void SetTimeLastReload(const COleDateTime& odt);
    COleDateTime GetTimeAuxiliary() const;
    void SetTimeAuxiliary(const COleDateTime& odt);
    COleDateTime GetTimeLastQuotaRecalculation() const;
    // Replaces the time only when it still is odtExpected.
    bool ExchangeTimeLastQuotaRecalculation(const COleDateTime& odtExpected, const COleDateTime& odtNew);
    // Signalled while the quota may be used; reset while it is set up or recalculated.
    bool IsQuotaUsable() const;
    bool WaitQuotaUsable(DWORD dwMilliseconds) const;
    void SetQuotaUsable(bool bUsable);
    bool IsDataStructureChecked() const { return m_bDataStructureChecked.load(); }
    bool IsSemiOpensLoaded() const { return m_bSemiOpensLoaded.load(); }

    // ---- Interview updates on the survey thread (each frees what it owns on every path) ----
    void RemoveInterviewFromThread(LONG nCallId, LONG nInterviewId);
    void AddContactInInterviewFromThread(std::shared_ptr<CContact> pContact);
    void ResetInterviewStateFromThread(LONG nCallId, LONG nInterviewId);
    // The record stays the caller's.
    void DoSurveyDataEndKeyInFromThread(LONG nInterviewId, LONG nAgentId, const CDodeveSaisie* pMask);
    void DoSurveyDataEndInterviewFromThread(LONG nCallId, LONG nInterviewId, std::unique_ptr<CEndedInterview> pEnded);

    // ---- Interviews from interviewer clients ----
    // True when the interview was dealt with: stored, refused as older, or dropped for an appointment.
    bool DoReadInterviewFromCati(LONG nClientAgentId, LONG nInterviewerId, LONG nLocationId, LONG nOutboundGroupId,
                                 const CContact& contact, bool bAppointment, bool bCompletedCall, bool bHandOver,
                                 bool bKeyIn);
    bool FindInterview(const CDodeveSaisie& mask, LONG& nInterviewId, bool& bCompleted, COleDateTime& odtEndUTC);
    // nInterviewId -1 when not found.
    bool GetInterviewIdFromGuid(const CGuid& guid, LONG& nInterviewId);
    bool FindKeyInInterviews(LONG nAgentId, const CPropertyList& keys, const std::vector<CString>& arrUnused);
    bool IsExistingInterview(const CGuid& guid, bool* pbCompleted);
    // nKind 0: the quota category, otherwise the skill category.
    bool GetInterviewCategory(std::shared_ptr<CDodeveSaisie> pMask, int nKind, CContactCategory& category);
    // True when the file was written.
    bool SaveInterviewToFile(const CString& strError, LONG nCallId, std::shared_ptr<CDodeveSaisie> pMask);

    // ---- Writing interviews into the survey data ----
    // True when the operation took the bytes (moved from arrData); false leaves them with the caller.
    bool WriteInterviewFromMemory(LONG nAgentId, std::vector<BYTE>& arrData, LONG nInterviewId, int nCompletionMode,
                                  int nSourceId, bool bExisting, std::shared_ptr<CWebInterviewRequest> pWebRequest);
    bool WriteInterviewResult(int nInterviewId, int nResult, int nSubResult, int nValue4);
    int GetInterviewsForAgent(LONG nAgentId);
    void GetRevision(LONG& nRevisionId, COleDateTime& odtRevision);
    // -1 on failure.
    int GetAvailableSeedForCapi(LONG nAgentId);

    // ---- Interview data for clients ----
    // Result codes as the API answers them.
    int GetInterviewData(int nSourceId, LONG nInterviewId, LONG* pSeed, CFile* pFile, LONG* pAgentId);
    int GetInterviewDataAsXML(int nSourceId, LONG nInterviewId, CString* pXml, bool bRestricted);
    // True when the interview is being sent.
    bool SendContactInterview(LONG nAgentId, const CContact& contact);
    void SendInterviewToAgent(LONG nAgentId, LONG nInterviewId, LONG nCallId);
    void SendInterviewToSupervisor(int nSourceId, LONG nInterviewId);
    void AnswerInterviewDataRequest(int nSourceId, LONG nReference, LONG nInterviewId, int nFormat, bool bRestricted);
    void RequestInterviewForWeb(LONG nInterviewId, LONG nListId, LONG nContactId, const std::set<int>& setWebConnectionIds);
    void AnswerInterviewsDataRequest(int nSourceId, LONG nReference, const std::set<long>& setInterviewIds,
                                     const std::set<long>& setQuestionIds, const COleDateTime& odtFrom,
                                     const COleDateTime& odtTo, int nOption1, int nOption2);

    // ---- Interviews received outside the end-of-call flow ----
    bool AddInterviewFromXml(int nAgentId, const CString& strXml, int nOrigin);
    // Keeps a copy of interview bytes an interviewer client sent during the call until the interview's
    // end takes them; a later copy for the call replaces it. Always true.
    bool StoreInterviewFromCati(LONG nCallId, const BYTE* pData, UINT nLength);
    bool HasInterviewFromCati(LONG nCallId);
    // Takes the call's bytes out of the buffer as a record; empty on failure.
    std::shared_ptr<CDodeveSaisie> GetInterviewFromCati(LONG nCallId);
    // True when an entry was there.
    bool RemoveInterviewFromCati(LONG nCallId);
    bool SaveInterviewResponses(const CGuid& guid, const CStringArray& arrQuestions, const CStringArray& arrValues,
                                CContact* pContact);
    bool GetInterviewResponses(const CGuid& guid, CStringArray& arrQuestions, CStringArray& arrValues);
    bool SetInterviewCompleted(const CGuid& guid);

    // ---- Operations of later issues ----
    bool DeleteInterviews(int nSourceId, const std::vector<int>& arrInterviewIds);
    bool SendFoundInterviews(int nSourceId, int nValue, const std::vector<DWORD>& arrInterviewIds, SHORT nFlags,
                             const CString& strText);
    bool SendFoundInterviewIDs(int nSourceId, int nValue, const CFindSurveyInterviewsFilter* pFilter);
    bool WriteContactInterview(const std::shared_ptr<CContact>& pContact);
    bool RecalculateQuotaCategories(bool bValue1, bool bValue2, const std::vector<LONG>* pListIds, bool bValue3);
    bool RefreshContactListCategories(bool bValue1, bool bValue2);
    void UpdateEncryption();
    void RecalculateSkillCategories(bool bLists, bool bValue);
    bool VerifyQuotaCategoryDefinition(bool bForce, bool bManageQuotaUsable);
    bool DeleteQuotaCategoryMapping(LONG nSurveyId);

    // ---- Contacts in use and the live quota counts ----
    // Use states of the register of contacts in use.
    enum { CONTACT_NOT_IN_USE = 0, CONTACT_RUNNING = 1, CONTACT_RESERVED = 2 };
    // The contact is taken into use (running or reserved); a late write leaves the appointment and
    // availability counts alone.
    void UpdateQuotaForContactInUse(const CContact& contact, LONG nUseState, bool bLateWrite);
    // The contact is released; bFinal when it will not be offered again or its interview is being stored.
    void UpdateQuotaForContact(const CContact& contact, bool bFinal);
    // The previous state (0 when not registered); state 0 removes the entry.
    LONG SetContactUseState(LONG nListId, LONG nContactId, LONG nState);
    // Per category: (appointments inside the quota, all appointments), for all lists of the survey.
    void SetAppointmentCounts(const std::map<CContactCategory, std::pair<LONG, LONG>>& mapCounts);
    // 0 without quota.
    LONG GetRunningCount();
    // Left as it is when the quota lock times out or there is no quota.
    void GetReachedCategories(std::list<CContactCategory>& lstCategories);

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

private:
    // Pieces of Load, each run with the survey locks held as writers.
    void CheckDataStructure(const CString& strName);
    // False when the quota could not be set up (the load then fails).
    bool SetUpQuota(CQuotaQel& quota, const CString& strName, bool bWasLoaded, bool bReload, bool& bUpdatingCategories);
    // The task's default language from the questionnaire's, handed to the main thread when it differs.
    void UpdateDefaultLanguage(const CSurveyTask& task);
    void ReadQuotaRuntimeValues();
    void VerifySurveyFile(const CSurveyTask& task);
    // The member of the key kind; null (asserted) for another kind.
    std::shared_ptr<CEncryptionKey>* KeySlot(int nKind) const;
    std::shared_ptr<CEncryptionKey> KeyOfKind(int nKind) const;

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

    // The response lookups of closed questions: question code to (response text in lower case to index).
    struct CImportMaps {
        CReaderWriterLock lock;
        bool bBuilt = false;
        std::map<LONG, std::map<CString, int>> mapSingleResponse;
        std::map<LONG, std::map<CString, int>> mapMultipleResponse;
    };

    std::atomic<bool> m_bDataStructureChecked{false};
    std::atomic<LONG> m_nInterviewCompletionNotifications{0};
    std::atomic<LONG> m_nQuestionChangedNotifications{0};
    CReaderWriterLock m_lckEventSources;
    // Interview event type to the API connections subscribed to it.
    std::map<int, std::set<IApiSocket*>> m_mapEventSources;
    // Guarded by m_csEncryption; a getter takes a key from the survey task's stored bytes when none is set.
    mutable std::shared_ptr<CEncryptionKey> m_pKeyRegularQuestions;
    mutable std::shared_ptr<CEncryptionKey> m_pKeyAnonymizedQuestions;
    mutable std::mutex m_csEncryption;
    bool m_bEncryptAllQuestions = false;
    std::set<LONG> m_setNonEncryptedQuestions;
    std::shared_ptr<CSurveyData> m_pSurveyData;
    mutable CEvent m_evtQuotaUsable{TRUE, TRUE};
    CReaderWriterLock m_lckSkillData;
    std::map<CContactCategory, CString> m_mapSkillCategories;
    CContactCategoryDefinition m_SkillCategoryDefinition;
    atomic_shared_ptr<COleDateTime> m_timeLastReload;
    atomic_shared_ptr<COleDateTime> m_timeAuxiliary;
    atomic_shared_ptr<COleDateTime> m_timeLastQuotaRecalculation;
    CReaderWriterLock m_lckSubSurveyLocks;
    std::vector<std::shared_ptr<CSubSurveyLock>> m_arrSubSurveyLocks;
    mutable std::mutex m_csShortcuts;
    std::shared_ptr<const std::map<LONG, CString>> m_pMapShortcuts;
    CImportMaps m_Imports;
    // Call id to the interview bytes an interviewer client sent, until they are stored.
    std::map<LONG, std::shared_ptr<CMemFile>> m_mapCatiInterviews;
    std::mutex m_csCatiInterviews;
    std::shared_ptr<CQuestionnaire> m_pQuestionnaireUpdate;
    std::atomic<bool> m_bSemiOpensLoaded{false};

    // List id -> contact id -> use state; an inner map stays once made.
    CReaderWriterLock m_lockContactsInUse;
    std::map<LONG, std::map<LONG, LONG>> m_mapContactsInUse;
    // Registered quota categories with their tokens.
    mutable std::mutex m_mutexQuotaCategories;
    std::map<CContactCategory, std::vector<int>> m_mapQuotaCategories;
};

namespace surveystate {

// Survey tasks locked from now on get the server's state.
void InstallStateFactory();

}  // namespace surveystate
