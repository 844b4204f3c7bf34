// The telephony server's side of the link for tests: the logon and log-off lines the link was asked to
// send; dialling is accepted and forgotten.
#pragma once

#include <string>
#include <vector>

#include "server/telephony/telephonylink.h"

class CLogonLink : public ITelephonyLink {
public:
    void SendAutoDial(LONG, LONG, const CString&, const CString&, LONG, LONG, bool, bool, const CString&, LONG) override {}
    void SendNotifyDial(LONG, LONG, bool, bool, bool, LONG, LONG) override {}
    void SendAgentSelection(LONG) override {}
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override {}
    void SendCallAcknowledgement(LONG, LONG) override {}
    void SendLogoff(LONG nAgentId) override { m_vecLines.push_back("LOGOFF " + std::to_string(nAgentId)); }
    void SendAgentLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension) override
    {
        m_vecLines.push_back("ALOGON " + std::to_string(nAgentId) + " " + std::to_string(nLocationId) + " " +
                             strAddress.ToUtf8() + " " + std::to_string(nExtension));
    }
    bool IsConnected() override { return m_bConnected; }

    std::vector<std::string> m_vecLines;
    bool m_bConnected = true;
};
