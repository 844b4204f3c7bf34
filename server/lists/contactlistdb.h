// CContactListDB: the access object of one contact list's database. Its parts hold the list connection and
// the connection to the list's external data source with the list's table names (contactlistconnection.h)
// and the statements and SQL built for the list (contactliststatements.h); it runs every operation on the
// list's contacts. One thread owns an object; it takes no locks.
//
// Nearly every operation first runs EnsureConnection under its own name ("CContactListDB::" and the
// method's name); a database error is reported through ReportDatabaseError, the connections are closed
// with force so that the next guard opens a fresh one, and the operation fails.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "model/lists/contactlistfield.h"
#include "model/lists/listruntimestate.h"
#include "platform/oledatetime.h"
#include "server/lists/contactlistconnection.h"
#include "server/lists/contactlistfind.h"
#include "server/lists/contactliststatements.h"
#include "server/lists/listcategorysource.h"

class CContactBase;
class CContact;
class CCall;
class CCallDetails;
class CContactListBase;
class CContactList;
class CQuestion;
class CContactCategoryDefinition;
struct CStatAppointment;
class CDbConnection;
class CDbStatement;
class CDbValue;
class CEncryptionKey;
class CListSql;
class CPropertyList;
class CBoundStatement;

// The object's parts: its connections (contactlistconnection.h), its statement set
// (contactliststatements.h) and the types of its contact search (contactlistfind.h).
class CContactListDB : public CContactListConnection, public CContactListStatements, public CContactListFindTypes {
public:
    explicit CContactListDB(LONG nListId);
    ~CContactListDB() override;
    CContactListDB(const CContactListDB&) = delete;
    CContactListDB& operator=(const CContactListDB&) = delete;

    // A result or sub-result that is not there; written as NULL.
    static constexpr SHORT kNoResult = static_cast<SHORT>(0x8000);

    // Re-targets the object; nothing is closed, the next Initialize rebuilds for the new list.
    void SetListId(LONG nListId);
    bool IsInitialized() const { return m_bInitialized; }

    // The connection guard: an open connection is only marked keep-open.
    bool EnsureConnection(const CString& strCaller, CString* pstrError = nullptr);
    // The operations' frame: the guard under the operation's name, then the operation; an error is reported,
    // closes the connections and fails.
    bool RunGuarded(const CString& strCaller, const std::function<bool()>& fnOperation);
    // A call row's time, offsets, shift, result, sub-result, agent and call ids, telephone and derivation,
    // from column nFirst on (NULL as 0 or empty).
    static CCall ReadCall(ado::Recordset& rs, SHORT nFirst);
    void CloseConnections(bool bForce);
    void DropIndex(const CString& strIndex);
    // Runs the guard and hands out the list connection (null when the guard fails).
    std::shared_ptr<ado::Connection> GetConnection(const CString& strCaller);

    // Marks the object initialised for its list id and takes the list's connection string and table names;
    // with bBuildStatements it reads the external source's fields and builds the field fragments, the
    // prepared statements and the selection command. bRecreateProcedure has nothing left to do: the
    // selection is one of the object's statements.
    bool Initialize(bool bBuildStatements, bool bRecreateProcedure);

    // Older tables kept local times: fill a UTC column, or an offset column (seconds), from a local-time
    // column, one UPDATE per stretch of constant offset of the server's zone. Only NULL targets are
    // written, so a second run changes nothing. False when the local column's range cannot be read.
    bool ConvertFieldToUTC(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                           const CString& strUTCField, const CString& strLocalField);
    bool SetUTCOffsetField(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                           const CString& strLocalField, const CString& strOffsetField);
    // True when the column holds at least one date-time.
    bool GetDateTimeRange(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                          const CString& strField, COleDateTime& odtMin, COleDateTime& odtMax);
    // An error is logged and the next stretch goes on: always true.
    bool ConvertFieldToUTCForRange(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                                   const CString& strUTCField, const CString& strLocalField,
                                   const COleDateTime& odtStart, const COleDateTime& odtEnd, LONG nOffset);
    bool SetUTCOffsetFieldForRange(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                                   const CString& strLocalField, const CString& strOffsetField,
                                   const COleDateTime& odtStart, const COleDateTime& odtEnd, LONG nOffset);

    // ---- Contact rows ----------------------------------------------------------------------------------
    // Reads the contact columns and then the list's field columns of the current row, by position; a
    // contact id of -1 is read from the first column. For a list that is gone nothing is read.
    void ReadContact(CContactBase& contact, ado::Recordset& rs, LONG nContactId);
    // The column as the field type's variant; NULL for a NULL or empty column.
    static _variant_t ReadFieldValue(ado::Recordset& rs, SHORT nIndex, LONG nType);

    // Gives every contact its order priority by the list's order type (0 lowest id first, 1 highest id
    // first, 2 random), which breaks ties of equal priority in the working priority; the triggers recompute
    // each row. A do-not-contact list and an unknown type change nothing and succeed.
    bool UpdateListOrderPriority();
    bool UpdateListOrderPriority(const ConnectionPtr& pConnection);
    // Every call's call-back shift from the list's shifts in force (callshifts.cpp); NULL where none holds it.
    bool UpdateShiftForCalls();

    // ---- Contacts for telephony (contactselection.cpp) ---------------------------------------------------
    // What the running list and the agent give a selection: the ids of the contacts handed out, the blocked
    // quota categories, the agent's skill categories (none without an agent) and the time the list last
    // counted its available-now categories (invalid: the current time), so that selection and counts agree.
    struct STelephonySelectionInputs {
        std::vector<LONG> arrContactIdsInUse;
        std::vector<CContactCategory> arrBlockedCategories;
        std::vector<CContactCategory> arrSkillCategories;
        COleDateTime odtCategorySizeNow;
    };
    // The best contact for the agent read into the contact, with the priority it won with; its agent is
    // the appointment's agent unless the appointment was released to others. False when none is callable
    // or on an error; nothing in the database is changed.
    bool GetContactForTelephony(const std::vector<CContactCategory>* pAllowed, LONG nAgentId, CContact& contact,
                                const std::vector<LONG>* pExtraIds, bool bFirstUnused,
                                const STelephonySelectionInputs& inputs);
    // Sets the due flag of the callable contacts whose next-call time has come by odtNow (listdue.h),
    // writing only when there is such a contact. Selections are right without it and quicker after it;
    // GetContactForTelephony runs it at most once per kDueSweepPeriodMs.
    bool SweepDueContacts(const COleDateTime& odtNow);
    static constexpr ULONGLONG kDueSweepPeriodMs = 1000;
    // True when exactly one row changed; switching also sets the channel mode to telephony.
    bool SetContactInCall(LONG nContactId, bool bInCall, bool bSwitchToTelephony);
    // Writes the call (bUpdate: rewrites the row of its call id, or writes it when there is none; a call id
    // of 0 always writes a row), gives the call the contact's recovery time, appends the contact's calls of
    // its current recovery cycle to the history in time order and sets the contact's call count to them.
    bool WriteCallGetHistory(bool bUpdate, CContactBase& contact, CCall& call, std::vector<CCall>& arrHistory);

    // ---- A contact's state and the values of encrypted fields (contactwriteback.cpp) --------------------
    // Writes the contact's whole telephony state and its field values (not the external id; a value left
    // empty keeps the stored one). Without a connection it uses the list connection and also clears the
    // in-call and manual-appointment marks. True when exactly one row changed.
    bool UpdateContactAfterWriteCall(const CContactBase& contact, CADOConnection* pConnection = nullptr);
    // A value of the field type (docs/formats.md, "Encrypted field values") under an opened key; NULL for
    // no value, a type that is not encrypted, or a key that is not open. Decryption gives the type's
    // variant, NULL for bytes that do not decrypt.
    static _variant_t EncryptFieldValue(const CEncryptionKey& key, const _variant_t& value, LONG nType);
    static _variant_t DecryptFieldValue(const CEncryptionKey& key, const _variant_t& value, LONG nType);
    static _variant_t EncryptIntValue(const CEncryptionKey& key, int nValue);
    static _variant_t EncryptTextValue(const CEncryptionKey& key, const CString& strValue);
    // An opened copy of an encrypted field's key; null when the field has none or it does not open.
    static std::shared_ptr<CEncryptionKey> OpenFieldKey(const CContactListField& field);
    // A field's value as a statement takes it: NULL for no value, an encrypted field's value encrypted
    // (NULL when its key does not open), any other value as it is.
    static void BindFieldValue(CADOCommand& cmd, SHORT nIndex, const CContactListField& field, const _variant_t& value);
    // The contact's values of the statements' fields, all but the external id, from position n on.
    void BindContactFields(CADOCommand& cmd, SHORT& n, const CContactBase& contact);

    // ---- Single contacts (singlecontact.cpp) -------------------------------------------------------------
    // False, without a report and with the connection kept, when there is no such contact.
    bool GetContact(LONG nContactId, CContactBase& contact);
    // Writes the contact's survey link, appointment, marks and field values (empty values and the external
    // id keep the stored ones) and ends its call. Without the interview link its interview id, state, GUID
    // and categories stay as stored; without the last responses its last telephony and web responses.
    bool UpdateContact(const CContactBase& contact, bool bInterviewLink, bool bLastResponses);
    bool UpdateContactInterviewState(LONG nContactId, int nState);
    bool ResetSurveyLinkInfo(LONG nContactId);
    // The dynamic fields' values (empty: kept) and the categories into the list row, and the dynamic
    // fields' values from the source's row of the contact's external id (false when it has none).
    bool UpdateDynamicFields(const CContactBase& contact);
    bool GetDynamicFields(CContactBase& contact);
    bool GetContactsInCall(std::vector<CSmartPtr<CContact>>& arrContacts);
    // The contact's calls as the server returns them; none on failure.
    std::unique_ptr<std::vector<CCall>> GetContactCallHistory(LONG nContactId);
    // 0 for a call id the call table does not hold.
    LONG GetContactIdForCallId(LONG nCallId);
    // The contact part of call details from the contact's row: its computed state, mode, derivation,
    // recovery time, interview (only when the record's task is the contact's survey) and field values; an
    // encrypted field whose key does not open is left out. False, without a report and with the connection
    // kept, when the list has no such contact.
    bool GetContactCallDetails(LONG nContactId, CCallDetails* pDetails);
    // Call-backs were suspended for the minutes: every called contact without a final result collects
    // them, and the contacts whose last result waits out suspended time are moved on by them.
    bool OffsetCallbacks(LONG nMinutes);

    // ---- The mail channel (listmailing.cpp) -----------------------------------------------------------
    // Mail types: 0 the invitation, n the n-th reminder. Mail states: 0 sent, 2 failed, 3 failed the
    // dynamic filter, 5 bounced hard, 6 bounced soft. Only mail rows of a contact's current recovery cycle
    // count, except for soft bounces, which count over every cycle against the bounce retry delays.
    enum EMailState : LONG { mailSent = 0, mailFailed = 2, mailFilteredOut = 3, mailBouncedHard = 5, mailBouncedSoft = 6 };
    // The best contact to mail next, read into the contact. Categories absent or empty: none qualifies
    // (unless a test mail, which ignores them; for the invitation it also ignores the mail history and the
    // web result). The telephony results are result*1000+sub-result numbers split at commas; pieces that
    // are no number are passed over. arrHeldIds: the contacts the running list holds.
    bool GetContactForEmail(const std::vector<CContactCategory>* pCategories, int nMailType,
                            const COleDateTimeSpan& odtsReminderDelay, bool bIncludeTelephony,
                            const CString* pstrTelephonyResults, CContact& contact, bool bTestMail,
                            const COleDateTime& odtReference, const std::vector<LONG>& arrHeldIds = {});
    // The contacts still to mail per quota category; the caller stores them in the list's run-time state
    // under its lock.
    bool GetQuotaCategorySizeMailing(int nMailType, const COleDateTimeSpan& odtsReminderDelay, bool bIncludeTelephony,
                                     const std::set<std::pair<SHORT, SHORT>>& telephonyResults,
                                     std::map<CContactCategory, LONG>& sizes);
    // Rewrites the contact's row of that type in its current cycle, or adds one; a sent mail puts a contact
    // without mode into mode 2. True when exactly one row was written.
    bool UpdateContactEmailInfo(const CContactBase& contact, int nMailType, const COleDateTime& odtTime, int nState);
    // Marks the latest mail of the type bounced; false with a report when there is none.
    bool SetEmailBounced(LONG nContactId, int nMailType, bool bHard);
    void UpdateContactMailRead(LONG nContactId, int nMailType, const COleDateTime& odtRead);
    // Only channel 2 (web) is recorded; a result of 0x8000 is none and keeps the stored one.
    void UpdateContactLastResponse(LONG nSurveyId, LONG nContactId, int nChannel, SHORT nResult,
                                   const COleDateTime& odtResponse, LONG nOffset);
    // -1 on failure.
    int GetCountContactsMailed(int nMailType);
    // The type of the contact's latest sent mail; -1 when it has none or on failure.
    int GetLastMailTypeForContact(LONG nContactId);
    // Deletes the current-cycle rows of that type (bReminder: nNumber, else 0) that failed the dynamic filter.
    void ResetNumbersWhichFailedDynamicFilter(int bReminder, int nNumber);
    // Web-mode contacts whose web interview was abandoned before the time.
    bool GetAbandonedWebContacts(const COleDateTime& odtBefore, std::vector<LONG>& arrContactIds);
    // Contacts whose highest sent mail type got no response and was sent before the time.
    bool GetMailedContactsNoReply(const COleDateTime& odtBefore, std::vector<LONG>& arrContactIds);
    // A web response changed the result of the contact's interview; the survey task takes it from here.
    virtual void OnInterviewResultChanged(LONG nSurveyId, LONG nInterviewId, int nResult);
    CListSql MailSql() const;
    // ---- Contact search (contactsearch.cpp, findconditions.cpp, findcontactconditions.cpp) ---------------
    // The search's types (contactlistfind.h): EFindResult, CContactArray, SEncryptedCondition, SFindContext,
    // IFindCriteria and CFindContactOptionsPtr.
    // The contacts meeting the conditions (none: all) in id order after nStartAfterId (below 0: from the first),
    // at most nMaxCount (below 1: no limit of the caller's own); passes repeat while conditions on encrypted
    // fields drop rows. On failure the array is gone and the code says why.
    int FindContactsPaged(int nSupervisorId, const CPropertyList* pConditions, int nStartAfterId, int nMaxCount,
                          std::unique_ptr<CContactArray>& pResult)
    {
        return FindContactsPaged(nSupervisorId, nullptr, pConditions, nStartAfterId, nMaxCount, pResult);
    }
    // With an options object its conditions are used and the property list is not read.
    int FindContactsPaged(int nSupervisorId, const CFindContactOptionsPtr& pOptions, const CPropertyList* pConditions,
                          int nStartAfterId, int nMaxCount, std::unique_ptr<CContactArray>& pResult);
    // One pass: appends what it finds; *pnLastId is the last row read, also when it was dropped.
    int FindContacts(int nSupervisorId, const CFindContactOptionsPtr& pOptions, const CPropertyList* pConditions,
                     int nStartAfterId, int nMaxCount, CContactArray& result, int* pnLastId);
    // Rows (TevInterview, TevState, BlankReason, LastResult, LastReadTimeUTC) classifying every contact for the
    // mail type: its newest mail of the type in its cycle, or blank with the reason; empty for a list that is gone.
    CString GetMailStateQuery(int nMailType);
    // The whole text against the pattern, "*" any run and "?" any one character.
    static bool MatchWildcard(const CString& strText, const CString& strPattern);
    int CheckEncryptedCondition(const CContactListField& field, const _variant_t& value, const SEncryptedCondition& cond,
                                bool& bHolds);
    // The find-contact property list as a condition over the search's derived table; its values bound.
    int CompileFindConditions(const CPropertyList& conditions, const CContactListBase& list, SFindContext& context,
                              CBoundStatement& st, CString& strCondition);
    CString QuotaOverrideText(const CContactListBase& list) const;
    // The contacts the agent could be given now; 104 without appointment settings.
    int ContactAvailableCondition(LONG nAgentId, const SFindContext& context, CString& strCondition, CBoundStatement& values) const;
    // The contacts whose quota category counts in one of the quota tokens, the categories bound; none without
    // the survey's quota. A category without a known impact is logged under the caller's name and left out.
    CString QuotaTokensCondition(const CContactListBase& list, const std::vector<long long>& tokens, CBoundStatement& values,
                                 const CString& strCaller = u"CContactListDB::FindContacts");
    // What the property list and the condition tree compile alike. The codes of a bit mask as a comma list
    // (states 0 to 30 by bit; with bModes the modes 0, 1, 2 and 4 of bits 0 to 3); empty without a bit.
    static CString FindMaskCodes(long long nMask, bool bModes);
    // A manual appointment, or one a call set with result 9.
    CString AppointmentCondition() const;
    // Any telephone field (role 2 or 5) like the pattern with "%" in front, the pattern bound once per field;
    // empty when the list has no such field.
    CString AnyPhoneCondition(const CString& strPattern, CBoundStatement& values) const;
    // The contacts whose mail state for the mail type is one of the codes (2000 to 2205); a code that is none
    // sets *pbUnknown and is left out; empty when no code is left.
    CString MailStateCondition(int nMailType, const std::vector<long long>& codes, bool* pbUnknown);
    // The contacts in one of the telephony call states (0 result 0, 1 to 28 over call-back with that result,
    // 3001 to 3007 never called and how, 3010 and 3020 called, 3030 over call-back), in the order given; a
    // code that is none sets *pbUnknown and is left out; empty when no code is left.
    CString TelephonyStateCondition(const std::vector<long long>& codes, bool* pbUnknown) const;
    // States and state-sub-state pairs (sub-state times 100 plus state) of the last call or, bLastCall false,
    // of a call-history row; empty when both are empty.
    CString CallResultsTest(const std::vector<long long>& states, const std::vector<long long>& combined, bool bLastCall) const;
    // The contacts with a call-history row meeting the test.
    CString CallHistoryCondition(const CString& strTest) const;
    // The contact's computed state code (0 to 6) over the list table's columns, as "(CASE ... END)".
    CString ContactStateCase(const CString& strQuotaOverride) const;

    // ---- Appointments (listappointmentwrite.cpp) -------------------------------------------------------
    // Writes the contact's appointment and acknowledgement message (the message's last 1024 characters); true
    // when one row of a contact in no or telephony mode changed, and only then the outputs: the importance,
    // quota category and telephony working priority the row had.
    bool UpdateContactAppointment(const CContactBase& contact, SHORT* pnImportance, CContactCategory* pQuotaCategory,
                                  double* pdWorkingPriority);
    bool UpdateContactsSetAppointmentAgent(const std::vector<LONG>& arrContactIds, LONG nAgentId);
    static constexpr int kAppointmentMessageSize = 1024;

    // ---- List statistics (liststats.cpp) ----------------------------------------------------------------
    // Each resizes its counters to its length and adds into them; a null or invalid time: no time limit.
    // Per contact: 0 all, 1 never called, 2-7 never called by blank reason 1-6, 8 called within call-backs (9
    // last result not 9, 10 result 9), 11 completed, 12 over call-back, 13-40 over call-back by result 1-28.
    bool ReadStatsPerContact(const COleDateTime& odtSince, std::vector<int>& counts);
    // Calls (agent 0 or below: all): 0 all, 1 result 0, 2 results 1-28, 3-30 by result.
    bool ReadStatsPerCall(int nAgentId, const COleDateTime& odtSince, std::vector<int>& counts);
    // Called contacts: 0 all, 1 no last result, 2 result 0, 3 results 1-28, 4-31 by result.
    bool ReadStatsPerLastCall(const COleDateTime& odtSince, std::vector<int>& counts);
    // One array per mail type 0 to the list's mail count: 0 blank (1-6 by reason), 7 sent (8 no result unread,
    // 9 no result read, 10 with a result: 11 result 1000/1001, 12-16 results 0, 1002-1005), 17 failed (18-21
    // states 1-4, 22 bounced: 23 state 5, 24 state 6), 25 all. A type whose statement fails is left out.
    bool ReadStatsPerMail(std::vector<std::vector<int>>& perMail);
    static constexpr size_t kStatsPerContact = 42, kStatsPerCall = 32, kStatsPerLastCall = 33, kStatsPerMail = 26;
    bool ReadContactIds(CBoundStatement& st, std::vector<LONG>& arrContactIds);

    // ---- Quota and skill categories (listcategories.cpp) ---------------------------------------------------
    // The category column is the skill column with bSkill, else the quota column. Categories come from the
    // survey through the installed category source (listcategorysource.h); without one only the resets work.
    // From list fields: the contacts without an interview in the list's survey (bOnlyEmpty: every contact
    // whose category is empty, NULL not counting as empty).
    bool CalculateCategories_NoInterview(bool bSkill, bool bOnlyEmpty);
    // From the interviews' categories; contacts whose interview has none are emptied.
    bool CalculateCategories_Interview(bool bSkill);
    // Empties the column of the contacts with (bInterview) or without an interview.
    bool CalculateCategories_Reset(bool bSkill, bool bInterview);
    // The lowest and highest interview id above 0 of the survey's contacts; -1 and -1 when there are none.
    bool GetMinMaxInterviewId(LONG nSurveyId, LONG& nMin, LONG& nMax);
    // Marks the survey's contacts whose interview the survey's categories leave out as filtered, then has
    // their working priorities recomputed.
    bool UpdateInterviewFiltered(LONG nSurveyId);
    // Fills each contact's quota category; ids the table lacks keep theirs.
    bool GetQuotaCategoryForContacts(std::map<LONG, CContactCategory>& categories);
    bool GetInterviewIdForContacts(LONG nSurveyId, const std::vector<LONG>& arrContactIds, std::map<LONG, LONG>& interviewIds);
    // The reached mark of one category's contacts (a category without value matches none).
    bool UpdateQuotaCategoryReached(const CContactCategory& category, bool bReached);
    // Reached exactly for the contacts whose quota category is among those given (all of one width).
    bool UpdateQuotaCategoryReached(const std::vector<CContactCategory>& arrReached);
    bool ResetQuotaReached();

    // ---- Category sizes and availability (listavailability.cpp) ------------------------------------------
    // Channels: 0 any, 1 telephony, 2 web. The reference time of the counts and times is the one the running
    // list last counted its available-now categories at (the current time when it has none).
    using AvailabilitySize = CContactListTypes::AvailabilitySize;
    using CAvailabilityMap = std::map<CContactCategory, AvailabilitySize>;
    static constexpr int kOverMaxCallsResult = CContactListTypes::kOverMaxCallsResult;
    // On the caller's connection: per category (the skill or the quota column) the contacts available now for
    // telephony or web, for telephony, of these the call-now ones, and for web; the contacts the running list
    // holds are left out. The map is cleared first; errors are logged and leave the connection open.
    static bool GetCategorySizesNow(LONG nListId, CADOConnection& connection, bool bSkill,
                                    std::map<CContactCategory, CContactListTypes::CategorySizes>& sizes);
    // On the caller's connection, quota column only (bSkill must be false): per last result (the channel's;
    // -1 none) and quota category, each contact counted once in the first state it is in. Over-call-back
    // counts exclude the contacts over the maximum calls, which are added under kOverMaxCallsResult.
    static bool GetCategorySizesNowPerResult(LONG nListId, CADOConnection& connection, bool bSkill, int nChannel,
                                             std::map<int, CAvailabilityMap>& perResult);
    // Callable contacts per category whatever their time; the map is cleared first. Errors leave the
    // connections open.
    bool GetCategorySize(bool bSkill, std::map<CContactCategory, LONG>& sizes, int nChannel);
    // True when a call-now contact, or an appointment that ignores quota, becomes available within the
    // look-ahead span after the reference time.
    bool HasContactsAvailableIgnoringQuota();
    // All contacts with a number (1) or an address (2), or all (0); -1 on failure, 0 without a connection.
    LONG GetTotalAvailableCount(int nChannel);
    // Telephony contacts that may move to web: never called ones, called ones (with the last results given,
    // each the telephony result in its low and the sub-result in its high 16 bits), or both.
    bool GetAvailableTelephonyContacts(bool bNeverCalled, bool bCalled, const std::set<LONG>& lastResults,
                                       std::vector<LONG>& arrContactIds);
    // For each category of the map, the earliest time a callable contact has (no time: the reference time);
    // categories without one keep their time.
    bool GetCategoryTimeAvailable(bool bSkill, int nChannel, std::map<CContactCategory, COleDateTime>& times);
    // The category's earliest times per agent (0: any agent) stored in the running list, up to the first of
    // any agent; without one the category sizes are asked to be recounted, at most once a minute.
    bool SetCategoryTimeAvailableAgentDependent(bool bSkill, const CContactCategory& category, int nChannel);
    // Up to nMaxCount contacts the agent could be given from odtFrom on, earliest first, with their shift.
    bool GetContactFutureAvailableForTelephony(LONG nAgentId, const COleDateTime& odtFrom, int nMaxCount,
                                               std::vector<CSmartPtr<CContact>>& arrContacts);
    // On the caller's connection: the earliest time, not before now, an eligible contact becomes available;
    // null when none does, invalid when the query failed.
    static COleDateTime GetNextTimeAvailable(LONG nListId, CADOConnection& connection);
    // Adds per quota category the appointments that count in the quotas (first) and all appointments
    // (second) of the list's callable telephony contacts; false for a list that is gone or on an error.
    static bool GetCategoryAppointmentCounts(LONG nListId, CADOConnection& connection,
                                             std::map<CContactCategory, std::pair<LONG, LONG>>& counts);
    // The outbound skill categories of the agent's server state; none without an agent.
    static void GetAgentSkillCategories(LONG nAgentId, std::vector<CContactCategory>& arrCategories);
    // A presence test of a field's value: not NULL and not blank.
    static CString FieldPresentTest(const CString& strColumn);

    // ---- Contact state from the call history (contactrebuild.cpp) ----------------------------------------
    // Rebuilds the telephony state of the given contacts (none or empty: all) from their calls of the
    // current recovery cycle; contacts whose last call completed the interview are left. Commits every 100
    // contacts: after a failure the committed ones stay rebuilt.
    bool UpdateListFromCalls(const std::vector<LONG>* pContactIds = nullptr);
    // Contacts waiting for the shift in the zone get the shift's start plus their percentage of its minutes.
    bool UpdateTimeAvailableForNextShift(LONG nShift, LONG nTimeZoneId, const COleDateTime& odtShiftStart, LONG nMinutes);
    // Never-called contacts of the zone become available at the time, or at their manual appointment.
    bool UpdateTimeAvailableForNextShiftFreshContacts(LONG nTimeZoneId, const COleDateTime& odtTime);
    // The priority trigger verified again and every row's working priorities recomputed by it.
    bool OnUpdateAppointmentSettings();

    // ---- Do-not-contact lists, keyed hashes and field encryption (listdnc.cpp, listhashpipeline.cpp) -------
    // The keyed hash of the text's UTF-16LE units under the installation's do-not-contact key.
    static ULONGLONG CalculateSipHash(const CString& strText);
    // A value's hash as the hash columns hold it: the prefix and the value, lower-cased, hashed; its 64 bits
    // read as a signed number.
    static LONGLONG HashDNCValue(const CString& strPrefix, const CString& strValue);
    // The same with the key taken once for many values; the key is a secret: never logged.
    using CHashKey = std::array<BYTE, 16>;
    static CHashKey GetDNCHashKey();
    static LONGLONG HashDNCValue(const CHashKey& key, const CString& strPrefix, const CString& strValue);
    // Clears the do-not-contact marks of the contacts (empty: all).
    bool ResetDNC(const std::vector<LONG>& arrContactIds);
    // Marks the contacts (empty: all) whose phone or e-mail hashes the do-not-contact list holds, where they
    // are not marked yet: the first list checked keeps its id.
    bool CheckDNCList(LONG nDncListId, const std::vector<LONG>& arrContactIds, bool bCalls, bool bMail);
    // Fills the field's hash column (bAll: every row, else the rows whose hash is NULL).
    bool CalculateFieldHashDNC(const CContactListField& field, const CString& strPrefix, bool bAll);
    bool CalculateSipHashSerial(const CString& strTable, const CString& strField, LONG nType, const CString& strHashColumn,
                                const CString& strPrefix, const CEncryptionKey& key, bool bAll);
    // The same in a pipeline of one reader, one hasher and nWriters writers on connections of their own; the
    // caller waits for all of them. True also when one of them failed: each reports its own error.
    bool CalculateSipHashParallel(const CString& strTable, const CString& strField, LONG nType, const CString& strHashColumn,
                                  const CString& strPrefix, const CEncryptionKey& key, bool bAll, int nWriters);
    // How many rows to hash take which path: 0 the serial one, else the parallel one with that many writers.
    static int HashWriterCount(LONG nRows);
    // Whether a contact of the list has the address, letter case aside.
    bool ContainsContactWithEmailAddress(const CString& strAddress);
    // Rewrites the stored values of a field that became encrypted as their cipher text under the field's key.
    bool EncryptField(const CContactListField& field);
    // The reverse for a field whose encrypted mark was taken off (its key still with it): the column holds
    // the plain values again, NULL where a value does not decrypt. The column is replaced only once every
    // row is written, so the table keeps either the whole cipher column or the whole plain one.
    bool DecryptField(const CContactListField& field);
    bool ReplaceFieldColumn(const CString& strCaller, const CContactListField& field, bool bEncrypt);
    static constexpr int kHashBatchSize = 1000;
    static constexpr LONG kHashPipelineCapacity = 500000;
    // The value text a hash is made of: a NULL (or a value that does not decrypt) is the empty text.
    static CString HashValueText(const _variant_t& value, const CEncryptionKey* pKey, LONG nType);

    // ---- Contact time zones (listtimezones.cpp) ----------------------------------------------------------
    // Contacts not used yet take the zone of their time-zone field, else of their phone number's longest
    // matching prefix rule, else the list's default.
    bool UpdateTimeZoneForUnusedContacts();
    // Every distinct zone of the list, -1 for none.
    bool GetTimeZones(std::vector<int>& arrTimeZones);
    // Sets the contacts' zone (with bTimeZoneOnly clear also their time-zone field) and rebuilds their
    // telephony state.
    bool UpdateContactsSetTimeZone(const std::vector<LONG>& arrContactIds, int nTimeZoneId, bool bTimeZoneOnly);

    // ---- Batch updates of contact sets (listbatch.cpp) --------------------------------------------------
    // The number of the contacts that may be set to call now; -1 on failure.
    bool CheckContactsCallNowAllowed(const std::vector<LONG>& arrContactIds, int& nCount);
    bool UpdateContactsCallNow(const std::vector<LONG>& arrContactIds, LONG nAgentId, bool bCallNow);
    bool UpdateContactsRecover(const std::vector<LONG>& arrContactIds);
    bool UpdateContactsSetPriority(const std::vector<LONG>& arrContactIds, double dPriority);
    bool UpdateContactsResetInterview(const std::vector<LONG>& arrContactIds);
    // Only the contacts in the old mode change.
    bool UpdateContactsChangeMode(const std::vector<LONG>& arrContactIds, int nOldMode, int nNewMode);
    // The value (encrypted for an encrypted field) into every contact of the set; for the time-zone field
    // also the zone it names.
    bool UpdateContactsSetField(const std::vector<LONG>& arrContactIds, const CContactListField& field, const _variant_t& value);
    // The plain value into the external source's rows of the contacts' external ids.
    bool UpdateContactsSetExternalField(const std::vector<LONG>& arrContactIds, const CContactListField& field,
                                        const _variant_t& value);

    // ---- The list table and its triggers --------------------------------------------------------------
    // Creates the list table or brings it to the current layout (columns, hash columns, key, indexes,
    // triggers, conversions of older columns). bLst: the connection is a list file.
    bool VerifyCreateListTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst,
                               bool& bCallDerivedAdded, bool& bCategoriesChanged);
    bool IsEncryptedFieldLayout(const TablePtr& pTable, const CContactListField& field);
    bool DropFieldIfEmpty(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField);
    // The working-priority trigger; every row is recomputed when its text changed.
    bool VerifyCreatePriorityTrigger(const CString& strTable, const ConnectionPtr& pConnection);
    bool VerifyCreateResetHashDNCTrigger(const CString& strTable, const std::vector<CContactListField>& arrFields,
                                         const ConnectionPtr& pConnection);
    bool DropTimeAvailableTrigger(const CString& strTable, const ConnectionPtr& pConnection);
    bool DropOverCallbackTrigger(const CString& strCallTable, const CString& strListTable,
                                 const ConnectionPtr& pConnection);
    bool VerifyTriggers();

    // ---- Verification of the list's tables as a whole, their indexes (listverify.cpp) -------------------
    // The worker thread's form: on the list's own connection, with the views.
    bool VerifyCreateTables(bool* pbTableExisted, bool* pbCategoriesChanged, bool bFieldRoles);
    // In the list database a finished verification (the list's tables state 2 or 3) holds: the call returns
    // true at once; one that runs is waited for, at most 5 minutes. A list file is always verified.
    bool VerifyCreateTables(const ConnectionPtr& pConnection, bool bLst, bool bFieldRoles, bool* pbTableExisted,
                            bool bViews, bool* pbCategoriesChanged);
    bool RebuildIndexes();
    bool RebuildIndexesForNewContacts();
    bool RebuildIndexesForTelephony();
    // The index of the web selection, made where it is missing; database errors pass to the caller.
    bool VerifyCreateWebPriorityIndex();
    void CloseCommandsAndConnections();
    struct SIndexToRebuild {
        CString strTable;
        CString strIndex;          // as the table's verification names it
        bool bPrimaryKey = false;  // the table's key, whatever the database calls it
        bool bIfPresent = false;   // skipped where the table has no such index
    };
    // The selection's due flag and its indexes added to a list table verified by an older version.
    bool VerifyDueColumn(const CString& strTable, const ConnectionPtr& pConnection);
    // The do-not-contact hash column of a phone or e-mail field.
    static CString GetHashColumnName(const CContactListField& field);
    static bool IsHashDNCField(const CContactListField& field);

    // The call-history and e-mail tables of the list, and the field-role table of an LST file: created, or
    // brought to the current layout (historytables.cpp). A missing list and a do-not-contact list, which
    // has neither table, succeed; a database error is reported and fails.
    bool VerifyCreateCallTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst);
    // Sets bLastResultChanged, never clears it, when LastResult was created or altered.
    bool VerifyCreateEmailTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst,
                                bool& bLastResultChanged);
    bool VerifyCreateListFieldRolesTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection);
    // The name an index of a list's table has in the database.
    static CString GetIndexName(const CString& strTable, const CString& strIndex);

    // The list's external data source (externalsource.cpp): its list file, or an ODBC data source and a
    // table. The connection opens on demand and stays open, except that of a file-type source, which takes
    // one of the process's file-database slots while it is open.
    bool OpenExternalConnection(const CString& strCaller);
    // Once per object; a failed reading leaves the type unknown, so that the next call tries again.
    bool ReadExternalDatabaseType();
    // The list's fields that have a column of their name in the external table, in list order.
    bool ReadExternalFields(bool bForce);
    // The first filling of the list table from the data source, contact ids from 1. A row that fails is
    // reported and skipped (its id with it); any other failure ends the import with false and the error
    // text. Rows stored before stay.
    bool ImportSqlData(const ConnectionPtr& pListConnection, CString* pstrError);
    // The statement that reads a source of the given database type: names quoted in the source's form, the
    // sampling filter as written (its [name] references in the source's form), the limit in its form.
    static CString BuildExternalSelect(LONG nDatabaseType, const CString& strTable, const std::vector<CString>& columns,
                                       const CString& strFilter, const CString& strOrderColumn, LONG nLimit);
    // A name in the quoting of the external source: a list file (bFile) is a SQLite file; a data source
    // gets brackets, back-quotes for MySQL, double quotes for any other database.
    static CString QuoteExternalName(LONG nDatabaseType, bool bFile, const CString& strName);
    const std::vector<CContactListField>& GetExternalFields() const { return m_arrExternalFields; }

    // ---- The data update from the external source (externalupdate.cpp) -----------------------------------
    // No fields: adds the source rows whose external id the list does not hold (nCount above 0: at most
    // that many; below 0: none). With fields: rewrites them in every contact the source has, and adds new
    // rows as well unless nCount is below 0. The error text is emptied and, on failure, says why; rows
    // written before a failure stay, and *pnAdded counts the contacts added.
    bool UpdateData(int nCount, int* pnAdded, const std::vector<CContactListField>* pFields, CString* pstrError);
    // Empties a do-not-contact list's table before it is filled again.
    bool UpdateData_Clear(CString* pstrError);
    bool UpdateData_AddNew(int nCount, int* pnAdded, CString* pstrError);
    // Empty contact ids: every contact.
    bool UpdateData_UpdateExisting(const std::vector<LONG>& arrContactIds, const std::vector<CContactListField>& arrFields,
                                   CString* pstrError);
    // Counts on from *pnAdded.
    bool UpdateData_AddNew_UpdateExisting(int nCount, int* pnAdded, const std::vector<CContactListField>& arrFields,
                                          CString* pstrError);
    // The contact's exported field values into the source's row of its external id; an empty value leaves
    // the source's value. The source stays connected; after an error it is closed.
    bool ExportContact(const CContactBase& contact);
    bool AreExternalFieldsLoaded() const { return m_bExternalFieldsLoaded; }
    static constexpr DWORD kAccessSlotWaitMs = 5000;

    // ---- LST files, list import and appointment fields (lstcopy.cpp, lstfile.cpp, listimport.cpp,
    // listappointments.cpp) ------------------------------------------------------------------------------
    // One table copied row by row between the list database and an LST file (bImport: the file is the
    // source). A row that fails is reported under "<operation>(<contact id>)" and skipped; when the
    // destination is inside a transaction, or the database cannot store any more (disk full, connection
    // lost), the row ends the copy instead: false, with the row in GetCopyFailure.
    bool CopyListData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport);
    bool CopyListDataClear(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport);
    bool CopyCallData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport);
    bool CopyEmailData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport);
    // The whole list to or from the LST file at strPath; an import does not empty the list's tables.
    bool ExportDataToLST(const CString& strPath, bool bWithData, CString* pstrError);
    bool ImportDataFromLST(const CString& strPath, bool bWithData, CString* pstrError);
    // An import reads the file without changing it; a file that is no list file (no table TevListe with
    // its column TevInterview, or no database at all) is refused before anything of the list changes.
    bool CopyLstData(bool bImport, const CString& strPath, bool bWithData, CString* pstrError);
    bool DeletePreviousData(const ConnectionPtr& pConnection, bool bLst);
    // The columns an import reads from each table of a list file, in the order the copies read them.
    struct SLstTableColumns {
        CString strTable;
        std::vector<CString> arrColumns;
    };
    static std::vector<SLstTableColumns> LstImportColumns(const CContactList& list, bool bWithData);
    // Replaces the list's contacts with those of its LST file or external source, then renumbers survey
    // and agent ids (old id to new id). An LST import runs in one transaction: when it fails the list
    // keeps the contacts it had.
    bool ImportData(bool bWithData, const std::map<LONG, LONG>& mapSurveyIds, const std::map<LONG, LONG>& mapAgentIds);
    // The copy step of the import, in this process: from the LST file at strLstPath in one transaction (a
    // list whose external data is a list file), else from the data source. With general setting 512 the
    // import hands it to the contact-list tool in a helper process instead.
    bool ReplaceContacts(const CContactList& list, bool bWithData, const CString& strLstPath, CString* pstrError);
    bool ImportDataFromExternalData(CString* pstrError);
    bool InsertContact(CContactBase& contact);
    LONG GetMaxContactId();
    // Appointment fields (roles 7 to 10) into the appointment columns of contacts never called; one record
    // per changed contact. Empty ids: all contacts. True when a record was added.
    bool ImportAppointmentData(const std::vector<LONG>& arrContactIds,
                               std::vector<std::shared_ptr<CStatAppointment>>& arrRecords);
    // The row that ended the last table copy: table, position in the source (from 1), contact id.
    struct SCopyFailure {
        CString strTable;
        LONG nRow = 0;
        LONG nContactId = 0;
        CString strError;
    };
    const SCopyFailure& GetCopyFailure() const { return m_copyFailure; }
    static constexpr LONG kCopyProgressRows = 10000;  // rows between progress lines of a table copy
    // A step of its own (tests show the lines without copying tens of thousands of rows); 0: the default.
    void SetCopyProgressRows(LONG nRows) { m_nCopyProgressRows = nRows > 0 ? nRows : kCopyProgressRows; }
    // The time zone a source value names: a number is an id, a text a zone's name; anything else -1.
    static int TimeZoneOfValue(const CDbValue& value);

    LONG GetExternalDatabaseType() const { return m_nExternalDatabaseType; }
    const COleDateTimeSpan& GetLookAheadSpan() const { return m_odtsLookAhead; }

    static constexpr LONG kExternalTypeUnknown = 5;
    static constexpr LONG kExternalTypeAccess = 1;

    // Process-wide: the server's version was tested; it was a server of the oldest statement forms.
    static bool s_bServerVersionTested;
    static bool s_bSql2000;

    // ---- Field fragments and prepared statements ---------------------------------------------------------
    // The column lists, conditions and role indexes of the list's fields (an absent list has none).
    void BuildFieldFragments(const CContactListBase* pList);
    // A statement that fails to prepare is reported and ends the preparation; the rest stay empty.
    void PrepareStatements();

    // The selection's fragments from the list's appointment settings (defaults for a list that is gone).
    void BuildSelectionFragments(const CContactListBase* pList);
    void PrepareSelectionCommand();
    void UpdateEmailLastResults();
    // Asks for the cross-list views of this list to be built again.
    virtual void RequestViewRebuild();
    bool RebuildListIndexes(const CString& strCaller, const std::vector<SIndexToRebuild>& indexes);
    // A candidate's conditions (1 appointments and call-now, 2 regular, 3 never called); in the selection
    // function the input sets are arrays unpacked once.
    CString SelectionFilter(int nCandidate, bool bFunction) const;
    CString SelectionFunctionText() const;
    // PostgreSQL: the list's selection function created or replaced where it is not the one prepared.
    void EnsureSelectionFunction(CDbConnection& db);
    bool VerifySelectionFunction(const CString& strTable, const ConnectionPtr& pConnection);

    // A category set as the selection takes it: the width of its first valued category, the valued
    // categories' bytes back to back and their number; an empty set as NULL, NULL and 0.
    static void BindCategorySet(CADOCommand& cmd, SHORT& n, const std::vector<CContactCategory>* pSet);
    // The selection's parameters declared in its input order (the task's only with bTask).
    static void AddSelectionParameters(CADOCommand& cmd, bool bTask);
    // The column's membership in one of the selection's packed category sets (aq, bq, s), as a statement
    // outside the selection function reads it.
    CString SelectionSetMember(const char16_t* pszColumn, const char16_t* pszSet) const;
    // Makes cmd run the text, whose @names are the selection's inputs and @from, with the values given; the
    // sets of allowed and blocked categories and the ids in use are empty.
    void BindSelectionInputs(CADOCommand& cmd, const CString& strText, const COleDateTime& odtNow, const COleDateTime& odtFrom,
                             const std::vector<CContactCategory>& arrSkills, LONG nAgentId, LONG nTaskId) const;

protected:
    // The conditions of a callable contact of the channel, as the category sizes (bTimeTerms false) or the
    // category times restate them.
    CString CallableTerms(const CContactList& list, int nChannel, bool bTimeTerms) const;
    // "(?,?,...)" with the categories bound.
    static CString CategoryList(CBoundStatement& st, const std::vector<CContactCategory>& arrCategories);
    bool RunCategoryStatement(const CString& strCaller, CBoundStatement& st);
    // A question's value over the list field it is imported from (empty: not imported); false for a kind,
    // import or field type that cannot be computed.
    bool BuildQuestionValue(const IListCategorySource::SSurvey& survey, const CQuestion& question,
                            const CContactCategoryDefinition& ranges, CString& strExpression, CBoundStatement& values) const;
    // The statements' field of that name, -1 when none.
    INT_PTR FindFieldIndex(const CString& strName) const;
    bool OpenForUpdate(bool bRewrite, const std::vector<CContactListField>* pFields, CString* pstrError);
    bool ConnectForUpdate(const CString& strCaller, CString* pstrError);
    std::unique_ptr<CDbStatement> ReadSource(const std::vector<CString>& columns, const CString& strOrderColumn,
                                             const CString& strExtraColumn, const std::vector<CDbValue>& extraValues);
    void BindSourceValue(CADOCommand& cmd, SHORT nIndex, const CContactListField& field, const CDbValue& value,
                         const CString& strCaller, const CString& strKind, const CString& strExternalId, CString* pstrError);
    bool FinishUpdate(const CString& strCaller, CString* pstrError, std::exception_ptr pError);
    LONG ReadNextContactId();
    bool AddNewUpdateExisting(const CString& strCaller, int nCount, int* pnAdded, const std::vector<CContactListField>* pFields,
                              CString* pstrError);
    void VerifyExternalUniqueIdIndex(const ConnectionPtr& pConnection, TablePtr& pTable, const CContactListBase& list);
    // The local column's range split into stretches of constant offset, each handed to fn.
    template <class Fn>
    bool ForEachOffsetRange(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                            const CString& strLocalField, Fn fn);
    void FillCallRecoveryTimes(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, const CString& strListTable,
                               const CString& strCallTable);

    // The row loop of the table copies: fnRow binds one source row to the insert.
    bool CopyRows(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, const CString& strOperation,
                  const CString& strSourceTable, const CString& strSelect, const CString& strInsert,
                  const std::function<void(CDbStatement& read, CDbStatement& write)>& fnRow);
    // The same loop over any reader: fnOpen starts the source once the insert is prepared, fnFetch moves
    // to the next row (false at the end), fnRow gives the row's contact id and binds the row. Read and
    // row failures are database or COM errors.
    bool CopyRowsFrom(const ConnectionPtr& pDestination, const CString& strOperation, const CString& strSourceTable,
                      const CString& strInsert, const std::function<void()>& fnOpen, const std::function<bool()>& fnFetch,
                      const std::function<void(CDbStatement& write, LONG& nContactId)>& fnRow);
    bool CopyListTable(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport, bool bWithData);
    // CopyLstData; bReplace: an import empties the list's tables once the file has passed its check.
    bool CopyLstFile(bool bImport, const CString& strPath, bool bWithData, CString* pstrError, bool bReplace);
    enum class ELstSource { Refused, Current, Older };
    // What an import finds in the file: no list file (strWhy says why), one of the current layout, or one
    // that lacks columns or tables the current layout has.
    ELstSource InspectLstSource(const ConnectionPtr& pLst, const CContactList* pList, bool bWithData, CString& strWhy);
    // A private copy of a list file of an older layout, brought to the current one: the copy is the new
    // pLst, strCopy its path (to be deleted by the caller). False with the reason in strError.
    bool OpenUpgradedCopy(ConnectionPtr& pLst, CString& strCopy, CString& strError);

    bool m_bInitialized = false;
    LONG m_nExternalDatabaseType = kExternalTypeUnknown;
    std::vector<CContactListField> m_arrExternalFields;
    bool m_bExternalFieldsLoaded = false;
    COleDateTimeSpan m_odtsLookAhead;
    ULONGLONG m_nLastEmptyTimesNotice = 0;
    ULONGLONG m_nLastDueSweep = 0;
    bool m_bDueSweepDone = false;
    SCopyFailure m_copyFailure;
    LONG m_nCopyProgressRows = kCopyProgressRows;
    bool m_bLstIdsFromContactIds = false;  // the import in progress keys its contacts by their ids
};
