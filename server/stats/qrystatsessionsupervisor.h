// CQryStatSessionSupervisor: the binding of [Statistic_SessionSupervisor], one row per supervisor log-on session,
// written each time the session is saved.
#pragma once

#include "server/stats/qrystatsession.h"

class CQryStatSessionSupervisor : public CStatSessionBinding {
public:
    CQryStatSessionSupervisor(bool bAccess, CDatabase* pDatabase);

    // "[SessionSupervisorId] = %ld"; -1 matches no row.
    BOOL FilterBySessionSupervisorId(LONG sessionId);

    LONG m_SessionSupervisorId = 0;
    COleDateTime m_StartTime = StatNullDate();
    COleDateTime m_EndTime = StatNullDate();
    LONG m_AgentID = 0;
    LONG m_LocationID = 0;
    CString m_IPAddress;
    CString m_HostName;

protected:
    void BindColumns(CStatExchange& x) override;
};
