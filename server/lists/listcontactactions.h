// What supervisors, API clients, the administration GUI and the survey tasks change in sets of a list's
// contacts: call-now, recovery, priority, time zone, one field, the channel mode, the interview link and the
// appointment agent, and the re-check against the do-not-contact lists. The list records each change as a
// supervisor action with a "Details" document and posts one message with heap copies to its worker, which
// does the database work in post order, refreshes the list's counts and answers API clients itself.
#pragma once

#include <vector>

#include "model/lists/contactlistfield.h"
#include "model/lists/listmessages.h"
#include "platform/variant.h"

class CContactListThread;
class CSupervisorActionSource;

namespace listcontactactions {

// Supervisor-action codes.
constexpr LONG kActionFindContacts = 15;
constexpr LONG kActionCallNow = 308;  // also a field change
constexpr LONG kActionRecover = 309;
constexpr LONG kActionResetInterview = 310;
constexpr LONG kActionChangeMode = 311;
constexpr LONG kActionPriority = 315;
constexpr LONG kActionTimeZone = 316;
constexpr LONG kActionAppointmentAgent = 317;

// API answer codes.
constexpr LONG kApiDone = 0;
constexpr LONG kApiUpdateFailed = 106;
constexpr LONG kApiNotAllowed = 110;

// wParam of 1053, 1055, 1076 and 1084.
struct SRequestSource {
    int nSourceId = 0;
    LONG nRequestId = -1;
};
// lParam of 1053.
struct SCallNow {
    std::vector<LONG> arrIds;
    LONG nAgentId = 0;
    bool bCallNow = false;
};
// lParam of 1055.
struct SSetPriority {
    std::vector<LONG> arrIds;
    double dPriority = 0;
};
// lParam of 1084.
struct SSetTimeZone {
    std::vector<LONG> arrIds;
    LONG nTimeZoneId = -1;
};
// lParam of 1076.
struct SSetField {
    std::vector<LONG> arrIds;
    CContactListField field;
    _variant_t value;
};
// lParam of 1094.
struct SChangeMode {
    LONG nOldMode = 0;
    LONG nNewMode = 0;
};

// What a field change makes the worker redo for a list whose task is a survey.
struct SFieldChangeRecount {
    bool bRecalculateQuota = false;
    bool bRecalculateSkills = false;
    bool bRecountQuotaSizes = false;
    bool bRecountSkillSizes = false;
    bool bUpdateAvailableCounts = false;
};
SFieldChangeRecount FieldChangeRecount(bool bInQuota, bool bInSkills, bool bPhoneField);

// The answer line ("%s %ld %ld") to an API client whose connection is still there; other sources get none.
void AnswerApi(const CSupervisorActionSource& source, LPCTSTR pszWord, LONG nRequestId, LONG nCode);
// A text of a "Details" record as the record has always held it: escaped twice.
CString EscapedTwice(const CString& str);

}  // namespace listcontactactions

// The worker's side; a friend of the worker, whose list database and recounts it uses.
class CListContactActionWorker {
public:
    // False for a message that is not one of these.
    static bool Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam);
    static bool Free(UINT nMsg, WPARAM wParam, LPARAM lParam);

private:
    static void SetCallNow(CContactListThread& thread, listcontactactions::SRequestSource* pSource, listcontactactions::SCallNow* pRequest);
    static void Recover(CContactListThread& thread, std::vector<LONG>* pIds);
    static void SetPriority(CContactListThread& thread, listcontactactions::SRequestSource* pSource,
                            listcontactactions::SSetPriority* pRequest);
    static void SetTimeZone(CContactListThread& thread, listcontactactions::SRequestSource* pSource,
                            listcontactactions::SSetTimeZone* pRequest);
    static void SetField(CContactListThread& thread, listcontactactions::SRequestSource* pSource, listcontactactions::SSetField* pRequest);
    static void ChangeMode(CContactListThread& thread, std::vector<LONG>* pIds, listcontactactions::SChangeMode* pModes);
    static void ResetInterview(CContactListThread& thread, std::vector<LONG>* pIds);
    static void SetAppointmentAgent(CContactListThread& thread, std::vector<LONG>* pIds, LONG nAgentId);
    static void CheckDoNotContact(CContactListThread& thread, std::vector<LONG>* pIds);
    static void FindContacts(CContactListThread& thread, WPARAM wParam, LPARAM lParam);
    static void Refresh(CContactListThread& thread);
};
