// A contact list's record of one quota or skill category and channel: how many contacts are available,
// from when, and what the quota engine cached for it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "model/contacts/contactcategory.h"
#include "model/quota/fraction.h"
#include "platform/oledatetime.h"

class CQuotaImpact;

struct CQuotaCategoryData {
    LONGLONG nCount = 0;
    // The quota's cached impact of the category; shared, so a reader keeps it while the quota drops it.
    std::shared_ptr<const CQuotaImpact> pImpact;
    // Agent id (0: all agents) to the UTC time from which the category has contacts for that agent.
    std::unique_ptr<std::map<LONG, COleDateTime>> pTimes;
    // The reached share and the first-priority flag as of nSignature, the quota's completed signature
    // when they were computed (-1: never). With pImpact read and written under the table's cache mutex.
    CFraction fracReached;
    bool bFirstPriorityOpen = false;
    LONG nSignature = -1;
};

// One channel's records of a list. Two request threads may rank one list under the list's reader lock: the
// quota engine's cached fields of the records are guarded by the table's cache mutex, which is never held
// across a quota computation. Moving a table moves the records, not the mutex.
class CQuotaCategoryTable : public std::map<CContactCategory, CQuotaCategoryData> {
public:
    using Base = std::map<CContactCategory, CQuotaCategoryData>;
    using Base::Base;
    CQuotaCategoryTable() = default;
    CQuotaCategoryTable(CQuotaCategoryTable&& other) noexcept : Base(std::move(static_cast<Base&>(other))) {}
    CQuotaCategoryTable& operator=(CQuotaCategoryTable&& other) noexcept
    {
        Base::operator=(std::move(static_cast<Base&>(other)));
        return *this;
    }
    std::mutex& GetCacheMutex() const { return m_mutexCache; }

private:
    mutable std::mutex m_mutexCache;
};
