// The telephony-server link as the application's sessions and call ends use it: the lines it was asked to
// send, one text each; dialling is not recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"
#include "server/telephony/telephonylink.h"

class CStandInTelephonyLink : public ITelephonyLink {
public:
    void SendAutoDial(LONG, LONG, const CString&, const CString&, LONG, LONG, bool, bool, const CString&, LONG) override {}
    void SendNotifyDial(LONG, LONG, bool, bool, bool, LONG, LONG) override {}
    void SendAgentSelection(LONG) override {}
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override {}
    void SendCallAcknowledgement(LONG, LONG) override {}
    void SendLogoff(LONG nAgentId) override { m_vecLines.push_back("LOGOFF " + N(nAgentId)); }
    void SendAgentLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension) override
    {
        m_vecLines.push_back("ALOGON " + N(nAgentId) + " " + N(nLocationId) + " " + strAddress.ToUtf8() + " " +
                             N(nExtension));
    }
    // The task as the line carries it; " checked" marks the form that traces an unknown task.
    void SendEndInterview(LONG nCall, LONG nAgent, LONG nTask, bool bTaskExists, bool bChecked, SHORT nResult,
                          SHORT nSubResult, LONG nOffset) override
    {
        m_vecLines.push_back("ENDINT " + N(nCall) + " " + N(nAgent) + " " + N(bTaskExists ? nTask : -1) + " " +
                             N(nResult) + " " + N(nSubResult) + " " + N(nOffset) + (bChecked ? " checked" : ""));
    }
    void SendEndBrief(LONG nCall, LONG nAgent) override { m_vecLines.push_back("ENDBRF " + N(nCall) + " " + N(nAgent)); }
    void SendRequestPause(LONG nAgent, LONG nPause) override
    {
        m_vecLines.push_back("REQPAU " + N(nAgent) + " " + N(nPause));
    }
    void SendCancelRequestPause(LONG nAgent) override { m_vecLines.push_back("CREQPA " + N(nAgent)); }
    bool IsConnected() override { return m_bConnected; }

    std::vector<std::string> m_vecLines;
    bool m_bConnected = true;

private:
    static std::string N(long long n) { return std::to_string(n); }
};
