// An agent run-time for tests: every agent idle, without session, location or interviewer client, and
// nothing sent. Stand-ins derive from it and override what their test looks at.
#pragma once

#include "server/agents/agentruntime.h"

class CIdleAgentRuntime : public IAgentRuntime {
public:
    LONG GetStatusId(LONG) const override { return 0; }
    void SetDialInProgress(LONG, bool) override {}
    void SetAwaitingContactChoice(LONG, bool) override {}
    void SetNumberSelectionByDaemon(LONG, bool) override {}
    LONG GetSessionId(LONG) const override { return -1; }
    LONG GetLocationId(LONG) const override { return 0; }
    LONG GetLoggedOnLocationId(LONG) const override { return -1; }
    void SendContactForChoice(LONG, LONG, const CSmartPtr<CContact>&, bool, bool) override {}
    bool HasCatiSocket(LONG) const override { return false; }
    void SendCallAcknowledgement(LONG, LONG, const CString&) override {}
};
