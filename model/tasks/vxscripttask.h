// A VxScript task: a script task of the telephony server, with the database connection configuration
// that reaches its script database. Kept in the task registry and in its own view of it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/task.h"

// The run-time state of a VxScript task: the names of the reports its script file defines, filled when
// the task is loaded and read by other threads.
class CVxScriptTaskSharedState : public CTaskState {
public:
    explicit CVxScriptTaskSharedState(LONG nTaskId) : CTaskState(nTaskId) {}

    std::shared_ptr<const std::vector<CString>> GetReportNames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pReportNames;
    }
    void SetReportNames(std::shared_ptr<const std::vector<CString>> pNames)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pReportNames = std::move(pNames);
    }
    int GetReportNameCount() const
    {
        auto pNames = GetReportNames();
        return pNames ? static_cast<int>(pNames->size()) : 0;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::vector<CString>> m_pReportNames;
};

class CVxScriptTaskBase : public CTask {
public:
    CVxScriptTaskBase() : CTask(EObjectType::VxScriptTask) {}
    CVxScriptTaskBase(const CVxScriptTaskBase& other) = default;
    CVxScriptTaskBase& operator=(const CVxScriptTaskBase& other) = default;
    ~CVxScriptTaskBase() override = default;

    int GetTaskKind() const override { return 2; }
    bool IsVxScriptTask() const override { return true; }
    CString GetFileExtension() const override;
    CString GetKindDisplayName() const override;
    // The telephony server's application of script tasks.
    int GetApplicationId() const override { return 11; }
    LONG GetLockKeepId() const override { return -2; }
    CString GetXmlClassName() const override { return u"VxScriptTask"; }
    // A script task has no exports.
    bool RefreshExports() const override { return true; }
    // The file's bytes unchanged.
    bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const override;

    // -1: none.
    LONG GetDatabaseConnectionConfigurationId() const { return m_nDatabaseConnectionConfiguration; }
    void SetDatabaseConnectionConfigurationId(LONG n) { m_nDatabaseConnectionConfiguration = n; }

protected:
    std::shared_ptr<CTaskSharedState> CreateState() const override
    {
        return std::make_shared<CVxScriptTaskSharedState>(m_nId);
    }

private:
    LONG m_nDatabaseConnectionConfiguration = -1;
};

class CVxScriptTask : public CVxScriptTaskBase,
                      public CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask>::GetName;

    CVxScriptTask() = default;
    CVxScriptTask(const CVxScriptTask& other) = default;
    ~CVxScriptTask() override = default;

    // Reads the stored script file (a zip archive) into the run-time state: the names of its report
    // definitions. False when the task has no state or the file is no archive; the names stay as they were.
    bool LoadScript(const CMemFile& file) const;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CVxScriptTask, CTasks, CVxScriptTask>;
extern template class CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask>;
extern template class CLFObjectLoop<CVxScriptTask>;
extern template class CLFObjectEdit<CVxScriptTask>;
extern template class CLFObjectMapClassBase<CVxScriptTask, CVxScriptTask>;
