// A VBScript task: a script that runs for the contacts of a list. Its application id, whether the
// interviewer client is asked to confirm at once, and its parameter names (separated by ';') go to the
// interviewer clients with each call. Kept in the task registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/task.h"

class CVBScriptTaskBase : public CTask {
public:
    CVBScriptTaskBase() : CTask(EObjectType::VBScriptTask) {}
    CVBScriptTaskBase(const CVBScriptTaskBase& other) = default;
    CVBScriptTaskBase& operator=(const CVBScriptTaskBase& other) = default;
    ~CVBScriptTaskBase() override = default;

    int GetTaskKind() const override { return 1; }
    bool IsVBScriptTask() const override { return true; }
    CString GetFileExtension() const override;
    CString GetKindDisplayName() const override;
    // The task's own ApplicationId.
    int GetApplicationId() const override { return m_nApplicationId; }
    LONG GetLockKeepId() const override { return -1; }
    CString GetXmlClassName() const override { return u"VBScriptTask"; }
    // A script task has no exports.
    bool RefreshExports() const override { return true; }
    // The script as UTF-16 text with CR LF after every line, whatever encoding and line ends the file has.
    bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const override;

    void SetApplicationId(int n) { m_nApplicationId = n; }
    bool IsSendInstantConfirmation() const { return m_bSendInstantConfirmation; }
    void SetSendInstantConfirmation(bool b) { m_bSendInstantConfirmation = b; }
    const CString& GetParameters() const { return m_strParameters; }
    void SetParameters(const CString& str) { m_strParameters = str; }

private:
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
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CVBScriptTask, CTasks, CVBScriptTask>;
extern template class CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask>;
extern template class CLFObjectLoop<CVBScriptTask>;
extern template class CLFObjectEdit<CVBScriptTask>;
extern template class CLFObjectMapClassBase<CVBScriptTask, CVBScriptTask>;
