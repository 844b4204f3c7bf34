// The run-time state every version of a task shares: what the task is doing now (loading, completed,
// data import and export), its agent counts, its fields and its export files, two lock time-outs for the
// work on its survey data, the file last used to update it, and weak links to two GUI windows of the
// task. Written as the output-only element "ObjectState". The server's layer adds the cached content
// that clients download, the resource checksums, a change counter and the operations the kinds provide.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/core/data.h"
#include "model/core/qelobject.h"
#include "model/core/stdarray.h"
#include "model/core/timedblock.h"
#include "model/registry/atomicsharedptr.h"
#include "platform/cstring.h"

template <class K, class V>
class CCacheHolder;
class CFile;
class CMemFile;
class CTaskField;
class CTaskExport;
class CContactListMonitoringDlg;
class CSurveyUpdateDlg;

using CTaskFieldArray = CStdArray<std::shared_ptr<const CTaskField>>;
using CTaskExportArray = CStdArray<std::shared_ptr<const CTaskExport>>;

class CTaskSharedState : public CQelObjectState {
public:
    explicit CTaskSharedState(LONG nTaskId);
    ~CTaskSharedState() override;

    bool IsLoaded() const { return m_bLoaded.load(); }
    void SetLoaded(bool b) { StoreRaising(m_bLoaded, b); }
    bool IsLoading() const { return m_bLoading.load(); }
    void SetLoading(bool b) { StoreRaising(m_bLoading, b); }
    bool IsCompleted() const { return m_bCompleted.load(); }
    void SetCompleted(bool b) { StoreRaising(m_bCompleted, b); }
    bool IsDataBeingImported() const { return m_bDataBeingImported.load(); }
    void SetDataBeingImported(bool b) { StoreRaising(m_bDataBeingImported, b); }
    bool IsDataBeingExported() const { return m_bDataBeingExported.load(); }
    void SetDataBeingExported(bool b) { StoreRaising(m_bDataBeingExported, b); }
    bool IsQuotaChanged() const { return m_bQuotaChanged.load(); }
    void SetQuotaChanged(bool b) { StoreRaising(m_bQuotaChanged, b); }
    // The field list is current.
    bool HasFields() const { return m_bFieldsValid.load(); }
    void SetHasFields(bool b) { StoreRaising(m_bFieldsValid, b); }
    LONG GetAgentsLoggedOnCount() const { return m_nAgentsLoggedOnCount.load(); }
    void SetAgentsLoggedOnCount(LONG n) { StoreRaising(m_nAgentsLoggedOnCount, n); }
    LONG GetAgentsCount() const { return m_nAgentsCount.load(); }
    void SetAgentsCount(LONG n) { StoreRaising(m_nAgentsCount, n); }
    CString GetLastUpdateFile() const;
    void SetLastUpdateFile(const CString& strPath);

    // Copies of the wait and object-lock time-outs of the settings, taken only when one of them changes.
    DWORD GetWaitTimeout() const { return m_dwWaitTimeout.load(); }
    DWORD GetObjectLockTimeout() const { return m_dwObjectLockTimeout.load(); }
    void RefreshTimeouts();

    // GUI thread only.
    std::shared_ptr<CContactListMonitoringDlg> GetListMonitoringDialog() const { return m_pListMonitoringDialog.lock(); }
    void SetListMonitoringDialog(const std::shared_ptr<CContactListMonitoringDlg>& p) { m_pListMonitoringDialog = p; }
    std::shared_ptr<CSurveyUpdateDlg> GetSurveyUpdateDialog() const { return m_pSurveyUpdateDialog.lock(); }
    void SetSurveyUpdateDialog(const std::shared_ptr<CSurveyUpdateDlg>& p) { m_pSurveyUpdateDialog = p; }

    // Empty until the first scan; newest first, at most 10.
    std::shared_ptr<const CTaskExportArray> GetExports() const { return m_pExports.load(); }
    int64_t GetExportCount() const;
    void SetExports(std::shared_ptr<const CTaskExportArray> pExports) { m_pExports.store(std::move(pExports)); RaiseRevision(); }
    // Rescans the owning task's exports folder: true when the list was replaced.
    bool RefreshExports();

    virtual int GetFieldCount() const;
    virtual std::shared_ptr<const CTaskFieldArray> GetFields() const { return m_pFields.load(); }
    void SetFields(std::shared_ptr<const CTaskFieldArray> pFields) { m_pFields.store(std::move(pFields)); RaiseRevision(); }

    // The task's contact requests held back for a while after the telephony server ran short of lines;
    // a running suspension is not extended.
    bool IsSuspended() { return m_contactRequestBlock.IsBlocked(); }
    void Suspend(UINT nMilliseconds) { m_contactRequestBlock.Block(nMilliseconds); }

    // Task states are never compared: a call is a fault and answers false.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool Equals(const CTaskSharedState& other) const;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    virtual void WriteFieldsXml(const XmlChildArgs& args) const;
    virtual void WriteExportsXml(const XmlChildArgs& args) const;

protected:
    // The reader of the output-only children.
    void ReadNothingXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    std::atomic<bool> m_bLoaded{false};
    std::atomic<bool> m_bLoading{false};
    std::atomic<bool> m_bCompleted{false};
    std::atomic<bool> m_bDataBeingImported{false};
    std::atomic<bool> m_bDataBeingExported{false};
    std::atomic<bool> m_bQuotaChanged{false};
    atomic_shared_ptr<CString> m_pLastUpdateFile;
    std::atomic<LONG> m_nAgentsLoggedOnCount{0};
    std::atomic<LONG> m_nAgentsCount{0};
    std::atomic<bool> m_bFieldsValid{false};
    atomic_shared_ptr<CTaskFieldArray> m_pFields;
    std::atomic<DWORD> m_dwWaitTimeout{15000};
    std::atomic<DWORD> m_dwObjectLockTimeout{60000};
    std::weak_ptr<CContactListMonitoringDlg> m_pListMonitoringDialog;
    std::weak_ptr<CSurveyUpdateDlg> m_pSurveyUpdateDialog;
    atomic_shared_ptr<CTaskExportArray> m_pExports;
    CTimedBlock m_contactRequestBlock;
};

// The server's task state, base of every kind's state: it loads the fields before handing them out.
// Operations a kind must provide assert here and answer the neutral value. A source is a
// supervisor-action source id; a request id of -1 means none.
class CTaskState : public CTaskSharedState {
public:
    // The process-wide resource cache's key and value.
    struct ResourceIdentifier {
        LONG nTaskId = 0;
        LONG nResourceId = 0;
        bool operator==(const ResourceIdentifier& other) const = default;
    };
    struct ResourceFile {
        std::vector<BYTE> arrBytes;
        CString strFileName;
    };
    using CResourceCache = CCacheHolder<ResourceIdentifier, ResourceFile>;

    explicit CTaskState(LONG nTaskId);
    ~CTaskState() override;

    std::shared_ptr<const CTaskFieldArray> GetFields() const override;

    virtual bool StateHook(int nValue);
    virtual bool CallStateHook(int nValue);
    virtual bool Load(bool bForce);
    // Refused (false, nothing changed) while the task is loading or its data are being imported or
    // exported.
    virtual bool Unload(bool bData, bool bResources);
    // Tells the sender of new content how its update ended; a success is spread to agents and consoles.
    virtual void NotifyUpdateResult(int nSource, int nRequestId, int nResult, const CString& strText);
    virtual bool LoadData(bool bFull, bool bForce, CString* pError);
    // The bytes pass to the state.
    virtual void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId);
    virtual void ReceiveUpdateFromFile(int nSource, CMemFile* pFile);
    virtual void CancelUpdate(int nSource, int nRequestId);
    virtual void CancelUpdate(int nSource);
    virtual void CommitUpdate(int nSource, int nRequestId);
    // Builds the kind's field list when it is first asked for: whether the list is prepared.
    virtual bool PrepareFields() const;
    // "id:checksum;" for each resource, by ascending id.
    virtual bool GetResourceChecksums(CString& strChecksums);
    virtual bool GetResourceChecksums(std::map<LONG, DWORD>& mapChecksums);
    virtual bool WriteResource(LONG nResourceId, CFile* pFile);
    virtual bool GetResourceChecksum(LONG nResourceId, DWORD* pdwChecksum);
    virtual bool ResourceHook();
    virtual bool ReadResource(LONG nResourceId, CFile* pFile);

    // The cached content written from a private copy, loaded on demand.
    bool WriteTaskData(bool bFull, CFile* pFile, DWORD* pdwChecksum, CString* pError);
    bool GetTaskDataChecksum(bool bFull, DWORD* pdwChecksum, CString* pError);
    void IncrementChangeCounter() { m_nChangeCounter.fetch_add(1); }
    int GetChangeCounter() const { return m_nChangeCounter.load(); }
    // With resources (API and supervisor downloads) and without them (interviewer clients).
    CData& GetFullData() { return m_fullData; }
    CData& GetLightData() { return m_lightData; }
    // Guards the resource checksums.
    CReaderWriterLock& GetResourcesLock() { return m_resourcesLock; }
    bool IsResourcesRead() const { return m_bResourcesRead.load(); }
    void SetResourcesRead(bool b) { m_bResourcesRead.store(b); }

    // At start-up and whenever the cache's capacity setting changes: none when the capacity is below 1.
    static void CreateResourceCache();
    static void DestroyResourceCache();
    // Empty while none exists; a kind that reads a resource may add it.
    static std::shared_ptr<CResourceCache> GetResourceCache();

protected:
    // The cached files of this task go, as when its resources are read again.
    void RemoveCachedResources();

    // Under the resources lock.
    std::map<LONG, DWORD> m_mapResourceChecksums;

private:
    std::atomic<int> m_nChangeCounter{0};
    CData m_fullData;
    CData m_lightData;
    CReaderWriterLock m_resourcesLock;
    std::atomic<bool> m_bResourcesRead{false};
};
