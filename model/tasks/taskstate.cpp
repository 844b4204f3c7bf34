/*
 * Holds a task's run-time state in atomic flags and in lists that are replaced as a whole, so that
 * a reader keeps a complete snapshot while a new list is put in place. The exports list is rebuilt
 * from the folder and published only when it differs; fields and exports go from these snapshots
 * into the XML. The server's layer caches the task content in a full and a light form, has the
 * kind's LoadData fill them on demand and empties them in Unload. Operations that depend on the
 * kind assert here and fail, so a kind has to override those it uses.
 */
#include "model/tasks/taskstate.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "model/tasks/taskexportname.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/taskservices.h"
#include "platform/memfile.h"
#include "tevcmn/statictools.h"
#include "platform/debug.h"

namespace {

// The state keeps the newest exports only, so that its XML and property list stay small.
constexpr size_t kMaxTaskExports = 10;

// Newest first; exports without a valid time go after those with one, by name, so that the order is the
// same on every file system and the sort has a strict order to work with.
bool IsListedBefore(const std::shared_ptr<const CTaskExport>& pA, const std::shared_ptr<const CTaskExport>& pB)
{
    const bool bValidA = pA->m_odtCreationTimeUTC.GetStatus() == COleDateTime::valid;
    const bool bValidB = pB->m_odtCreationTimeUTC.GetStatus() == COleDateTime::valid;
    // With just one valid time, the export that has it goes first, whatever the names are.
    if (bValidA != bValidB)
        return bValidA;
    // A positive comparison puts pA in front, which turns the order by time into newest first.
    if (bValidA)
        return CompareTaskExportsByTime(*pA, *pB) > 0;
    return pA->m_strName < pB->m_strName;
}

// Compares position by position, so the same exports in another order count as a change; both
// lists must therefore be sorted by the same rule. Neither may hold a null element.
bool AreSameExports(const CTaskExportArray& a, const CTaskExportArray& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        if (!a[i]->IsEqual(*b[i]))
            return false;
    }
    return true;
}

// Matches exactly "." and "..": a name such as "..a" fails at its third character. The tests run
// from left to right and stop at the terminator, so a short name is not read past its end.
bool IsExportsFolderDotEntry(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0));
}

}  // namespace

CTaskSharedState::CTaskSharedState(LONG nTaskId) : CQelObjectState(nTaskId) {}

CTaskSharedState::~CTaskSharedState() = default;

CString CTaskSharedState::GetLastUpdateFile() const
{
    const std::shared_ptr<const CString> pPath = m_pLastUpdateFile.load();
    return pPath ? *pPath : CString();
}

void CTaskSharedState::SetLastUpdateFile(const CString& strPath)
{
    // A new string is stored each time instead of changing the old one, so a reader still copying
    // the previous path is not disturbed. The revision rises afterwards, when the new path can
    // already be read.
    m_pLastUpdateFile.store(std::make_shared<const CString>(strPath));
    RaiseRevision();
}

// The two values are stored one after the other, so a reader in between can see one new and one
// old. Until the first call the defaults of 15000 and 60000 apply.
void CTaskSharedState::RefreshTimeouts()
{
    m_dwWaitTimeout.store(static_cast<DWORD>(CSettings::GetWaitTimeout()));
    m_dwObjectLockTimeout.store(static_cast<DWORD>(CSettings::GetObjectLockTimeout()));
}

// Answers 0 both before the first scan and after a scan that found nothing; GetExports tells them
// apart, being null in the first case.
int64_t CTaskSharedState::GetExportCount() const
{
    const std::shared_ptr<const CTaskExportArray> pExports = GetExports();
    return pExports ? pExports->GetSize() : 0;
}

// False covers an unregistered task, a missing or unreadable folder and an unchanged list alike.
// In all these cases the list published earlier stays as it is, so a folder that has vanished does
// not empty it.
bool CTaskSharedState::RefreshExports()
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(GetParentId(), false);
    if (!pTask) {
        ASSERT(!"CTaskSharedState::RefreshExports: the state's task is not registered");
        return false;
    }
    // A task without a working folder has no exports folder (the bare name would reach the root).
    if (pTask->GetWorkingDirectory().IsEmpty())
        return false;
    CString strFolder;
    strFolder.Format(u"%s/QEL-Exports/", pTask->GetWorkingDirectory().GetString());
    DIR* pDir = opendir(strFolder.ToUtf8().c_str());
    if (!pDir)
        return false;
    auto pExports = std::make_shared<CTaskExportArray>();
    // Only the names are judged: a sub-folder named like an export is listed too.
    while (const dirent* pEntry = readdir(pDir)) {
        if (IsExportsFolderDotEntry(pEntry->d_name))
            continue;
        const CString strName = CString::FromUtf8(pEntry->d_name);
        COleDateTime odtCreated;
        bool bAnonymized = false;
        // Names that do not parse as an export are passed over, so other files may lie in the
        // folder.
        if (!ParseExportFileName(strName, odtCreated, false, bAnonymized))
            continue;
        auto pExport = std::make_shared<CTaskExport>();
        pExport->m_strName = strName;
        pExport->m_odtCreationTimeUTC = odtCreated;
        pExport->m_bAnonymized = bAnonymized;
        pExports->Add(std::move(pExport));
    }
    closedir(pDir);
    // Sorting has to come before the cut, which removes from the end. Of 13 exports, one of them
    // without a valid time, that one goes first and then the two oldest, leaving 10.
    pExports->Sort(&IsListedBefore);
    while (static_cast<size_t>(pExports->GetSize()) > kMaxTaskExports)
        pExports->RemoveAt(pExports->GetSize() - 1);

    // On the first scan there is no current list, so even an empty result is published. Later an
    // equal list is dropped here, which spares a new revision when nothing has changed.
    const std::shared_ptr<const CTaskExportArray> pCurrent = GetExports();
    if (pCurrent && AreSameExports(*pCurrent, *pExports))
        return false;
    SetExports(std::move(pExports));
    return true;
}

// Counts the list as it stands, without preparing it and without looking at HasFields. It can
// therefore be 0 until the fields have been built, and can still count an outdated list after an
// unload.
int CTaskSharedState::GetFieldCount() const
{
    const std::shared_ptr<const CTaskFieldArray> pFields = m_pFields.load();
    return pFields ? static_cast<int>(pFields->GetSize()) : 0;
}

bool CTaskSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    ASSERT(!"CTaskSharedState::IsEqual: task states are not compared");
    return false;
}

bool CTaskSharedState::Equals(const CTaskSharedState& other) const
{
    return IsEqual(&other);
}

void CTaskSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // Output only: reading an "ObjectState" element changes nothing, and no entry counts in a difference.
    CQelObjectState::DefineXmlEntries(pAttributes, pChildren);
    using Self = CTaskSharedState;
    DeclareXmlAtomicLong(pAttributes, u"AgentsLoggedOnCount", m_nAgentsLoggedOnCount, XML_WRITE_ONLY);
    DeclareXmlAtomicLong(pAttributes, u"AgentsCount", m_nAgentsCount, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"Completed", m_bCompleted, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"Loading", m_bLoading, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"DataBeingImported", m_bDataBeingImported, XML_WRITE_ONLY);
    DeclareXmlAtomicBool(pAttributes, u"DataBeingExported", m_bDataBeingExported, XML_WRITE_ONLY);
    // The writers are virtual and called through member pointers, so a kind's override is the one
    // that runs.
    DeclareXmlChild(pChildren, u"Fields", static_cast<XmlChildWriter>(&Self::WriteFieldsXml),
                    static_cast<XmlChildReader>(&Self::ReadNothingXml), nullptr, XML_CHILD_WRAP | XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"Exports", static_cast<XmlChildWriter>(&Self::WriteExportsXml),
                    static_cast<XmlChildReader>(&Self::ReadNothingXml), nullptr, XML_CHILD_WRAP | XML_CHILD_SHARED);
}

// Unload only clears the valid flag and leaves the old list in place, so the flag has to be tested
// here to keep outdated fields out of the XML. Fields are not prepared for the sake of writing: a
// list not yet built is simply left out.
void CTaskSharedState::WriteFieldsXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList || !m_bFieldsValid.load())
        return;
    const std::shared_ptr<const CTaskFieldArray> pFields = m_pFields.load();
    if (!pFields)
        return;
    for (const std::shared_ptr<const CTaskField>& pField : *pFields) {
        if (pField)
            args.pSharedList->push_back(pField);
    }
}

// Exports have no valid flag; a null list, as before the first scan, writes nothing.
void CTaskSharedState::WriteExportsXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    const std::shared_ptr<const CTaskExportArray> pExports = GetExports();
    if (!pExports)
        return;
    for (const std::shared_ptr<const CTaskExport>& pExport : *pExports) {
        if (pExport)
            args.pSharedList->push_back(pExport);
    }
}

void CTaskSharedState::ReadNothingXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}

// The answer of PrepareFields is not passed on, so after a failed preparation the caller gets the
// list stored last, or null. The base version is named explicitly because a plain call would come
// back here without end.
std::shared_ptr<const CTaskFieldArray> CTaskState::GetFields() const
{
    PrepareFields();
    return CTaskSharedState::GetFields();
}

CTaskState::CTaskState(LONG nTaskId) : CTaskSharedState(nTaskId) {}

CTaskState::~CTaskState() = default;

bool CTaskState::StateHook(int /*nValue*/)
{
    ASSERT(!"CTaskState::StateHook: no kind provides it");
    return false;
}

bool CTaskState::CallStateHook(int nValue)
{
    return StateHook(nValue);
}

bool CTaskState::Load(bool /*bForce*/)
{
    ASSERT(!"CTaskState::Load: the kind loads");
    return false;
}

bool CTaskState::Unload(bool bData, bool bResources)
{
    // Tested before the busy check, so a call that asks for nothing succeeds even during an import
    // and does not raise the change counter.
    if (!bData && !bResources)
        return true;
    // A task at work keeps its content until that work is over.
    if (IsLoading() || IsDataBeingImported() || IsDataBeingExported())
        return false;
    if (bData) {
        // Both flags fall before the buffers are emptied, so that content is no longer announced
        // while it is being removed. The next WriteTaskData finds the buffer empty and loads
        // again.
        SetLoaded(false);
        SetHasFields(false);
        m_fullData.Clear();
        m_lightData.Clear();
    }
    if (bResources) {
        RemoveCachedResources();
        // The checksum map is shared and may change only under this lock. The lock is released
        // before the atomic flag is reset, which does not need it.
        CReaderWriterLockGuard guard(m_resourcesLock, false);
        m_mapResourceChecksums.clear();
        guard.Unlock();
        SetResourcesRead(false);
    }
    IncrementChangeCounter();
    return true;
}

// Result 0 means success. The sender is told of any result, and first; a result of 5, for example,
// stops there, while 0 goes on to the agents. Without services both notices are dropped.
void CTaskState::NotifyUpdateResult(int nSource, int nRequestId, int nResult, const CString& strText)
{
    ITaskServices* pServices = ITaskServices::Get();
    if (!pServices)
        return;
    pServices->DeliverUpdateResult(GetParentId(), nSource, nRequestId, nResult, strText);
    if (nResult == 0)
        pServices->NotifyAgentsTaskUpdated(GetParentId());
}

bool CTaskState::LoadData(bool /*bFull*/, bool /*bForce*/, CString* /*pError*/)
{
    ASSERT(!"CTaskState::LoadData: the kind loads its content");
    return false;
}

void CTaskState::ReceiveUpdate(int /*nSource*/, std::vector<BYTE>&& /*arrData*/, DWORD /*dwChecksum*/, int /*nRequestId*/)
{
    ASSERT(!"CTaskState::ReceiveUpdate: the kind takes updates");
}

// A null file still leads to ReceiveUpdate, with no bytes and checksum 0, so the kind must cope
// with empty content. Handing in the same file twice gives an empty second update.
void CTaskState::ReceiveUpdateFromFile(int nSource, CMemFile* pFile)
{
    std::vector<BYTE> arrData;
    DWORD dwChecksum = 0;
    if (pFile) {
        // The bytes now belong to this update; the file is left empty.
        arrData = pFile->GetData();
        pFile->SetData({});
        // Must be computed before arrData is moved into ReceiveUpdate, after which its bytes are
        // gone.
        dwChecksum = CStaticTools::GetChecksumForMemory(arrData.data(), arrData.size());
    }
    ReceiveUpdate(nSource, std::move(arrData), dwChecksum, -1);
}

void CTaskState::CancelUpdate(int /*nSource*/, int /*nRequestId*/)
{
    ASSERT(!"CTaskState::CancelUpdate: the kind takes updates");
}

void CTaskState::CancelUpdate(int /*nSource*/)
{
    ASSERT(!"CTaskState::CancelUpdate: the kind takes updates");
}

void CTaskState::CommitUpdate(int /*nSource*/, int /*nRequestId*/)
{
    ASSERT(!"CTaskState::CommitUpdate: the kind takes updates");
}

bool CTaskState::PrepareFields() const
{
    // Every state is asked for its fields; a kind without a list of its own has nothing to prepare.
    return HasFields();
}

bool CTaskState::WriteTaskData(bool bFull, CFile* pFile, DWORD* pdwChecksum, CString* pError)
{
    // A reference, because LoadData fills the member itself and the second copy below must see the
    // new content.
    CData& data = bFull ? m_fullData : m_lightData;
    // A private copy: the state may replace or empty the buffer while a long download runs.
    CData copy(data);
    if (!copy.HasData()) {
        if (!LoadData(bFull, false, pError))
            return false;
        // A successful load is not enough: an unload on another thread can empty the buffer before
        // this copy, hence the second test.
        copy.Copy(data);
        if (!copy.HasData())
            return false;
    }
    if (pFile)
        copy.WriteTo(*pFile);
    // Taken from the same copy as the written bytes, so the two match even if the state has
    // changed since. With a null pFile the call delivers just the checksum.
    if (pdwChecksum)
        *pdwChecksum = copy.GetCrc();
    return true;
}

// Reads the live buffer without a copy, so the checksum describes the content of this moment. A
// caller that needs bytes and checksum to match should take both from one WriteTaskData call.
bool CTaskState::GetTaskDataChecksum(bool bFull, DWORD* pdwChecksum, CString* pError)
{
    CData& data = bFull ? m_fullData : m_lightData;
    // Cached content answers without a load; otherwise the buffer is looked at again after
    // LoadData, since success alone does not prove that it was filled.
    if (!data.HasData() && (!LoadData(bFull, false, pError) || !data.HasData()))
        return false;
    if (pdwChecksum)
        *pdwChecksum = data.GetCrc();
    return true;
}
