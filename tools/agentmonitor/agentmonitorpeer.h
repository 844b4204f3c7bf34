// A scripted agent-monitoring service for tests, written from that protocol's table: it connects, is
// greeted with "STARTS <server version> <offered version> <offered path>", announces its configuration
// and reports repeaters; the server's "UPDATE" line is kept with the file's bytes behind it (its size is
// the line's second argument), as the interviewer client keeps it.
#pragma once

#include "platform/oledatetime.h"
#include "tools/interviewer/interviewerclient.h"

class CAgentMonitorPeer : public CInterviewerClient {
public:
    CAgentMonitorPeer();

    // "CONFIG": where viewers and agents are to connect and which agent addresses the service serves.
    void SendConfig(const CString& strService, const CString& strHost, int nViewerPort, int nAgentPort, int nFourth,
                    int nSecureViewerPort, const CString& strAddressPrefix);
    // "REPSTA" / "REPSTO" with the time in the property list's date-time form.
    void SendRepeaterStart(const COleDateTime& odtTime, DWORD nRepeaterId);
    void SendRepeaterStop(const COleDateTime& odtTime, DWORD nRepeaterId);
};
