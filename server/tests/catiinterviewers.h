// The interviewers of the end-to-end interviewer tests: the rights profile 10 with the interviewing
// module, the agents ann (1) and bob (2) with the password "pw" under it, and the location desk 5.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/rights/restriction.h"

namespace catitest {

inline void AddInterviewersAndDesk()
{
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(10);
    pProfile->SetName(CString(u"interviewers"));
    pProfile->SetAllowedModules({1});
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    for (LONG nId : {1, 2}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(nId == 1 ? CString(u"ann") : CString(u"bob"));
        pAgent->SetRestrictionId(10);
        pAgent->SetEncryptedPassword(CString(u"pw"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(5);
    pLocation->SetName(CString(u"desk 5"));
    ASSERT_TRUE(CLocation::Add(pLocation, true));
}

}  // namespace catitest
