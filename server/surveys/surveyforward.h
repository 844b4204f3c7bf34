// The one pattern by which a survey task hands an operation to its loaded survey's state: the state is
// held for the whole call, so that a version replaced in the registry meanwhile does not end it early;
// without a survey state the operation answers its default and touches nothing.
#pragma once

#include <memory>
#include <utility>

#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/surveys/surveytaskstate.h"

namespace surveystate {

// The survey state of the task, or null; a saved task without any state is a programming error.
inline std::shared_ptr<CSurveyTaskState> StateOf(const CSurveyTask& task)
{
    if (task.GetId() > 0) ASSERT(task.GetState() != nullptr);
    return std::dynamic_pointer_cast<CSurveyTaskState>(task.GetState());
}

// fn(CSurveyTaskState&) when the task has a survey state, else the default.
template <class R, class F>
R Forward(const CSurveyTask& task, R def, F&& fn)
{
    if (const std::shared_ptr<CSurveyTaskState> pState = StateOf(task)) return std::forward<F>(fn)(*pState);
    return def;
}

// The same for an operation without result.
template <class F>
void Forward(const CSurveyTask& task, F&& fn)
{
    if (const std::shared_ptr<CSurveyTaskState> pState = StateOf(task)) std::forward<F>(fn)(*pState);
}

}  // namespace surveystate
