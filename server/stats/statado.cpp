#include "server/stats/statado.h"

#include <cmath>
#include <limits>
#include <memory>

#include "db/ado/ado.h"
#include "db/dberror.h"
#include "server/stats/statprocedures.h"

namespace {

constexpr const char16_t* RUN_STORED_PROCEDURE = u"CStatADO::RunStoredProcedure";

bool FitsInt(double d)
{
    return d >= static_cast<double>(std::numeric_limits<int>::min()) && d <= static_cast<double>(std::numeric_limits<int>::max());
}

constexpr const char16_t* GET_SCHEMA_CONNECTION = u"CStatADO::GetSchemaConnection";

}  // namespace

CStatADO::CStatADO(bool bReports) : m_bReports(bReports) {}

CStatADO::~CStatADO() = default;

bool CStatADO::Close()
{
    m_pConnection.reset();
    return true;
}

CDbConnection* CStatADO::GetSchemaConnection()
{
    if (m_pConnection) return &m_pConnection->GetDbConnection();
    const CString strConnect = GetConnectionString(m_bReports);
    if (strConnect.IsEmpty()) {
        LogFailure(GET_SCHEMA_CONNECTION, CString(u"no connection string for the statistics database"));
        return nullptr;
    }
    try {
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->Open(strConnect);
        m_pConnection = std::move(pConnection);
        return &m_pConnection->GetDbConnection();
    } catch (const _com_error& e) {
        LogFailure(GET_SCHEMA_CONNECTION, e.Description().IsEmpty() ? e.ErrorMessage() : e.Description());
    } catch (const CDBException& e) {
        LogFailure(GET_SCHEMA_CONNECTION, CString::FromUtf8(e.what()));
    }
    return nullptr;
}

int CStatADO::RunStoredProcedure(const CString& strStatement)
{
    const CString strConnect = GetConnectionString(m_bReports);
    if (strConnect.IsEmpty()) {
        LogFailure(RUN_STORED_PROCEDURE, CString(u"no connection string for the statistics database"));
        return 0;
    }
    CDbValue value;
    try {
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->Open(strConnect);
        if (!statprocedures::QueryFirstValue(pConnection->GetDbConnection(), strStatement, value)) return 0;
    } catch (const _com_error& e) {
        LogFailure(RUN_STORED_PROCEDURE, e.Description().IsEmpty() ? e.ErrorMessage() : e.Description());
        return 0;
    } catch (const CDBException& e) {
        LogFailure(RUN_STORED_PROCEDURE, CString::FromUtf8(e.what()));
        return 0;
    }
    switch (value.GetType()) {
    case DbType::Int: {
        const int64_t n = value.AsInt64();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
    }
    case DbType::Double: {
        const double d = std::trunc(value.AsDouble());
        return FitsInt(d) ? static_cast<int>(d) : 0;
    }
    default: return 0;
    }
}
