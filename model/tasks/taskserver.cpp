// The server layer of every task: the operations that forward to the run-time state (each takes its own
// copy of the state pointer and answers the neutral value without one), loading on demand, completion,
// exports and the progress routine of long copies.
#include <atomic>
#include <utility>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/tasks/task.h"
#include "model/tasks/taskservices.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "platform/msgloop.h"
#include "platform/winthread.h"

namespace {

// The cast yields null both for a task without a state and for a state that is not a CTaskState,
// so callers test one pointer for both cases. The shared pointer they hold keeps the state alive
// until their call ends, even if the task lets go of it meanwhile.
std::shared_ptr<CTaskState> ServerStateOfTask(const CTask& task)
{
    return std::dynamic_pointer_cast<CTaskState>(task.GetState());
}

// The server's own administration window; the server itself without services.
int OwnSource()
{
    ITaskServices* pServices = ITaskServices::Get();
    return pServices ? pServices->GetOwnSource() : -1;
}

}  // namespace

// ---- CTask ----

void CTask::UpdateFromFile(CFile* pFile) const
{
    // The administration window hands its content over in memory.
    CMemFile* pMemFile = dynamic_cast<CMemFile*>(pFile);
    // A file of another class becomes null in the cast. The base state takes a null file as an
    // update without bytes and with checksum 0, so the mistake would otherwise look like empty
    // content.
    ASSERT(pFile == nullptr || pMemFile != nullptr);
    ReceiveUpdateFromFile(OwnSource(), pMemFile);
}

// Commits for the server's own source with request id -1, which means that no particular request
// is named.
void CTask::CommitUpdate() const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->CommitUpdate(OwnSource(), -1);
}

void CTask::CancelUpdate() const
{
    if (const std::shared_ptr<CTaskState> pState = ServerStateOfTask(*this))
        pState->CancelUpdate(OwnSource());
}

// Loads the task if needed and reports the outcome twice: as the return value and, when nReply is
// a message number, as a message to the main thread. With nReply 1025 and a task not yet loaded,
// Load(false) runs and 1025 is posted with 1 or 0 as its first parameter and lReplyData as its
// second. A deleted task is not loaded and answers false.
bool CTask::SetReady(int nReply, LPARAM lReplyData) const
{
    // Replies 0 and 1 post nothing, so data passed with them would reach nobody.
    ASSERT((nReply != 0 && nReply != 1) || lReplyData == 0);
    CAppLog* pLog = GetAppLog();
    bool bReady = false;
    if (IsDeleted()) {
        if (pLog)
            pLog->LogDebug(1, u"SetReady received for deleted task %s (ID %ld)!", GetName(), GetId());
    } else if (IsLoaded()) {
        if (pLog)
            pLog->LogDebug(2, u"SetReady received for task %s (ID %ld), which is already loaded", GetName(), GetId());
        bReady = true;
    } else {
        // Reply 2 is meant for a task that is loaded already; getting here with it breaks that
        // rule.
        ASSERT(nReply != 2);
        if (pLog)
            pLog->LogDebug(2, u"SetReady received for task %s (ID %ld) - loading task now", GetName(), GetId());
        bReady = Load(false);
    }
    // The values 0, 1 and 2 are modes of this call and not message numbers, so they must stay out
    // of the post. The message goes out for a deleted task too, with 0, so that a waiting receiver
    // gets its answer.
    if (nReply != 0 && nReply != 1 && nReply != 2)
        PostToMainThread(static_cast<UINT>(nReply), bReady ? 1 : 0, lReplyData);
    return bReady;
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

// The base call comes first and the flag is read back afterwards, so the wake-up follows the state
// the task really has and not the argument. The groups are also woken when the task was open
// before. The result is that of the base call alone.
bool CTask::SetCompleted(bool bCompleted) const
{
    const bool bResult = CTaskBase::SetCompleted(bCompleted);
    if (!IsCompleted()) {
        if (ITaskServices* pServices = ITaskServices::Get())
            pServices->WakeOutboundGroupsOfTask(GetId());
    }
    return bResult;
}

CString CTask::GetPropertiesString() const
{
    ASSERT(!"CTask::GetPropertiesString: the kind writes its run-time values");
    return CString();
}

// Without a state nothing is moved out of arrData, and the caller's vector keeps its bytes.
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

// Without a state the answer is false and pError is left untouched, so a caller cannot count on an
// error text after every failure.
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

// Answers success without doing any work, unlike the neighbouring operations, which assert and
// fail.
bool CTask::Backup(CString* /*pError*/) const
{
    return true;
}

bool CTask::SaveToFile(const CString& /*strPath*/, CString* /*pError*/) const
{
    ASSERT(!"CTask::SaveToFile: the kind writes its file");
    return false;
}

int CTask::ExportData(int nRequester, int nOption) const
{
    ITaskServices* pServices = ITaskServices::Get();
    return pServices ? pServices->ExportTaskData(nRequester, GetId(), nOption) : -1;
}

// The flag is cleared before the change counter rises, so that whoever reacts to the new count
// finds the export already over. The counter rises even when the flag is kept.
void CTask::EndDataExport(bool bClearFlag) const
{
    if (bClearFlag)
        SetDataBeingExported(false);
    NotifyStateChanged();
}

// Same order as in EndDataExport; the result is 0 in either case.
int CTask::EndDataImport(bool bClearFlag) const
{
    if (bClearFlag)
        SetDataBeingImported(false);
    NotifyStateChanged();
    return 0;
}

bool CTask::WriteToPackage(bool /*bWithData*/, bool /*bAnonymize*/, const CString& /*strPackageFolder*/,
                           CMarkup* /*pContents*/, CString* /*pError*/) const
{
    ASSERT(!"CTask::WriteToPackage: the kind writes its package files");
    return false;
}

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

// A state counts from 0 upwards, so -1 tells a missing state from one that has not changed yet.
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

// Pumps messages on every fifth call. Calls one to four bring the counter to 1 to 4 and return at
// once; the fifth makes it 5, which is above 4, so it resets the counter and empties the queue.
// The counter is static, so copies running at the same time on several threads count together.
// Handlers run in the middle of the copy and must cope with that.
DWORD CTask::CopyProgressPump(uint64_t /*nTotalBytes*/, uint64_t /*nTransferredBytes*/)
{
    // A long copy on a thread with a message queue keeps answering its messages.
    static std::atomic<int> s_nCalls{0};
    if (s_nCalls.fetch_add(1) + 1 > 4) {
        s_nCalls.store(0);
        MSG msg;
        // PM_NOREMOVE only looks; AfxPumpMessage takes the message out and dispatches it. It
        // answers false on WM_QUIT, and the loop must then end instead of pumping on.
        while (PeekMessage(&msg, 0, 0, PM_NOREMOVE)) {
            if (!AfxPumpMessage())
                break;
        }
    }
    return 0;
}

// ---- ITaskServices ----


namespace {
// Not owned: the protected destructor of ITaskServices keeps users from deleting through this
// pointer. It is atomic because tasks may ask for it on one thread while another installs it.
std::atomic<ITaskServices*> g_pTaskServices{nullptr};
}  // namespace

ITaskServices* ITaskServices::Get()
{
    return g_pTaskServices.load();
}

// Get hands out the plain pointer, so an installed object must outlive every call made through it.
// Installing null brings back the neutral answers, such as -1 from ExportTaskData.
void ITaskServices::Install(ITaskServices* pServices)
{
    g_pTaskServices.store(pServices);
}
