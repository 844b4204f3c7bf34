// A telephony server that puts every call through, as the line handler of a CTelephonyPeer: it answers the
// server's command channel from the telephony protocol's tables.
//
// - "ALOGON <agent> <location> <address> <extension>" (an agent logs on): "ALOGON <agent> <location> 0 0
//   <session>", the logon done with a session of its own, then "AGSTAT <agent> 1", the agent waiting.
// - "AREQOU <agent>" (outbound work asked for): "AGASOU <agent>".
// - "AUTDIA <call> <agent> <number> ..." (a dial for an agent): "AGSTAT <agent> 4", the agent in the
//   call, then "AUTDIA <call> <telephony call> 0 0", the call connected; "NOTDIA" likewise.
// - "ENDINT <telephony call> <agent> ..." (the interview ended): "AGSTAT <agent> 1".
// - "LOGOFF <agent>": "AGSTAT <agent> 0".
// Every other line goes unanswered. Telephony call ids count up from the first one given.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tools/telephony/telephonypeer.h"

class CConnectingTelephonyServer {
public:
    explicit CConnectingTelephonyServer(long nFirstCallId = 70000, long nFirstSessionId = 500)
        : m_nNextCallId(nFirstCallId), m_nNextSessionId(nFirstSessionId)
    {
    }
    // The handler to install with CTelephonyPeer::SetLineHandler; it refers to this object.
    CTelephonyPeer::LineHandler Handler();
    std::vector<std::string> Answer(const CTelephonyPeerLine& line);

    // Dials answered so far.
    long GetDialCount() const { return m_nDials.load(); }

private:
    std::atomic<long> m_nNextCallId;
    std::atomic<long> m_nNextSessionId;
    std::atomic<long> m_nDials{0};
};
