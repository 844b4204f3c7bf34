#include "model/tasks/task.h"

#include <algorithm>
#include <cstdlib>

#include "model/core/objectpropertylist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"

namespace {
template <class TKind>
std::shared_ptr<CTask> CopyIfKind(const std::shared_ptr<const CTask>& pTask)
{
    auto pKind = std::dynamic_pointer_cast<const TKind>(pTask);
    return pKind ? std::make_shared<TKind>(*pKind) : nullptr;
}
}  // namespace

CTask::CTask() : CTask(EObjectType::Task) {}

CTask::CTask(EObjectType nObjectType) : CQelObject(static_cast<SHORT>(nObjectType))
{
    m_pAppointmentSettings.store(std::make_shared<CAppointmentSettings>());
    m_pDialingSettings.store(std::make_shared<CDiallingProperties>());
    m_pCallbackOptions.store(std::make_shared<CCallbackOptions>());
    m_pCallResultSettings.store(std::make_shared<CCallResultSettings>());
}

std::shared_ptr<CTaskSharedState> CTask::CreateState() const
{
    return std::make_shared<CTaskSharedState>(m_nId);
}

void CTask::Lock()
{
    if (m_nId > 0)
        SetObjectState(CreateState());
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

bool CTask::ReadTaskFile(int /*nFlag*/, const CString& /*strPath*/, CMemFile& /*file*/, CString& strError) const
{
    strError = u"A task of this kind has no file to read";
    return false;
}

void CTask::GetActiveLists(std::vector<ActiveList>& vecLists) const
{
    CollectTaskLists(m_pLists ? *m_pLists : CActiveLists(), m_nId, m_nId != GetLockKeepId(), true, vecLists);
}

CString CTask::GetListOrderText() const
{
    return m_pLists ? WriteActiveListsToText(*m_pLists) : CString();
}

void CTask::SetListOrderText(const CString& strText)
{
    m_pLists = std::make_shared<CActiveLists>(ReadActiveListsFromText(strText));
}

void CTask::SetCompleted(bool bCompleted) const
{
    if (auto pState = GetTaskState()) pState->SetCompleted(bCompleted);
}

bool CTask::IsCompleted() const
{
    auto pState = GetTaskState();
    return pState && pState->IsCompleted();
}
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
