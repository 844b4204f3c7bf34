/*
 * Gives tasks their run-time state when they are locked, copies a task as its own kind, and holds
 * the registry template instantiations for the task kinds. Lock calls the virtual CreateState, so
 * a kind can supply a richer state than the plain one made here. CreateCopy tries the known kinds
 * in turn until one matches.
 */
#include "model/tasks/task.h"

#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/debug.h"

namespace {
template <class TKind>
std::shared_ptr<CTask> CopyIfKind(const std::shared_ptr<const CTask>& pTask)
{
    // The cast also matches a class derived from TKind, but the copy is then a plain TKind. A new
    // task kind therefore needs its own line in CreateCopy, placed before any kind it derives
    // from.
    auto pKind = std::dynamic_pointer_cast<const TKind>(pTask);
    return pKind ? std::make_shared<TKind>(*pKind) : nullptr;
}
}  // namespace

CTask::CTask() : CTask(EObjectType::Task) {}

CTask::CTask(EObjectType nObjectType) : CTaskBase(nObjectType) {}

std::shared_ptr<CTaskSharedState> CTask::CreateState() const
{
    return std::make_shared<CTaskState>(m_nId);
}

void CTask::Lock()
{
    // An Id of 0 or below gets no state, since the state is made for the Id. The base Lock runs in
    // either case.
    if (m_nId > 0)
        SetObjectState(CreateState());
    CQelObject::Lock();
}

std::shared_ptr<CTask> CTask::CreateCopy(std::shared_ptr<const CTask> pTask)
{
    if (!pTask)
        return nullptr;
    if (auto pCopy = CopyIfKind<CSurveyTask>(pTask))
        return pCopy;
    if (auto pCopy = CopyIfKind<CVBScriptTask>(pTask))
        return pCopy;
    if (auto pCopy = CopyIfKind<CVxScriptTask>(pTask))
        return pCopy;
    ASSERT(!"CTask::CreateCopy: a task of no known kind");
    return nullptr;
}

// The header declares the CTask instantiations extern, so other files rely on these definitions,
// and removing one can break the link.
template class CLFObjectMap<CTask>;
template class CLFObjectMapAccess<CTask, CTasks>;
template class CLFObjectLoop<CTask>;
template class CLFObjectEdit<CTask>;
template class CLFFilteredObjectMap<CSurveyTask, CTasks, CSurveyTask>;
template class CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>;
template class CLFObjectLoop<CSurveyTask>;
template class CLFObjectEdit<CSurveyTask>;
template class CLFObjectMapClassBase<CSurveyTask, CSurveyTask>;
template class CLFFilteredObjectMap<CVBScriptTask, CTasks, CVBScriptTask>;
template class CLFFilteredObjectMapClass<CVBScriptTask, CTasks, CVBScriptTask>;
template class CLFObjectLoop<CVBScriptTask>;
template class CLFObjectEdit<CVBScriptTask>;
template class CLFObjectMapClassBase<CVBScriptTask, CVBScriptTask>;
template class CLFFilteredObjectMap<CVxScriptTask, CTasks, CVxScriptTask>;
template class CLFFilteredObjectMapClass<CVxScriptTask, CTasks, CVxScriptTask>;
template class CLFObjectLoop<CVxScriptTask>;
template class CLFObjectEdit<CVxScriptTask>;
template class CLFObjectMapClassBase<CVxScriptTask, CVxScriptTask>;
