// The one choice of a statistics store: a connection string that names an ODBC data source ("dsn="
// anywhere, in any case) is served by CStatODBC, any other (the embedded database, a driver string, an
// empty or missing one) by CStatADO.
#pragma once

#include <memory>

class CStatVirtual;

// bReports: the store connects with the configuration's reports string, else with its main string.
std::unique_ptr<CStatVirtual> MakeStatStore(bool bReports);
