// A contact's telephony state derived from its calls of the current recovery cycle and the list's call-back
// options: how often it was called with which results, whether it has used up its calls, which telephone
// number comes next, and from when (or from which shift) it may be called again.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "tevcmn/timetools.h"

namespace {

constexpr SHORT kResultCompleted = 0;
constexpr SHORT kResultAppointment = 9;
constexpr int kAttemptAfterSuspendedDelay = 1;
constexpr int kAttemptInNextShift = 2;

bool SameTimeToHalfSecond(const COleDateTime& a, const COleDateTime& b)
{
    if (a.GetStatus() != b.GetStatus()) return false;
    if (a.GetStatus() != COleDateTime::valid) return true;
    const double d = static_cast<DATE>(a) - static_cast<DATE>(b);
    return d < 0.5 / 86400 && d > -0.5 / 86400;
}

// The window of the contact's next callback shift from now in its own zone: the shift, the window's
// start in UTC and its length.
bool FindNextShift(const CCallbackOptions& options, const std::vector<CCall>& arrCalls, LONG nTimeZoneId, LONG& nShift,
                   COleDateTime& odtStartUTC, LONG& nMinutes)
{
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    COleDateTime odtLocalNow = odtNow;
    const bool bZone = CTimeTools::IsValidTimeZone(nTimeZoneId, false) && CTimeTools::DateTimeUTCToZone(odtNow, nTimeZoneId, odtLocalNow);
    COleDateTime odtStart;
    if (!options.GetNextCallbackShift(arrCalls, odtLocalNow, nShift, odtStart, nMinutes)) return false;
    odtStartUTC = odtStart;
    if (bZone) CTimeTools::DateTimeZoneToUTC(odtStart, nTimeZoneId, odtStartUTC);
    return true;
}

}  // namespace

bool CContactList::UpdateContactFromCallHistory(CContactBase& contact, const std::vector<CCall>& arrCalls) const
{
    if (arrCalls.empty()) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] No callhistory for contact %ld in list %ld", u"CContactList::UpdateContactFromCallHistory",
                           contact.GetId(), GetId());
        contact.SetLastTelephonyResult(-1);
        contact.SetLastTelephonySubResult(-1);
        contact.SetLastTelephonyResponse(NullDateTime());
        contact.SetLastTelephonyShift(-1);
        contact.SetCallCount(0);
        contact.SetOverCallBack(false);
        contact.SetShiftAvailable(0);
        contact.SetTimeTelephonyAvailable(NullDateTime());
        return false;
    }
    const CCall& last = arrCalls.back();
    if (contact.GetCallCount() != static_cast<LONG>(arrCalls.size()) ||
        !SameTimeToHalfSecond(contact.GetLastTelephonyResponse(), last.GetTime())) {
        contact.SetLastCall(last, static_cast<LONG>(arrCalls.size()));
    }
    if (contact.GetCallNow()) {
        contact.SetOverCallBack(false);
        contact.SetShiftAvailable(0);
        contact.SetTimeTelephonyAvailable(CTimeTools::GetCurrentTimeUTC());
        return true;
    }
    std::shared_ptr<const CCallbackOptions> pOptions;
    GetCallbackOptions(pOptions);
    // Without options the contact keeps what its last call says, and its next call as it was planned.
    if (!pOptions) return false;
    contact.SetShiftAvailable(0);
    const SHORT nResult = last.GetResult();
    // The calls of the last call's telephone number, counted by result and in all.
    int counts[CCallbackOptions::RESULT_COUNT + 1] = {};
    int nTotal = 0;
    bool bCompleted = false;
    // Results outside 0 to 28 have no settings and do not count.
    for (auto it = arrCalls.rbegin(); it != arrCalls.rend() && it->GetDerivation() == last.GetDerivation(); ++it) {
        if (it->GetResult() < 0 || it->GetResult() >= CCallbackOptions::RESULT_COUNT) continue;
        ++nTotal;
        if (it->GetResult() == kResultCompleted) bCompleted = true;
        else ++counts[it->GetResult()];
    }
    bool bOver = false;
    for (int nCode = 1; nCode < CCallbackOptions::RESULT_COUNT && !bOver; ++nCode)
        if (counts[nCode] > 0 && counts[nCode] >= pOptions->GetAttempts(nCode)) bOver = true;
    // The limit of all calls of the number together holds even when it is 0 or less.
    if (nTotal >= pOptions->GetAttempts(CCallbackOptions::RESULT_COUNT)) bOver = true;
    if (bCompleted) bOver = nResult != kResultCompleted;

    const LONG nAdditional = static_cast<LONG>(GetAdditionalPhoneNumberFields().size());
    if (bOver && IsDerivationAllowed() && last.GetDerivation() < nAdditional && !IsStopDerivationCause(nResult)) {
        SetCurrentPhoneNumber(contact, last.GetDerivation() + 1);
        if (contact.GetPhoneNumber().IsEmpty()) {
            // No further number to dial.
            contact.SetOverCallBack(true);
            contact.SetTimeTelephonyAvailable(NullDateTime());
            return true;
        }
        contact.SetOverCallBack(false);
        contact.SetTimeTelephonyAvailable(last.GetTime() + GetDerivationDelay());
        return true;
    }
    if (contact.GetDerivation() != last.GetDerivation()) SetCurrentPhoneNumber(contact, last.GetDerivation());
    contact.SetOverCallBack(bOver);
    if (bOver || bCompleted) {
        contact.SetTimeTelephonyAvailable(NullDateTime());
        return true;
    }
    if (nResult == kResultAppointment || contact.IsAppointmentManual()) {
        contact.SetTimeTelephonyAvailable(contact.GetAppointmentTime());
        return true;
    }
    const int nType = pOptions->GetNextAttemptType(nResult);
    if (nType == kAttemptInNextShift) {
        LONG nShift = 0;
        COleDateTime odtStart;
        LONG nMinutes = 0;
        if (!FindNextShift(*pOptions, arrCalls, contact.GetTimeZoneId(), nShift, odtStart, nMinutes)) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"[%s] Error while searching for next shift for contact %ld. This contact will be handled as over callback.",
                               u"CContactList::UpdateContactFromCallHistory", contact.GetId());
            contact.SetOverCallBack(true);
            contact.SetTimeTelephonyAvailable(NullDateTime());
            return true;
        }
        const LONG nPercentage = std::max<LONG>(0, contact.GetLastTelephonyShiftPercentage());
        contact.SetShiftAvailable(nShift);
        contact.SetTimeTelephonyAvailable(odtStart + COleDateTimeSpan(0, 0, nMinutes * nPercentage / 100, 0));
        return true;
    }
    COleDateTimeSpan odtsDelay(pOptions->GetDelayDay(nResult), pOptions->GetDelayHour(nResult), pOptions->GetDelayMinute(nResult), 0);
    // An appointment shortens the wait by the appointment settings' percentage.
    if (contact.HasAppointment()) {
        std::shared_ptr<const CAppointmentSettings> pAppointments;
        GetAppointmentSettings(pAppointments);
        if (pAppointments) odtsDelay = odtsDelay * (1.0 - pAppointments->GetCallbackDecrease() / 100.0);
    }
    if (nType == kAttemptAfterSuspendedDelay && contact.GetCallbackSuspended().GetStatus() == COleDateTimeSpan::valid)
        odtsDelay += contact.GetCallbackSuspended();
    contact.SetTimeTelephonyAvailable(last.GetTime() + odtsDelay);
    return true;
}
