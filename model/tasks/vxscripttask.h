// A VxScript task: a script task of the telephony server.
// Kept in the task registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/tasks/task.h"

class CVxScriptTask : public CTask, public CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask>::GetName;

    CVxScriptTask() : CTask(EObjectType::VxScriptTask) {}
    CVxScriptTask(const CVxScriptTask& other) = default;
    ~CVxScriptTask() override = default;

    // The Id of the kind's default object: Lock keeps its token.
    LONG GetLockKeepId() const override { return -2; }
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CVxScriptTask, CTasks, CVxScriptTask>;
