// Tasks: survey, VBScript and VxScript tasks. Every task kind lives in the one task registry (tag
// CTasks), and each kind also has a filtered view of it; a plain CTask has no class side of its own. All
// versions of a task share its run-time state. What the kinds have in common is CTaskBase; CTask joins it
// to the registry and makes the state.
#pragma once

#include <memory>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/tasks/taskbase.h"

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
