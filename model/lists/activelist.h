// The contact lists an outbound group or a task works with, in order; an inactive entry stays linked but
// serves no contacts. Stored as signed Ids separated by ';', an inactive list negative.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct ActiveList {
    LONG Id = -1;
    bool Active = false;
    bool operator==(const ActiveList& other) const = default;
};

// Each number is a list, active when it is 0 or more; the lowest 32-bit number names no list.
std::vector<ActiveList> ReadActiveListsFromText(const CString& strText);
// Leaves out the lists that the contact-list registry does not hold; while the lists are not known to
// this process nothing is left out, so that nothing stored is lost.
CString WriteActiveListsToText(const std::vector<ActiveList>& vecLists);
template <class TLists>
CString WriteActiveListsToText(const TLists& lists)
{
    return WriteActiveListsToText(std::vector<ActiveList>(lists.begin(), lists.end()));
}

// The lists that serve a task, from its configured entries: each entry whose list exists, is not
// deleted and works for the task (which has an Id above 0) (targets it directly, or with bEffective also through a project),
// in order; then, with bAddOthers, every other such list that works for the task, active, in ascending
// Id (a list that reaches the task through a project comes back here).
void CollectTaskLists(const std::vector<ActiveList>& vecConfigured, LONG nTaskId, bool bAddOthers, bool bEffective,
                      std::vector<ActiveList>& vecLists);
