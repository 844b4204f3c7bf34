/*
 * Turns a received line into the scripted lines that report success, choosing by command word,
 * echoing ids from its arguments and drawing new session and call ids from running counters.
 */
#include "tools/telephony/telephonyserver.h"

CTelephonyPeer::LineHandler CConnectingTelephonyServer::Handler()
{
    return [this](const CTelephonyPeerLine& line) { return Answer(line); };
}

std::vector<std::string> CConnectingTelephonyServer::Answer(const CTelephonyPeerLine& line)
{
    const std::string strWord = line.Word();
    const std::vector<std::string> arrArgs = line.Args();
    // Makes arrArgs[0] valid below. Branches that need a second argument test for it, and a line
    // too short for them falls through to the empty answer.
    if (arrArgs.empty())
        return {};
    const std::string& strFirst = arrArgs[0];
    if (strWord == "ALOGON" && arrArgs.size() >= 2)
        return {"ALOGON " + strFirst + " " + arrArgs[1] + " 0 0 " + std::to_string(m_nNextSessionId++),
                "AGSTAT " + strFirst + " 1"};
    if (strWord == "AREQOU")
        return {"AGASOU " + strFirst};
    if ((strWord == "AUTDIA" || strWord == "NOTDIA") && arrArgs.size() >= 2) {
        ++m_nDials;
        return {"AGSTAT " + arrArgs[1] + " 4", strWord + " " + strFirst + " " + std::to_string(m_nNextCallId++) + " 0 0"};
    }
    if (strWord == "ENDINT" && arrArgs.size() >= 2)
        return {"AGSTAT " + arrArgs[1] + " 1"};
    if (strWord == "LOGOFF")
        return {"AGSTAT " + strFirst + " 0"};
    return {};
}
