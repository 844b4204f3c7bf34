// A survey task as the server holds it: kept in the task registry and in its own view of it, with the
// survey's encryption keys. Its run-time state is made by the factory the server installs.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/surveyreloads.h"
#include "model/tasks/surveytaskbase.h"
#include "model/lists/quotacategorydata.h"
#include "model/quota/quotaimpact.h"
#include "model/tasks/surveytaskstate.h"

class CContact;
class CDodeveSaisie;
class CEncryptionKey;
class CFile;
class CFraudDetectionState;
class CGuid;
class CPropertyList;
class CQuestion;
class CQuestionnaire;
class CStringArray;
class CSurveyData;
struct CEndedInterview;
struct CSurveyReloadRecord;
struct CWebInterviewRequest;


// A member that every copy of its object starts afresh: the copy and the assignment leave it default.
template <class T>
struct CPerVersion {
    T value{};
    CPerVersion() = default;
    CPerVersion(const CPerVersion&) {}
    CPerVersion& operator=(const CPerVersion&) { return *this; }
};

class CSurveyTask : public CSurveyTaskBase, public CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>::GetName;

    // Encryption key kinds.
    static constexpr int KEY_DATA = 0;
    static constexpr int KEY_ANONYMIZED_DATA = 1;

    // Makes the survey state of a stored survey; without one installed the model's own state serves.
    using StateFactory = std::shared_ptr<CSurveyTaskSharedState> (*)(LONG nTaskId);
    static void SetStateFactory(StateFactory pfnFactory);
    static StateFactory GetStateFactory();

    CSurveyTask() = default;
    CSurveyTask(const CSurveyTask& other) = default;
    CSurveyTask& operator=(const CSurveyTask& other) = default;
    ~CSurveyTask() override = default;

    bool Reload(bool bWithLists) override;
    // A finished supervisor export: asks what to do with it and does it (model/tasks/surveyfiles.cpp).
    void HandleSupervisorExportFile(const CString& strPath, LONG nCount) const override;

    // The key bytes of a kind (KEY_DATA, KEY_ANONYMIZED_DATA); empty when the survey has none.
    const std::vector<BYTE>& GetEncryptionKeyData(int nKind) const { return m_arrKeys[nKind == KEY_DATA ? 0 : 1]; }
    void SetEncryptionKeyData(int nKind, std::vector<BYTE> arrKey) { m_arrKeys[nKind == KEY_DATA ? 0 : 1] = std::move(arrKey); }
    bool HasEncryptionKey(int nKind) const { return !GetEncryptionKeyData(nKind).empty(); }
    // A new key of the kind, sealed with the master key; false when none could be made.
    bool GenerateEncryptionKey(int nKind);
    // Brings the stored interview data in line with the keys.
    bool UpdateDataEncryption();

    // The state's quota lock; without a state the object's own lock, which guards nothing.
    CReaderWriterLock& GetQuotaLock() const;
    void SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds) const;

    // ---- The quota engine's requests (forwarded to the survey state; nothing without one) ----
    // An invalid category met by strCaller (interview id below 1: none); *pbStarted tells whether a
    // recalculation of the survey's quota categories was started.
    void ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                    bool* pbStarted) const;
    void RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens) const;
    void PostCompletedState(bool bCompleted) const;
    void PostCompletedCheck(DWORD dwDelayMs) const;
    void QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category, const CString& strBroker) const;
    // The quota's ranking (CQuotaQel::GetNextBestCategories); 104 without a quota. The caller holds the
    // survey lock and the quota lock.
    int GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff, bool& bIsListFirstPriority,
                              CQuotaCategoryTable& mapData, const std::vector<CContactCategory>& lstUnavailable,
                              std::list<CContactCategory>& lstReached, const CQuotaImpact::Vector* pPending,
                              LONG nPendingCount, const std::map<CContactCategory, LONG>* pInUse, bool bNotifyLists,
                              LONG nAgentId) const;

    // The number a contact's interview goes by (recording names, dialling): its call id while it has no
    // interview, else the seed it already carries; this build holds no survey data in memory to read one
    // from, so a seed still unknown is logged and answered 0. A seed found is kept in the contact.
    LONG GetSeedForContact(CContact& contact) const;

    // Moves the survey's interview data from its survey file into the survey database in the background;
    // false when the survey cannot do it. No survey data store exists in this build: always false.
    virtual bool StartDataImport(int nActorId, bool bFlag1, bool bFlag2);

    // ---- Set ready, reloads and completion ----
    using CTask::Load;
    using CTask::Unload;
    // A set-ready request that arrived while this version reloaded on its thread.
    struct PendingSetReady {
        UINT nReplyMessage = 0;
        LPARAM lReplyData = 0;
    };
    // Also queues requests (answered when the reload ends) while a reload runs on its thread.
    bool SetReady(int nReply, LPARAM lReplyData = 0) const override;
    // The survey's load through its state; bAnyThread lets a thread other than the survey thread load.
    bool Load(bool bReload, bool bAnyThread) const;
    virtual bool Unload(bool bTask, bool bResources, bool bData, bool bQuota, bool bSemiOpens) const;
    virtual bool ReadQuestionnaire() const;
    // Reload options of the set-ready thread.
    static constexpr LONG RELOAD_WITH_DATA = 0x200;
    // The reload options of the administration window's reload command, without and with the lists.
    static constexpr LONG RELOAD_ALL = 0xFFC;
    static constexpr LONG RELOAD_ALL_WITH_LISTS = 0xFFE;
    // After a data import: data, quotas and semi-open answers.
    static constexpr LONG RELOAD_AFTER_DATA_IMPORT = 0x70;
    static void SetReloads(ISurveyReloads* pReloads);
    static ISurveyReloads* GetReloads();

    // Marks the registry's version of the survey reloading and loads the survey on a thread of its own,
    // which posts the record with the result to the main thread and then answers the requests queued
    // meanwhile on that same version.
    void StartSetReadyOnThread(int nSession, LONG nSurveyId, std::vector<LONG> arrListIds, LONG nFlags) const;
    // Whether a reload runs on its thread for this version.
    bool IsSetReadyOnThread() const { return m_bSetReadyOnThread.value.load(); }
    // Whether the survey reached its target (the quota's check, else the completed count against the
    // minimum target); a change is stored and signalled.
    bool UpdateCompleted(bool bCheckFlag) const;
    // The other survey's run-time values ("AgentsOn", "Agents", "Completed", "Loading", "Importing",
    // "Exporting", "Sample") into this task's state.
    void CopyStateValuesFrom(const CSurveyTask& other);
    CString GetPropertiesString() const override;
    // Also requests a reload of the survey's data, quotas and semi-open answers: its result code.
    int EndDataImport(bool bClearFlag) const override;
    // The loaded questionnaire's last error, else "Unknown error".
    void GetQuestionnaireError(CString& strError) const;
    // Housekeeping of the per-thread survey data connections of all loaded surveys, served by the state
    // layer the server installs; nothing without one.
    using SurveyDataConnectionsHook = void (*)();
    static void SetSurveyDataConnectionsHooks(SurveyDataConnectionsHook pfnCloseIdle,
                                              SurveyDataConnectionsHook pfnReleaseThread);
    static void CloseIdleSurveyDataConnections();
    // The calling thread's connections, when it ends.
    static void ReleaseThreadSurveyDataConnections();
    // The main thread's notice 1361; nothing to do.
    void OnMainThreadNotice(int nValue1, int nValue2, void* pData, bool bFlag) const;

    // ---- Task operations the survey's state serves (model/tasks/surveytaskforward.cpp) ----
    using CTask::CancelUpdate;
    using CTask::CommitUpdate;
    using CTask::NotifyUpdateResult;
    using CTask::ReceiveUpdate;
    void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId) const override;
    void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum) const override;
    bool SendContactInterview(LONG nAgentId, const CContact* pContact) const override;
    bool DeleteInterviews(int nSource, const std::vector<int>& arrInterviewIds) const override;
    bool SaveToFile(const CString& strPath, CString* pError) const override;
    bool WriteToPackage(bool bWithData, bool bAnonymize, const CString& strPackageFolder, CMarkup* pContents,
                        CString* pError) const override;
    // The survey's own forms, with the web connection (0: not from one) and its text.
    virtual void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, LONG nWebConnectionId,
                               const CString& strWebText, int nRequestId) const;
    virtual void NotifyUpdateResult(int nSource, int nResult, const CString* pText, LONG nWebConnectionId,
                                    const CString* pWebText, int nRequestId) const;
    virtual void CommitUpdate(int nSource, LONG nWebConnectionId, const CString* pWebText, int nRequestId) const;
    virtual void CancelUpdate(int nSource, LONG nWebConnectionId, const CString* pWebText, int nRequestId) const;
    virtual void AddQuotaCategoryMapping(const CContactCategory& category, const std::vector<int>& arrTokens) const;

    // ---- The survey as a whole, forwarded to its state (server/surveys/surveytaskforward.cpp) ----
    void GetRevision(LONG* pRevisionId, COleDateTime* pRevisionDate) const;
    CString GetQuestionShortcut(LONG nQuestionCode) const;
    bool GetQuestionsAsXML(const std::vector<LONG>& arrQuestionCodes, CString& strXml, bool bValue1, bool bValue2) const;
    int UpdateQuestionForAPI(int nSource, const CString& strQuestionXml, CString& strResultXml) const;
    int UpdateSubSurveyForAPI(int nSource, CQuestionnaire* pSubSurvey, int nValue) const;
    void SetEncryptionKey(int nKind, const std::vector<BYTE>& arrKeyBytes) const;
    void GetEncryptionKeyBytes(int nKind, std::vector<BYTE>& arrKeyBytes) const;
    std::shared_ptr<CEncryptionKey> GetEncryptionKey(int nKind) const;
    void GetEncryptionSettings(bool& bEncryptAll, std::set<LONG>& setNonEncrypted) const;
    void SetEncryptionSettings(bool bEncryptAll, const std::set<LONG>& setNonEncrypted) const;
    void UpdateEncryption() const;
    void RefreshAfterDataImport(bool bFull) const;
    void AddWebConnection(LONG nWebConnectionId) const;
    void EnsureWebConnection(LONG nWebConnectionId) const;
    void RemoveWebConnection(LONG nWebConnectionId) const;
    bool IsPublishedOnWebConnection(LONG nWebConnectionId) const;
    COleDateTime GetLastReloadTime() const;
    void SetLastReloadTime(const COleDateTime& odt) const;
    int GetInterviewCompletionNotificationCount() const;
    void SetInterviewCompletionNotificationCount(int nCount) const;
    int GetQuestionChangedNotificationCount() const;
    void SetQuestionChangedNotificationCount(int nCount) const;
    // Left unchanged without a survey state.
    void GetFraudDetection(CFraudDetectionState& state) const;
    // Start the survey's threads first when the target one does not run.
    int PostToSurveyThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const;
    int PostToSurveyWriteThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const;
    void StopThreads(bool bWait, bool bAlsoWriteThread) const;
    void SuspendThreads() const;
    void ResumeThreads() const;
    void AppendStateDescription(CString& strText, int nValue) const;
    std::shared_ptr<CSurveyData> GetSurveyData() const;
    COleDateTime GetAuxiliaryTime() const;
    void SetAuxiliaryTime(const COleDateTime& odt) const;

    // ---- Interview operations, forwarded to the state (server/surveys/surveytaskforward.cpp) ----
    bool DoReadInterviewFromCati(LONG nClientAgentId, LONG nInterviewerId, LONG nLocationId, LONG nOutboundGroupId,
                                 const CContact& contact, bool bAppointment, bool bCompletedCall, bool bHandOver,
                                 bool bKeyIn) const;
    // False leaves the bytes with the caller.
    bool WriteInterviewFromMemory(LONG nAgentId, std::vector<BYTE>& arrData, LONG nInterviewId, int nCompletionMode,
                                  int nSourceId, bool bExisting, std::shared_ptr<CWebInterviewRequest> pWebRequest) const;
    bool WriteInterviewResult(int nInterviewId, int nResult, int nSubResult, int nValue4) const;
    void AddContactInInterviewFromThread(std::shared_ptr<CContact> pContact) const;
    void RemoveInterviewFromThread(LONG nCallId, LONG nInterviewId) const;
    void ResetInterviewStateFromThread(LONG nCallId, LONG nInterviewId) const;
    void DoSurveyDataEndInterviewFromThread(LONG nCallId, LONG nInterviewId, std::unique_ptr<CEndedInterview> pEnded) const;
    void DoSurveyDataEndKeyInFromThread(LONG nInterviewId, LONG nAgentId, const CDodeveSaisie* pMask) const;
    bool IsExistingInterview(const CGuid& guid, bool* pbCompleted) const;
    bool FindKeyInInterviews(LONG nAgentId, const CPropertyList& keys, const std::vector<CString>& arrUnused) const;
    int GetInterviewsForAgent(LONG nAgentId) const;
    int GetAvailableSeedForCapi(LONG nAgentId) const;
    bool StoreInterviewFromCati(LONG nCallId, const BYTE* pData, UINT nLength) const;
    bool RemoveInterviewFromCati(LONG nCallId) const;
    bool SaveInterviewResponses(const CGuid& guid, const CStringArray& arrQuestions, const CStringArray& arrValues,
                                CContact* pContact) const;
    bool GetInterviewResponses(const CGuid& guid, CStringArray& arrQuestions, CStringArray& arrValues) const;
    bool SetInterviewCompleted(const CGuid& guid) const;
    bool AddInterviewFromXml(int nSource, const CString& strXml, int nOrigin) const;
    void SendInterviewToAgent(LONG nAgentId, LONG nInterviewId, LONG nCallId) const;
    void SendInterviewToSupervisor(int nSourceId, LONG nInterviewId) const;
    void RequestInterviewForWeb(LONG nInterviewId, LONG nListId, LONG nContactId, const std::set<int>& setWebConnectionIds) const;
    void AnswerInterviewDataRequest(int nSourceId, LONG nReference, LONG nInterviewId, int nFormat, bool bRestricted) const;
    void AnswerInterviewsDataRequest(int nSourceId, LONG nReference, const std::set<long>& setInterviewIds,
                                     const std::set<long>& setQuestionIds, const COleDateTime& odtFrom,
                                     const COleDateTime& odtTo, int nOption1, int nOption2) const;
    // 104 without a survey state.
    int GetInterviewData(int nSourceId, LONG nInterviewId, LONG* pSeed, CFile* pFile, LONG* pAgentId) const;
    int GetInterviewDataAsXML(int nSourceId, LONG nInterviewId, CString* pXml, bool bRestricted) const;

    // ---- On the call path (server/surveys/surveycallpath.cpp) ----
    void PrepareContact(std::shared_ptr<CContact> pContact) const;
    // Posts the interview hand-off block; flag 3 (hand-over) false or an unknown agent B posts nothing.
    bool HandInterview(LONG nAgentIdA, const CContact& contact, LONG nAgentIdB, bool bAppointment, bool bCompletedCall,
                       bool bHandOver, bool bKeyIn, bool bToSurveyThread) const;
    // The hand-off, or the reset of the interview and the release of the contact by its list.
    void EndInterview(LONG nAgentIdA, const CContact& contact, LONG nAgentIdB, bool bAppointment, bool bCompletedCall,
                      bool bHandOver, bool bToSurveyThread) const;
    void RemoveInterview(const CContact& contact) const;
    int StartCompletionTimer(UINT nMilliseconds) const;
    int PostSetCompleted(bool bCompleted) const;
    void PostQuotaCountUpdate(const CGuid& guid, const CContactCategory& category, const CString& strText) const;
    // True in every case.
    bool PostInterviewResult(int nInterviewId, int nResult, int nSubResult, int nValue4) const;
    int PostCapiRequest(LONG nSurveyId, LONG nAgentId, std::shared_ptr<std::atomic<LONG>> pCounter) const;
    // An interview file a supervisor sent.
    bool ImportInterviewData(int nSessionId, LONG nInterviewId, const BYTE* pData, UINT nSize) const;

    // ---- Skill minimums (model/tasks/surveyskillchecks.cpp) ----
    void GetSkillQuestionCodes(std::vector<LONG>& arrCodes) const;
    bool HasSkillMinimumOnQuestion(const CQuestion& question) const;
    // answers: question code to response code.
    bool AgentMeetsSkillMinimums(LONG nAgentId, const std::map<LONG, LONG>& mapAnswers) const;
    // The skill category definition's SQL part for one question; empty without a survey state.
    CString GetSkillCategoryQueryQuestionPart(LONG nQuestionCode, const CString* pValue,
                                              const CString* pCompleted) const;

protected:
    std::shared_ptr<CTaskSharedState> CreateState() const override;

private:
    // The reload thread's body: exit code 1, or 0 when the survey is gone. pVersion is the version the
    // reload was started on: its queued requests are answered and its flag cleared, also when a newer
    // version replaced it meanwhile.
    static UINT SetReadyOnThread(std::unique_ptr<CSurveyReloadRecord> pRecord,
                                 std::shared_ptr<const CSurveyTask> pVersion);
    static UINT SetReadyThreadEntry(LPVOID pParam);
    // Answers and empties the queued requests and clears the flag.
    void EndSetReadyOnThread(bool bReady) const;

    std::vector<BYTE> m_arrKeys[2];
    CUnguardedLock m_ownQuotaLock;
    // Per version; the first test of the flag is made without the lock.
    mutable CPerVersion<std::atomic<bool>> m_bSetReadyOnThread;
    mutable CPerVersion<std::mutex> m_csSetReady;
    mutable CPerVersion<std::list<PendingSetReady>> m_lstPendingSetReady;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSurveyTask, CTasks, CSurveyTask>;
extern template class CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>;
extern template class CLFObjectLoop<CSurveyTask>;
extern template class CLFObjectEdit<CSurveyTask>;
extern template class CLFObjectMapClassBase<CSurveyTask, CSurveyTask>;
