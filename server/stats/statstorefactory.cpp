/*
 * Picks the store class by searching the configured statistics connection string for a data source
 * name.
 */
#include "server/stats/statstorefactory.h"

#include "model/settings/databaseconnectionconfiguration.h"
#include "server/stats/statado.h"
#include "server/stats/statodbc.h"

std::unique_ptr<CStatVirtual> MakeStatStore(bool bReports)
{
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration =
        CDatabaseConnectionConfiguration::GetObject(CDatabaseConnectionConfiguration::type_statistics);
    CString strConnect = pConfiguration ? pConfiguration->GetConnectionStringOf(bReports) : CString();
    // The lowered copy serves only the search below; the store receives bReports, not this string.
    strConnect.MakeLower();
    if (strConnect.Find(u"dsn=") >= 0) return std::make_unique<CStatODBC>(bReports);
    return std::make_unique<CStatADO>(bReports);
}
