// CContactList: the server's contact list, joined to the contact-list registry. Constructed with an Id
// above 0 it makes its run-time state (CContactListState) at once, so a list loaded from the configuration
// database enters the registry with the state it was filled with; constructed without an Id it is the
// default list.
//
// The list keeps nothing of a running list itself: its threads, flags, counters and contact sets live in
// the state, which every version shares. The members that reach it (contactlistruntime.cpp) take a
// counted reference to the state for the call and answer a default without one; a stored list without
// a state is a programming error and is reported.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/lists/contactlistbase.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/lists/contactrequestparams.h"
#include "platform/synch.h"
#include "platform/variant.h"
#include "model/lists/listruntimestate.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/synch.h"

class CCall;
class CAgent;
class CContactListDB;
class CFindContactNestedCondition;
class CSurveyTask;
struct FindContactRequest;
class CMonitorNextCallData;
class CPropertyList;
namespace listoperations {
class IListJobInstance;
}

class CContactList : public CContactListBase, public CLFObjectMapClass<CContactList, CContactList> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CContactList, CContactList>::GetName;

    CContactList();
    explicit CContactList(LONG nId);
    CContactList(const CContactList& other) = default;
    CContactList& operator=(const CContactList& other) = default;
    ~CContactList() override = default;

    CQelObject* Clone() const override { return new CContactList(*this); }
    // The list part by assignment; the server part is the shared state, which the versions already share.
    void AssignFrom(const CQelObject& other) override;
    // A stored list gets its run-time state with the token, unless it has one already.
    void Lock() override;
    bool IsEqualTo(const CQelObject& other) const { return CContactListBase::IsEqualTo(other); }

    // The field definitions of the list's own table (bExternal false) or of its external data: its
    // contact-list file with the field roles, or the table of its data source. False without a connection
    // string, without a free file-database slot within 5 s, or on a database error.
    bool ReadFields(std::vector<CContactListField>& vecFields, bool bExternal) const;
    using CContactListBase::ReadFields;
    // The fields of a contact-list file with their roles; false for an empty path.
    static bool ReadFieldsFromAccessFile(const CString& strPath, std::vector<CContactListField>& vecFields);
    static constexpr DWORD kAccessSlotWaitMs = 5000;
    COleDateTime GetStartTimeCallbacksSuspended() const;
    void SetStartTimeCallbacksSuspended(const COleDateTime& odtStart) const;
    // Idle: the list targets a task and no outbound group works on it for the list (the working agents,
    // defined by the server: server/lists/listupkeep.cpp); a change updates the call-back suspension.
    void UpdateIdle() const;
    // Whether some list of the registry names this one among its do-not-contact lists.
    void UpdateUsedAsDoNotContactList() const;
    LONG GetStateChangeCounter() const;

    // ---- Whole-list operations (defined by the server: server/lists/listfileactions.cpp, listupkeep.cpp,
    // listmailresults.cpp). Each records the action where it is one and posts to the worker. ---------------
    using JobInstancePtr = std::shared_ptr<listoperations::IListJobInstance>;
    // Worker message 1028: the list into a list file (a new temporary one when no path is given); the source
    // is told when it is done (main-thread message 1131).
    BOOL ExportToLst(int nSourceId, bool bPathGiven, const CString& strPath, bool bDeleteAfterExport) const;
    BOOL ExportToLst(const CString& strPath, bool bDeleteAfterExport) const;
    // The same as the server's own action, with the event set when the file is written (or deleted after a
    // failure).
    BOOL ExportToLstAndWait(const CString& strPath, const CSyncHandle& hEvent, bool bWithData) const;
    // Worker messages 1095 and 1101.
    void SwitchContactsFromWebToTelephony(int nSourceId, const COleDateTimeSpan& span, bool bOnlyMailed, bool bAbandoned,
                                          const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const;
    void SwitchContactsFromWebToTelephony(const COleDateTimeSpan& span, bool bOnlyMailed, bool bAbandoned) const;
    void SwitchContactsFromTelephonyToWeb(int nSourceId, bool bNotCalled, bool bAllCalled, const CCallResultPairs& pairs,
                                          const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const;
    void SwitchContactsFromTelephonyToWeb(bool bNotCalled, bool bAllCalled, const CCallResultPairs& pairs) const;
    // Worker message 1048; false without an external unique id field.
    using CContactListBase::UpdateWithExternalData;
    bool UpdateWithExternalData(int nSourceId, const std::vector<LONG>* pContactIds, const std::vector<CContactListField>& vecFields,
                                LONG nContactsToAdd, const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const;
    // The upkeep after a change of the list's settings.
    BOOL OnCallbackSettingsChanged(bool bOptionsChanged, bool bScriptChanged) const;
    BOOL RebuildFromCalls() const;
    BOOL RecomputeUnusedTimeZones() const;
    BOOL OnAppointmentSettingsChanged(bool bRebuild) const;
    BOOL RecomputeOrderPriority() const;
    // The agents of the outbound groups that work on the list's task; the largest value for a list that
    // targets a project.
    LONG GetWorkingAgentCount() const;
    // From when call-backs are suspended (telephony not running, or idle), saved; after more than 5 minutes
    // the called contacts' call-backs move on by the suspension (worker message 1073).
    void UpdateCallbackSuspension() const;
    static void GetTelephonyStateName(CString& strName, LONG nState);
    // Survey-wide requests to the global list thread: the survey's appointment counts once every list's
    // worker has done the work queued before (worker message 1096 to each), its appointment counts now
    // (1036), its category sizes (1037).
    static void RequestAppointmentCountsAfterQueues(const std::vector<LONG>& vecListIds, LONG nTaskId);
    static BOOL RequestSurveyAppointmentCounts(LONG nSurveyId, bool bListsWaitedFor);
    static BOOL RequestSurveyCategorySizes(LONG nSurveyId, bool bReset);
    // The availability details per quota token of the survey's lists, for a supervisor or API source (1038).
    static BOOL RequestSurveyAvailability(int nRequester, LONG nRequestId, LONG nSurveyId, const std::vector<LONG>& arrListIds, int nChannel);
    // The mail channel.
    static void StartListMailing(int nSourceId, LONG nListId, const CContactListMailingParameters& request,
                                 const JobInstancePtr& pJobInstance, const COleDateTime& odtTime);
    static void StopListMailing(int nSourceId, LONG nListId);
    BOOL RecordMailResult(const CContactBase& contact, LONG nMailType, LONG nResult) const;
    BOOL MarkMailBounced(LONG nContactId, LONG nMailType, bool bHardBounce) const;
    BOOL ResetDynamicFilterFailures(LONG nState, LONG nMailType) const;
    BOOL SetWebPriorityIndex(bool bOn) const;
    // -1 when the worker did not answer within 180 s.
    int GetCountContactsMailed(LONG nMailType) const;
    // The type of the last mail the contact was sent; -1 for none, or when the request thread did not answer
    // within 60 s.
    int GetLastMailType(LONG nContactId) const;
    // The request thread answers the web-interviewing server with the contact's unsubscribe page.
    BOOL RequestUnsubscribePage(LONG nContactId, LONG nWebConnectionId, const CString& strSocketName, LONG nReference) const;
    // Worker message 1100 to this list, the unsubscribe list.
    BOOL AddUnsubscribedContact(LONG nSourceListId, LONG nContactId, LONG nWebConnectionId, const CString& strSocketName,
                                LONG nReference) const;
    // The list's own unsubscribe settings when it has any, else the global mailing options'.
    LONG GetUnsubscribeListId() const;
    void GetUnsubscribeTemplate(CString& strTemplate) const;
    // The list's mailing log file in the folder of general setting 600; empty (logged) when the folder can
    // be neither found nor made.
    static void GetMailingLogPath(const CContactListBase& list, CString& strPath);
    // The contact's telephony state from its calls of the current recovery cycle, oldest first, by the
    // list's call-back options (contactlistcalls.cpp): last result, call count, over-call-back, derivation,
    // shift and time available. False, the state reset, when there are no calls.
    bool UpdateContactFromCallHistory(CContactBase& contact, const std::vector<CCall>& arrCalls) const;
    // After the history update of a contact whose call result is written back, or whose state is rebuilt
    // from its calls: runs the list's callback script, when the options in force hold one, preparing it
    // first when needed (contactlistscript.cpp). A derivation the script chose takes its telephone field;
    // an empty number leaves the contact over callback. False, logged, when the script failed; the
    // contact then keeps what the script applied before the failure. Worker thread only.
    bool UpdateContactWithScript(CContactBase& contact, const std::vector<CCall>& arrCalls) const;
    // Prepares the list's callback script from the options in force, logging why when it cannot be.
    bool CheckCallbackScript() const;
    // Whether the callback options in force hold a script.
    bool HasCallbackScript() const;
    // The end of a call: the call's time, offsets and results go into the contact after the call, with
    // the shift the call fell in and its position there; the worker writes the call and the contact
    // (message 1041, contactlistcallresult.cpp). With bWaitForInterviewResult the contact is written once
    // the interview's own result has arrived too.
    void WriteCallResult(const CSmartPtr<CContact>& pContactBefore, const CSmartPtr<CContact>& pContactAfter,
                         const CCall& call, bool bWaitForInterviewResult) const;
    // The survey's side of the same call (message 1064): the interview the survey stored (or dropped) for
    // the contact, with the categories it found; bApply puts them into the contact that waits for them.
    void PostInterviewResult(LONG nContactId, bool bApply, LONG nInterviewId, LONG nInterviewState,
                             const GUID& guidInterview, const CContactCategory& quotaCategory,
                             const CContactCategory& skillCategory, bool bQuotaReached) const;
    // The dynamic fields of a contact as delivered (delivered) brought to their values in the list
    // database (database): a value the database holds NULL is left as it is. True when a value was taken
    // over; bQuotaCategoryChanged tells whether the contact's quota category moved with them.
    bool MergeDynamicFields(CContactBase& delivered, const CContactBase& database, LONG nTaskId, bool& bQuotaCategoryChanged) const;
    // A delivered contact's dynamic fields read again from the list's external data (request thread,
    // 60 s) and merged in; the request thread writes what changed. False when they could not be read.
    // Never on the main thread (defined by the server: server/lists/listcontactupdates.cpp).
    bool RefreshDynamicData(LONG nTaskId, CContact& contact, bool& bQuotaCategoryChanged) const;
    // A contact changed by its agent: the worker writes it (message 1040) and its exported fields (1042)
    // and, when asked, checks it against the do-not-contact lists again (1080). Defined by the server.
    void PostContactUpdate(const CContact& contact, bool bRecheckDoNotContact) const;
    // Stores the time-out in the server state and in the shared state; true only when both took it.
    bool SetLockTimeout(DWORD dwTimeout) const override;
    // The wait time-out of the general settings, or 15000 ms while they are not loaded.
    static DWORD GetConfiguredLockTimeout();

    // ---- Changes to sets of contacts (defined by the server: server/lists/listcontactactions.cpp) ---------
    // Each records the change as a supervisor action of the source and posts it to the worker, which answers
    // an API source with its request id; the short forms act as the local administration session. The
    // short forms that the list's base declares reach the server's operations through what it installs
    // (contactlistactions.cpp); without it they change nothing.
    class IContactActions {
    public:
        virtual ~IContactActions() = default;
        virtual void SetCallNow(const CContactList& list, const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow) = 0;
        virtual void Recover(const CContactList& list, const std::vector<LONG>& arrIds) = 0;
        virtual void SetPriority(const CContactList& list, const std::vector<LONG>& arrIds, double dPriority) = 0;
        virtual void SetTimeZone(const CContactList& list, const std::vector<LONG>& arrIds, LONG nTimeZoneId) = 0;
        virtual void SetField(const CContactList& list, const std::vector<LONG>& arrIds, const CContactListField& field,
                              const _variant_t& value) = 0;
        virtual void ChangeMode(const CContactList& list, const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode) = 0;
        virtual void SetAppointmentAgent(const CContactList& list, const std::vector<LONG>& arrIds, LONG nAgentId) = 0;
    };
    static void SetContactActions(IContactActions* pActions);
    void SetContactsCallNow(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow) const;
    void SetCallNow(const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow) override;
    void RecoverContacts(int nSourceId, const std::vector<LONG>& arrIds) const;
    void RecoverContacts(const std::vector<LONG>& arrIds) override;
    void SetContactsPriority(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, double dPriority) const;
    void SetPriority(const std::vector<LONG>& arrIds, double dPriority) override;
    void SetContactsTimeZone(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, LONG nTimeZoneId) const;
    void SetTimezone(const std::vector<LONG>& arrIds, LONG nTimeZoneId) override;
    // A field with the role of external id, telephone or e-mail has the contacts re-checked against the
    // do-not-contact lists after the change.
    void SetContactsField(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, const CContactListField& field,
                          const _variant_t& value) const;
    void SetFieldValue(const std::vector<LONG>& arrIds, const CContactListField& field, const _variant_t& value) override;
    void ChangeContactsMode(int nSourceId, const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode) const;
    void SwitchContactMode(const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode) override;
    void ResetContactsInterview(int nSourceId, const std::vector<LONG>& arrIds) const;
    void ResetContactsInterview(const std::vector<LONG>& arrIds) const;
    // Worker message 1071: the contact's row forgets its survey interview (no supervisor action).
    BOOL ResetSurveyLinkInfo(LONG nContactId) const;
    // Takes over the caller's heap array (null: an empty set).
    void SetContactsAppointmentAgent(int nSourceId, std::vector<LONG>* pIds, LONG nAgentId) const;
    void AssignAgent(const std::vector<LONG>& arrIds, LONG nAgentId) override;
    // The contacts (none: all) marked anew against the do-not-contact lists; nothing on such a list itself.
    void RecheckDoNotContact() const;
    void RecheckDoNotContact(const std::vector<LONG>& arrIds) const;
    // For a do-not-contact list: every list that uses it re-checks all its contacts.
    void RecheckListsUsingDoNotContactList() const;
    // A search over the lists in the given order from the first contact id, at most nMaxResults; recorded
    // with its "FindContactParams" document. Criteria with "Queued" run on the first list's worker.
    static void FindContacts(int nSourceId, const std::vector<LONG>& arrListIds, LONGLONG nReplyTarget, LONG nReplyValue,
                             const CPropertyList* pCriteria, LONG nFirstContactId, LONG nMaxResults);
    static CString FindContactParamsText(const std::vector<LONG>& arrListIds, LONG nFirstContactId, LONG nMaxResults,
                                         const CPropertyList* pCriteria);
    // An API client's search (request nRequestId) with its criteria as a tree of conditions, from after the
    // contact id on the first list; always on the lists' request threads. The criteria are taken over.
    static void FindContactsByXml(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrListIds,
                                  std::shared_ptr<const CFindContactNestedCondition> pCriteria, LONG nLastContactId, LONG nMaxResults);
    // The document of such a search: "LastContactIdOnFirstList" in its "Range", the criteria's own XML under "Criteria".
    static CString FindContactParamsXmlText(const std::vector<LONG>& arrListIds, LONG nLastContactId, LONG nMaxResults,
                                            const CFindContactNestedCondition* pCriteria);
    // The list's appointments, of the quota tokens' categories when tokens are given.
    void FindAppointments(int nSourceId, LONG nUnused, LONGLONG nReplyTarget, LONG nReplyValue, const std::vector<int>& arrQuotaTokens) const;

    // ---- Statistics over lists (defined by the server: server/lists/liststatsrequests.cpp) ----------------
    // Posted to the global list thread, which gathers and hands them to the requester; nothing for no lists.
    static void RequestCallStats(LONG nRequester, LONGLONG nReference, UINT nReplyMessage, LONG nAgentId,
                                 const std::vector<LONG>& arrListIds, const COleDateTime& odtSince);
    static void RequestContactStats(LONG nRequester, LONG nRequesterKind, LONGLONG nReference, UINT nReplyMessage, LONG nKind,
                                    const std::vector<LONG>& arrListIds, const COleDateTime& odtSince);
    // The two arrays of 32 call counts (all time, since the time) added over the lists that answered
    // within 60 s; blocks the caller meanwhile.
    static void GetStatsPerCall(LONG nAgentId, const std::vector<LONG>& arrListIds, const COleDateTime& odtSince,
                                std::vector<std::vector<int>>& arrTotals);
    // The lists' arrays of the kind merged position by position; none when no list answered.
    static void GetStatsPerContact(LONG nKind, const std::vector<LONG>& arrListIds, const COleDateTime& odtSince,
                                   std::unique_ptr<std::vector<std::vector<int>>>& pMerged);
    // The records of an external table meeting the condition (none: all): -1 the source does not open, -2
    // a database error (its text in strError), -3 any other failure.
    static LONG CountExternalRecords(const CString& strDSN, const CString& strTable, const CString& strCondition, CString& strError);
    static bool GetExternalRecordCount(const CString& strDSN, const CString& strTable, const CString& strCondition, LONG& nCount,
                                       CString& strMessage);

    // ---- Reaching the run-time state (contactlistruntime.cpp) ---------------------------------------------
    // Sends answer 0, 1460 (time-out), 1223 (suspended), 1287 (not queued) or 1627 (no thread).
    BOOL PostToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const;
    DWORD SendToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds) const;
    BOOL PostToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const;
    DWORD SendToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds) const;
    bool IsListThreadRunning() const;
    bool IsRequestThreadRunning() const;
    bool StartThreads() const;
    bool StopThreads(bool bWait) const;
    bool SuspendThreads() const;
    bool ResumeThreads() const;
    bool ReinitializeThreads(bool bQuotaNoInterview, bool bQuotaInterview, bool bSkillNoInterview, bool bSkillInterview,
                             bool bFilteredInterviews) const;
    bool EnsureListThreadStarted(bool bWait) const;
    // The import the worker runs when it first starts the new list (the list's update hands it over).
    void SetPendingImport(std::unique_ptr<CContactListThreadBase::SImportRequest> pRequest) const;
    bool EnsureRequestThreadStarted(bool bWait, int nSeconds) const;
    // The lock time-out from the settings; a running worker re-reads its timers.
    void ApplySettings() const;
    LONG GetTableVerificationStatus() const;
    bool AreTablesVerified() const;
    bool ResetTableVerificationStatus() const;
    bool SetTableVerificationStatus(LONG nStatus) const;
    // Asks the worker to verify the tables and waits up to five minutes for it.
    bool WaitForTablesVerified() const;
    bool IsQuotaRecalculationPending() const;
    // Running, not paused, telephony state running and not busy.
    bool IsTelephonyRunning() const;
    bool HasContactsAvailableIgnoringQuota() const;
    bool SetHasContactsAvailableIgnoringQuota(bool b) const;
    bool IsTelephonyStartRequested() const;
    bool SetTelephonyStartRequested(bool b) const;
    bool IsTelephonyStopRequested() const;
    bool SetTelephonyStopRequested(bool b) const;
    // Local time; a time not in the future changes nothing.
    bool BlockUntil(const COleDateTime& odtEndLocal) const;
    bool BlockForSeconds(LONG nSeconds) const;
    bool Unblock() const;
    bool IsBlocked() const;
    // At shut-down: a running list that is not idle remembers since when its call-backs wait.
    void MarkCallbacksSuspended() const;
    COleDateTime GetNextTimeAvailable() const;
    bool SetNextTimeAvailable(const COleDateTime& odt) const;
    COleDateTime GetCategorySizesTime() const;
    LONG GetCategoriesQuotaVersion(bool bInterview) const;
    bool SetCategoriesQuotaVersion(bool bInterview, LONG nVersion) const;
    LONG GetStateVersion() const;
    bool IsFullStateUpdateNeeded(LONG nVersionSeen) const;
    bool IncrementStateVersion(bool bFullChange) const;
    // Worker message 1085: the category sizes recounted (skills for telephony, else quota for web).
    BOOL PostCategorySizesUpdate(bool bSkill) const;

    // ---- Contacts held and category bookkeeping (contactlistruntime.cpp) ---------------------------------
    void AddContactInCall(const CSmartPtr<CContact>& pContact, bool bUpdateCounts) const;
    void RemoveContactInCall(const CSmartPtr<CContact>& pContact, bool bWriteBack) const;
    bool HasContactInCallForTask(LONG nTaskId) const;
    void GetContactIdsInCall(std::vector<LONG>& arrIds) const;
    CSmartPtr<CContact> FindContactByCallId(LONG nCallId) const;
    void AddSelectingContact(const CSmartPtr<CContact>& pContact) const;
    // The end of a selection: the contact leaves the selecting set (or the broadcast set) and, with
    // bUpdateCounts, counts as available again unless it went into a call.
    bool EndContactSelection(const CContact& contact, bool bInCall, bool bUpdateCounts, bool bBroadcastToo) const;
    bool ReleaseContact(const CContact& contact, bool bInCall, bool bUpdateCounts) const
    {
        return EndContactSelection(contact, bInCall, bUpdateCounts, false);
    }
    bool IsSelectingContact(LONG nContactId) const;
    CSmartPtr<CContact> GetSelectingContact(LONG nContactId) const;
    bool GiveBackChangedContact(const CContact& contactDelivered, const CContact& contactChanged, bool bBroadcastToo) const;
    void AddBroadcastContact(const CSmartPtr<CContact>& pContact) const;
    bool RemoveBroadcastContact(const CSmartPtr<CContact>& pContact, bool bRelease) const;
    bool IsBroadcastContact(LONG nContactId) const;
    void ClearBroadcastContacts() const;
    bool HasFreeBroadcastSlot() const;
    void AddWebReservation(const CSmartPtr<CContact>& pContact) const;
    void ReleaseWebReservation(LONG nContactId) const;
    void ClearWebReservations() const;
    // The ids the list database must not hand out (with bInCall also those in a call).
    void GetHeldContactIds(std::vector<LONG>& arrIds, bool bInCall) const;
    void UpdateHeldContactCategories(const std::map<LONG, CContactCategory>& mapCategories) const;
    bool SetLostCalls(const std::vector<CSmartPtr<CContact>>& arrContacts) const;
    bool TakeLostCall(LONG nContactId, CSmartPtr<CContact>& pContact) const;
    bool StoreRequestResult(LONG nRequestId, const CSmartPtr<CContact>& pContact) const;
    bool TakeRequestResult(LONG nRequestId, CSmartPtr<CContact>& pContact) const;
    // 0 without a state.
    LONG NextRequestId() const;

    void SetCategoryUnavailable(const CContactCategory& category, bool bUnavailable) const;
    void GetUnavailableCategories(std::vector<CContactCategory>& arrCategories) const;
    void ClearUnavailableCategories() const;
    void SetCategoryTimeAvailable(const CContactCategory& category, int nChannel, const COleDateTime& odtTime, LONG nAgentId) const;
    bool GetCategoryTimeAvailable(const CContactCategory& category, int nChannel, COleDateTime& odtTime, LONG nAgentId) const;
    bool ClearCategoryTimeAvailable(const CContactCategory& category, int nChannel) const;
    bool ClearCategoryTimesAvailable(int nChannel) const;
    bool ClearAgentCategoryTimesAvailable(LONG nAgentId) const;
    bool SetSkillCategoryTimeAvailable(const CContactCategory& category, const COleDateTime& odtTime, LONG nAgentId) const;
    bool GetSkillCategoryTimeAvailable(const CContactCategory& category, COleDateTime& odtTime, LONG nAgentId) const;
    bool ClearSkillCategoryTimeAvailable(const CContactCategory& category) const;
    bool ClearSkillCategoryTimesAvailable() const;
    bool ClearAgentSkillCategoryTimesAvailable(LONG nAgentId) const;
    bool GetEarliestTimeAvailable(bool bSkill, int nChannel, COleDateTime& odtTime, LONG nAgentId) const;
    bool HasSkillContactsAvailable(const std::vector<CContactCategory>& arrSkillCategories, LONG nAgentId) const;
    void MakeContactAvailable(const CContactBase& contact, bool bAvailable, bool bAvailableNow) const;
    int GetCategorySizesTotal(int nChannel) const;
    void ClearCategorySizes() const;
    void DiscardCategoryQuotaCache() const;
    // The quota engine's notices (nothing while the worker thread does not run): a category's reached
    // flag for its contacts (1086 with the category); all reached flags again (1086 without; with
    // bStartWorker a stopped worker is started instead, 1025); the recount of available contacts (1087).
    void SetQuotaReached(const CContactCategory& category, bool bReached) const;
    void RecalculateQuotaReached(bool bStartWorker) const;
    void PostMessage1087(bool bFlag) const;
    // Forgets the categories the list set aside as reached.
    void ClearReachedCategories() const;
    bool RecalculateCategoriesNoInterview(bool bSkill) const;
    bool RecalculateCategoriesInterview(bool bSkill) const;
    bool RecalculateCategories(bool bSkill) const;
    void DumpState(CString& strText, LONG nAgentId) const;

    // Worker message 1043: the contact's in-call mark written (bInCall) or cleared.
    void PostContactInCall(const CSmartPtr<CContact>& pContact, bool bInCall, bool bUpdateCounts) const;

    // ---- List events (listeventdelegation.cpp) -------------------------------------------------------------
    using ListEventValues = std::vector<_variant_t>;
    // Worker message 1046: the worker reads the contact and runs the event at the given time.
    struct ListEventRecord {
        LONG nEventType = 0;
        ListEventValues* pValues = nullptr;
        LONG nContactId = 0;
        COleDateTime* pTime = nullptr;
        ~ListEventRecord()
        {
            delete pValues;
            delete pTime;
        }
    };
    // What runs an event's statements on its data source; the server installs it with the list-event
    // execution, and without one the events are passed over.
    using ListEventExecutor = void (*)(const CContactListEvent& event, LONG nListId, const CContactBase& contact,
                                       const ListEventValues* pValues, const COleDateTime& odtTime);
    static void SetListEventExecutor(ListEventExecutor pfnExecute);
    void PostListEvent(int nEventType, const ListEventValues* pValues, LONG nContactId, const COleDateTime& odtTime) const;
    void PostListEventNow(int nEventType, const ListEventValues* pValues, LONG nContactId) const;
    // Runs the list's event of the type, when the list has one.
    void ExecuteListEvent(int nEventType, const ListEventValues* pValues, const CContactBase& contact, const COleDateTime& odtTime) const;
    void ExecuteListEventNow(int nEventType, const ListEventValues* pValues, const CContactBase& contact) const;

    // ---- Definition (contactlistruntime.cpp) -------------------------------------------------------------
    // The other list's target, unless this list keeps its own (TargetId not -2 and the keep flag set).
    void TakeTargetFrom(const CContactListBase& other);
    // False, with the reason, when the list cannot serve the task.
    bool CheckUsableByTask(LONG nTaskId, CString& strError) const override;

    std::shared_ptr<CContactListState> GetListState() const;

    // ---- Next contact across lists (defined by the server: server/lists/listselection.cpp) ---------------
    // They run on the caller's thread, never on the main thread, and block it while the lists' request
    // threads answer; see contactrequestparams.h for the results.
    static int RequestNextContact(const std::vector<LONG>& vecListIds, bool bListsFinishFirst, const CContactRequestParams& request,
                                  CSmartPtr<CContact>& pContact, CContactRequestBatch* pBatch = nullptr);
    static int GetNextBestContactInLists(const std::vector<LONG>& vecListIds, const CContactRequestParams& request,
                                         CSmartPtr<CContact>& pContact, CContactRequestBatch* pBatch = nullptr);
    int GetNextBestContactInList(const CContactRequestParams& request, CSmartPtr<CContact>& pContact,
                                 CContactRequestBatch* pBatch = nullptr) const;
    // The categories to ask for and the lists to ask; excluded categories per list and the over-quota
    // categories of this call are read and kept. 0 or an error code.
    static int GetCandidateCategories(const std::vector<LONG>& vecListIds, const CContactRequestParams& request,
                                      std::vector<CContactCategory>& arrCandidates, std::vector<LONG>& vecListsToAsk,
                                      std::map<LONG, std::vector<CContactCategory>>& mapExcluded,
                                      std::list<CContactCategory>& lstOverQuota, const CContactRequestBatch* pBatch);
    // More than 8 candidates: 8 of them drawn at random (seeded with the tick count), in draw order.
    static void DrawCandidateCategories(std::vector<CContactCategory>& arrCandidates);
    // Posts one request to the list's request thread; the event is set when it has answered and the answer
    // is stored under the request id. None when nothing was posted.
    CSyncHandle PostContactRequest(const std::vector<CContactCategory>* pCategories, const CContactRequestParams& request,
                                   const std::vector<LONG>* pExcludedIds, bool bPeek, LONG& nRequestId) const;
    // One web contact of this list, reserving nothing.
    bool RequestWebContact(LONG nMailNumberFlag, LONG nMailNumber, CContact& contact) const;
    // The earliest time each category of the map has contacts (in: 3000-01-01 01:01:01 each); false when
    // the request thread did not answer within 60 s.
    bool GetCategoryTimesAvailable(bool bSkill, int nChannel, std::map<CContactCategory, COleDateTime>& mapTimes) const;
    // Worker message 1069: the category's earliest times per appointment agent computed anew.
    BOOL PostCategoryTimeAvailableUpdate(bool bSkill, const CContactCategory& category, int nChannel) const;
    // The recount of the contacts available now per quota category on the given list-database object; the
    // available counts, the state version and the next time available follow.
    bool UpdateCategorySizesNow(CContactListDB& db) const;
    // ---- Next-call simulation (server/lists/listnextcalls.cpp) ----------------------------------------------
    // Posts the simulation of the agent's next calls over the lists to the global list thread, which runs
    // it and hands the result to the requester.
    static void RequestNextCallStats(LONG nRequester, LONGLONG nReference, UINT nReplyMessage, LONG nAgentId,
                                     const std::vector<LONG>& vecListIds, bool bListsFinishFirst);
    // The agent's next 50 calls as the selection would give them now, reserving nothing; completed with the
    // contacts that become available later, in the order they do.
    static void GetStatsPerNextCall(LONG nAgentId, const std::vector<LONG>& vecListIds, bool bListsFinishFirst,
                                    std::vector<CMonitorNextCallData>& arrCalls);
    static constexpr size_t kNextCallsWanted = 50;
    // The candidate quota categories the agent may get have contacts for the agent now; true when the
    // list is busy (a lock not granted), so that it is still asked.
    bool HasQuotaContactsAvailable(const CSurveyTask& survey, const CAgent& agent) const;
    // The end of a contact search on one list (request-thread message 2034, worker message 1052): the
    // results go on to the next list of the search or to the requester; the request is taken over.
    static void FinishFindContacts(int nCode, std::unique_ptr<std::vector<CSmartPtr<CContact>>> pFound, FindContactRequest* pRequest,
                                   std::vector<LONG>* pListIds);
    // Contacts of this list that become available for the agent after the time; false when the request
    // thread did not answer within 60 s.
    bool GetContactsFutureAvailable(LONG nAgentId, const COleDateTime& odtStart, LONG nCount,
                                    std::vector<CSmartPtr<CContact>>& arrContacts) const;
    // An invalid quota category met on a contact: logged, and unless general setting 419 is off the list's
    // quota categories are recalculated, at most once in 180 s.
    void ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nSurveyId, LONG nListId,
                                    LONG nContactId) const;

protected:
    // Marks the state changed and tells the main thread.
    void NotifyStateChanged() const override;
    void NotifyAvailabilityChanged() const override;

private:
    // The state for a member's call; a stored list without one is reported.
    std::shared_ptr<CContactListState> StateForCall() const;
    bool Recalculate(bool bSkill, bool bNoInterview, bool bInterview) const;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CContactList>;
extern template class CLFObjectMapAccess<CContactList>;
extern template class CLFObjectLoop<CContactList>;
extern template class CLFObjectEdit<CContactList>;
extern template class CLFObjectMapClassBase<CContactList, CContactList>;
extern template class CLFObjectMapClass<CContactList, CContactList>;
