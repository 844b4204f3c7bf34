// Tasks: survey, VBScript and VxScript tasks. Every task kind lives in the one task registry (tag
// CTasks), and each kind also has a filtered view of it; a plain CTask has no class side of its own. All
// versions of a task share its run-time state. What the kinds have in common is CTaskBase; CTask joins it
// to the registry and makes the state.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/tasks/taskbase.h"

class CContact;
class CMarkup;
class COleDateTime;

class CTask : public CTaskBase {
public:
    CTask();
    CTask(const CTask& other) = default;
    CTask& operator=(const CTask& other) = default;
    ~CTask() override = default;

    // A stored task (Id above 0) gets its run-time state with the token.
    void Lock() override;

    // A copy of the version as its own task kind; empty (a fault) for a task of no known kind.
    static std::shared_ptr<CTask> CreateCopy(std::shared_ptr<const CTask> pTask);

    // ---- Server operations ----
    // Most forward to the task state (through a copy of the state pointer) and answer the default given
    // when the task has none. A source is a supervisor-action source id; a request id of -1 means none.
    void UpdateFromFile(CFile* pFile) const override;
    void CommitUpdate() const override;
    void CancelUpdate() const override;
    bool SetReady(int nReply, LPARAM lReplyData = 0) const override;

    virtual bool Load(bool bForce) const;
    virtual bool Unload(bool bData, bool bResources) const;
    // Sets the Completed flag; a task no longer completed wakes the outbound groups that work on it.
    virtual bool SetCompleted(bool bCompleted) const;
    // The run-time values as property-list text ("STATSK").
    virtual CString GetPropertiesString() const;
    // The bytes pass to the state.
    virtual void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId) const;
    virtual void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum) const;
    virtual void ReceiveUpdateFromFile(int nSource, CMemFile* pFile) const;
    virtual void NotifyUpdateResult(int nSource, int nRequestId, int nResult, const CString& strText) const;
    virtual void CancelUpdate(int nSource, int nRequestId) const;
    virtual void CancelUpdate(int nSource) const;
    virtual void CommitUpdate(int nSource, int nRequestId) const;
    virtual void CommitUpdate(int nSource) const;
    virtual bool LoadData(bool bFull, bool bForce, CString* pError) const;
    virtual bool SendContactInterview(LONG nAgentId, const CContact* pContact) const;
    virtual bool DeleteInterviews(int nSource, const std::vector<int>& arrInterviewIds) const;
    virtual bool Backup(CString* pError) const;
    virtual bool SaveToFile(const CString& strPath, CString* pError) const;
    // The export's id, or -1 when none was started.
    virtual int ExportData(int nRequester, int nOption) const;
    virtual void EndDataExport(bool bClearFlag) const;
    // The survey kind answers the result code of the reload it requests; 0 here.
    virtual int EndDataImport(bool bClearFlag) const;
    virtual void CreatePackage(int nRequester, const CString& strOptions) const;
    virtual bool WriteToPackage(bool bWithData, bool bAnonymize, const CString& strPackageFolder, CMarkup* pContents,
                                CString* pError) const;
    // Runs on the main thread when a package export ends: pathOrError is the package on success.
    virtual void OnPackageCreated(bool bSuccess, const COleDateTime* pWhen, const CString& strPathOrError) const;
    // "id:checksum;" for each resource, by ascending id.
    virtual bool GetResourceChecksums(CString& strChecksums) const;
    virtual bool GetResourceChecksums(std::map<LONG, DWORD>& mapChecksums) const;
    virtual bool WriteResource(LONG nResourceId, CFile* pFile) const;
    virtual bool GetResourceChecksum(LONG nResourceId, DWORD* pdwChecksum) const;

    // The cached content (full with resources, or light) written from a private copy, loaded on demand.
    bool WriteTaskData(bool bFull, CFile* pFile, DWORD* pdwChecksum, CString* pError) const;
    bool GetTaskDataChecksum(bool bFull, DWORD* pdwChecksum, CString* pError) const;
    // Raises the change counter that supervisors poll.
    void NotifyStateChanged() const;
    // -1 without a state.
    int GetChangeCounter() const;
    // A short hold on contact selection for the task; a running one is not extended.
    void Suspend(UINT nMilliseconds) const;
    bool IsSuspended() const;
    // Where a backup of the content goes (working folder's "QEL-Backups", UTC time stamp); makes the folders.
    bool GetBackupFileNames(CString& strPlainPath, CString& strZipPath, CString* pError) const;
    // Appends an interviewer's recording to the WAV file of that name in the working folder. Defined by the
    // server, which sends the agent's client its answer.
    bool AddStereoRecord(LONG nAgentId, const CString& strFileName, const BYTE* pData, int nLength) const;
    // Starts the import of a task package.
    static void ImportPackage(int nRequester, const CString& strPath, const CString& strOptions);
    // The progress routine of a survey-file copy: pumps the calling thread's messages every fifth call;
    // always 0 (go on).
    static DWORD CopyProgressPump(uint64_t nTotalBytes, uint64_t nTransferredBytes);

protected:
    explicit CTask(EObjectType nObjectType);
    // The kind's run-time state for the task's Id.
    virtual std::shared_ptr<CTaskSharedState> CreateState() const;
};

// The task registry's tag: its class-level functions reach the global task registry.
class CTasks : public CLFFilterBaseObjectMapClass<CTask, CTasks> {};

// Tasks are edited through the task registry, and their working copies keep the task's own kind.
template <>
struct CLFObjectEditTraits<CTask> {
    using Access = CTasks;
    static std::shared_ptr<CTask> Copy(const std::shared_ptr<const CTask>& pVersion)
    {
        return CTask::CreateCopy(pVersion);
    }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CTask>;
extern template class CLFObjectMapAccess<CTask, CTasks>;
extern template class CLFObjectLoop<CTask>;
extern template class CLFObjectEdit<CTask>;
