/*
 * Builds the agent-monitoring service's outgoing lines and hands each to the inherited Send, which
 * ends it with a carriage return; text and times pass through EncodeParameter while numbers are
 * written plainly, and connecting, receiving and waiting are all left to CInterviewerClient.
 */
#include "tools/agentmonitor/agentmonitorpeer.h"

#include "tevcmn/statictools.h"

// The base constructor has already set its own party name by now, so this assignment replaces it.
CAgentMonitorPeer::CAgentMonitorPeer() { m_strLocalParty = u"AgentMonitor"; }

void CAgentMonitorPeer::SendConfig(const CString& strService, const CString& strHost, int nViewerPort, int nAgentPort,
                                   int nFourth, int nSecureViewerPort, const CString& strAddressPrefix)
{
    CString strLine;
    strLine.Format(u"CONFIG %s %s %d %d %d %d %s", EncodeParameter(strService), EncodeParameter(strHost), nViewerPort,
                   nAgentPort, nFourth, nSecureViewerPort, EncodeParameter(strAddressPrefix));
    Send(strLine);
}

void CAgentMonitorPeer::SendRepeaterStart(const COleDateTime& odtTime, DWORD nRepeaterId)
{
    CString strLine;
    strLine.Format(u"REPSTA %s %u", EncodeParameter(CStaticTools::ToString(odtTime, false)), static_cast<unsigned>(nRepeaterId));
    Send(strLine);
}

void CAgentMonitorPeer::SendRepeaterStop(const COleDateTime& odtTime, DWORD nRepeaterId)
{
    CString strLine;
    strLine.Format(u"REPSTO %s %u", EncodeParameter(CStaticTools::ToString(odtTime, false)), static_cast<unsigned>(nRepeaterId));
    Send(strLine);
}
