// A project: a dialling unit of the telephony server, which serves one task with its telephony settings,
// callback options, parameters and next routes; it also groups tasks and lists for reporting and routing.
// Kept in its own registry; all versions of a project share its run-time state.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "model/contacts/callbackoptions.h"
#include "model/core/timedblock.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

// The project's temporary block of broadcast dialling, shared by every version of the project. Set where
// the telephony link hands over dial results and read by the housekeeping thread, without a lock.
class CProjectState : public CQelObjectState {
public:
    explicit CProjectState(LONG nProjectId) : CQelObjectState(nProjectId) {}

    // Two states are never compared: a debug assertion, and false.
    bool IsEqual(const CXmlSerializable* pOther) const override;

    // An expired block ends here.
    bool IsBlocked() { return m_block.IsBlocked(); }
    // Only when no block runs: a running block is neither extended nor shortened.
    void Block(DWORD dwMilliseconds) { m_block.Block(dwMilliseconds); }

private:
    CTimedBlock m_block;
};

// A parameter the project defines; routes give it values, and task fields take them by its name.
struct CProjectParameter {
    LONG m_nId = -1;
    CString m_strName;
    CString m_strDefaultValue;

    bool operator==(const CProjectParameter& other) const = default;
};

class CProject : public CQelObject, public CLFObjectMapClass<CProject, CProject> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CProject, CProject>::GetName;

    CProject();
    CProject(const CProject& other) = default;
    ~CProject() override = default;

    // A stored project (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
    // The stored values (not the dates).
    bool IsEqualTo(const CProject& other) const;

    // Takes the other project's settings: telephony values, task and callback options (a copy); not the
    // common object values, the parameters or the next routes.
    void CopySettingsFrom(const CProject& other);

    // Whether the task (in the task registry) may serve the project: every task field that takes its value
    // from a project parameter names a parameter of this project (exactly); the default project (Id 0,
    // named "Default" in the lines) serves no task with such fields. False for a task the registry does not
    // hold; strError gets one line per missing parameter, each ended by "\r\n".
    bool CheckTaskCompatibility(LONG nTaskId, CString& strError) const;
    // The same with a fresh text, which goes to pstrError, or to a message box when that is null.
    bool IsCompatibleWithTask(LONG nTaskId, CString* pstrError = nullptr) const;

    // The temporary block of broadcast dialling, in the run-time state; without it false or nothing.
    bool IsTemporarilyBlocked() const;
    void BlockTemporarily(DWORD dwMilliseconds) const;
    // A version reloaded from the database takes the state of the one it replaces.
    void SetState(std::shared_ptr<CQelObjectState> pState);

    LONG GetVxDesignProjectId() const { return m_nVxDesignProjectId; }
    void SetVxDesignProjectId(LONG n) { m_nVxDesignProjectId = n; }
    LONG GetMaxSimultaneousCalls() const { return m_nMaxSimultaneousCalls; }
    void SetMaxSimultaneousCalls(LONG n) { m_nMaxSimultaneousCalls = n; }
    LONG GetNoAnswerTime() const { return m_nNoAnswerTime; }
    void SetNoAnswerTime(LONG n) { m_nNoAnswerTime = n; }
    bool GetDetectAnsweringMachine() const { return m_bDetectAnsweringMachine; }
    void SetDetectAnsweringMachine(bool b) { m_bDetectAnsweringMachine = b; }
    bool GetFaxDetection() const { return m_bFaxDetection; }
    void SetFaxDetection(bool b) { m_bFaxDetection = b; }
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    // Never empty.
    std::shared_ptr<const CCallbackOptions> GetCallbackOptions() const { return m_pCallbackOptions; }
    void SetCallbackOptions(std::shared_ptr<const CCallbackOptions> pOptions);
    const std::vector<CProjectParameter>& GetProjectParameters() const { return m_vecParameters; }
    void AddProjectParameter(const CProjectParameter& parameter) { m_vecParameters.push_back(parameter); }
    const std::vector<LONG>& GetNextRouteIds() const { return m_vecNextRouteIds; }
    void AddNextRouteId(LONG nRouteId) { m_vecNextRouteIds.push_back(nRouteId); }

private:
    LONG m_nVxDesignProjectId = 0;
    LONG m_nMaxSimultaneousCalls = 30;
    LONG m_nNoAnswerTime = 30;
    bool m_bDetectAnsweringMachine = false;
    bool m_bFaxDetection = false;
    LONG m_nTaskId = 0;
    std::shared_ptr<const CCallbackOptions> m_pCallbackOptions = std::make_shared<CCallbackOptions>();
    std::vector<CProjectParameter> m_vecParameters;
    std::vector<LONG> m_vecNextRouteIds;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CProject>;
extern template class CLFObjectMapAccess<CProject>;
extern template class CLFObjectLoop<CProject>;
extern template class CLFObjectEdit<CProject>;
extern template class CLFObjectMapClassBase<CProject, CProject>;
extern template class CLFObjectMapClass<CProject, CProject>;
