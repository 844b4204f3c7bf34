// A contact list's record of one quota or skill category and channel: how many contacts are available,
// from when, and what the quota engine cached for it.
#pragma once

#include <map>
#include <memory>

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
    // when they were computed (-1: never). Written under the list state's quota-cache mutex.
    CFraction fracReached;
    bool bFirstPriorityOpen = false;
    LONG nSignature = -1;
};

using CQuotaCategoryTable = std::map<CContactCategory, CQuotaCategoryData>;
