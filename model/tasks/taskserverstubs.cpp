// The server operations of tasks and task states that are not built yet: each answers what the task
// answered before them (nothing loaded, nothing sent, the neutral value), so that callers can be written
// against them now.
#include <atomic>
#include <utility>

#include "model/tasks/task.h"
#include "model/tasks/taskservices.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/memfile.h"

namespace {

std::shared_ptr<CTaskState> ServerStateOfTask(const CTask& task)
{
    return std::dynamic_pointer_cast<CTaskState>(task.GetState());
}

}  // namespace

// ---- CTaskState ----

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
    if (!bData && !bResources)
        return true;
    // A task at work keeps its content until that work is over.
    if (IsLoading() || IsDataBeingImported() || IsDataBeingExported())
        return false;
    if (bData) {
        SetLoaded(false);
        SetHasFields(false);
        m_fullData.Clear();
        m_lightData.Clear();
    }
    if (bResources) {
        CReaderWriterLockGuard guard(m_resourcesLock, false);
        m_mapResourceChecksums.clear();
        SetResourcesRead(false);
    }
    IncrementChangeCounter();
    return true;
}

void CTaskState::NotifyUpdateResult(int /*nSource*/, int /*nRequestId*/, int /*nResult*/, const CString& /*strText*/) {}

bool CTaskState::LoadData(bool /*bFull*/, bool /*bForce*/, CString* /*pError*/)
{
    ASSERT(!"CTaskState::LoadData: the kind loads its content");
    return false;
}

void CTaskState::ReceiveUpdate(int /*nSource*/, std::vector<BYTE>&& /*arrData*/, DWORD /*dwChecksum*/, int /*nRequestId*/)
{
    ASSERT(!"CTaskState::ReceiveUpdate: the kind takes updates");
}

void CTaskState::ReceiveUpdateFromFile(int /*nSource*/, CMemFile* /*pFile*/) {}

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

bool CTaskState::GetResourceChecksums(CString& strChecksums)
{
    strChecksums.Empty();
    return true;
}

bool CTaskState::GetResourceChecksums(std::map<LONG, DWORD>& mapChecksums)
{
    mapChecksums.clear();
    return true;
}

bool CTaskState::WriteResource(LONG nResourceId, CFile* pFile)
{
    return ReadResource(nResourceId, pFile);
}

bool CTaskState::GetResourceChecksum(LONG /*nResourceId*/, DWORD* /*pdwChecksum*/)
{
    return false;
}

bool CTaskState::ResourceHook()
{
    ASSERT(!"CTaskState::ResourceHook: no kind provides it");
    return false;
}

bool CTaskState::ReadResource(LONG /*nResourceId*/, CFile* /*pFile*/)
{
    return false;
}

bool CTaskState::WriteTaskData(bool /*bFull*/, CFile* /*pFile*/, DWORD* /*pdwChecksum*/, CString* /*pError*/)
{
    return false;
}

bool CTaskState::GetTaskDataChecksum(bool /*bFull*/, DWORD* /*pdwChecksum*/, CString* /*pError*/)
{
    return false;
}

void CTaskState::CreateResourceCache() {}

void CTaskState::DestroyResourceCache() {}

// ---- CTask ----

void CTask::UpdateFromFile(CFile* /*pFile*/) const {}

void CTask::CommitUpdate() const {}

void CTask::CancelUpdate() const {}

bool CTask::SetReady(int nReply, LPARAM lReplyData) const
{
    return CTaskBase::SetReady(nReply, lReplyData);
}

bool CTask::Load(bool bForce) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->Load(bForce);
}

bool CTask::Unload(bool bData, bool bResources) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->Unload(bData, bResources);
}

bool CTask::SetCompleted(bool bCompleted) const
{
    return CTaskBase::SetCompleted(bCompleted);
}

CString CTask::GetPropertiesString() const
{
    ASSERT(!"CTask::GetPropertiesString: the kind writes its run-time values");
    return CString();
}

void CTask::ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->ReceiveUpdate(nSource, std::move(arrData), dwChecksum, nRequestId);
}

void CTask::ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum) const
{
    ReceiveUpdate(nSource, std::move(arrData), dwChecksum, -1);
}

void CTask::ReceiveUpdateFromFile(int nSource, CMemFile* pFile) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->ReceiveUpdateFromFile(nSource, pFile);
}

void CTask::NotifyUpdateResult(int nSource, int nRequestId, int nResult, const CString& strText) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->NotifyUpdateResult(nSource, nRequestId, nResult, strText);
}

void CTask::CancelUpdate(int nSource, int nRequestId) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->CancelUpdate(nSource, nRequestId);
}

void CTask::CancelUpdate(int nSource) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->CancelUpdate(nSource);
}

void CTask::CommitUpdate(int nSource, int nRequestId) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->CommitUpdate(nSource, nRequestId);
}

void CTask::CommitUpdate(int nSource) const
{
    CommitUpdate(nSource, -1);
}

bool CTask::LoadData(bool bFull, bool bForce, CString* pError) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->LoadData(bFull, bForce, pError);
}

bool CTask::SendContactInterview(LONG /*nAgentId*/, const CContact* /*pContact*/) const
{
    ASSERT(!"CTask::SendContactInterview: the kind sends interviews");
    return false;
}

bool CTask::DeleteInterviews(int /*nSource*/, const std::vector<int>& /*arrInterviewIds*/) const
{
    ASSERT(!"CTask::DeleteInterviews: the kind deletes interviews");
    return false;
}

bool CTask::Backup(CString* /*pError*/) const
{
    return true;
}

bool CTask::SaveToFile(const CString& /*strPath*/, CString* /*pError*/) const
{
    ASSERT(!"CTask::SaveToFile: the kind writes its file");
    return false;
}

int CTask::ExportData(int /*nRequester*/, int /*nOption*/) const
{
    return -1;
}

void CTask::EndDataExport(bool bClearFlag) const
{
    if (bClearFlag)
        SetDataBeingExported(false);
    NotifyStateChanged();
}

int CTask::EndDataImport(bool bClearFlag) const
{
    if (bClearFlag)
        SetDataBeingImported(false);
    NotifyStateChanged();
    return 0;
}

void CTask::CreatePackage(int /*nRequester*/, const CString& /*strOptions*/) const {}

bool CTask::WriteToPackage(bool /*bWithData*/, bool /*bAnonymize*/, const CString& /*strPackageFolder*/,
                           CMarkup* /*pContents*/, CString* /*pError*/) const
{
    ASSERT(!"CTask::WriteToPackage: the kind writes its package files");
    return false;
}

void CTask::OnPackageCreated(bool /*bSuccess*/, const COleDateTime* /*pWhen*/, const CString& /*strPathOrError*/) const {}

bool CTask::GetResourceChecksums(CString& strChecksums) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->GetResourceChecksums(strChecksums);
}

bool CTask::GetResourceChecksums(std::map<LONG, DWORD>& mapChecksums) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->GetResourceChecksums(mapChecksums);
}

bool CTask::WriteResource(LONG nResourceId, CFile* pFile) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->WriteResource(nResourceId, pFile);
}

bool CTask::GetResourceChecksum(LONG nResourceId, DWORD* pdwChecksum) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->GetResourceChecksum(nResourceId, pdwChecksum);
}

bool CTask::WriteTaskData(bool bFull, CFile* pFile, DWORD* pdwChecksum, CString* pError) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->WriteTaskData(bFull, pFile, pdwChecksum, pError);
}

bool CTask::GetTaskDataChecksum(bool bFull, DWORD* pdwChecksum, CString* pError) const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->GetTaskDataChecksum(bFull, pdwChecksum, pError);
}

void CTask::NotifyStateChanged() const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->IncrementChangeCounter();
}

int CTask::GetChangeCounter() const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState ? pState->GetChangeCounter() : -1;
}

void CTask::Suspend(UINT nMilliseconds) const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->Suspend(nMilliseconds);
}

bool CTask::IsSuspended() const
{
    const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this);
    return pState && pState->IsSuspended();
}

bool CTask::GetBackupFileNames(CString& /*strPlainPath*/, CString& /*strZipPath*/, CString* /*pError*/) const
{
    return false;
}

void CTask::ImportPackage(int /*nRequester*/, const CString& /*strPath*/, const CString& /*strOptions*/) {}

DWORD CTask::CopyProgressPump(uint64_t /*nTotalBytes*/, uint64_t /*nTransferredBytes*/)
{
    return 0;
}

// ---- ITaskServices ----

namespace {
std::atomic<ITaskServices*> g_pTaskServices{nullptr};
}  // namespace

ITaskServices* ITaskServices::Get()
{
    return g_pTaskServices.load();
}

void ITaskServices::Install(ITaskServices* pServices)
{
    g_pTaskServices.store(pServices);
}
