/*
 * Binds the Routes table, in which a route names by id the other routes to go on with, for
 * instance when it is busy or gets no answer. The ids are loaded as plain numbers and not followed
 * here, so walking from one route to the next is up to the reader.
 */
#include "server/configdb/qryroute.h"

CQryRoute::CQryRoute(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Routes")
{
    // Twenty, one for each Bind in DoFieldExchange.
    m_nFields = 20;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryRoute::~CQryRoute() = default;

void CQryRoute::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"RouteID", m_RouteID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"InboundGroupID", m_InboundGroupID);
    Bind(pFX, u"LocationID", m_LocationID);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"ProjectID", m_ProjectID);
    // The fallback ids run from here to NoAnswerRouteID; AgentPausedRouteID stands apart, after
    // Deleted.
    Bind(pFX, u"QueueFullRouteID", m_QueueFullRouteID);
    Bind(pFX, u"NoMembersRouteID", m_NoMembersRouteID);
    Bind(pFX, u"NoQualifiedMembersRouteID", m_NoQualifiedMembersRouteID);
    Bind(pFX, u"BusyRouteID", m_BusyRouteID);
    Bind(pFX, u"NoAnswerRouteID", m_NoAnswerRouteID);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"AgentPausedRouteID", m_AgentPausedRouteID);
    Bind(pFX, u"ExternalNumber", m_ExternalNumber);
    Bind(pFX, u"NextRouteID", m_NextRouteID);
    Bind(pFX, u"ExternalRingingMessage", m_ExternalRingingMessage);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
