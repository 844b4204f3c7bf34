// The interviewers of the end-to-end interviewer tests: the rights profile 10 with the interviewing
// module, the agents ann (1) and bob (2) with the password "pw" under it, the location desk 5, and
// the clients a test opens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/rights/restriction.h"
#include "tools/interviewer/interviewerclient.h"

namespace catitest {

inline void AddInterviewersAndDesk(LONG nOutboundGroupId = -1)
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
        pAgent->SetOutboundGroupId(nOutboundGroupId);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(5);
    pLocation->SetName(CString(u"desk 5"));
    ASSERT_TRUE(CLocation::Add(pLocation, true));
}

// The clients a test opens, kept until the test ends.
class CInterviewerClients {
public:
    std::shared_ptr<CInterviewerClient> Open(int nPort)
    {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        EXPECT_TRUE(pClient->Open(static_cast<UINT>(nPort)));
        return pClient;
    }
    // The answer to a line: the next line that starts with its command word.
    static CString Ask(CInterviewerClient& client, const CString& strLine)
    {
        client.Send(strLine);
        CString strAnswer;
        EXPECT_TRUE(client.WaitFor(strLine.Left(6), strAnswer)) << strLine.ToUtf8();
        return strAnswer;
    }

    std::vector<std::shared_ptr<CInterviewerClient>> m_arrClients;
};

}  // namespace catitest
