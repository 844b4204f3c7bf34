/*
 * Binds the columns of [DatabaseConnectionConfiguration] to members, among them two connection
 * strings, one of them for reports. It passes the strings on as text and opens nothing with them;
 * its own recordset runs on the CDatabase given to the constructor.
 */
#include "server/configdb/qrydatabaseconnectionconfiguration.h"

CQryDatabaseConnectionConfiguration::CQryDatabaseConnectionConfiguration(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"DatabaseConnectionConfiguration")
{
    m_nFields = 8;
    // Null until a row supplies the times, since a default COleDateTime counts as a valid date.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryDatabaseConnectionConfiguration::~CQryDatabaseConnectionConfiguration() = default;

void CQryDatabaseConnectionConfiguration::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"DatabaseConnectionConfigurationID", m_DatabaseConnectionConfigurationID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"ConnectionString", m_ConnectionString);
    Bind(pFX, u"ConnectionStringReports", m_ConnectionStringReports);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
