// The contact lists of a task: its configured entries, the lists in force and their text form.
#include "model/tasks/task.h"

void CTaskBase::GetActiveLists(std::vector<ActiveList>& vecLists) const
{
    CollectTaskLists(m_pLists ? *m_pLists : CActiveLists(), m_nId, m_nId != GetLockKeepId(), true, vecLists);
}

CString CTaskBase::GetListOrderText() const
{
    return m_pLists ? WriteActiveListsToText(*m_pLists) : CString();
}

void CTaskBase::SetListOrderText(const CString& strText)
{
    m_pLists = std::make_shared<CActiveLists>(ReadActiveListsFromText(strText));
}

bool CTaskBase::IsAnyListAssigned() const
{
    return false;
}

void CTaskBase::GetActiveListIdsOfTasks(const std::vector<LONG>& /*vecTaskIds*/, std::vector<LONG>& vecListIds)
{
    vecListIds.clear();
}
