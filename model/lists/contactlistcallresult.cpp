// The list's side of a call's end on the caller's thread: the call's facts go into the contact, the shift
// the call fell in is found in the contact's own zone, and everything else is the worker's; the survey's
// interview result for the same call follows the same way. And the merge of a delivered contact's dynamic
// fields with their values in the list database.
#include "infra/log/applog.h"
#include "model/contacts/callbackoptions.h"
#include "model/lists/contactlist.h"
#include "model/lists/listcallresult.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

void CContactList::WriteCallResult(const CSmartPtr<CContact>& pContactBefore, const CSmartPtr<CContact>& pContactAfter,
                                   const CCall& call, bool bWaitForInterviewResult) const
{
    if (pContactBefore.IsEmpty() || pContactAfter.IsEmpty()) {
        ASSERT(FALSE);
        return;
    }
    CContact& contact = *pContactAfter;
    contact.SetLastTelephonyResponse(call.GetTime());
    contact.SetLastTelephonyResponseOffsetAgent(call.GetAgentUTCOffset());
    contact.SetLastTelephonyResponseOffsetRespondent(call.GetRespondentUTCOffset());
    contact.SetLastTelephonyResult(call.GetResult());
    contact.SetLastTelephonySubResult(call.GetSubResult());
    COleDateTimeSpan odtsNoSuspension;
    odtsNoSuspension.SetStatus(COleDateTimeSpan::null);
    contact.SetCallbackSuspended(odtsNoSuspension);

    LONG nShift = 0;
    int nPercentage = -1;
    std::shared_ptr<const CCallbackOptions> pOptions;
    GetCallbackOptions(pOptions);
    if (pOptions && pOptions->GetShifts().GetSize() > 0) {
        COleDateTime odtLocal = call.GetTime();
        if (CTimeTools::IsValidTimeZone(contact.GetTimeZoneId()))
            CTimeTools::DateTimeUTCToZone(call.GetTime(), contact.GetTimeZoneId(), odtLocal);
        pOptions->GetCurrentShift(odtLocal, nShift, &nPercentage);
        ASSERT(nPercentage >= 0 && nPercentage <= 100);
    }
    contact.SetLastTelephonyShift(nShift);
    contact.SetLastTelephonyShiftPercentage(nPercentage);

    auto* pRecord = new CListWriteCallRecord{pContactBefore, pContactAfter, call, bWaitForInterviewResult};
    pRecord->call.SetShift(nShift);
    const auto pState = GetListState();
    // A list with threads frees what it could not queue; without threads (tools, model tests) nobody would.
    if (!pState || (!pState->PostToListThread(listmessages::WM_LIST_WRITE_CALL, reinterpret_cast<WPARAM>(pRecord), 0) &&
                    !pState->HasThreads())) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] The call of contact %ld could not be handed to the worker of list %ld",
                           u"CContactList::WriteCallResult", contact.GetId(), GetId());
        delete pRecord;
    }
}

void CContactList::PostInterviewResult(LONG nContactId, bool bApply, LONG nInterviewId, LONG nInterviewState,
                                       const GUID& guidInterview, const CContactCategory& quotaCategory,
                                       const CContactCategory& skillCategory, bool bQuotaReached) const
{
    auto* pRecord = new CListInterviewResultRecord{bApply, nInterviewId, guidInterview, quotaCategory, skillCategory,
                                                   bQuotaReached, nInterviewState};
    const auto pState = GetListState();
    if (!pState || (!pState->PostToListThread(listmessages::WM_LIST_INTERVIEW_RESULT,
                                              static_cast<WPARAM>(nContactId), reinterpret_cast<LPARAM>(pRecord)) &&
                    !pState->HasThreads())) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] The interview result of contact %ld could not be handed to the worker of list %ld",
                           u"CContactList::PostInterviewResult", nContactId, GetId());
        delete pRecord;
    }
}

bool CContactList::MergeDynamicFields(CContactBase& delivered, const CContactBase& database, LONG nTaskId,
                                      bool& bQuotaCategoryChanged) const
{
    CAppLog* pLog = GetAppLog();
    const bool bDetails = pLog && pLog->GetDebugLevel() >= 3;
    // A dynamic field that answers a question of the survey's quota moves the contact's quota category;
    // the server has no questionnaire to map fields to questions yet, so the category stays as it is.
    static_cast<void>(nTaskId);
    bQuotaCategoryChanged = false;
    CString strChanges;
    bool bChanged = false;
    for (INT_PTR i = 0; i < GetFieldCount(true); ++i) {
        const CContactListField& field = GetField(i);
        if (!field.IsDynamic()) continue;
        const _variant_t& valueDelivered = delivered.GetFieldValue(i);
        const _variant_t& valueDatabase = database.GetFieldValue(i);
        if (valueDelivered == valueDatabase) continue;
        const bool bIgnored = valueDatabase.vt == VT_NULL;
        if (bDetails)
            strChanges.AppendFormat(u"\r\n\t- %s: %s -> %s%s", field.GetName().GetString(),
                                    CStaticTools::VariantToString(valueDelivered, true).GetString(),
                                    CStaticTools::VariantToString(valueDatabase, true).GetString(), bIgnored ? u" (IGNORED)" : u"");
        if (bIgnored) continue;
        delivered.SetFieldValue(i, valueDatabase);
        bChanged = true;
    }
    if (bDetails && !strChanges.IsEmpty())
        pLog->LogDebug(3,
                       bChanged ? u"Dynamic fields for contact %ld on list %ld were changed.\r\n\tChanges: %s"
                                : u"Dynamic fields for contact %ld on list %ld were changed, but all changes were ignored.\r\n\tChanges: %s",
                       delivered.GetId(), GetId(), strChanges.GetString());
    return bChanged;
}
