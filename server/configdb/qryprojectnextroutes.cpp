/*
 * Maps three columns that link a project to a next route and selects the links of one project.
 */
#include "server/configdb/qryprojectnextroutes.h"

CQryProjectNextRoutes::CQryProjectNextRoutes(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ProjectNextRoutes")
{
    // Equals the number of Bind calls below.
    m_nFields = 3;
}

CQryProjectNextRoutes::~CQryProjectNextRoutes() = default;

void CQryProjectNextRoutes::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ProjectNextRouteID", m_ProjectNextRouteID);
    Bind(pFX, u"ProjectID", m_ProjectID);
    Bind(pFX, u"NextRouteID", m_NextRouteID);
}

BOOL CQryProjectNextRoutes::FilterByProjectID(int nProjectID)
{
    CString strFilter;
    // Project 5 gives "[ProjectID] = 5", with one row for each next route.
    strFilter.Format(u"[ProjectID] = %d", nProjectID);
    return ApplyFilter(strFilter);
}
