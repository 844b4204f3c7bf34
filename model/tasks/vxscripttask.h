// A VxScript task: a script task of the telephony server, with the database connection configuration
// that reaches its script database and the reports its script file defines. Kept in the task registry
// and in its own view of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/registry/atomicsharedptr.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/task.h"

using CVxScriptReportNames = std::vector<CString>;

// The run-time state of a VxScript task: the names of the reports its script file defines, filled when
// the task is loaded and read by other threads. The list is replaced as a whole, never changed in place;
// no list and an empty list both mean no reports.
class CVxScriptTaskSharedState : public CTaskState {
public:
    explicit CVxScriptTaskSharedState(LONG nTaskId) : CTaskState(nTaskId) {}
    ~CVxScriptTaskSharedState() override = default;

    std::shared_ptr<const CVxScriptReportNames> GetReportNames() const { return m_pReportNames.load(); }
    void SetReportNames(std::shared_ptr<const CVxScriptReportNames> pNames) { m_pReportNames.store(std::move(pNames)); }
    int64_t GetReportNameCount() const;
    // Empty outside the list.
    CString GetReportName(int64_t nIndex) const;

    // States are shared per task: only the very same state is equal.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool IsEqual(const CVxScriptTaskSharedState& other) const { return this == &other; }
    using CTaskSharedState::Equals;
    virtual bool Equals(const CVxScriptTaskSharedState& other) const { return IsEqual(other); }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }
    virtual void WriteReportNamesXml(const XmlChildArgs& args) const;

private:
    atomic_shared_ptr<CVxScriptReportNames> m_pReportNames;
};

class CVxScriptTaskBase : public CTask {
public:
    CVxScriptTaskBase() : CTask(EObjectType::VxScriptTask) {}
    CVxScriptTaskBase(const CVxScriptTaskBase& other) = default;
    CVxScriptTaskBase& operator=(const CVxScriptTaskBase& other);
    ~CVxScriptTaskBase() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"VxScriptTask"; }
    void WriteProperties(CPropertyList& list) const override;
    // "Reports" replaces the report names of the shared state, which every version sees.
    void ReadProperties(const CPropertyList& list) override;

    int GetTaskKind() const override { return 2; }
    bool IsVxScriptTask() const override { return true; }
    CString GetFileExtension() const override;
    CString GetKindDisplayName() const override;
    // The telephony server's application of script tasks.
    int GetApplicationId() const override { return 11; }
    LONG GetLockKeepId() const override { return -2; }
    // A script task has no exports.
    bool RefreshExports() const override { return true; }
    // The file's bytes unchanged.
    bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const override;

    // -1: none.
    LONG GetDatabaseConnectionConfigurationId() const { return m_nDatabaseConnectionConfiguration; }
    void SetDatabaseConnectionConfigurationId(LONG n) { m_nDatabaseConnectionConfiguration = n; }

    // The report names of the state: 0, an empty pointer or an empty text without a state or a list.
    int64_t GetReportCount() const;
    std::shared_ptr<const CVxScriptReportNames> GetReportNames() const;
    CString GetReportName(int64_t nIndex) const;
    // The file name offered for a report's output: "<task> - <report> [<local time now>]"; empty for an
    // index outside the list.
    CString GetReportDefaultFileName(int64_t nIndex) const;

protected:
    std::shared_ptr<CTaskSharedState> CreateState() const override
    {
        return std::make_shared<CVxScriptTaskSharedState>(m_nId);
    }

private:
    // The state as a VxScript state; a stored task (Id above 0) without one is a fault.
    std::shared_ptr<CVxScriptTaskSharedState> AccessVxScriptState() const;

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
    // The run-time values, as "STATSK" carries them.
    CString GetPropertiesString() const override;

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
