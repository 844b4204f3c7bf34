// The facade's schema steps: the create-and-check run over the store's connection, and the search index
// IX_FindCall on the four call tables over a connection of its own.
#include <map>
#include <memory>
#include <string>

#include "db/ado/ado.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/dberror.h"
#include "db/dbtext.h"
#include "db/dialect.h"
#include "db/schemacheck.h"
#include "infra/log/applog.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/base/qelmessages.h"
#include "server/base/schemachecklog.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbschema.h"
#include "server/stats/statstorebase.h"

namespace {

constexpr const char16_t* VERIFY_CREATE_INDEXES = u"CStatDb::VerifyCreateIndexes";
// Only the base of the name. SchemaIndexName combines it with the table's name, and the result is
// both searched for and created, so the two steps cannot disagree.
constexpr const char16_t* FIND_CALL_INDEX = u"IX_FindCall";

// Without a statistics configuration the result is an empty string, not an exception.
// VerifyCreateIndexes also uses the string to strip the password from error texts before they are
// logged.
CString StatConnectionString()
{
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration =
        CDatabaseConnectionConfiguration::GetObject(CDatabaseConnectionConfiguration::type_statistics);
    return pConfiguration ? pConfiguration->GetConnectionStringOf(false) : CString();
}

CSchemaDecls StatDecls()
{
    CSchemaDecls decls;
    decls.m_columns = GetStatColumnDecls();
    decls.m_indexes = GetStatIndexDecls();
    // The span is only a view, so assign copies its elements into the container that decls owns.
    const std::span<const CSchemaDataDecl> data = GetStatDataDecls();
    decls.m_data.assign(data.begin(), data.end());
    decls.m_pszScriptName = STAT_SCRIPT_NAME;
    decls.m_banner = {CString(u"***********************************************"),
                      CString(u"*          Statistics tables checked          *"),
                      CString(u"***********************************************")};
    return decls;
}

// Creates IX_FindCall on each call table that lacks it; an index of that name that exists is left as it is.
void MakeFindCallIndexes(CDbConnection& conn)
{
    const CDbDialect& dialect = conn.GetDialect();
    std::map<std::u16string, CString> tables;  // lower-case name -> name as the database has it
    {
        // The block ends the table query before the loop below runs other statements on the same
        // connection.
        auto pTables = conn.Prepare(dialect.TablesQuery());
        pTables->Execute();
        while (pTables->Fetch()) {
            const CString strName = pTables->GetText(0);
            // Names are matched without regard to ASCII case: a table stored as CALLS and declared
            // as Calls both give the key calls. The stored spelling is kept as the value, because
            // the quoted name in CREATE INDEX has to match it where the database distinguishes
            // case.
            tables[DbLowerAscii(strName.view())] = strName;
        }
    }
    for (const CStatFindCallIndex& index : GetStatFindCallIndexes()) {
        const auto table = tables.find(DbLowerAscii(index.m_pszTable));
        // A missing table is no error here; it is passed over and the remaining ones are still
        // handled.
        if (table == tables.end()) continue;
        const CString strIndex = SchemaIndexName(table->second, CString(FIND_CALL_INDEX));
        bool bFound = false;
        {
            auto pIndexes = conn.Prepare(dialect.IndexesQuery());
            pIndexes->BindText(0, table->second.view());
            pIndexes->Execute();
            while (!bFound && pIndexes->Fetch()) bFound = DbEqualsNoCase(pIndexes->GetText(0).view(), strIndex.view());
        }
        // The name alone decides. An index with the same name but other columns counts as present.
        if (bFound) continue;
        std::vector<CString> columns;
        // Unused column slots are null and are left out: two names followed by a null give an
        // index on two columns.
        for (const char16_t* pszColumn : index.m_pszColumns)
            if (pszColumn) columns.emplace_back(pszColumn);
        // A failure throws out of the loop, so the tables after it are not reached. A later run
        // passes over the indexes it finds and tries the others again.
        conn.Execute(CString(u"CREATE INDEX ") + dialect.QuoteIdentifier(strIndex) + u" ON " +
                     dialect.QuoteIdentifier(table->second) + u" (" + dialect.QuoteIdentifiers(columns) + u")");
    }
}

}  // namespace

// Does not touch m_pStore, so it works without a store too. True also covers the case where
// nothing had to be created.
bool CStatDb::VerifyCreateIndexes()
{
    const CString strConnect = StatConnectionString();
    auto pConnection = std::make_shared<ado::Connection>();
    try {
        pConnection->Open(strConnect);
    } catch (const _com_error& e) {
        const CString strError = e.Description().IsEmpty() ? e.ErrorMessage() : e.Description();
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] Failed to connect to statistics database. Error: %s", VERIFY_CREATE_INDEXES,
                           WithoutConnectStringPassword(strError, strConnect));
        return false;
    } catch (const CDBException& e) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] Failed to connect to statistics database. Error: %s", VERIFY_CREATE_INDEXES,
                           WithoutConnectStringPassword(e.m_strError, strConnect));
        return false;
    }
    // A catalogue error is logged and ends the check; the caller's initialisation goes on.
    bool bDone = true;
    try {
        MakeFindCallIndexes(pConnection->GetDbConnection());
    } catch (const CDBException& e) {
        LogErrorId(IDS_DATABASE_ERROR_IN, WithoutConnectStringPassword(e.m_strError, strConnect), CString(VERIFY_CREATE_INDEXES));
        bDone = false;
    }
    // Reached after a catalogue error as well, because the catch above records the failure without
    // returning.
    pConnection->Close();
    return bDone;
}

void CStatDb::RunCreateAndCheckScript()
{
    if (!m_pStore) return;
    if (CAppLog* pLog = GetAppLog()) pLog->LogWarning(u"Running %s", STAT_SCRIPT_NAME);
    // A store that is not a CStatStoreBase, such as one handed to the constructor, gives null
    // here, and the check is then skipped.
    auto* pStore = dynamic_cast<CStatStoreBase*>(m_pStore.get());
    CDbConnection* pConnection = pStore ? pStore->GetSchemaConnection() : nullptr;
    if (!pConnection) return;  // the store has logged why
    // Declared before check, which is given it, so that it is destroyed after check.
    CAppSchemaCheckLog log(StatConnectionString());
    CSchemaCheck check(StatDecls(), log);
    check.Run(*pConnection);
}
