// ITaskServices: what the task layers ask of the server's other areas (agents, consoles, outbound groups,
// the export engine). The server installs its one server at start-up; without one nothing is sent and
// no export starts.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class ITaskServices {
public:
    // The sender of new task content (a supervisor-action source) learns how its update ended.
    virtual void DeliverUpdateResult(LONG nTaskId, int nSource, int nRequestId, int nResult, const CString& strText) = 0;
    // After a successful update: the agents working on the task and the consoles that may see it.
    virtual void NotifyAgentsTaskUpdated(LONG nTaskId) = 0;
    // The outbound groups of the task re-check their work.
    virtual void WakeOutboundGroupsOfTask(LONG nTaskId) = 0;
    // The export's id, or -1 when none was started.
    virtual int ExportTaskData(int nRequester, LONG nTaskId, int nOption) = 0;
    // The supervisor-action source of the server's own administration window.
    virtual int GetOwnSource() = 0;

    static ITaskServices* Get();
    static void Install(ITaskServices* pServices);

protected:
    ~ITaskServices() = default;
};
