// Tasks: survey, VBScript and VxScript tasks. Every task kind lives in the one task registry (tag
// CTasks), and each kind also has a filtered view of it; a plain CTask has no class side of its own. All
// versions of a task share its run-time state.
//
// What every kind has: the path of its file, its working folder, the contact fields shown to agents,
// the default language, the contact lists it works with, and four settings parts (dialling,
// appointments, call results, callbacks). The parts are immutable once shared: a change is made on a
// copy of the part, which then replaces the held pointer.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/lists/activelist.h"
#include "model/registry/atomicsharedptr.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/notifier.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "model/core/timedblock.h"
#include "platform/cstring.h"

class CMemFile;

// The run-time state every version of a task shares.
class CTaskSharedState : public CQelObjectState {
public:
    explicit CTaskSharedState(LONG nTaskId) : CQelObjectState(nTaskId) {}

    bool IsCompleted() const { return m_bCompleted.load(); }
    void SetCompleted(bool b) { m_bCompleted.store(b); }
    // The task's contact requests held back for a while after the telephony server ran short of lines.
    bool IsContactRequestBlocked() { return m_contactRequestBlock.IsBlocked(); }
    void BlockContactRequests(DWORD dwMilliseconds) { m_contactRequestBlock.Block(dwMilliseconds); }

private:
    std::atomic<bool> m_bCompleted{false};
    CTimedBlock m_contactRequestBlock;
};

using CActiveLists = std::vector<ActiveList>;

// Windows of the GUI register for the changes of tasks through the notifier base.
class CTask : public CQelObject, public CNotifier<CTask> {
public:
    CTask();
    CTask(const CTask& other) = default;
    ~CTask() override = default;

    // A stored task (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;

    // A copy of the version as its own task kind; empty (a fault) for a task of no known kind.
    static std::shared_ptr<CTask> CreateCopy(std::shared_ptr<const CTask> pTask);

    // ---- Kind ----
    // 0 survey, 1 VBScript, 2 VxScript; -1 for a task of no kind. The configuration database stores it.
    virtual int GetTaskKind() const { return -1; }
    virtual bool IsSurveyTask() const { return false; }
    virtual bool IsVBScriptTask() const { return false; }
    virtual bool IsVxScriptTask() const { return false; }
    // The task's file at the path into the memory file: false, with the reason, when it cannot be read.
    virtual bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const;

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

    // The configured contact lists, in order.
    std::shared_ptr<const CActiveLists> GetConfiguredLists() const { return m_pLists; }
    void SetActiveLists(std::shared_ptr<const CActiveLists> pLists) { m_pLists = std::move(pLists); }
    // The lists in force: the configured entries whose list exists, is not deleted and works for the
    // task, then (not for the default task) every other such list, active.
    void GetActiveLists(std::vector<ActiveList>& vecLists) const;
    // The configured lists as signed Ids separated by ';' (an inactive list negative), leaving out lists
    // that are not registered or are deleted.
    CString GetListOrderText() const;
    // Replaces the configured lists: each number is a list, active when it is 0 or more.
    void SetListOrderText(const CString& strText);

    std::shared_ptr<const CDiallingProperties> GetDiallingProperties() const { return m_pDialingSettings.load(); }
    void SetDiallingProperties(std::shared_ptr<const CDiallingProperties> p) { m_pDialingSettings.store(std::move(p)); }
    std::shared_ptr<const CAppointmentSettings> GetAppointmentSettings() const { return m_pAppointmentSettings.load(); }
    void SetAppointmentSettings(std::shared_ptr<const CAppointmentSettings> p) { m_pAppointmentSettings.store(std::move(p)); }
    std::shared_ptr<const CCallResultSettings> GetCallResultSettings() const { return m_pCallResultSettings.load(); }
    void SetCallResultSettings(std::shared_ptr<const CCallResultSettings> p) { m_pCallResultSettings.store(std::move(p)); }
    std::shared_ptr<const CCallbackOptions> GetCallbackOptions() const { return m_pCallbackOptions.load(); }
    void SetCallbackOptions(std::shared_ptr<const CCallbackOptions> p) { m_pCallbackOptions.store(std::move(p)); }

    // ---- Run-time state ----
    // Nothing without a task state.
    void SetCompleted(bool bCompleted) const;
    bool IsCompleted() const;
    std::shared_ptr<CTaskSharedState> GetTaskState() const { return std::dynamic_pointer_cast<CTaskSharedState>(GetState()); }

    // The names of the task's fields that take their values from project parameters (a project serves the
    // task only when it defines them all).
    const std::vector<CString>& GetProjectParameterFields() const { return m_vecProjectParameterFields; }
    void SetProjectParameterFields(const std::vector<CString>& vecNames) { m_vecProjectParameterFields = vecNames; }

protected:
    explicit CTask(EObjectType nObjectType);
    // The kind's run-time state for the task's Id.
    virtual std::shared_ptr<CTaskSharedState> CreateState() const;

private:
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
    std::vector<CString> m_vecProjectParameterFields;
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
