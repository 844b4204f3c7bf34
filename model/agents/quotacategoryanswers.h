// Which quota categories an agent's skills allow, as worked out before: filled by the quota engine when it
// ranks categories for the agent, emptied when the agent's skills or tasks change. Shared by the agent's
// versions and its server state; its own lock guards it.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "model/contacts/contactcategory.h"

class CQuotaCategoryAnswers {
public:
    // False when the category has no answer yet.
    bool Get(const CContactCategory& category, bool& bAllowed) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapAllowed.find(category);
        if (it == m_mapAllowed.end()) return false;
        bAllowed = it->second;
        return true;
    }
    void Set(const CContactCategory& category, bool bAllowed)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapAllowed[category] = bAllowed;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapAllowed.clear();
    }
    // In category order.
    std::vector<std::pair<CContactCategory, bool>> GetAll() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_mapAllowed.begin(), m_mapAllowed.end()};
    }

private:
    mutable std::mutex m_mutex;
    std::map<CContactCategory, bool> m_mapAllowed;
};
