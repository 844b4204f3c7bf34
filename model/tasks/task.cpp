#include "model/tasks/task.h"

#include "model/core/objectpropertylist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/debug.h"

namespace {
template <class TKind>
std::shared_ptr<CTask> CopyIfKind(const std::shared_ptr<const CTask>& pTask)
{
    auto pKind = std::dynamic_pointer_cast<const TKind>(pTask);
    return pKind ? std::make_shared<TKind>(*pKind) : nullptr;
}
}  // namespace

CTask::CTask() : CQelObject(static_cast<SHORT>(EObjectType::Task)) {}

CTask::CTask(EObjectType nObjectType) : CQelObject(static_cast<SHORT>(nObjectType)) {}

void CTask::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString CTask::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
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

template class CLFObjectMap<CTask>;
template class CLFFilteredObjectMap<CSurveyTask, CTasks, CSurveyTask>;
template class CLFFilteredObjectMap<CVBScriptTask, CTasks, CVBScriptTask>;
template class CLFFilteredObjectMap<CVxScriptTask, CTasks, CVxScriptTask>;
