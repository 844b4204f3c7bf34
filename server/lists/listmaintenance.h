// The worker's single-purpose handlers beside the operations of listoperations.h and the contact actions of
// listcontactactions.h: a mail read and a web response recorded (listmailreads.cpp), an appointment set by
// a supervisor or an API client (listappointmentset.cpp), a contact's interview link and interview state
// written back (listinterviewlinks.cpp), and a field encrypted or decrypted in place and the phone hashes
// made anew (listencryption.cpp). Each handler owns what its message carries and frees it on every path;
// the posters below keep it when the post fails.
#pragma once

#include "model/lists/listmessages.h"
#include <map>
#include <memory>
#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "platform/oledatetime.h"

class CContactList;
class CContactListDB;
class CContactListThread;
class CPropertyList;
struct CStatAppointment;

namespace listmaintenance {

// Worker messages of these handlers.
using listmessages::WM_LIST_CALCULATE_DNC_HASHES;
using listmessages::WM_LIST_ENCRYPT_FIELD;
using listmessages::WM_LIST_MAIL_READ;
using listmessages::WM_LIST_NEXT_SHIFT;
using listmessages::WM_LIST_SET_APPOINTMENT;
using listmessages::WM_LIST_SET_INTERVIEW_STATE;
using listmessages::WM_LIST_UPDATE_CONTACT_INTERVIEW;
using listmessages::WM_LIST_WEB_RESPONSE;

// The supervisor action of an appointment.
constexpr LONG kActionSetAppointment = 312;

// lParam of 1034.
struct CListMailReadRecord {
    LONG nContactId = 0;
    LONG nMailType = 0;
    COleDateTime odtRead;
};
// lParam of 1036.
struct CListWebResponseRecord {
    LONG nContactId = 0;
    LONG nMode = CContact::MODE_WEB;
    SHORT nWebResult = 0;
    SHORT nIgnored = 0;
    COleDateTime odtResponse;  // UTC
    LONG nSurveyId = 0;
    LONG nUtcOffset = 0;  // the respondent's
};
// wParam of 1058.
struct CListAppointmentSource {
    int nSourceId = 0;
    LONG nRequestId = -1;
};
// lParam of 1065; wParam is the holder that receives the contact read.
struct CListContactInterviewRecord {
    LONG nContactId = 0;
    LONG nSurveyInterviewId = 0;
    GUID guidTaskInterview{};
    LONG nTaskId = -1;
    std::unique_ptr<CPropertyList> pValues;
    CContactCategory quotaCategory;
    SHORT nMainInterviewCode = 0;
    LONG nActiveResponse = 0;
    bool bQuotaReached = false;
    CListContactInterviewRecord();
    ~CListContactInterviewRecord();
};

// The posters. A record goes to the worker, or is freed here when the list has no worker to take it.
BOOL PostMailRead(const CContactList& list, LONG nContactId, LONG nMailType, const COleDateTime& odtRead);
BOOL PostWebResponse(const CContactList& list, const CListWebResponseRecord& record);
BOOL PostSetAppointment(const CContactList& list, int nSourceId, LONG nRequestId, const CContact& contact);
BOOL PostContactInterview(const CContactList& list, std::unique_ptr<CListContactInterviewRecord> pRecord);
BOOL PostSetInterviewState(const CContactList& list, LONG nContactId, LONG nState);
BOOL PostEncryptField(const CContactList& list, const CString& strFieldName);
BOOL PostCalculateDncHashes(const CContactList& list);

// Appointment records to the statistics writer, which stores them when statistics are on; one record, or a
// list that an import of appointment data made.
void SaveAppointmentStatistics(std::shared_ptr<CStatAppointment> pRecord);
void SaveImportedAppointmentStatistics(std::vector<std::shared_ptr<CStatAppointment>> arrRecords);

// Minimum time between two runs of one kind of missing-hash refresh of a do-not-contact list.
constexpr ULONGLONG kHashRefreshIntervalMs = 5000;
// A do-not-contact list's missing phone and e-mail hashes, each kind at most once per interval; the
// list's state serialises the runs. Uses a database object of its own on the calling thread.
void RefreshDNCHashes(const CContactList& dnc, bool bPhone, bool bEmail);
// The hashes a list's phone and e-mail fields lack (a phone number is hashed with the list's prefix);
// bEmail and bPhone choose the kinds.
void CompleteHashes(CContactListDB& db, const CContactList& list, bool bPhone, bool bEmail);

}  // namespace listmaintenance

// The worker's side; a friend of the worker, whose list database and recounts it uses.
class CListMaintenanceWorker {
public:
    // False for a message that is not one of these.
    static bool Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Frees what a message that will not run carries; false for a message that is not one of these.
    static bool Free(UINT nMsg, WPARAM wParam, LPARAM lParam);

    static void OnMailRead(CContactListThread& thread, listmaintenance::CListMailReadRecord* pRecord);
    static void OnWebResponse(CContactListThread& thread, listmaintenance::CListWebResponseRecord* pRecord);
    static void OnSetAppointment(CContactListThread& thread, listmaintenance::CListAppointmentSource* pSource, CSmartPtr<CContact>* pContact);
    static void OnUpdateContactInterview(CContactListThread& thread, CSmartPtr<CContact>* pHolder,
                                         listmaintenance::CListContactInterviewRecord* pRecord);
    static void OnSetInterviewState(CContactListThread& thread, LONG nContactId, LONG nState);
    static void OnEncryptField(CContactListThread& thread, CString* pFieldName);
    static void OnCalculateDNCHashes(CContactListThread& thread);
    // Shifts (listappointmentset.cpp): the next-shift timers rebuilt for every time zone of the list's
    // contacts, and one zone moved on when its timer fired.
    static void UpdateTimeAvailableForNextCall(CContactListThread& thread);
    static void OnNextShift(CContactListThread& thread, LONG nZone);
};

// The worker's timers that wait for the end of the current call-back shift of each time zone of the
// list's contacts, and the shift each zone's timer waits for.
class CNextShiftTimers {
public:
    ~CNextShiftTimers();
    // Every timer killed and the table emptied; the shift per zone stays until it is overwritten.
    void KillAll();
    // A timer for the end of the zone's shift, at least one second ahead.
    void Start(LONG nZone, LONG nMilliseconds);
    // The zone whose timer this is, the timer removed and killed; false for a timer of another kind.
    bool Take(UINT_PTR nTimerId, LONG& nZone);
    LONG GetShift(LONG nZone) const;
    void SetShift(LONG nZone, LONG nShift) { m_mapShifts[nZone] = nShift; }
    void Clear();
    size_t GetTimerCount() const { return m_mapTimers.size(); }

    bool m_bShiftsDefined = false;
    bool m_bFreshContactsWaitForShift = false;

private:
    std::map<UINT_PTR, LONG> m_mapTimers;
    std::map<LONG, LONG> m_mapShifts;
};
