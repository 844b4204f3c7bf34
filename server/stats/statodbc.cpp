#include "server/stats/statodbc.h"

#include "db/dberror.h"
#include "db/recordset.h"
#include "server/stats/statprocedures.h"
#include "tevcmn/statictools.h"

CStatODBC::CStatODBC(bool bReports) : m_bReports(bReports) {}

CStatODBC::~CStatODBC() = default;

bool CStatODBC::Close()
{
    if (m_pDatabase && m_pDatabase->IsOpen()) m_pDatabase->Close();
    m_pDatabase.reset();
    return true;
}

CDbConnection* CStatODBC::GetSchemaConnection()
{
    constexpr const char16_t* pszOperation = u"CStatODBC::GetSchemaConnection";
    if (m_pDatabase && m_pDatabase->IsOpen()) return &m_pDatabase->GetConnection();
    const CString strConnect = GetConnectionString(m_bReports);
    if (strConnect.IsEmpty()) {
        LogFailure(pszOperation, CString(u"no connection string for the statistics database"));
        return nullptr;
    }
    try {
        auto pDatabase = std::make_unique<CDatabase>();
        if (!pDatabase->OpenEx(strConnect, CDatabase::noOdbcDialog)) {
            LogFailure(pszOperation, CString(u"the statistics database cannot be opened"));
            return nullptr;
        }
        m_pDatabase = std::move(pDatabase);
        return &m_pDatabase->GetConnection();
    } catch (const CDBException& e) {
        LogFailure(pszOperation, CString::FromUtf8(e.what()));
    }
    return nullptr;
}

int CStatODBC::RunStoredProcedure(const CString& strStatement)
{
    constexpr const char16_t* pszOperation = u"CStatODBC::RunStoredProcedure";
    const CString strConnect = GetConnectionString(m_bReports);
    if (strConnect.IsEmpty()) {
        LogFailure(pszOperation, CString(u"no connection string for the statistics database"));
        return 0;
    }
    CDbValue value;
    try {
        CDatabase database;
        if (!database.OpenEx(strConnect, CDatabase::noOdbcDialog)) {
            LogFailure(pszOperation, CString(u"the statistics database cannot be opened"));
            return 0;
        }
        const bool bRow = statprocedures::QueryFirstValue(database.GetConnection(), strStatement, value);
        database.Close();
        if (!bRow) return 0;
    } catch (const CDBException& e) {
        LogFailure(pszOperation, CString::FromUtf8(e.what()));
        return 0;
    }
    LONG nValue = 0;
    return !value.IsNull() && CStaticTools::EstLong(CString(value.AsText().c_str()), nValue) ? static_cast<int>(nValue) : 0;
}
