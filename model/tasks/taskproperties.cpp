// The property-list form of a task and of its run-time state.
#include <algorithm>

#include "model/tasks/taskbase.h"
#include "model/tasks/taskfield.h"
#include "tevcmn/propertylist.h"

namespace {

// The format must hold exactly one %ld to match the LONG: "FN%ld" with 3 gives "FN3".
CString NumberedKey(LPCTSTR pszFormat, LONG n)
{
    CString strKey;
    strKey.Format(pszFormat, n);
    return strKey;
}

// The count comes from outside: no more entries than the form holds keys.
LONG BoundedCount(const CPropertyList& list, LPCTSTR pszKey)
{
    // The count is clamped in 64 bits before it is narrowed. In a list of 40 properties,
    // 5000000000 becomes 40 and -1 becomes 0, so the reading loops stay bounded by the size of the
    // list.
    int64_t nCount = 0;
    list.GetProperty(pszKey, nCount);
    return static_cast<LONG>(std::clamp<int64_t>(nCount, 0, list.GetCount()));
}

// A part read from its text into a copy that replaces it only when it differs.
template <class TPart, class TRead>
void ReadTaskPart(atomic_shared_ptr<TPart>& part, TRead read)
{
    const std::shared_ptr<const TPart> pCurrent = part.load();
    // A part the task does not have is not created here, so its text in the list is ignored.
    if (!pCurrent)
        return;
    // The current part may be in use by other holders of the pointer, so the changes go into a
    // copy.
    auto pCopy = std::make_shared<TPart>(*pCurrent);
    read(*pCopy);
    // An equal copy is dropped, and the pointer that others have already loaded stays the current
    // one.
    if (!pCopy->IsEqual(pCurrent.get()))
        part.store(std::move(pCopy));
}

}  // namespace

CString CTaskBase::ToPropertyList() const
{
    CPropertyList list;
    WriteProperties(list);
    return list.GetString();
}

void CTaskBase::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    ReadProperties(list);
}

// The keys and their numbering are a contract with ReadProperties: a key renamed on one side only
// is no longer found on the other.
void CTaskBase::WriteProperties(CPropertyList& list) const
{
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Description", m_strDescription);
    list.SetProperty(u"Deleted", m_bDeleted);
    list.SetProperty(u"Path", m_strPath);
    list.SetProperty(u"Directory", m_strWorkingDirectory);
    list.SetProperty(u"Creation", m_odtDateCreated);
    list.SetProperty(u"Modification", m_odtDateModified);
    list.SetProperty(u"FinishList", m_bListsFinishFirst);
    list.SetProperty(u"VisibleData", m_strVisibleFields);
    list.SetProperty(u"DefaultLanguage", m_strDefaultLanguage);
    // Each part is loaded once into a local pointer, so the null test and the write use the same
    // object even if another thread stores a new part in between.
    if (const auto pDialing = m_pDialingSettings.load())
        list.SetProperty(u"Dialling", pDialing->ToPropertyListString());
    if (const auto pAppointments = m_pAppointmentSettings.load())
        list.SetProperty(u"Appointments", pAppointments->GetPropertyString());
    if (const auto pCallResults = m_pCallResultSettings.load())
        list.SetProperty(u"CallResults", pCallResults->ToPropertyListString());
    // The callback options are spread over five keys, all taken from one loaded object so that
    // they belong together.
    if (const auto pCallback = m_pCallbackOptions.load()) {
        list.SetProperty(u"Callback", pCallback->FormatResultSettings());
        list.SetProperty(u"IsForceUnusedContacts", pCallback->GetForceUnusedContacts());
        list.SetProperty(u"ForceUnusedContactsLevel", pCallback->GetForceUnusedContactsLevel());
        list.SetProperty(u"CallbackShifts", pCallback->FormatShifts());
        list.SetProperty(u"CallbackScript", pCallback->GetCallbackScript());
    }
    list.SetProperty(u"ListOrder", GetListOrderText());

    // What follows belongs to the run-time state; without one the list ends with the configured
    // values.
    const std::shared_ptr<CTaskSharedState> pState = GetTaskState();
    if (!pState)
        return;
    // Without the has-fields mark no FieldCount is written and a reader keeps the fields it has. A
    // marked but empty array writes FieldCount 0, which makes the reader set an empty array.
    if (pState->HasFields()) {
        if (const std::shared_ptr<const CTaskFieldArray> pFields = pState->GetFields()) {
            list.SetProperty(u"FieldCount", static_cast<int64_t>(pFields->GetSize()));
            LONG n = 0;
            for (const std::shared_ptr<const CTaskField>& pField : *pFields) {
                ++n;
                // A null entry is written as a default field, because the count includes it and
                // the numbers must run from 1 to FieldCount without a gap.
                const CTaskField field = pField ? *pField : CTaskField();
                list.SetProperty(NumberedKey(u"FN%ld", n), field.m_strName);
                list.SetProperty(NumberedKey(u"FT%ld", n), static_cast<int32_t>(field.m_nFieldType));
                list.SetProperty(NumberedKey(u"FQ%ld", n), static_cast<int32_t>(field.m_nQuestion));
                list.SetProperty(NumberedKey(u"FC%ld", n), static_cast<int32_t>(field.m_nCodeQuestion));
            }
        }
    }
    const std::shared_ptr<const CTaskExportArray> pExports = pState->GetExports();
    // Unlike the fields, an empty export list writes no count, and ReadProperties then leaves the
    // exports of its state as they are.
    if (pExports && pExports->GetSize() > 0) {
        list.SetProperty(u"ExportCount", static_cast<int64_t>(pExports->GetSize()));
        LONG n = 0;
        for (const std::shared_ptr<const CTaskExport>& pExport : *pExports) {
            ++n;
            const CTaskExport exportFile = pExport ? *pExport : CTaskExport();
            list.SetProperty(NumberedKey(u"EXN%ld", n), exportFile.m_strName);
            list.SetProperty(NumberedKey(u"EXC%ld", n), exportFile.m_odtCreationTimeUTC);
            list.SetProperty(NumberedKey(u"EXA%ld", n), exportFile.m_bAnonymized);
        }
    }
}

void CTaskBase::ReadProperties(const CPropertyList& list)
{
    // The id passes through an int32_t of its own and is taken over only when GetProperty reports
    // that it was read.
    int32_t nId = m_nId;
    if (list.GetProperty(u"Id", nId))
        m_nId = nId;
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Description", m_strDescription);
    list.GetProperty(u"Deleted", m_bDeleted);
    list.GetProperty(u"Path", m_strPath);
    list.GetProperty(u"Directory", m_strWorkingDirectory);
    list.GetProperty(u"Creation", m_odtDateCreated);
    list.GetProperty(u"Modification", m_odtDateModified);
    list.GetProperty(u"FinishList", m_bListsFinishFirst);
    list.GetProperty(u"VisibleData", m_strVisibleFields);
    // Assigned whatever the list holds, so the former language is not kept when the key is
    // missing.
    m_strDefaultLanguage = list.GetPropertyString(u"DefaultLanguage");

    ReadTaskPart(m_pDialingSettings, [&list](CDiallingProperties& part) {
        part.FromPropertyListString(list.GetPropertyString(u"Dialling"));
    });
    ReadTaskPart(m_pAppointmentSettings, [&list](CAppointmentSettings& part) {
        part.SetPropertyString(list.GetPropertyString(u"Appointments"));
    });
    ReadTaskPart(m_pCallResultSettings, [&list](CCallResultSettings& part) {
        part.FromPropertyListString(list.GetPropertyString(u"CallResults"));
    });
    // All five keys are applied to one copy before it is stored, so another thread sees either the
    // old options or the complete new ones.
    ReadTaskPart(m_pCallbackOptions, [&list](CCallbackOptions& part) {
        part.ReadResultSettings(list.GetPropertyString(u"Callback"));
        part.ReadShifts(list.GetPropertyString(u"CallbackShifts"));
        part.SetForceUnusedContacts(list.GetPropertyBool(u"IsForceUnusedContacts", false));
        part.SetForceUnusedContactsLevel(list.GetPropertyDouble(u"ForceUnusedContactsLevel", 0));
        part.SetCallbackScript(list.GetPropertyString(u"CallbackScript"));
    });
    // Also runs without a "ListOrder" key; SetListOrderText always creates a new list object, so
    // m_pLists is not null afterwards even if it was before.
    SetListOrderText(list.GetPropertyString(u"ListOrder"));

    const std::shared_ptr<CTaskSharedState> pState = GetTaskState();
    if (!pState)
        return;
    // The presence of the key decides, not its value: a count of 0 replaces the fields with none,
    // a missing key leaves them untouched.
    if (list.HasProperty(u"FieldCount")) {
        auto pFields = std::make_shared<CTaskFieldArray>();
        const LONG nCount = BoundedCount(list, u"FieldCount");
        // Numbering starts at 1 as in WriteProperties: a count of 2 reads FN1 to FC1 and then FN2
        // to FC2.
        for (LONG n = 1; n <= nCount; ++n) {
            auto pField = std::make_shared<CTaskField>();
            pField->m_strName = list.GetPropertyString(NumberedKey(u"FN%ld", n));
            pField->m_nFieldType = list.GetPropertyLong(NumberedKey(u"FT%ld", n), 0);
            pField->m_nQuestion = list.GetPropertyLong(NumberedKey(u"FQ%ld", n), 0);
            pField->m_nCodeQuestion = list.GetPropertyLong(NumberedKey(u"FC%ld", n), 0);
            pFields->Add(std::move(pField));
        }
        // The array is handed over only when complete, since published lists are not changed
        // afterwards.
        pState->SetFields(std::move(pFields));
        // Set after the fields, because WriteProperties tests the mark first and then fetches the
        // array.
        pState->SetHasFields(true);
    }
    if (list.HasProperty(u"ExportCount")) {
        auto pExports = std::make_shared<CTaskExportArray>();
        const LONG nCount = BoundedCount(list, u"ExportCount");
        for (LONG n = 1; n <= nCount; ++n) {
            auto pExport = std::make_shared<CTaskExport>();
            pExport->m_strName = list.GetPropertyString(NumberedKey(u"EXN%ld", n));
            list.GetProperty(NumberedKey(u"EXC%ld", n), pExport->m_odtCreationTimeUTC);
            pExport->m_bAnonymized = list.GetPropertyBool(NumberedKey(u"EXA%ld", n), false);
            pExports->Add(std::move(pExport));
        }
        pState->SetExports(std::move(pExports));
    }
}

// A flag is written only while it is set, because ReadStateProperties takes a missing one as
// false; the two agent counts are written every time.
void CTaskBase::WriteStateProperties(CPropertyList& list) const
{
    list.SetProperty(u"AgentsOn", static_cast<int32_t>(GetAgentsLoggedOnCount()));
    list.SetProperty(u"Agents", static_cast<int32_t>(GetAgentsCount()));
    if (IsCompleted())
        list.SetProperty(u"Completed", true);
    if (IsLoading())
        list.SetProperty(u"Loading", true);
    if (IsDataBeingImported())
        list.SetProperty(u"Importing", true);
    if (IsDataBeingExported())
        list.SetProperty(u"Exporting", true);
}

void CTaskBase::ReadStateProperties(const CPropertyList& list)
{
    const std::shared_ptr<CTaskSharedState> pState = AccessTaskState();
    if (!pState)
        return;
    // All six values are set, not only those present: a state that was loading stops being so when
    // a list without "Loading" is read.
    pState->SetAgentsLoggedOnCount(list.GetPropertyLong(u"AgentsOn", 0));
    pState->SetAgentsCount(list.GetPropertyLong(u"Agents", 0));
    pState->SetCompleted(list.GetPropertyBool(u"Completed", false));
    pState->SetLoading(list.GetPropertyBool(u"Loading", false));
    pState->SetDataBeingImported(list.GetPropertyBool(u"Importing", false));
    pState->SetDataBeingExported(list.GetPropertyBool(u"Exporting", false));
}
