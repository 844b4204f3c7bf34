// API modules and database connection configurations: two kinds whose rows with Ids 1 to 99 belong to the
// server. Each load first puts those rows into their required state, then fills the kind's registry.
#include <algorithm>
#include <iterator>
#include <memory>
#include <set>

#include "db/connectstring.h"
#include "infra/log/applog.h"
#include "model/rights/module.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/base/connectionstrings.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrydatabaseconnectionconfiguration.h"
#include "server/configdb/qrygeneralsettings.h"
#include "server/configdb/qrymodule.h"

namespace {

// Rows created by users are numbered from here on.
constexpr LONG kFirstUserId = 100;

// One module the server requires. All fields but the description take part in GetModuleList's
// check, so changing any of them here makes the next load rewrite the stored rows.
struct CSystemModule {
    LONG nId;
    const char16_t* pszName;
    BOOL bAllowMultipleSessions;
    BOOL bAllowUseAuthenticationTokens;
};
// The Ids must stay between 1 and 99, because the check in GetModuleList reads only that range. A
// seventh entry needs no migration: the six stored rows still match, 6 is less than 7, and the
// next load rewrites the whole set.
constexpr CSystemModule kSystemModules[] = {
    {1, u"Cati", FALSE, FALSE},       {2, u"TevraFexa", TRUE, FALSE},  {3, u"Tarvo", FALSE, FALSE},
    {4, u"Supervisor", FALSE, FALSE}, {5, u"QelPortal", TRUE, FALSE},  {6, u"RecordingManagementTool", TRUE, FALSE},
};

// A configuration that must exist under a fixed Id with a fixed type. The name is written when the
// row is inserted or its type is repaired; a differing name alone is left as it is.
struct CRequiredConfiguration {
    LONG nId;
    const char16_t* pszName;
    LONG nType;
};
// Id and type are separate numbers: Reports has Id 5 but type 8, Surveys Id 10 but type 5. Every
// Id here must stay below kFirstUserId, since the load deletes the rows it reads from that Id on.
constexpr CRequiredConfiguration kRequiredConfigurations[] = {
    {1, u"Main", 1},      {2, u"Statistics", 2}, {3, u"Surveys (Legacy)", 4}, {4, u"PDStat", 7},
    {5, u"Reports", 8},   {10, u"Surveys", 5},   {11, u"VxScript", 6},        {12, u"Lists", 3},
};
// Only the required configuration may have one of these types.
constexpr LONG kRestrictedTypes[] = {1, 2, 4, 7, 8};

// The older general settings whose connection strings seed a table that holds no required row yet.
struct CSeedSetting {
    LONG nSettingId;
    LONG nTargetId;
    bool bReports;  // ConnectionStringReports, else ConnectionString
};
// Several settings can feed one configuration through different columns: 300 gives configuration 2
// its ConnectionString and 91 its ConnectionStringReports. An Id added here must also go into the
// filter in SeedConnectionStrings, or its row is never read.
constexpr CSeedSetting kSeedSettings[] = {
    {300, 2, false}, {401, 10, false}, {407, 11, false}, {500, 12, false}, {90, 1, true},  {91, 2, true},
    {92, 12, true},  {93, 4, true},    {94, 10, true},   {95, 11, true},   {99, 5, true},
};
// The surveys' configuration 10 also fills the older surveys' configuration 3.
constexpr LONG kSurveysId = 10;
constexpr LONG kSurveysLegacyId = 3;
constexpr LONG kListsId = 12;
constexpr LONG kStatisticsId = 2;
// The configurations whose databases a new installation has without setup.
constexpr LONG kOwnDatabaseIds[] = {kListsId, kSurveysId, kStatisticsId};

bool IsOwnDatabase(LONG nId)
{
    return std::find(std::begin(kOwnDatabaseIds), std::end(kOwnDatabaseIds), nId) != std::end(kOwnDatabaseIds);
}

// Returns a pointer into the constant table, or null for an Id that is not required. The insert
// loop can use the result unchecked because setMissing holds Ids from this same table only.
const CRequiredConfiguration* FindRequired(LONG nId)
{
    for (const CRequiredConfiguration& required : kRequiredConfigurations) {
        if (required.nId == nId) return &required;
    }
    return nullptr;
}

// The system rows are inserted with explicit Ids, so the identity counter has to be moved past
// their range separately. The dialect supplies the statements, possibly several, already in its
// own syntax, which is why they run without TranslateFragment.
void RaiseIdentityToFirstUserId(CDatabase& database, const char16_t* pszTable, const char16_t* pszColumn)
{
    for (const CString& strSql : database.GetConnection().GetDialect().RaiseIdentity(CString(pszTable), CString(pszColumn), kFirstUserId))
        database.ExecuteSQL(strSql);
}

}  // namespace

// ---- Modules --------------------------------------------------------------------------------------------

bool CQelDbODBC::GetModuleList()
{
    // A failed connection returns before EraseAll and leaves the registry as it was. An exception
    // after that point leaves it empty or partly filled, so callers must heed a false result.
    if (!CheckConnection()) return false;
    try {
        CModule::EraseAll();
        CQryModule rs(&m_database);
        rs.m_strFilter = CString(u"[ModuleID]>0 AND [ModuleID]<100");
        rs.Open();
        size_t nInOrder = 0;
        bool bOutOfOrder = false;
        // Each row counts as wrong until one table entry matches it in every compared field, and
        // the first wrong row ends the scan. An unknown Id such as 7 matches nothing and so also
        // triggers the rewrite.
        for (; !rs.IsEOF() && !bOutOfOrder; rs.MoveNext()) {
            bOutOfOrder = true;
            for (const CSystemModule& module : kSystemModules) {
                if (module.nId == rs.m_ModuleID && CString(module.pszName) == rs.m_Name &&
                    module.bAllowMultipleSessions == rs.m_AllowMultipleSessionsPerUser &&
                    module.bAllowUseAuthenticationTokens == rs.m_AllowUseAuthenticationTokens && rs.m_Deleted == FALSE)
                    bOutOfOrder = false;
            }
            if (!bOutOfOrder) ++nInOrder;
        }
        rs.Close();

        // Two cases lead here: a stored row that differs, or rows that are absent. With modules 1
        // to 5 correct and 6 gone, bOutOfOrder stays false, but nInOrder is 5 and falls short of
        // 6.
        if (bOutOfOrder || nInOrder < std::size(kSystemModules)) {
            // Rewritten as a whole: the system modules are never left half there.
            RunInTransaction(m_database, [&] {
                ExecuteBracketed(m_database, CString(u"DELETE FROM [Modules] WHERE [ModuleID]<100"));
                for (const CSystemModule& module : kSystemModules) {
                    CString strSql;
                    // The names are put into the statement as quoted literals, which works because
                    // they come from kSystemModules and contain no apostrophe. A name with one
                    // would have to be escaped or bound.
                    strSql.Format(u"INSERT INTO [Modules]([ModuleID],[Name],[Description],[Deleted],[AllowMultipleSessionsPerUser],"
                                  u"[AllowUseAuthenticationTokens]) VALUES (%ld,'%s','System module',0,%d,%d)",
                                  module.nId, module.pszName, module.bAllowMultipleSessions, module.bAllowUseAuthenticationTokens);
                    ExecuteBracketed(m_database, strSql);
                }
            });
        }
        RaiseIdentityToFirstUserId(m_database, u"Modules", u"ModuleID");

        // The second pass reads the system rows as they now stand together with the users'
        // modules. It reuses the recordset, which is why the first pass had to close it before the
        // filter changed.
        rs.m_strFilter = CString(u"[Deleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pModule = std::make_shared<CModule>();
            pModule->SetId(rs.m_ModuleID);
            pModule->SetName(rs.m_Name);
            pModule->SetDescription(rs.m_Description);
            pModule->SetAllowMultipleSessions(rs.m_AllowMultipleSessionsPerUser != FALSE);
            pModule->SetAllowUseAuthenticationTokens(rs.m_AllowUseAuthenticationTokens != FALSE);
            pModule->SetDateCreated(rs.m_CreationTime);
            pModule->SetDateModified(rs.m_LastModificationTime);
            CModule::Add(pModule, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetModuleList"));
        return false;
    }
}

// Stores a user's module through SaveObjectRecord. The columns structure names the Id, the deleted
// mark and the two times, so the callback fills only the fields particular to modules. Failures go
// to LogCaughtError instead of ReportCaughtError, so they are logged and returned as false
// whatever m_bShowErrors says.
bool CQelDbODBC::SaveModule(CModule& module)
{
    if (!CheckConnection()) return false;
    // The system modules belong to the server.
    if (module.IsSystemModule()) return false;
    try {
        CQryModule rs(&m_database);
        const CObjectColumns<CQryModule> columns = {u"ModuleID", &CQryModule::m_ModuleID, &CQryModule::m_Deleted,
                                                    &CQryModule::m_CreationTime, &CQryModule::m_LastModificationTime};
        CRecordSaveRule rule;
        rule.m_bPositiveIdOnly = false;
        SaveObjectRecord(rs, module, columns, rule, [&](CQryModule& row) {
            row.m_Description = module.GetDescription();
            row.m_Name = module.GetName();
            row.m_AllowMultipleSessionsPerUser = module.GetAllowMultipleSessions() ? TRUE : FALSE;
            row.m_AllowUseAuthenticationTokens = module.GetAllowUseAuthenticationTokens() ? TRUE : FALSE;
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveModule"));
        return false;
    }
}

// ---- Database connection configurations -----------------------------------------------------------------

bool CQelDbODBC::GetDatabaseConnectionConfigurationList()
{
    if (!CheckConnection()) return false;
    try {
        CDatabaseConnectionConfiguration::EraseAll();
        // Starts with every required Id and loses each one whose row is found; what remains after
        // the scan has to be inserted.
        std::set<LONG> setMissing;
        for (const CRequiredConfiguration& required : kRequiredConfigurations) setMissing.insert(required.nId);

        CQryDatabaseConnectionConfiguration rs(&m_database);
        // The filter ends in IN (1,2,4,7,8). It picks up the reserved Ids and, whatever their Id,
        // rows of a restricted type. The five placeholders are tied to the length of
        // kRestrictedTypes, so a new type needs a new placeholder too.
        rs.m_strFilter.Format(u"([DatabaseConnectionConfigurationID]>0 AND [DatabaseConnectionConfigurationID]<100) OR "
                              u"([Type] IN (%d,%d,%d,%d,%d))",
                              kRestrictedTypes[0], kRestrictedTypes[1], kRestrictedTypes[2], kRestrictedTypes[3], kRestrictedTypes[4]);
        rs.Open();
        CAppLog* pLog = GetAppLog();
        std::set<LONG> setWithoutDatabase;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const LONG nId = rs.m_DatabaseConnectionConfigurationID;
            // Only noted here and filled after the recordset is closed. A required row that is
            // absent altogether cannot get into this set; it is handled through setMissing.
            if (IsOwnDatabase(nId) && rs.m_ConnectionString.IsEmpty()) setWithoutDatabase.insert(nId);
            const CRequiredConfiguration* pRequired = FindRequired(nId);
            // A row with such an Id can only have come in through the type half of the filter. Row
            // 250 with type 4 is deleted, while row 250 with type 3 is not even read here.
            if (nId >= kFirstUserId) {
                if (pLog)
                    pLog->LogError(u"Encountered invalid database connection configuration: Item '%s' (ID %ld) has type %ld, which "
                                   u"is a restricted type. Item will be deleted.\r\n",
                                   rs.m_Name, nId, rs.m_Type);
                // The continue still runs MoveNext, which moves the recordset off the deleted
                // record before anything else is read from it.
                rs.Delete();
                continue;
            }
            if (!pRequired) {
                if (pLog)
                    pLog->LogError(u"Encountered invalid database connection configuration: Item '%s' (ID %ld) has an ID < 100, and "
                                   u"is not a known special type. Item will be ignored.\r\n",
                                   rs.m_Name, nId);
                continue;
            }
            if (rs.m_Type != pRequired->nType) {
                if (pLog)
                    pLog->LogError(u"Encountered invalid database connection configuration: Item '%s' (ID %ld) has type %ld, which "
                                   u"is a unexpected type (expected type: %ld). Item type will be modified.\r\n",
                                   rs.m_Name, nId, rs.m_Type, pRequired->nType);
                rs.Edit();
                rs.m_Name = pRequired->pszName;
                rs.m_Type = pRequired->nType;
                rs.Update();
            } else if (rs.m_Deleted != FALSE) {
                if (pLog)
                    pLog->LogError(u"Encountered invalid database connection configuration: Item '%s' (ID %ld) is marked as "
                                   u"deleted, which isn't allowed. Item type will be marked as NOT deleted.\r\n",
                                   rs.m_Name, nId);
                rs.Edit();
                rs.m_Deleted = FALSE;
                rs.Update();
            }
            setMissing.erase(nId);
        }
        rs.Close();

        if (!setMissing.empty()) {
            // Taken before the inserts, it tells a fresh table from one that lost single rows. If
            // only configuration 12 is absent, the set has one entry instead of eight, the older
            // settings stay unread and 12 gets just its default database.
            const bool bAllMissing = setMissing.size() == std::size(kRequiredConfigurations);
            // The rows and their first connection strings go in together: once the rows are there, the
            // older settings are never read again.
            RunInTransaction(m_database, [&] {
                for (LONG nId : setMissing) {
                    const CRequiredConfiguration* pRequired = FindRequired(nId);
                    CString strSql;
                    strSql.Format(u"INSERT INTO [DatabaseConnectionConfiguration]([DatabaseConnectionConfigurationID],[Name],[Type]) "
                                  u"VALUES (%ld,'%s',%d)",
                                  nId, pRequired->pszName, pRequired->nType);
                    ExecuteBracketed(m_database, strSql);
                }
                // The rows must exist by now, because seeding only updates. The older settings go
                // first and SeedOwnDatabase fills only an empty connection string, so a string
                // taken from them wins over the default.
                if (bAllMissing) SeedConnectionStrings();
                for (LONG nOwnId : kOwnDatabaseIds)
                    if (setMissing.count(nOwnId)) SeedOwnDatabase(nOwnId);
            });
        }
        // One left without a database (made before it was filled) gets its default.
        for (LONG nOwnId : kOwnDatabaseIds) {
            if (setWithoutDatabase.count(nOwnId)) RunInTransaction(m_database, [&] { SeedOwnDatabase(nOwnId); });
        }
        RaiseIdentityToFirstUserId(m_database, u"DatabaseConnectionConfiguration", u"DatabaseConnectionConfigurationID");

        rs.m_strFilter = CString(u"[DatabaseConnectionConfigurationID]>0 AND [Deleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
            pConfiguration->SetId(rs.m_DatabaseConnectionConfigurationID);
            pConfiguration->SetName(rs.m_Name);
            pConfiguration->SetType(rs.m_Type);
            pConfiguration->SetConnectionString(rs.m_ConnectionString);
            pConfiguration->SetConnectionStringReports(rs.m_ConnectionStringReports);
            pConfiguration->SetDateCreated(rs.m_CreationTime);
            pConfiguration->SetDateModified(rs.m_LastModificationTime);
            CDatabaseConnectionConfiguration::Add(pConfiguration, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetDatabaseConnectionConfigurationList"));
        return false;
    }
}

// Copies the older settings' strings into the rows just inserted. It runs inside the caller's
// transaction and catches nothing, so an error here also undoes the inserts.
void CQelDbODBC::SeedConnectionStrings()
{
    CQryGeneralSettings rs(&m_database);
    rs.m_strFilter = CString(u"[ID] IN (300,401,407,500,90,91,92,93,94,95,99)");
    rs.Open();
    CDbConnection& conn = m_database.GetConnection();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (const CSeedSetting& seed : kSeedSettings) {
            if (seed.nSettingId != rs.m_ID) continue;
            // The strings come from the database: they reach the statement as bound values.
            CString strSql;
            // The suffix chooses the column, so setting 90 updates ConnectionStringReports of
            // configuration 1. It is one of two constants, and can be formatted into the text
            // where the string itself is bound.
            strSql.Format(u"UPDATE [DatabaseConnectionConfiguration] SET [ConnectionString%s]=? WHERE "
                          u"[DatabaseConnectionConfigurationID]=? OR [DatabaseConnectionConfigurationID]=?",
                          seed.bReports ? u"Reports" : u"");
            auto pUpdate = conn.Prepare(conn.GetDialect().TranslateFragment(strSql));
            pUpdate->BindText(0, ToAdoConnectionString(rs.m_StringValue).view());
            pUpdate->BindInt(1, seed.nTargetId);
            // The statement has two Id conditions, so one text serves both cases. Setting 401
            // binds 10 and 3 and updates both surveys' rows; setting 300 binds 2 twice and updates
            // one.
            pUpdate->BindInt(2, seed.nTargetId == kSurveysId ? kSurveysLegacyId : seed.nTargetId);
            pUpdate->Execute();
        }
    }
    rs.Close();
}

// Gives one of the kOwnDatabaseIds its default connection string. Any Id other than 12 or 10 is
// taken for statistics, so callers must pass only Ids from that list.
void CQelDbODBC::SeedOwnDatabase(LONG nConfigurationId)
{
    // A new installation runs its lists, surveys and statistics without further setup: an embedded
    // configuration database keeps their databases beside it, as lists.db, surveys.db and statistics.db; a
    // server database holds them itself, each in a schema of its own.
    const char16_t* pszOwn = nConfigurationId == kListsId ? u"lists" : nConfigurationId == kSurveysId ? u"surveys" : u"statistics";
    CString strFile;
    CDbConnection& conn = m_database.GetConnection();
    CString strOwn;
    if (IsSQLiteConnectString(conn.GetConnect(), strFile)) {
        const int nSlash = strFile.ReverseFind(u'/');
        // The folder is cut from the configuration file's path: conf/main.db gives conf, and a
        // bare main.db gives the current folder. For /main.db the slash is at 0, and keeping one
        // character yields the root instead of an empty folder.
        const CString strFolder = nSlash < 0 ? CString(u".") : strFile.Left(nSlash == 0 ? 1 : nSlash);
        strOwn = DefaultConnectString(strFolder, CString(pszOwn));
    } else if (conn.GetDialect().GetKind() == DbDialectKind::PgSql) {
        const CConfigDbTarget target = GetConfigDbTarget();
        // The schema is taken from a copy, so target.m_strConnect stays whole for building the
        // result. A schema set on the target itself takes precedence over one named in the connect
        // string.
        CString strConnect = target.m_strConnect, strSchema;
        TakeConnectStringSchema(strConnect, strSchema);
        if (!target.m_strSchema.IsEmpty()) strSchema = target.m_strSchema;
        strOwn = WithConnectStringSchema(target.m_strConnect, OwnSchemaOf(strSchema, pszOwn));
    } else {
        // For other kinds of database there is no default, and the connection string stays empty
        // until someone sets it.
        return;
    }
    // The condition on the old value keeps a connection string that is already there, whether it
    // was seeded or entered by a user.
    auto pUpdate = conn.Prepare(conn.GetDialect().TranslateFragment(
        CString(u"UPDATE [DatabaseConnectionConfiguration] SET [ConnectionString]=? WHERE [DatabaseConnectionConfigurationID]=? "
                u"AND ([ConnectionString] IS NULL OR [ConnectionString]='')")));
    pUpdate->BindText(0, strOwn.view());
    pUpdate->BindInt(1, nConfigurationId);
    pUpdate->Execute();
}

// Unlike SaveModule, this does not refuse the reserved Ids, so a required configuration can be
// given another connection string. A changed type does not last on such a row: the next load sets
// it back to the required one.
bool CQelDbODBC::SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration)
{
    if (!CheckConnection()) return false;
    try {
        CQryDatabaseConnectionConfiguration rs(&m_database);
        const CObjectColumns<CQryDatabaseConnectionConfiguration> columns = {
            u"DatabaseConnectionConfigurationID", &CQryDatabaseConnectionConfiguration::m_DatabaseConnectionConfigurationID,
            &CQryDatabaseConnectionConfiguration::m_Deleted, &CQryDatabaseConnectionConfiguration::m_CreationTime,
            &CQryDatabaseConnectionConfiguration::m_LastModificationTime};
        CRecordSaveRule rule;
        rule.m_bPositiveIdOnly = false;
        // A configuration deleted before it was ever stored leaves no row.
        rule.m_bSkipNewDeleted = true;
        SaveObjectRecord(rs, configuration, columns, rule, [&](CQryDatabaseConnectionConfiguration& row) {
            row.m_Name = configuration.GetName();
            row.m_Type = configuration.GetType();
            row.m_ConnectionString = configuration.GetConnectionString();
            row.m_ConnectionStringReports = configuration.GetConnectionStringReports();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveDatabaseConnectionConfiguration"));
        return false;
    }
}
