// The task object's accessors over its run-time state.
#include "model/tasks/statesetter.h"
#include "model/tasks/taskbase.h"
#include "model/tasks/taskfield.h"
#include "model/settings/settings.h"
#include "platform/debug.h"

// Common entry to the run-time state for the accessors here. The assertion looks at GetState()
// while the result comes from GetTaskState(), so the result can be null although a state exists.
// Each getter therefore tests the pointer and has its own answer for null.
std::shared_ptr<CTaskSharedState> CTaskBase::AccessTaskState() const
{
    // A stored task always has its state; a state of another kind is not a fault.
    ASSERT(m_nId <= 0 || GetState());
    return GetTaskState();
}

bool CTaskBase::IsLoaded() const
{
    // The local shared pointer keeps the state alive over both the test and the call, even if the
    // task lets go of it meanwhile.
    auto pState = AccessTaskState();
    return pState && pState->IsLoaded();
}

bool CTaskBase::IsLoading() const
{
    auto pState = AccessTaskState();
    return pState && pState->IsLoading();
}

bool CTaskBase::SetLoading(bool b) const
{
    // The setters can be const because they change the state object and no member of the task
    // itself.
    return SetInState(AccessTaskState(), &CTaskSharedState::SetLoading, b);
}

bool CTaskBase::IsCompleted() const
{
    auto pState = AccessTaskState();
    return pState && pState->IsCompleted();
}

bool CTaskBase::SetCompleted(bool b) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetCompleted, b);
}

bool CTaskBase::IsDataBeingImported() const
{
    auto pState = AccessTaskState();
    return pState && pState->IsDataBeingImported();
}

bool CTaskBase::SetDataBeingImported(bool b) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetDataBeingImported, b);
}

bool CTaskBase::IsDataBeingExported() const
{
    auto pState = AccessTaskState();
    return pState && pState->IsDataBeingExported();
}

bool CTaskBase::SetDataBeingExported(bool b) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetDataBeingExported, b);
}

bool CTaskBase::IsQuotaChanged() const
{
    auto pState = AccessTaskState();
    return pState && pState->IsQuotaChanged();
}

bool CTaskBase::SetQuotaChanged(bool b) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetQuotaChanged, b);
}

bool CTaskBase::HasFields() const
{
    auto pState = AccessTaskState();
    return pState && pState->HasFields();
}

bool CTaskBase::SetHasFields(bool b) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetHasFields, b);
}

LONG CTaskBase::GetAgentsLoggedOnCount() const
{
    auto pState = AccessTaskState();
    // Without a state nobody is counted as logged on, so the answer is 0.
    return pState ? pState->GetAgentsLoggedOnCount() : 0;
}

bool CTaskBase::SetAgentsLoggedOnCount(LONG n) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetAgentsLoggedOnCount, n);
}

LONG CTaskBase::GetAgentsCount() const
{
    auto pState = AccessTaskState();
    // Here a missing state gives -1, not 0 as for the logged-on count, so that it differs from a
    // state that counts no agents. Callers must expect the negative value before they calculate
    // with it.
    return pState ? pState->GetAgentsCount() : -1;
}

bool CTaskBase::SetAgentsCount(LONG n) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetAgentsCount, n);
}

CString CTaskBase::GetLastUpdateFile() const
{
    auto pState = AccessTaskState();
    return pState ? pState->GetLastUpdateFile() : CString();
}

bool CTaskBase::SetLastUpdateFile(const CString& strPath) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetLastUpdateFile, strPath);
}

DWORD CTaskBase::GetWaitTimeout() const
{
    auto pState = AccessTaskState();
    // A task without a state falls back on the general setting, so the caller still gets a
    // configured timeout and not 0.
    return pState ? pState->GetWaitTimeout() : static_cast<DWORD>(CSettings::GetWaitTimeout());
}

DWORD CTaskBase::GetObjectLockTimeout() const
{
    auto pState = AccessTaskState();
    return pState ? pState->GetObjectLockTimeout() : static_cast<DWORD>(CSettings::GetObjectLockTimeout());
}

std::shared_ptr<CContactListMonitoringDlg> CTaskBase::GetListMonitoringDialog() const
{
    auto pState = AccessTaskState();
    // Null can also mean that the task has no state, so callers test the pointer before using the
    // dialog.
    return pState ? pState->GetListMonitoringDialog() : nullptr;
}

bool CTaskBase::SetListMonitoringDialog(const std::shared_ptr<CContactListMonitoringDlg>& p) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetListMonitoringDialog, p);
}

std::shared_ptr<CSurveyUpdateDlg> CTaskBase::GetSurveyUpdateDialog() const
{
    auto pState = AccessTaskState();
    return pState ? pState->GetSurveyUpdateDialog() : nullptr;
}

bool CTaskBase::SetSurveyUpdateDialog(const std::shared_ptr<CSurveyUpdateDlg>& p) const
{
    return SetInState(AccessTaskState(), &CTaskSharedState::SetSurveyUpdateDialog, p);
}

std::shared_ptr<const CTaskExportArray> CTaskBase::GetExports() const
{
    auto pState = AccessTaskState();
    return pState ? pState->GetExports() : nullptr;
}

int64_t CTaskBase::GetExportCount() const
{
    auto pState = AccessTaskState();
    return pState ? pState->GetExportCount() : 0;
}

// The kinds without exports answer RefreshExports without a scan.
void CTaskBase::OnLoaded()
{
    // The call is virtual, so each kind decides here what a refresh means. Its result is dropped:
    // loading does not depend on it.
    RefreshExports();
}

bool CTaskBase::RefreshExports() const
{
    auto pState = AccessTaskState();
    return pState && pState->RefreshExports();
}

std::shared_ptr<const CTaskFieldArray> CTaskBase::GetFields() const
{
    auto pState = AccessTaskState();
    // The array is handed out as shared and read-only. A script task's SetParameters gives the
    // state a whole new array, so a reader that keeps this pointer goes on with the old set.
    return pState ? pState->GetFields() : nullptr;
}

int CTaskBase::GetFieldCount() const
{
    auto pState = AccessTaskState();
    // The count may be out of date by the time GetField is called with an index, which is why
    // GetField checks the range again.
    return pState ? pState->GetFieldCount() : 0;
}

CTaskField CTaskBase::GetField(int nIndex) const
{
    auto pState = AccessTaskState();
    // A negative index or a missing state quietly gives a default field; only an index that is too
    // high is asserted below.
    if (!pState || nIndex < 0)
        return CTaskField();
    // The bounds check and the access use this one pointer. Fetching the fields twice could check
    // the index against one array and use it on another.
    const std::shared_ptr<const CTaskFieldArray> pFields = pState->GetFields();
    if (!pFields || nIndex >= pFields->GetSize()) {
        // With three fields the indexes 0 to 2 pass and 3 ends here, as does index 0 when there is
        // no array at all.
        ASSERT(!"CTaskBase::GetField: index beyond the fields");
        return CTaskField();
    }
    const std::shared_ptr<const CTaskField>& pField = (*pFields)[nIndex];
    // The caller gets a copy, so changing it does not touch the shared field. An empty slot gives
    // a default field.
    return pField ? *pField : CTaskField();
}

bool CTaskBase::FindField(const CString& strName, CTaskField& field) const
{
    // An empty name is refused at once, as it would otherwise match a field that has no name.
    if (strName.IsEmpty())
        return false;
    const std::shared_ptr<const CTaskFieldArray> pFields = GetFields();
    if (!pFields)
        return false;
    for (const std::shared_ptr<const CTaskField>& pField : *pFields) {
        // Case is ignored, so "age" finds "Age". Empty slots are passed over, and of two fields
        // with the same name the first wins. The output field is written on a match only; after
        // false it holds what the caller put there.
        if (pField && pField->m_strName.CompareNoCase(strName.GetString()) == 0) {
            field = *pField;
            return true;
        }
    }
    return false;
}
