// A list's tables verified as a whole, with the list's verification state and progress lines; the rebuilds
// of their indexes, the web-selection index, and the object's teardown.
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "platform/timeutil.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listdue.h"

namespace {

// The status is kept on the CContactList, so each CContactListDB of the same list reads the same
// state.
constexpr LONG kTablesVerifying = 1;
constexpr LONG kTablesFailed = 2;
constexpr LONG kTablesVerified = 3;
// How long a verification waits for another one of the same list, and how often it looks.
constexpr ULONGLONG kVerificationWaitMs = 300000;
// With these two values a waiter looks about 3000 times, over five minutes, before it gives up.
constexpr DWORD kVerificationPollMs = 100;

// The prefix is joined to the front of the format, so the placeholders in pszFormat must match
// args in number and order. Without a log nothing is formatted.
template <class... Args>
void Progress(const char16_t* pszFormat, const Args&... args)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, (CString(u"Verifying list tables - ") + pszFormat).GetString(), args...);
}

// For statements that return no rows. Errors are not caught here and reach the caller's catch
// blocks.
void Run(const CADODatabase::ConnectionPtr& pConnection, const CString& strSql)
{
    pConnection->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
}

}  // namespace

// Runs the full verification on this object's own connection: list database tables rather than a
// list file, and a view rebuild asked for at the end.
bool CContactListDB::VerifyCreateTables(bool* pbTableExisted, bool* pbCategoriesChanged, bool bFieldRoles)
{
    if (!EnsureConnection(u"CContactListDB::VerifyCreateTables")) return false;
    return VerifyCreateTables(m_connection.GetConnection(), false, bFieldRoles, pbTableExisted, true, pbCategoriesChanged);
}

// Checks the three tables, and the field roles table on request, then repairs derived columns and
// publishes the outcome as the list's status. With bLst set, the wait and the shortcut for
// verified tables are skipped, so a list file is examined on each call.
bool CContactListDB::VerifyCreateTables(const ConnectionPtr& pConnection, bool bLst, bool bFieldRoles, bool* pbTableExisted,
                                        bool bViews, bool* pbCategoriesChanged)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    Progress(u"List = %s (ID %ld)", pList->GetName(), m_nListId);
    if (!bLst) {
        // Another object of the list (the request or the worker thread's) may be verifying: its outcome holds.
        const ULONGLONG nStart = GetTickCount64();
        // Giving up returns false without touching the status, which still belongs to the
        // verification that set it.
        while (pList->GetTableVerificationStatus() == kTablesVerifying) {
            if (GetTickCount64() - nStart >= kVerificationWaitMs) return false;
            Sleep(kVerificationPollMs);
        }
        // On this path pbCategoriesChanged is not written, so a caller that reads it has to
        // initialise it first.
        if (pList->AreTablesVerified()) {
            if (pbTableExisted) *pbTableExisted = true;
            Progress(u"DONE");
            return true;
        }
    }
    // Other objects of the list wait while this status stands, so it has to be replaced when the
    // work ends. The normal end and the code behind the catch blocks both do that.
    pList->SetTableVerificationStatus(kTablesVerifying);
    const bool bDoNotContact = pList->IsDoNotContactList();
    try {
        Progress(u"Opening connection");
        auto pCatalog = std::make_shared<adox::Catalog>();
        pCatalog->PutActiveConnection(pConnection);
        Progress(u"Checking table");
        CString strTable;
        GetTableNames(m_nListId, bLst, &strTable, nullptr, nullptr);
        TablePtr pTable;
        // Looked up before the verify calls below, because they may create the table and the
        // question of whether it existed could no longer be answered.
        const bool bExisted = FindTable(pCatalog, strTable, pTable);
        if (pbTableExisted) *pbTableExisted = bExisted;
        // Always the list database's names, also for a list file.
        GetTableNames(m_nListId, false, &m_strListTableName, &m_strCallTableName, &m_strEmailTableName);

        Progress(u"Verifying TevList table");
        bool bCallDerived = false, bCategoriesChanged = false;
        const bool bListTable = VerifyCreateListTable(pCatalog, pConnection, bLst, bCallDerived, bCategoriesChanged);
        Progress(u"Verifying TevCall table");
        const bool bCallTable = VerifyCreateCallTable(pCatalog, pConnection, bLst);
        Progress(u"Verifying TevEmail table");
        bool bLastResultChanged = false;
        const bool bEmailTable = VerifyCreateEmailTable(pCatalog, pConnection, bLst, bLastResultChanged);
        // When the field roles table is not asked for, it counts as verified and cannot spoil the
        // result.
        const bool bFieldRolesTable = !bFieldRoles || VerifyCreateListFieldRolesTable(pCatalog, pConnection);
        if (pbCategoriesChanged) *pbCategoriesChanged = bCategoriesChanged;

        // The list database's tables, through the list's own connection, whatever was verified.
        bool bFromCalls = true;
        // A table that was missing until now has no earlier contacts to bring up to date, hence
        // the test of bExisted. Do-not-contact lists are left out as well.
        if (bCallDerived && bExisted && !bDoNotContact) {
            Progress(u"Updating TevList from TevCall");
            bFromCalls = UpdateListFromCalls();
        }
        if (bLastResultChanged && bExisted) {
            Progress(u"Updating TevEmail.LastResult from TevList.TevLastWebResult");
            UpdateEmailLastResults();
        }

        // The e-mail update above has no share in this result. If its statement fails, the
        // exception leads to the catch blocks and the status becomes failed.
        const bool bResult = bListTable && bCallTable && bEmailTable && bFieldRolesTable && bFromCalls;
        // The numbers in brackets are, in order, call table, list table, e-mail table, a constant
        // 1, field roles and the update from calls. A failed e-mail table alone logs 0
        // (1:1:0:1:1:1).
        Progress(u"completed with result %d (%ld:%ld:%ld:%ld:%ld:%ld)", bResult ? 1 : 0, bCallTable ? 1L : 0L,
                 bListTable ? 1L : 0L, bEmailTable ? 1L : 0L, 1L, bFieldRolesTable ? 1L : 0L, bFromCalls ? 1L : 0L);
        pList->SetTableVerificationStatus(bResult ? kTablesVerified : kTablesFailed);
        // The view builder itself calls this method with bViews false. Without that flag,
        // verifying a list for the views would ask for another rebuild of the views.
        if (bResult && !bDoNotContact && !bLst && bViews) {
            Progress(u"Verifying views");
            RequestViewRebuild();
        }
        return bResult;
    } catch (const _com_error& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreateTables", FormatComError(e));
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreateTables", FormatDbError(e));
    }
    // Reached only after one of the catch blocks. The connections are closed as well, so later
    // work has to go through EnsureConnection again.
    pList->SetTableVerificationStatus(kTablesFailed);
    CloseConnections(true);
    return false;
}

// Uses the table names that VerifyCreateTables has stored in the members, so it must run after
// GetTableNames has filled them.
void CContactListDB::UpdateEmailLastResults()
{
    // Each contact's mails of its highest mail type take its last web result. A database error ends the
    // verification that asked for it; a connection that cannot be had has been reported.
    if (!EnsureConnection(u"CContactListDB::VerifyCreateTables")) return;
    const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
    const CString M = dialect.QuoteIdentifier(m_strEmailTableName), L = dialect.QuoteIdentifier(m_strListTableName);
    const CString strId = dialect.QuoteIdentifier(CString(u"TevInterview")), strType = dialect.QuoteIdentifier(CString(u"TevType"));
    // The MAX is taken per contact: with mails of types 1 and 2, only the type 2 rows are written.
    // The EXISTS keeps mails whose contact is not in the list table unchanged; without it the
    // subquery would find no row and set their LastResult to NULL.
    Run(m_connection.GetConnection(),
        u"UPDATE " + M + u" SET " + dialect.QuoteIdentifier(CString(u"LastResult")) + u"=(SELECT qel_l." +
            dialect.QuoteIdentifier(CString(u"TevLastWebResult")) + u" FROM " + L + u" AS qel_l WHERE qel_l." + strId + u"=" + M +
            u"." + strId + u") WHERE " + strType + u"=(SELECT MAX(qel_m." + strType + u") FROM " + M + u" AS qel_m WHERE qel_m." +
            strId + u"=" + M + u"." + strId + u") AND EXISTS (SELECT 1 FROM " + L + u" AS qel_l WHERE qel_l." + strId + u"=" +
            M + u"." + strId + u")");
}

// Only posts a request and does not wait for the views. When the thread is not in service, nothing
// is requested.
void CContactListDB::RequestViewRebuild()
{
    // The cross-list views belong to the global list thread, which rebuilds them for the list it is given.
    if (CContactListGlobalThread::IsInService()) CContactListGlobalThread::PostRebuildViews({m_nListId});
}

// Rebuilds the indexes one by one in the given order. The first database error is reported under
// strCaller's name and ends the loop, so the entries behind it are not rebuilt.
bool CContactListDB::RebuildListIndexes(const CString& strCaller, const std::vector<SIndexToRebuild>& indexes)
{
    if (!EnsureConnection(strCaller)) return false;
    const ConnectionPtr pConnection = m_connection.GetConnection();
    try {
        CDbConnection& db = pConnection->GetDbConnection();
        const CDbDialect& dialect = db.GetDialect();
        for (const SIndexToRebuild& index : indexes) {
            // The key and the external id's index by what the table holds: SQLite names its key itself, and a
            // list without an external id field has no such index.
            CString strName;
            if (index.bPrimaryKey || index.bIfPresent) {
                auto pQuery = db.Prepare(dialect.IndexesQuery());
                pQuery->BindText(0, index.strTable.view());
                pQuery->Execute();
                const CString strWanted = GetIndexName(index.strTable, index.strIndex);
                while (pQuery->Fetch()) {
                    const CString strFound(pQuery->GetValue(0).AsText());
                    // Column 0 of the query is the index name, and column 1 is 1 for the primary
                    // key. The key is therefore found by its flag and other indexes by name,
                    // ignoring case.
                    if (index.bPrimaryKey ? pQuery->GetValue(1).AsInt64() == 1 : strFound.CompareNoCase(strWanted) == 0)
                        strName = strFound;
                }
                // An index that is not there is passed over and does not count as a failure.
                if (strName.IsEmpty()) continue;
            } else {
                // Here the name is built without a look at the table, so the index is expected to
                // exist.
                strName = GetIndexName(index.strTable, index.strIndex);
            }
            Run(pConnection, dialect.RebuildIndex(strName));
        }
        return true;
    } catch (const _com_error& e) {
        ReportDatabaseError(strCaller, FormatComError(e));
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e));
    }
    CloseConnections(true);
    return false;
}

namespace {

// The list table's indexes of the telephony selection, in the order they are rebuilt: the plain ones, then
// the due flag's partial ones, which the selection reads.
std::vector<CContactListDB::SIndexToRebuild> TelephonyIndexes(const CString& strTable)
{
    // These are bare names; RebuildListIndexes combines each with the table name through
    // GetIndexName.
    std::vector<CContactListDB::SIndexToRebuild> indexes;
    for (const char16_t* psz : {u"IX_TevQuotaCategory", u"IX_TevSkillCategory", u"IX_TevTelephonyWorkingPriority",
                                u"IX_GetNextBestContact", u"IX_TevTimeAvailable", listdue::kDueAppointmentsByPriority,
                                listdue::kDueByCategory, listdue::kDueUnusedByCategory, listdue::kNotDueByTime})
        indexes.push_back({strTable, CString(psz)});
    return indexes;
}

}  // namespace

// Collects the indexes first and rebuilds them in one call. A do-not-contact list gets only its
// key and, if it has the field, the external id's index.
bool CContactListDB::RebuildIndexes()
{
    const CString strCaller(u"CContactListDB::RebuildIndexes");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // The third member marks the primary key, whose name stays empty because it is looked up in
    // the table.
    std::vector<SIndexToRebuild> indexes{{m_strListTableName, CString(), true}};
    if (pList->FindFieldByRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID) >= 0)
        indexes.push_back({m_strListTableName, CString(u"IX_TevExternalUniqueId")});
    if (!pList->IsDoNotContactList()) {
        for (const SIndexToRebuild& index : TelephonyIndexes(m_strListTableName)) indexes.push_back(index);
        indexes.push_back({m_strEmailTableName, CString(), true});
        indexes.push_back({m_strEmailTableName, CString(u"IX_InterviewId_Type")});
        indexes.push_back({m_strCallTableName, CString(), true});
        for (const char16_t* psz : {u"IX_CallID", u"IX_Call_State", u"IX_ListCalls"})
            indexes.push_back({m_strCallTableName, CString(psz)});
    }
    return RebuildListIndexes(strCaller, indexes);
}

bool CContactListDB::RebuildIndexesForNewContacts()
{
    const CString strCaller(u"CContactListDB::RebuildIndexesForNewContacts");
    if (!EnsureConnection(strCaller)) return false;
    // The external id's index only where the list has one: rebuilding a missing index would fail the
    // rebuild after every import of a list without that field.
    return RebuildListIndexes(strCaller, {{m_strListTableName, CString(), true},
                                          {m_strListTableName, CString(u"IX_TevExternalUniqueId"), false, true}});
}

bool CContactListDB::RebuildIndexesForTelephony()
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // Such a list has no telephony indexes to rebuild, so this counts as success and no connection
    // is opened.
    if (pList->IsDoNotContactList()) return true;
    const CString strCaller(u"CContactListDB::RebuildIndexesForTelephony");
    if (!EnsureConnection(strCaller)) return false;
    return RebuildListIndexes(strCaller, TelephonyIndexes(m_strListTableName));
}

// Creates the index if it is missing and checks its column if it is there. Database exceptions are
// not caught here, so the caller has to handle them.
bool CContactListDB::VerifyCreateWebPriorityIndex()
{
    if (!EnsureConnection(u"CContactListDB::VerifyCreateWebPriorityIndex")) return false;
    auto pCatalog = std::make_shared<adox::Catalog>();
    pCatalog->PutActiveConnection(m_connection.GetConnection());
    TablePtr pTable;
    if (!FindTable(pCatalog, m_strListTableName, pTable)) return false;
    const CString strIndex = GetIndexName(m_strListTableName, CString(u"IX_TevWebWorkingPriority"));
    IndexPtr pIndex;
    const bool bExisted = FindIndex(pTable, strIndex, pIndex);
    if (!bExisted) {
        pIndex = std::make_shared<adox::Index>();
        pIndex->PutName(strIndex);
    }
    // This comes before AppendIndex because a new index must have its column when it is appended
    // to the table.
    VerifyCreateIndexField(bExisted, pIndex, CString(u"TevWebWorkingPriority"), ado::adInteger, 0, false,
                           adox::adColFixed | adox::adColNullable);
    if (!bExisted) pTable->AppendIndex(pIndex);
    return true;
}

void CContactListDB::CloseCommandsAndConnections()
{
    // The commands let go of the connection before it is closed, so that none of them still refers
    // to it afterwards.
    for (CADOCommand& cmd : m_commands) cmd.DetachConnection();
    for (CADOCommand* pCmd : {&m_cmdSelection, &m_cmdDueSweepNeeded, &m_cmdDueSweep}) pCmd->DetachConnection();
    CloseConnections(true);
}
