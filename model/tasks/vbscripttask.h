// A VBScript task: a script that runs for the contacts of a list. Its application id, whether the
// interviewer client is asked to confirm at once, and its parameter names (separated by ';') go to the
// interviewer clients with each call; each parameter is also one of the task's fields, held in the run-time
// state that all versions share. Kept in the task registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/task.h"

namespace propertyfields {
struct SField;
}

// The run-time state of a VBScript task: the task state as it is; the parameters live in its fields.
class CVBScriptTaskSharedState : public CTaskState {
public:
    explicit CVBScriptTaskSharedState(LONG nTaskId) : CTaskState(nTaskId) {}
    ~CVBScriptTaskSharedState() override = default;

    using CTaskSharedState::Equals;
    using CTaskSharedState::IsEqual;
    // VBScript states are never compared: a call is a fault and answers false.
    virtual bool IsEqual(const CVBScriptTaskSharedState& other) const;
    virtual bool Equals(const CVBScriptTaskSharedState& other) const { return IsEqual(other); }
};

class CVBScriptTaskBase : public CTask {
public:
    CVBScriptTaskBase() : CTask(EObjectType::VBScriptTask) {}
    CVBScriptTaskBase(const CVBScriptTaskBase& other) : CTask(other) { CopyVBScriptFields(other); }
    CVBScriptTaskBase& operator=(const CVBScriptTaskBase& other);
    ~CVBScriptTaskBase() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"VBScriptTask"; }
    void WriteProperties(CPropertyList& list) const override;
    // "Params" is taken as text only: the fields are rebuilt by SetParameters.
    void ReadProperties(const CPropertyList& list) override;

    int GetTaskKind() const override { return 1; }
    bool IsVBScriptTask() const override { return true; }
    CString GetFileExtension() const override;
    CString GetKindDisplayName() const override;
    // The task's own ApplicationId.
    int GetApplicationId() const override { return m_nApplicationId; }
    LONG GetLockKeepId() const override { return -1; }
    // A script task has no exports.
    bool RefreshExports() const override { return true; }
    // The script as UTF-16 text with CR LF after every line, whatever encoding and line ends the file has.
    bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const override;

    // A script needs nothing loaded: marks the task loaded and answers true.
    using CTask::Load;
    virtual bool Load(int nFlag);
    virtual void MarkLoaded();

    // Same object, or the task-base equality and the three fields of the kind (Parameters case-sensitive).
    bool IsEqualTo(const CVBScriptTaskBase& other) const;
    void CopyVBScriptFields(const CVBScriptTaskBase& other);
    // Takes over the other task's fields and rebuilds the parameter fields of the shared state from them.
    void AssignAndApplyParameters(const CVBScriptTaskBase& other);

    void SetApplicationId(int n) { m_nApplicationId = n; }
    bool IsSendInstantConfirmation() const { return m_bSendInstantConfirmation; }
    void SetSendInstantConfirmation(bool b) { m_bSendInstantConfirmation = b; }
    const CString& GetParameters() const { return m_strParameters; }
    // Stores the text and, with a VBScript state, replaces the state's fields by one field per parameter.
    void SetParameters(const CString& strParameters);

protected:
    std::shared_ptr<CTaskSharedState> CreateState() const override
    {
        return std::make_shared<CVBScriptTaskSharedState>(m_nId);
    }

private:
    static const propertyfields::SField s_arrPropertyFields[];

    int m_nApplicationId = 0;
    bool m_bSendInstantConfirmation = false;
    CString m_strParameters;
};

class CVBScriptTask : public CVBScriptTaskBase,
                      public CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask>::GetName;
    static constexpr bool kListsAscending = true;

    CVBScriptTask() = default;
    CVBScriptTask(const CVBScriptTask& other) = default;
    ~CVBScriptTask() override = default;
    // The run-time values, as "STATSK" carries them.
    CString GetPropertiesString() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CVBScriptTask, CTasks, CVBScriptTask>;
extern template class CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask>;
extern template class CLFObjectLoop<CVBScriptTask>;
extern template class CLFObjectEdit<CVBScriptTask>;
extern template class CLFObjectMapClassBase<CVBScriptTask, CVBScriptTask>;
