/*
 * Builds, copies and compares tasks, and supplies the fallback answers for operations that a
 * concrete task kind is expected to override. Copies share the settings parts and the configured
 * lists by pointer, while comparison looks at contents, going from plain fields to the lists in
 * force, the parts and last the run-time state. Most fallbacks assert and return a neutral value.
 * The kind name and the state text are built on virtual or state queries, so they follow whatever
 * the derived class or the shared state reports.
 */
#include "model/tasks/taskbase.h"

#include <algorithm>

#include "model/core/sametime.h"
#include "model/core/stringtable.h"
#include "model/tasks/taskfield.h"
#include "platform/debug.h"

namespace {

// Both parts absent, or both present and equal.
template <class TPart>
bool AreTaskPartsEqual(const atomic_shared_ptr<TPart>& mine, const atomic_shared_ptr<TPart>& theirs)
{
    // Each pointer is loaded once and held, so a setter that replaces the part meanwhile can
    // neither free it nor swap it between the null check and the comparison.
    const std::shared_ptr<const TPart> pMine = mine.load();
    const std::shared_ptr<const TPart> pTheirs = theirs.load();
    if (!pMine || !pTheirs)
        return !pMine && !pTheirs;
    return pMine->IsEqual(pTheirs.get());
}

// Fields are matched as a set: every field of one is some field of the other.
bool AreTaskFieldsEqual(const CTaskSharedState& mine, const CTaskSharedState& theirs)
{
    if (mine.HasFields() != theirs.HasFields())
        return false;
    const std::shared_ptr<const CTaskFieldArray> pMine = mine.GetFields();
    const std::shared_ptr<const CTaskFieldArray> pTheirs = theirs.GetFields();
    // A missing array is treated as an empty one, so null and zero fields compare equal. The local
    // must outlive the two references that may bind to it.
    const CTaskFieldArray empty;
    const CTaskFieldArray& arrMine = pMine ? *pMine : empty;
    const CTaskFieldArray& arrTheirs = pTheirs ? *pTheirs : empty;
    // The search below runs in one direction only: without this size check, {A} would equal {A,
    // B}.
    if (arrMine.GetSize() != arrTheirs.GetSize())
        return false;
    return std::all_of(arrMine.begin(), arrMine.end(), [&arrTheirs](const std::shared_ptr<const CTaskField>& pField) {
        return std::any_of(arrTheirs.begin(), arrTheirs.end(), [&pField](const std::shared_ptr<const CTaskField>& pOther) {
            // A null entry matches nothing, so an array holding one is unequal even to an array
            // with the same entries.
            return pField && pOther && pField->IsEqual(*pOther);
        });
    });
}

// Exports are the scan's own objects: the same list holds the very same ones.
bool AreTaskExportsEqual(const CTaskSharedState& mine, const CTaskSharedState& theirs)
{
    const std::shared_ptr<const CTaskExportArray> pMine = mine.GetExports();
    const std::shared_ptr<const CTaskExportArray> pTheirs = theirs.GetExports();
    if (!pMine || !pTheirs || pMine->GetSize() != pTheirs->GetSize())
        return false;
    return std::all_of(pMine->begin(), pMine->end(), [&pTheirs](const std::shared_ptr<const CTaskExport>& pExport) {
        // This compares pointers, not contents: two separate export objects with identical data
        // count as different.
        return std::find(pTheirs->begin(), pTheirs->end(), pExport) != pTheirs->end();
    });
}

}  // namespace

// The four parts start as default objects, so their getters return non-null until a setter stores
// null. The configured lists get no such default and stay null until they are set.
CTaskBase::CTaskBase(EObjectType nObjectType) : CQelObject(static_cast<SHORT>(nObjectType))
{
    m_pAppointmentSettings.store(std::make_shared<CAppointmentSettings>());
    m_pDialingSettings.store(std::make_shared<CDiallingProperties>());
    m_pCallbackOptions.store(std::make_shared<CCallbackOptions>());
    m_pCallResultSettings.store(std::make_shared<CCallResultSettings>());
}

// The members are listed by hand, so a new one has to be added here and in the assignment
// operator, and in IsEqual if it matters for equality.
CTaskBase::CTaskBase(const CTaskBase& other)
    : CQelObject(other),
      CNotifier<CTaskBase>(other),
      m_strPath(other.m_strPath),
      m_strWorkingDirectory(other.m_strWorkingDirectory),
      m_strVisibleFields(other.m_strVisibleFields),
      m_strDefaultLanguage(other.m_strDefaultLanguage),
      m_bListsFinishFirst(other.m_bListsFinishFirst),
      m_pLists(other.m_pLists),
      m_pAppointmentSettings(other.m_pAppointmentSettings),
      m_pDialingSettings(other.m_pDialingSettings),
      m_pCallbackOptions(other.m_pCallbackOptions),
      m_pCallResultSettings(other.m_pCallResultSettings)
{
}

// Unlike the copy constructor, assignment leaves the CNotifier base of the target as it is.
CTaskBase& CTaskBase::operator=(const CTaskBase& other)
{
    if (this == &other)
        return *this;
    CQelObject::operator=(other);
    m_strPath = other.m_strPath;
    m_strWorkingDirectory = other.m_strWorkingDirectory;
    m_bListsFinishFirst = other.m_bListsFinishFirst;
    m_strVisibleFields = other.m_strVisibleFields;
    m_strDefaultLanguage = other.m_strDefaultLanguage;
    m_pLists = other.m_pLists;
    m_pAppointmentSettings = other.m_pAppointmentSettings;
    m_pDialingSettings = other.m_pDialingSettings;
    m_pCallbackOptions = other.m_pCallbackOptions;
    m_pCallResultSettings = other.m_pCallResultSettings;
    return *this;
}

CTaskBase::~CTaskBase() = default;

// A null pointer or an object that is not a task fails the cast and gives false. The plain strings
// come first, so the costlier list, part and state comparisons run only when those agree.
bool CTaskBase::IsEqual(const CXmlSerializable* pOther) const
{
    const CTaskBase* pTask = dynamic_cast<const CTaskBase*>(pOther);
    if (!pTask)
        return false;
    if (pTask == this)
        return true;
    const CTaskBase& other = *pTask;
    if (m_strPath != other.m_strPath || m_strWorkingDirectory != other.m_strWorkingDirectory ||
        m_strVisibleFields != other.m_strVisibleFields || m_strDefaultLanguage != other.m_strDefaultLanguage)
        return false;
    if (!IsSameTime(m_odtDateCreated, other.m_odtDateCreated) || !IsSameTime(m_odtDateModified, other.m_odtDateModified))
        return false;
    if (m_bListsFinishFirst != other.m_bListsFinishFirst || !IsListSettingsEqual(other))
        return false;
    if (!CQelObject::IsEqualTo(other))
        return false;
    if (!AreTaskPartsEqual(m_pDialingSettings, other.m_pDialingSettings) ||
        !AreTaskPartsEqual(m_pAppointmentSettings, other.m_pAppointmentSettings) ||
        !AreTaskPartsEqual(m_pCallResultSettings, other.m_pCallResultSettings) ||
        !AreTaskPartsEqual(m_pCallbackOptions, other.m_pCallbackOptions))
        return false;
    // Versions of one task share their state: only two states of their own are compared.
    const std::shared_ptr<CTaskSharedState> pMine = GetTaskState();
    const std::shared_ptr<CTaskSharedState> pTheirs = other.GetTaskState();
    // If either task lacks a task state, the settings alone decide, so a task with a state can
    // equal one without.
    if (!pMine || !pTheirs || pMine == pTheirs)
        return true;
    return AreTaskFieldsEqual(*pMine, *pTheirs) && AreTaskExportsEqual(*pMine, *pTheirs);
}

// Goes through the virtual IsEqual, so a derived class that overrides it changes this result too.
bool CTaskBase::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

// Compares the lists in force rather than the configured ones, so different configurations that
// come to the same result are equal. Order counts: lists 3, 5 differ from 5, 3.
bool CTaskBase::IsListSettingsEqual(const CTaskBase& other) const
{
    if (m_bListsFinishFirst != other.m_bListsFinishFirst)
        return false;
    std::vector<ActiveList> vecMine, vecTheirs;
    GetActiveLists(vecMine);
    other.GetActiveLists(vecTheirs);
    return vecMine == vecTheirs;
}

// The task states have nothing to do when the server shuts down.
void CTaskBase::OnServerExit() const {}

// A string literal is never null, so its negation is false and the assertion fails whenever this
// body is reached. The -1 then makes GetTaskKindName return an empty name.
int CTaskBase::GetTaskKind() const
{
    ASSERT(!"CTaskBase::GetTaskKind: a task of no kind");
    return -1;
}

CString CTaskBase::GetFileExtension() const
{
    ASSERT(!"CTaskBase::GetFileExtension: a task of no kind");
    return CString();
}

CString CTaskBase::GetKindDisplayName() const
{
    ASSERT(!"CTaskBase::GetKindDisplayName: a task of no kind");
    return CString();
}

int CTaskBase::GetApplicationId() const
{
    ASSERT(!"CTaskBase::GetApplicationId: a task of no kind");
    return -1;
}

// These names are fixed text rather than string table entries, because they are written into task
// packages and must not vary with the display language.
CString CTaskBase::GetTaskKindName() const
{
    switch (GetTaskKind()) {
    case 0:
        return u"Survey";
    case 1:
        return u"VBScript";
    case 2:
        return u"VxScript";
    default:
        return CString();
    }
}

// The first matching state wins, so the order is a priority: a completed task that is importing
// data shows text 62860, not 63174. With none of the four states, 61245 stays.
CString CTaskBase::GetStateText() const
{
    UINT nId = 61245;
    if (IsLoading())
        nId = 62859;
    else if (IsDataBeingImported())
        nId = 62860;
    else if (IsDataBeingExported())
        nId = 63839;
    else if (IsCompleted())
        nId = 63174;
    return LoadStringText(nId);
}

void CTaskBase::HandleSupervisorExportFile(const CString& /*strPath*/, LONG /*nCount*/) const
{
    ASSERT(!"CTaskBase::HandleSupervisorExportFile: the server's survey task handles exports");
}

// The reason is filled in as well as the false result, so a caller can show it; the memory file is
// left untouched.
bool CTaskBase::ReadTaskFile(int /*nFlag*/, const CString& /*strPath*/, CMemFile& /*file*/, CString& strError) const
{
    ASSERT(!"CTaskBase::ReadTaskFile: a task of no kind");
    strError = u"A task of this kind has no file to read";
    return false;
}

bool CTaskBase::SetReady(int /*nReply*/, LPARAM /*lReplyData*/) const
{
    ASSERT(!"CTaskBase::SetReady: the server's task classes load tasks");
    return false;
}

void CTaskBase::UpdateFromFile(CFile* /*pFile*/) const
{
    ASSERT(!"CTaskBase::UpdateFromFile: the server's task classes take updates");
}

void CTaskBase::CommitUpdate() const
{
    ASSERT(!"CTaskBase::CommitUpdate: the server's task classes take updates");
}

void CTaskBase::CancelUpdate() const
{
    ASSERT(!"CTaskBase::CancelUpdate: the server's task classes take updates");
}

// Uses GetTaskState rather than AccessTaskState, so a task without a state is passed over quietly
// instead of being treated as a fault.
void CTaskBase::UpdateStateTimeouts() const
{
    if (const std::shared_ptr<CTaskSharedState> pState = GetTaskState())
        pState->RefreshTimeouts();
}
