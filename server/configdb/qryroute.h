// CQryRoute: the binding of [Routes]: the inbound routes with their fall-back routes.
#pragma once

#include "server/configdb/configbinding.h"

// Holds one row of Routes, with targets and fallbacks as LONG ids that start at 0. Nothing here
// checks that such an id exists or that routes do not lead back to each other.
class CQryRoute : public CConfigBinding {
public:
    explicit CQryRoute(CDatabase* pDatabase);
    ~CQryRoute() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_RouteID = 0;
    CString m_Name;
    CString m_Description;
    LONG m_Type = 0;
    LONG m_InboundGroupID = 0;
    LONG m_LocationID = 0;
    LONG m_AgentID = 0;
    LONG m_ProjectID = 0;
    // One id per reason for leaving the route, so each case can go to a different one.
    LONG m_QueueFullRouteID = 0;
    LONG m_NoMembersRouteID = 0;
    LONG m_NoQualifiedMembersRouteID = 0;
    LONG m_BusyRouteID = 0;
    LONG m_NoAnswerRouteID = 0;
    BOOL m_Deleted = FALSE;
    LONG m_AgentPausedRouteID = 0;
    CString m_ExternalNumber;
    LONG m_NextRouteID = 0;
    CString m_ExternalRingingMessage;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
