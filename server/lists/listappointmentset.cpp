// An appointment set or cleared for one contact by a supervisor or an API client: an API request is checked
// against the stored contact first, the change is recorded and counted in the statistics, written, and the
// list's category times and the survey's appointment counts follow it.
#include <algorithm>

#include "infra/xml/xmlnode.h"
#include "model/contacts/callbackoptions.h"
#include "model/agents/agent.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/stats/statappointment.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LONG kApiListMissing = 101;
constexpr LONG kApiNotAllowedForContact = 115;
constexpr LONG kApiContactMissing = 302;
constexpr LPCTSTR kAppointmentReply = u"LCSAPP";
// A request's message of this one character keeps the stored appointment message.
constexpr char16_t kKeepMessage = u'\f';

// An API request's checks against the stored contact, which may complete the request; 0 when it may go on.
LONG CheckApiRequest(CContactListDB& db, CContact& request)
{
    CContact stored;
    if (!db.GetContact(request.GetId(), stored)) return kApiContactMissing;
    // A result of 0 on either channel closes the contact for good.
    if (stored.GetLastTelephonyResult() == 0 || stored.GetLastWebResult() == 0) return kApiNotAllowedForContact;
    // A null time makes the request refer to the stored appointment, which has to be a manual one;
    // its details then replace the request's. The manual flag is not copied, so the request's own
    // value stands.
    if (request.GetAppointmentTime().GetStatus() == COleDateTime::null) {
        if (!stored.HasAppointment() || !stored.IsAppointmentManual()) return kApiNotAllowedForContact;
        request.SetAppointmentTime(stored.GetAppointmentTime());
        request.SetAppointmentImportance(stored.GetAppointmentImportance());
        request.SetAppointmentAgentId(stored.GetAppointmentAgentId());
        request.SetAppointmentForAgentOnly(stored.IsAppointmentForAgentOnly());
        request.SetAppointmentMessage(stored.GetAppointmentMessage());
    }
    // An appointment is kept by telephone, so the stored mode has to include that channel.
    if (stored.GetMode() != CContact::MODE_BOTH && stored.GetMode() != CContact::MODE_TELEPHONY) return kApiNotAllowedForContact;
    // A last telephony result of 9 takes the manual flag away whatever the client sent; time,
    // agent and importance stay as they are.
    if (stored.GetLastTelephonyResult() == 9) request.SetAppointmentManual(false);
    // The acknowledgement message is taken from the stored contact, so an API request cannot
    // change it here.
    request.SetCallAcknowledgementMessage(stored.GetCallAcknowledgementMessage());
    // This matters for a request with a time of its own; the null-time branch above has already
    // copied the stored message.
    if (request.GetAppointmentMessage() == CString(kKeepMessage)) request.SetAppointmentMessage(stored.GetAppointmentMessage());
    return listcontactactions::kApiDone;
}

void RecordAppointmentAction(int nSourceId, LONG nListId, const CContact& contact)
{
    using listhelpers::Decimal;
    using listcontactactions::EscapedTwice;
    _tagXMLNode details;
    details.m_strName = u"Details";
    details.AddChild(u"Contact", Decimal(contact.GetId()));
    _tagXMLNode* pAppointment = details.AddChild(u"Appointment", CString());
    pAppointment->AddChild(u"Manual", contact.IsAppointmentManual() ? u"true" : u"false");
    const COleDateTime& odtTime = contact.GetAppointmentTime();
    // A time that is null or invalid is recorded as an empty element, so that Format runs on a
    // valid date only.
    pAppointment->AddChild(u"Time", odtTime.GetStatus() == COleDateTime::valid ? odtTime.Format(u"%Y-%m-%d %H:%M:%S") : CString());
    pAppointment->AddChild(u"Importance", Decimal(contact.GetAppointmentImportance()));
    pAppointment->AddChild(u"AgentId", Decimal(contact.GetAppointmentAgentId()));
    // Free text, the agent's name and the message, passes through EscapedTwice; the numbers and
    // flags need no escaping.
    pAppointment->AddChild(u"Agent", EscapedTwice(CAgent::GetName(contact.GetAppointmentAgentId(), true)));
    pAppointment->AddChild(u"Message", EscapedTwice(contact.GetAppointmentMessage()));
    listoperations::RecordAction(nSourceId, nListId, listmaintenance::kActionSetAppointment, details);
}

// In-quota change of an appointment's importance against the minimum that counts (negative: none counts).
LONG InQuotaChange(SHORT nOldImportance, SHORT nNewImportance, SHORT nMinimum)
{
    // Without this return a minimum of -1 would let an importance of -1, no appointment, count as
    // in quota. With a minimum of 3, a change from -1 to 4 gives 1, from 4 to 2 gives -1, and from
    // 3 to 5 gives 0.
    if (nMinimum < 0) return 0;
    const bool bWasIn = nOldImportance >= nMinimum;
    const bool bIsIn = nNewImportance >= nMinimum;
    return bWasIn == bIsIn ? 0 : (bIsIn ? 1 : -1);
}

}  // namespace

// The contact is copied into the message, so the caller's object may change or go away while the
// message waits. OnSetAppointment takes both blocks over and deletes them.
BOOL listmaintenance::PostSetAppointment(const CContactList& list, int nSourceId, LONG nRequestId, const CContact& contact)
{
    return listoperations::PostBlocks(list, WM_LIST_SET_APPOINTMENT, new CListAppointmentSource{nSourceId, nRequestId},
                                      new CContactCell(new CContact(contact)));
}

// The record travels as a shared_ptr on the heap whose address is the message's WPARAM. Once the
// post succeeds the receiver owns that block, so it is released here; after a failed post the
// unique_ptr still deletes it. Without a record or a statistics sink nothing is posted.
void listmaintenance::SaveAppointmentStatistics(std::shared_ptr<CStatAppointment> pRecord)
{
    IStatisticsSink* pSink = ServerServices().pStatistics.load();
    if (!pRecord || !pSink) return;
    auto pPosted = std::make_unique<std::shared_ptr<CStatAppointment>>(std::move(pRecord));
    if (pSink->PostToStatDbThread(WM_STAT_SAVE_STAT_APPOINTMENT, reinterpret_cast<WPARAM>(pPosted.get()), 0)) pPosted.release();
}

// The whole vector goes out as one message, with the same transfer of ownership as for a single
// record. An empty vector posts nothing.
void listmaintenance::SaveImportedAppointmentStatistics(std::vector<std::shared_ptr<CStatAppointment>> arrRecords)
{
    IStatisticsSink* pSink = ServerServices().pStatistics.load();
    if (arrRecords.empty() || !pSink) return;
    auto pPosted = std::make_unique<std::vector<std::shared_ptr<CStatAppointment>>>(std::move(arrRecords));
    if (pSink->PostToStatDbThread(WM_STAT_SAVE_STAT_APPOINTMENT_1086, reinterpret_cast<WPARAM>(pPosted.get()), 0)) pPosted.release();
}

void CListMaintenanceWorker::OnSetAppointment(CContactListThread& thread, listmaintenance::CListAppointmentSource* pSourceBlock,
                                              CContactCell* pHolder)
{
    // Ownership is taken before the first return, so both blocks are freed on each path, also when
    // only one of them arrived.
    const std::unique_ptr<listmaintenance::CListAppointmentSource> pOwnedSource(pSourceBlock);
    const std::unique_ptr<CContactCell> pOwnedHolder(pHolder);
    if (!pSourceBlock || !pHolder || pHolder->IsEmpty()) return;
    const CContactCell pRequest = *pHolder;
    CContact& contact = *pRequest;
    // When the source is no longer found there is nobody to answer, and the request ends before
    // anything is recorded or changed.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pSourceBlock->nSourceId);
    if (!pSource) return;
    // From here on each way out of the handler makes one call of answer, so a new early return
    // needs one as well.
    auto answer = [&](LONG nCode) { listcontactactions::AnswerApi(*pSource, kAppointmentReply, pSourceBlock->nRequestId, nCode); };
    // Only API requests are checked and completed. What other sources send is used as it comes,
    // and for both kinds the steps below work on the contact as it stands after this block.
    if (pSource->GetSessionType() == CSupervisorActionSource::SOURCE_API) {
        if (const LONG nCode = CheckApiRequest(thread.m_db, contact); nCode != listcontactactions::kApiDone) {
            answer(nCode);
            return;
        }
    }
    const LONG nListId = thread.m_nListId.load();
    // The action and the statistics record are made before the write, so they exist for a request
    // whose write then fails too.
    RecordAppointmentAction(pSourceBlock->nSourceId, nListId, contact);
    auto pStat = std::make_shared<CStatAppointment>();
    pStat->nEventType = contact.GetAppointmentTime().GetStatus() == COleDateTime::valid ? 1 : 3;
    pStat->nListId = nListId;
    pStat->nContactId = contact.GetId();
    pStat->odtTimeUTC = CTimeTools::GetCurrentTimeUTC();
    pStat->nAgentId = pSource->GetAgentId();
    pStat->bAppointmentOnlyForAgent = contact.IsAppointmentForAgentOnly();
    pStat->odtAppointmentTimeUTC = contact.GetAppointmentTime();
    pStat->strAppointmentMessage = contact.GetAppointmentMessage();
    pStat->strAppointmentAckMessage = contact.GetCallAcknowledgementMessage();
    pStat->nImportance = contact.GetAppointmentImportance();
    listmaintenance::SaveAppointmentStatistics(std::move(pStat));

    // -1 stands for no earlier appointment. UpdateContactAppointment fills in the old importance,
    // the quota category and the working priority, and the steps after the write depend on all
    // three.
    SHORT nOldImportance = -1;
    CContactCategory quotaCategory;
    double dWorkingPriority = 0;
    if (!thread.m_db.UpdateContactAppointment(contact, &nOldImportance, &quotaCategory, &dWorkingPriority)) {
        answer(listcontactactions::kApiUpdateFailed);
        return;
    }
    contact.SetQuotaCategory(quotaCategory);
    const std::vector<LONG> arrIds{contact.GetId()};
    thread.m_db.UpdateListFromCalls(&arrIds);
    thread.UpdateCategorySizes(false);
    thread.UpdateCategorySizes(true);
    thread.OnUpdateAvailableCounts(false, false);

    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) {
        // The appointment is already stored at this point; what is skipped is the adjustment of
        // the category times and of the quota counts.
        answer(kApiListMissing);
        return;
    }
    // The category's earliest times move forward to the appointment, for its agent and for any agent.
    if (const std::shared_ptr<CContactListState> pState = pList->GetListState()) {
        // Agent 0 holds the time for any agent. With an earliest time of 15:00 an appointment at
        // 14:00 moves it to 14:00, while an earliest time of 13:00 stays. If the appointment names
        // no agent, both passes meet the same entry and the second finds nothing left to move.
        for (const LONG nAgentId : {contact.GetAppointmentAgentId(), LONG{0}}) {
            COleDateTime odtEarliest;
            if (pState->GetCategoryTimeAvailable(quotaCategory, CContact::MODE_TELEPHONY, odtEarliest, nAgentId) &&
                odtEarliest.GetStatus() == COleDateTime::valid && odtEarliest > contact.GetAppointmentTime())
                pState->SetCategoryTimeAvailable(quotaCategory, CContact::MODE_TELEPHONY, contact.GetAppointmentTime(), nAgentId);
        }
    }
    const SHORT nNewImportance = contact.GetAppointmentImportance();
    if (nNewImportance != nOldImportance && dWorkingPriority > 0) {
        // An old importance below 0 means that the contact had no appointment, so one is added to
        // the count; a changed importance on an existing one adds none. With a minimum of 2, going
        // from -1 to 3 gives 1 here and 1 in quota, and going from 3 to 1 gives 0 and -1.
        const LONG nNewAppointment = nOldImportance < 0 ? 1 : 0;
        std::shared_ptr<const CAppointmentSettings> pSettings;
        pList->GetAppointmentSettings(pSettings);
        const LONG nInQuota = InQuotaChange(nOldImportance, nNewImportance, pSettings ? pSettings->GetIncludeInQuotaImportanceMin() : -1);
        const LONG nTaskId = pList->GetEffectiveTaskId();
        const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId >= 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
        if ((nNewAppointment != 0 || nInQuota != 0) && pQuota) {
            // pSurvey cannot be null here, because pQuota was obtained through it. The lock is
            // released by hand, so code added before ReleaseWriterLock must not return early.
            CReaderWriterLock& lock = pSurvey->GetQuotaLock();
            lock.AcquireWriterLock(INFINITE);
            // The sixth and seventh arguments are differences to the present counts, not totals.
            pQuota->UpdateCategoryCounts(quotaCategory, 0, -1, 0, 0, nNewAppointment, nInQuota, 0, 0, 0, 0, 0);
            lock.ReleaseWriterLock();
        }
    }
    answer(listcontactactions::kApiDone);
}

// ---- Call-back shifts per time zone ------------------------------------------------------------------------

CNextShiftTimers::~CNextShiftTimers() { KillAll(); }

// The shifts remembered per zone survive this; Clear drops them as well.
void CNextShiftTimers::KillAll()
{
    for (const auto& [nTimerId, nZone] : m_mapTimers) ::KillTimer(nTimerId);
    m_mapTimers.clear();
}

void CNextShiftTimers::Clear()
{
    KillAll();
    m_mapShifts.clear();
}

void CNextShiftTimers::Start(LONG nZone, LONG nMilliseconds)
{
    // A shift that ends within the second would otherwise fire at once and again.
    const UINT_PTR nTimerId = ::SetTimer(0, static_cast<UINT>(std::max<LONG>(nMilliseconds, 1000)));
    // A timer id of 0 means that no timer was made, so it is not entered. The map leads from the
    // id back to the zone, which Take needs.
    if (nTimerId) m_mapTimers[nTimerId] = nZone;
}

// Makes a repeating timer fire once: the timer is stopped and forgotten as its zone is handed out.
// An id that is not in the map, for instance after KillAll, gives false and leaves nZone
// untouched.
bool CNextShiftTimers::Take(UINT_PTR nTimerId, LONG& nZone)
{
    const auto it = m_mapTimers.find(nTimerId);
    if (it == m_mapTimers.end()) return false;
    nZone = it->second;
    ::KillTimer(nTimerId);
    m_mapTimers.erase(it);
    return true;
}

// A zone never entered and a zone stored with -1 read the same: no shift to close.
LONG CNextShiftTimers::GetShift(LONG nZone) const
{
    const auto it = m_mapShifts.find(nZone);
    return it == m_mapShifts.end() ? -1 : it->second;
}

namespace {

// Now in the zone, or in the server's own zone for a value that is no zone.
COleDateTime NowInZone(LONG nZone)
{
    const COleDateTime odtUtc = CTimeTools::GetCurrentTimeUTC();
    COleDateTime odtLocal;
    if (CTimeTools::IsValidTimeZone(nZone) && CTimeTools::DateTimeUTCToZone(odtUtc, nZone, odtLocal)) return odtLocal;
    return CTimeTools::DateTimeUTCToLocal(odtUtc);
}

// Falls back to the server's zone under the same test as NowInZone, so a time derived from that
// function's result is converted back by the same rule. A start of 09:00 in a zone two hours ahead
// of UTC becomes 07:00.
COleDateTime ZoneToUtc(const COleDateTime& odtLocal, LONG nZone)
{
    COleDateTime odtUtc;
    if (CTimeTools::IsValidTimeZone(nZone) && CTimeTools::DateTimeZoneToUTC(odtLocal, nZone, odtUtc)) return odtUtc;
    return CTimeTools::DateTimeLocalToUTC(odtLocal);
}

// Whole seconds from now to the end, in milliseconds.
LONG MillisecondsUntil(const COleDateTime& odtNow, const COleDateTime& odtEnd)
{
    // The cap keeps the product within a LONG: 2147483 seconds give 2147483000 milliseconds, just
    // below the limit of 2147483647, or almost 25 days. Fractions go before the multiplication, so
    // 90.7 seconds become 90000. An end that has passed gives 0, which Start raises to 1000.
    const double dSeconds = (odtEnd - odtNow).GetTotalSeconds();
    return dSeconds <= 0 ? 0 : static_cast<LONG>(std::min(dSeconds, 2147483.0)) * 1000;
}

// The shift that runs now, or the one whose next window starts first; its window's start and end.
struct SFoundShift {
    LONG nShift = -1;
    bool bRunning = false;
    COleDateTime odtStart;
    COleDateTime odtEnd;
};

SFoundShift FindShift(const CCallbackOptions& options, const COleDateTime& odtNow)
{
    SFoundShift found;
    found.bRunning = options.GetCurrentShift(odtNow, found.nShift, nullptr, &found.odtStart, &found.odtEnd);
    return found;
}

}  // namespace

// Recomputes the call times for each time zone of the list's contacts and starts one timer per
// zone if shifts are defined. OnNextShift then carries a single zone from one shift to the next,
// using the flags and shifts stored here.
void CListMaintenanceWorker::UpdateTimeAvailableForNextCall(CContactListThread& thread)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    if (!thread.m_pNextShifts) thread.m_pNextShifts = std::make_unique<CNextShiftTimers>();
    CNextShiftTimers& timers = *thread.m_pNextShifts;
    std::shared_ptr<const CCallbackOptions> pOptions;
    pList->GetCallbackOptions(pOptions);
    const LONG nShifts = pOptions ? static_cast<LONG>(pOptions->GetShifts().GetSize()) : 0;
    timers.m_bShiftsDefined = nShifts > 0;
    // pOptions may be null; m_bShiftsDefined is then false and the second operand is not
    // evaluated.
    timers.m_bFreshContactsWaitForShift = timers.m_bShiftsDefined && pOptions->GetNoFreshCallsOutsideShifts();
    // The old timers go before the loop starts new ones; otherwise a second run would leave two
    // timers for a zone.
    timers.KillAll();
    std::vector<int> arrZones;
    thread.m_db.GetTimeZones(arrZones);
    for (const int nZone : arrZones) {
        if (!timers.m_bShiftsDefined) {
            // Without shifts a contact never called may be called at once, or at its manual appointment.
            thread.m_db.UpdateTimeAvailableForNextShiftFreshContacts(nZone, NullDateTime());
            continue;
        }
        // Read once per zone, so the windows, the running shift and the timer's length all rest on
        // the same moment.
        const COleDateTime odtNow = NowInZone(nZone);
        // Shift numbers start at 1. A shift for which GetShiftWindow finds no window leaves its
        // contacts' times alone.
        for (LONG nShift = 1; nShift <= nShifts; ++nShift) {
            COleDateTime odtStart;
            LONG nLength = 0;
            if (pOptions->GetShiftWindow(nShift, odtNow, odtStart, nLength))
                thread.m_db.UpdateTimeAvailableForNextShift(nShift, nZone, ZoneToUtc(odtStart, nZone), nLength);
        }
        const SFoundShift found = FindShift(*pOptions, odtNow);
        // Between shifts nShift may name one that has not begun, so -1 is stored instead.
        timers.SetShift(nZone, found.bRunning ? found.nShift : -1);
        thread.m_db.UpdateTimeAvailableForNextShiftFreshContacts(
            nZone, timers.m_bFreshContactsWaitForShift ? ZoneToUtc(found.odtStart, nZone) : NullDateTime());
        timers.Start(nZone, MillisecondsUntil(odtNow, found.odtEnd));
    }
    // Sizes and counts are refreshed once, after the times of all zones are written.
    thread.UpdateCategorySizes(false);
    thread.UpdateCategorySizes(true);
    thread.OnUpdateAvailableCounts(false, false);
}

// Handles the end of one zone's timer. It stops no timer itself: Take removes the one that fired,
// and Start below adds its successor.
void CListMaintenanceWorker::OnNextShift(CContactListThread& thread, LONG nZone)
{
    const COleDateTime odtNow = NowInZone(nZone);
    if (!thread.m_pNextShifts) thread.m_pNextShifts = std::make_unique<CNextShiftTimers>();
    CNextShiftTimers& timers = *thread.m_pNextShifts;
    // Has to be read before SetShift overwrites it, since it tells whose contacts must be moved to
    // a later window.
    const LONG nEnded = timers.GetShift(nZone);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    std::shared_ptr<const CCallbackOptions> pOptions;
    pList->GetCallbackOptions(pOptions);
    // Without options no new timer is started, so the zone stays idle until
    // UpdateTimeAvailableForNextCall runs again.
    if (!pOptions) {
        timers.SetShift(nZone, -1);
        return;
    }
    // The contacts of the shift that ended wait for its next window.
    COleDateTime odtStart;
    LONG nLength = 0;
    if (nEnded >= 0 && pOptions->GetShiftWindow(nEnded, odtNow, odtStart, nLength))
        thread.m_db.UpdateTimeAvailableForNextShift(nEnded, nZone, ZoneToUtc(odtStart, nZone), nLength);
    const SFoundShift found = FindShift(*pOptions, odtNow);
    // If another shift follows directly, contacts never called keep their time; they are moved to
    // the next start only when no shift runs and the options make them wait.
    if (!found.bRunning && timers.m_bFreshContactsWaitForShift)
        thread.m_db.UpdateTimeAvailableForNextShiftFreshContacts(nZone, ZoneToUtc(found.odtStart, nZone));
    timers.SetShift(nZone, found.nShift);
    timers.Start(nZone, MillisecondsUntil(odtNow, found.odtEnd));
}
