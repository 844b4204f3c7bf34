// A survey task: a questionnaire that interviewers work on.
// Kept in the task registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/tasks/task.h"

class CSurveyTask : public CTask, public CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>::GetName;

    CSurveyTask() : CTask(EObjectType::SurveyTask) {}
    CSurveyTask(const CSurveyTask& other) = default;
    ~CSurveyTask() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSurveyTask, CTasks, CSurveyTask>;
