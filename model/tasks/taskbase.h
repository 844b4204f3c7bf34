// CTaskBase: what every task kind has in common (survey, VBScript and VxScript tasks): the path of its
// file, its working folder, the contact fields shown to agents, the default language, the contact lists
// it works with, and four settings parts (dialling, appointments, call results, callbacks). The parts are
// immutable once shared: a change is made on a copy of the part, which then replaces the held pointer.
// The run-time state (CTaskSharedState) that all versions share is reached through the accessors below;
// without a task state a getter gives its neutral value and a setter stores nothing and answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/core/notifier.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "model/lists/activelist.h"
#include "model/registry/atomicsharedptr.h"
#include "model/tasks/taskstate.h"
#include "platform/cstring.h"

class CFile;
class CMemFile;
class CPropertyList;
class CSurveySynchroniseResult;
class CTaskField;

// Thread message 1625: the background edit of a task's file has ended. wParam is the heap CTaskEditRecord,
// which the handler frees; lParam is TRUE when the file's content changed.
constexpr UINT WM_TASK_FILE_EDITED = 1625;
struct CTaskEditRecord {
    LONG m_nTaskId = 0;
    CString m_strPath;
    bool m_bDeleteAfterUse = false;  // a temporary copy, deleted once the task was updated from it
    bool m_bOfferAlways = false;     // offer the update even when the file did not change
};

using CActiveLists = std::vector<ActiveList>;

// Windows of the GUI register for the changes of tasks through the notifier base.
class CTaskBase : public CQelObject, public CNotifier<CTaskBase> {
public:
    explicit CTaskBase(EObjectType nObjectType);
    // Copies share the settings parts and the configured lists: both are immutable.
    CTaskBase(const CTaskBase& other);
    CTaskBase& operator=(const CTaskBase& other);
    ~CTaskBase() override;

    // ---- Fields ----
    const CString& GetPath() const { return m_strPath; }
    void SetPath(const CString& str) { m_strPath = str; }
    const CString& GetWorkingDirectory() const { return m_strWorkingDirectory; }
    void SetWorkingDirectory(const CString& str) { m_strWorkingDirectory = str; }
    const CString& GetVisibleFields() const { return m_strVisibleFields; }
    void SetVisibleFields(const CString& str) { m_strVisibleFields = str; }
    const CString& GetDefaultLanguage() const { return m_strDefaultLanguage; }
    void SetDefaultLanguage(const CString& str) { m_strDefaultLanguage = str; }
    // The task's finish-lists-first flag (linked lists): its contact lists are worked one after the other.
    // Outbound groups that follow the task's list settings take it over.
    bool GetLinkedListsFlag() const { return m_bListsFinishFirst; }
    void SetLinkedListsFlag(bool b) { m_bListsFinishFirst = b; }

    std::shared_ptr<const CDiallingProperties> GetDiallingProperties() const { return m_pDialingSettings.load(); }
    void SetDiallingProperties(std::shared_ptr<const CDiallingProperties> p) { m_pDialingSettings.store(std::move(p)); }
    std::shared_ptr<const CAppointmentSettings> GetAppointmentSettings() const { return m_pAppointmentSettings.load(); }
    void SetAppointmentSettings(std::shared_ptr<const CAppointmentSettings> p) { m_pAppointmentSettings.store(std::move(p)); }
    std::shared_ptr<const CCallResultSettings> GetCallResultSettings() const { return m_pCallResultSettings.load(); }
    void SetCallResultSettings(std::shared_ptr<const CCallResultSettings> p) { m_pCallResultSettings.store(std::move(p)); }
    std::shared_ptr<const CCallbackOptions> GetCallbackOptions() const { return m_pCallbackOptions.load(); }
    void SetCallbackOptions(std::shared_ptr<const CCallbackOptions> p) { m_pCallbackOptions.store(std::move(p)); }

    // ---- Forms ----
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
    // Each kind runs these first and then adds its own keys.
    virtual void WriteProperties(CPropertyList& list) const;
    virtual void ReadProperties(const CPropertyList& list);
    // The run-time state keys; nothing is stored without a task state.
    virtual void WriteStateProperties(CPropertyList& list) const;
    virtual void ReadStateProperties(const CPropertyList& list);

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Task"; }
    bool Equals(const CQelObject& other) const override;
    // The finish-first flag and the lists in force, pairwise in order.
    virtual bool IsListSettingsEqual(const CTaskBase& other) const;

    // ---- Kind ----
    // Hands the task to its state's exit hook when the server shuts down.
    virtual void OnServerExit() const;
    // Run once the configuration database has loaded the task.
    virtual void OnLoaded();
    // 0 survey, 1 VBScript, 2 VxScript; -1 (a fault) for a task of no kind.
    virtual int GetTaskKind() const;
    virtual bool IsSurveyTask() const { return false; }
    virtual bool IsVBScriptTask() const { return false; }
    virtual bool IsVxScriptTask() const { return false; }
    virtual CString GetFileExtension() const;
    virtual CString GetKindDisplayName() const;
    virtual int GetApplicationId() const;
    // "Survey", "VBScript" or "VxScript", the kind written into task packages; empty for no kind.
    CString GetTaskKindName() const;
    // What the task is doing, for display.
    CString GetStateText() const;

    // ---- Server operations (the server classes implement them) ----
    virtual void HandleSupervisorExportFile(const CString& strPath, LONG nCount) const;
    // Rescans the task's exports folder into its state: true when the list changed.
    virtual bool RefreshExports() const;
    // The task's file at the path into the memory file: false, with the reason, when it cannot be read.
    virtual bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const;
    // Loads the task on demand. nReply 0 or 1: no reply, the result is returned; 2: the task should be
    // loaded already; any other value is a main-thread message posted with (1 ready or 0 not, lReplyData),
    // whose handler owns lReplyData.
    virtual bool SetReady(int nReply, LPARAM lReplyData = 0) const;
    // The update of the task's content by the local user (the server's own window), through the state.
    virtual void UpdateFromFile(CFile* pFile) const;
    virtual void CommitUpdate() const;
    virtual void CancelUpdate() const;
    // Updates the task from an edited file, which it deletes when asked to.
    virtual bool UpdateFromFileInteractive(const CString& strPath, bool bDeleteFile) const;

    // ---- Files and results for the local user (model/tasks/taskfiles.cpp) ----
    // A path in a new folder of the temp folder (removed at exit) with the file name of the task's file,
    // ".qex" for a survey and ".sqx" for a VBScript task; false, the path untouched, when the folder
    // cannot be made or the path would be too long.
    bool PrepareEditCopyPath(CString& strPath) const;
    // Has the file edited on a thread of its own; message 1625 then offers the update of the task. Only
    // files in the temp folder are edited.
    void EditFileInBackground(const CString& strPath, bool bDeleteAfterUse, bool bOfferAlways) const;
    // Tells the local user that a supervisor export of the task (made at the UTC time) was created: false
    // when the user asks to see the file.
    bool ShowSupervisorExportDialog(const COleDateTime& odtExportUtc) const;
    // A failed export is shown; a successful one hands its file to HandleSupervisorExportFile.
    void ShowExportResult(const CSurveySynchroniseResult& result) const;
    // Shown unless the import asked for silence (INT flag).
    void ShowImportResult(const CSurveySynchroniseResult& result) const;

    // Copies the settings' lock time-outs into the task state.
    void UpdateStateTimeouts() const;

    // ---- Contact lists ----
    // The configured contact lists, in order.
    std::shared_ptr<const CActiveLists> GetConfiguredLists() const { return m_pLists; }
    void SetActiveLists(std::shared_ptr<const CActiveLists> pLists) { m_pLists = std::move(pLists); }
    // The lists in force: the configured entries whose list exists, is not deleted and works for the
    // task, then (not for the kind's default task) every other such list, active, by ascending Id.
    void GetActiveLists(std::vector<ActiveList>& vecLists) const;
    // The configured lists as signed Ids separated by ';' (an inactive list negative), leaving out lists
    // that are not registered or are deleted.
    CString GetListOrderText() const;
    // Replaces the configured lists: each number is a list, active when it is 0 or more.
    void SetListOrderText(const CString& strText);
    // Whether some contact list works for the task.
    bool IsAnyListAssigned() const;
    // The active lists of the tasks, ascending, without duplicates; unknown tasks are skipped.
    static void GetActiveListIdsOfTasks(const std::vector<LONG>& vecTaskIds, std::vector<LONG>& vecListIds);

    // ---- Run-time state ----
    // The state as a task state, without any check; empty for none or another kind.
    std::shared_ptr<CTaskSharedState> GetTaskState() const { return std::dynamic_pointer_cast<CTaskSharedState>(GetState()); }
    bool IsLoaded() const;
    bool IsLoading() const;
    bool SetLoading(bool b) const;
    bool IsCompleted() const;
    bool SetCompleted(bool b) const;
    bool IsDataBeingImported() const;
    bool SetDataBeingImported(bool b) const;
    bool IsDataBeingExported() const;
    bool SetDataBeingExported(bool b) const;
    bool IsQuotaChanged() const;
    bool SetQuotaChanged(bool b) const;
    bool HasFields() const;
    bool SetHasFields(bool b) const;
    LONG GetAgentsLoggedOnCount() const;
    bool SetAgentsLoggedOnCount(LONG n) const;
    // -1 without a state.
    LONG GetAgentsCount() const;
    bool SetAgentsCount(LONG n) const;
    CString GetLastUpdateFile() const;
    bool SetLastUpdateFile(const CString& strPath) const;
    // Without a state: the setting's current value.
    DWORD GetWaitTimeout() const;
    DWORD GetObjectLockTimeout() const;
    std::shared_ptr<CContactListMonitoringDlg> GetListMonitoringDialog() const;
    bool SetListMonitoringDialog(const std::shared_ptr<CContactListMonitoringDlg>& p) const;
    std::shared_ptr<CSurveyUpdateDlg> GetSurveyUpdateDialog() const;
    bool SetSurveyUpdateDialog(const std::shared_ptr<CSurveyUpdateDlg>& p) const;
    std::shared_ptr<const CTaskExportArray> GetExports() const;
    int64_t GetExportCount() const;

    // ---- Fields of the task (from its state) ----
    // Empty without a task state.
    std::shared_ptr<const CTaskFieldArray> GetFields() const;
    int GetFieldCount() const;
    // An empty field for an index out of range or without a state.
    CTaskField GetField(int nIndex) const;
    // The first field of that name, without regard to case; false (the field untouched) for an empty
    // name, no state or no match.
    bool FindField(const CString& strName, CTaskField& field) const;

protected:
    // The task state for an accessor: a stored task (Id above 0) without one is a fault.
    std::shared_ptr<CTaskSharedState> AccessTaskState() const;

    // Child hooks of the XML form: a reader replaces a part only with a copy that differs.
    void WriteDialingSettingsXml(const XmlChildArgs& args) const;
    void WriteAppointmentSettingsXml(const XmlChildArgs& args) const;
    void WriteCallResultSettingsXml(const XmlChildArgs& args) const;
    void WriteCallbackOptionsXml(const XmlChildArgs& args) const;
    void WriteListsSettingsXml(const XmlChildArgs& args) const;
    void WriteObjectStateXml(const XmlChildArgs& args) const;
    void ReadDialingSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void ReadAppointmentSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void ReadCallResultSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void ReadCallbackOptionsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void ReadListsSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void ReadObjectStateXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    friend class CTaskListSettingsSerializer;

    CString m_strPath;
    CString m_strWorkingDirectory;
    CString m_strVisibleFields;
    CString m_strDefaultLanguage;
    bool m_bListsFinishFirst = false;
    std::shared_ptr<const CActiveLists> m_pLists;
    atomic_shared_ptr<CAppointmentSettings> m_pAppointmentSettings;
    atomic_shared_ptr<CDiallingProperties> m_pDialingSettings;
    atomic_shared_ptr<CCallbackOptions> m_pCallbackOptions;
    atomic_shared_ptr<CCallResultSettings> m_pCallResultSettings;
};

// The message box after a task package import.
void ShowPackageImportResult(const CString& strPackageName, bool bSuccess, const CString& strError);
