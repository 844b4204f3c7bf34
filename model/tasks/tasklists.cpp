// The contact lists of a task: its configured entries, the lists in force and their text form.
#include <algorithm>

#include "model/lists/contactlist.h"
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

// Deleted lists are left out, as the lists in force leave them out.
bool CTaskBase::IsAnyListAssigned() const
{
    CContactList::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CContactList> pList = loop.GetNext();
        if (pList && !pList->IsDeleted() && pList->GetEffectiveTaskId() == m_nId)
            return true;
    }
    return false;
}

void CTaskBase::GetActiveListIdsOfTasks(const std::vector<LONG>& vecTaskIds, std::vector<LONG>& vecListIds)
{
    std::vector<LONG> vecIds;
    std::vector<ActiveList> vecLists;
    for (LONG nTaskId : vecTaskIds) {
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId, false);
        if (!pTask)
            continue;
        pTask->GetActiveLists(vecLists);
        for (const ActiveList& entry : vecLists)
            if (entry.Active)
                vecIds.push_back(entry.Id);
    }
    std::sort(vecIds.begin(), vecIds.end());
    vecIds.erase(std::unique(vecIds.begin(), vecIds.end()), vecIds.end());
    vecListIds = std::move(vecIds);
}
