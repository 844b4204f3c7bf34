// A VBScript task: a script that runs for the contacts of a list.
// Kept in the task registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/tasks/task.h"

class CVBScriptTask : public CTask, public CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask>::GetName;
    static constexpr bool kListsAscending = true;

    CVBScriptTask() : CTask(EObjectType::VBScriptTask) {}
    CVBScriptTask(const CVBScriptTask& other) = default;
    ~CVBScriptTask() override = default;

    // The Id of the kind's default object: Lock keeps its token.
    LONG GetLockKeepId() const override { return -1; }
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CVBScriptTask, CTasks, CVBScriptTask>;
