/*
 * Updates a database's schema through the catalog objects in place and, where those do not reach,
 * through SQL text. Control usually runs from a look-up, where a missing item is an ordinary
 * false, to the change itself, and then to a refresh, because the catalog objects keep describing
 * the old schema until they are read again. The schema changes catch _com_error and pass it to
 * OnDatabaseError, so their callers see a bool or nothing. Names are quoted by the connection's
 * dialect before they go into SQL built here. No transaction is opened here, so steps that ran
 * before a failure stay done unless the caller has opened one.
 */
#include "db/ado/adodatabase.h"

#include "db/dbtext.h"
#include "platform/debug.h"

namespace {

// Tells "no such item" from a real failure. FindTable and FindField turn only this code into false
// and rethrow the rest, so a lost connection is not mistaken for a missing table that should be
// created.
bool IsNotFound(const _com_error& e) { return e.Error() == adox::adErrItemNotFound; }

ado::Connection& Conn(const CADODatabase::ConnectionPtr& pConnection)
{
    // A null connection becomes a _com_error, not a null dereference, so the catch blocks of the
    // callers handle it like an error from the database. It must therefore be called inside their
    // try blocks.
    if (!pConnection)
        throw _com_error(static_cast<HRESULT>(0x800A0E7Du), CString(u"qel.db"),
                         CString(u"The connection cannot be used to perform this operation."));
    return *pConnection;
}

// The dialect's quoting; a name the database cannot hold becomes the connection's error.
CString Quote(ado::Connection& conn, const CString& strName)
{
    try {
        return conn.GetDbConnection().GetDialect().QuoteIdentifier(strName);
    } catch (const CDBException& e) {
        // Raise must not return: the function has no value to give after this point.
        conn.Raise(e);
    }
}

void Run(ado::Connection& conn, const CString& strSql)
{
    // The statement is passed as plain text and marked as returning no records, so this is only
    // for statements whose rows nobody reads.
    conn.Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
}

// Rows of a catalog query that takes one name.
std::vector<std::vector<CDbValue>> QueryByName(ado::Connection& conn, const CString& strSql, const CString& strName)
{
    std::vector<std::vector<CDbValue>> rows;
    try {
        auto pStmt = conn.GetDbConnection().Prepare(strSql);
        // Parameters are numbered from 0. The name travels as a bound value, not as part of the
        // SQL, so it needs no quoting here.
        pStmt->BindText(0, strName.view());
        pStmt->Execute();
        while (pStmt->Fetch()) {
            // Each row is copied out of the statement, so the result stays usable after the
            // statement is gone. No match gives an empty vector, which callers read as "does not
            // exist".
            std::vector<CDbValue> row;
            for (int i = 0; i < pStmt->GetColumnCount(); ++i) row.push_back(pStmt->GetValue(i));
            rows.push_back(std::move(row));
        }
    } catch (const CDBException& e) {
        conn.Raise(e);
    }
    return rows;
}

const CDbDialect& DialectOf(const CADODatabase::TablePtr& pTable)
{
    // The table must belong to a catalog that has a connection; a column or table built by hand
    // and not yet appended does not qualify.
    return pTable->GetParentCatalog()->Connection().GetDbConnection().GetDialect();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Catalog and version queries

LONG CADODatabase::GetDBMSVersion(const ConnectionPtr& pConnection, CString* pstrVersion)
{
    // Any failure, a null connection included, gives 0 and leaves *pstrVersion untouched. Callers
    // only compare the result with one number, so 0 simply counts as "some other version".
    try {
        const CString strVersion = Conn(pConnection).GetProperty(CString(u"DBMS Version"));
        if (pstrVersion) *pstrVersion = strVersion;
        const int nDot = strVersion.Find(u'.');
        if (nDot < 0) return 0;
        LONG n = 0;
        // Reads the digits before the first dot and stops at anything else: "8.00.194" gives 8,
        // "15.4" gives 15, "v8.0" gives 0. A text without a dot has already returned 0 above,
        // although the caller still received the text.
        for (int i = 0; i < nDot && strVersion[i] >= u'0' && strVersion[i] <= u'9'; ++i) n = n * 10 + (strVersion[i] - u'0');
        return n;
    } catch (const _com_error&) {
        return 0;
    }
}

bool CADODatabase::FindTable(const CatalogPtr& pCatalog, const CString& strTable, TablePtr& pTable)
{
    try {
        // The assignment happens only when the look-up succeeds, so on false the caller's pointer
        // keeps its earlier value.
        pTable = pCatalog->GetTable(strTable);
        return true;
    } catch (const _com_error& e) {
        if (IsNotFound(e)) return false;
        throw;
    }
}

bool CADODatabase::FindField(const TablePtr& pTable, const CString& strField, ColumnPtr& pColumn)
{
    try {
        pColumn = pTable->GetColumn(strField);
        return true;
    } catch (const _com_error& e) {
        if (IsNotFound(e)) return false;
        throw;
    }
}

bool CADODatabase::IsExistingField(const TablePtr& pTable, const CString& strField)
{
    ColumnPtr pColumn;
    return FindField(pTable, strField, pColumn);
}

// ---------------------------------------------------------------------------------------------------------
// Schema changes

bool CADODatabase::VerifyCreateField(bool bVerify, TablePtr& pTable, const CString& strField, ado::DataTypeEnum eType,
                                     LONG nSize, const CatalogPtr& pCatalog, bool bAccess, LONG nAttributes)
{
    // The requested type is first mapped to the one this kind of database uses, and both the
    // creation and the comparison below work with the mapped type. For a file database adBigInt
    // becomes adNumeric, which is then given 20 digits, enough for 18446744073709551615.
    if (bAccess) {
        if (eType == ado::adDBTimeStamp) eType = ado::adDate;
        if (eType == ado::adBigInt) eType = ado::adNumeric;
    } else if (eType == ado::adDate) {
        eType = ado::adDBTimeStamp;
    }
    ColumnPtr pColumn;
    if (!FindField(pTable, strField, pColumn)) {
        CreateField(pTable, strField, eType, nSize, bAccess, nAttributes);
        // RefreshTable replaces the caller's pTable, so the new column is visible through it.
        // Without bVerify the caller has to refresh before relying on the catalog.
        if (bVerify) RefreshTable(pCatalog, pTable);
        return true;
    }
    if (!bVerify) return false;

    // Types are compared as this database stores them: types it keeps alike compare alike.
    const CDbDialect& dialect = DialectOf(pTable);
    const ado::DataTypeEnum eStored = adox::StoredType(dialect, eType, nSize);
    bool bDiffers = eStored != pColumn->GetType();
    // The size counts only for the variable-length types: text wanted with 50 but stored with 40
    // differs, while the size passed for an integer is ignored.
    if ((eStored == ado::adVarWChar || eStored == ado::adVarBinary) && nSize != pColumn->GetDefinedSize()) bDiffers = true;
    // The catalog keeps no fixed-length bit; only nullability is compared.
    LONG nWanted = nAttributes & adox::adColNullable;
    LONG nHave = pColumn->GetAttributes() & adox::adColNullable;
    // CreateField sets no attributes on a boolean in a file database, so a difference in
    // nullability there is expected and must not cause an alteration on every run.
    if (bAccess && eType == ado::adBoolean) nWanted = nHave;
    if (nWanted != nHave) bDiffers = true;
    if (!bDiffers) return false;

    try {
        if (!bAccess) {
            const LONG nVersion = GetDBMSVersion(pCatalog->GetActiveConnection());
            // Indexes on the column are removed before its type changes. Nothing in this method
            // creates them again, so the caller has to verify its indexes afterwards.
            DropFieldIndexes(pCatalog->GetActiveConnection(), pTable, strField, nVersion == 8);
        }
        // These must be the same precision and scale that CreateField uses for adNumeric;
        // otherwise a column would depend on whether it was created or altered.
        const bool bNumeric20 = bAccess && eType == ado::adNumeric;
        pTable->AlterColumn(pColumn->GetName(), eType, nSize, nAttributes, bNumeric20 ? 20 : 18, 0);
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::VerifyCreateField"), e);
    }
    // The refresh also runs after a failed alteration, so that pTable shows what the database
    // really holds. pColumn still belongs to the old table object, hence the new look-up into
    // pAgain.
    RefreshTable(pCatalog, pTable);
    ColumnPtr pAgain;
    VERIFY(FindField(pTable, strField, pAgain));
    return true;
}

bool CADODatabase::CreateField(const TablePtr& pTable, const CString& strField, ado::DataTypeEnum eType, LONG nSize,
                               bool bAccess, LONG nAttributes)
{
    try {
        auto pColumn = std::make_shared<adox::Column>();
        pColumn->PutName(strField);
        pColumn->PutType(eType);
        pColumn->PutDefinedSize(nSize);
        // Precision and scale are set only for the file database's numeric columns, with the
        // values VerifyCreateField passes when it alters one.
        if (bAccess && eType == ado::adNumeric) {
            pColumn->PutPrecision(20);
            pColumn->PutNumericScale(0);
        }
        if (!(bAccess && eType == ado::adBoolean)) pColumn->PutAttributes(nAttributes);
        pTable->AppendColumn(pColumn);
        return true;
    } catch (const _com_error& e) {
        CString strContext;
        // The context carries table and column, for example
        // "CADODatabase::CreateField(Orders.Price)", because the database's own message may not
        // name them.
        strContext.Format(u"%s(%s.%s)", u"CADODatabase::CreateField", pTable->GetName().GetString(), strField.GetString());
        ReportDatabaseError(strContext, kErrorFormat, static_cast<DWORD>(e.Error()), e.Source().GetString(),
                            e.Description().GetString());
        return false;
    }
}

bool CADODatabase::VerifyRenameField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strOld,
                                     const CString& strNew, bool bAccess)
{
    // An existing new name means that the rename was done earlier or that the name is taken;
    // either way nothing is touched, so repeated calls are harmless. Both look-ups stand outside
    // the try block, so their errors reach the caller and not OnDatabaseError.
    if (IsExistingField(pTable, strNew)) return false;
    ColumnPtr pColumn;
    if (!FindField(pTable, strOld, pColumn)) return false;
    try {
        if (!bAccess) DropFieldIndexes(pConnection, pTable, strOld, GetDBMSVersion(pConnection) == 8);
        // The rename goes through the catalog's column object, unlike RenameField, which sends
        // SQL. The refresh that follows makes pTable list the column under its new name.
        pColumn->PutName(strNew);
        pTable->Refresh();
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::VerifyRenameField"), e);
        return false;
    }
}

bool CADODatabase::RenameField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strOld,
                               const CString& strNew)
{
    try {
        ColumnPtr pColumn;
        // These look-ups are inside the try block, so here their errors are reported and give
        // false.
        if (!FindField(pTable, strOld, pColumn) || IsExistingField(pTable, strNew)) return false;
        ado::Connection& conn = Conn(pConnection);
        // The table and the old column are written as the catalog spells them, not as the caller
        // did, since PostgreSQL treats quoted names as case-sensitive. pTable is not refreshed
        // here.
        Run(conn, CString(u"ALTER TABLE ") + Quote(conn, pTable->GetName()) + u" RENAME COLUMN " +
                      Quote(conn, pColumn->GetName()) + u" TO " + Quote(conn, strNew));
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::RenameField"), e);
        return false;
    }
}

bool CADODatabase::RenameTable(const ConnectionPtr& pConnection, const CatalogPtr& pCatalog, const CString& strOld,
                               const CString& strNew, bool)
{
    TablePtr pTable;
    // The order matters: both look-ups share pTable, and the second must leave the old table in it
    // for the statement below.
    if (FindTable(pCatalog, strNew, pTable)) return false;
    if (!FindTable(pCatalog, strOld, pTable)) return false;
    try {
        ado::Connection& conn = Conn(pConnection);
        Run(conn, CString(u"ALTER TABLE ") + Quote(conn, pTable->GetName()) + u" RENAME TO " + Quote(conn, strNew));
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::RenameTable"), e);
        return false;
    }
    // The catalog still lists the old name, so it is read again. The result is that of the
    // refresh; the rename itself is done by then.
    return RefreshCatalog(pCatalog);
}

bool CADODatabase::DropField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField,
                             bool bOnlyIfEmpty)
{
    ColumnPtr pColumn;
    if (!FindField(pTable, strField, pColumn)) return false;
    const CString strColumn = pColumn->GetName();
    try {
        ado::Connection& conn = Conn(pConnection);
        if (bOnlyIfEmpty) {
            // Values that are NULL or empty (blanks at the end ignored) do not count.
            const CString strCol = Quote(conn, strColumn);
            auto pRs = std::make_shared<ado::Recordset>();
            // Counts the rows that hold something. The cast lets one test serve every column type:
            // a text of three blanks trims to '' and is not counted, while the number 0 becomes
            // '0' and is.
            pRs->Open(CString(u"SELECT COUNT(*) FROM ") + Quote(conn, pTable->GetName()) + u" WHERE " + strCol +
                          u" IS NOT NULL AND RTRIM(CAST(" + strCol + u" AS text)) <> ''",
                      pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly);
            const bool bEmpty = pRs->IsEOF() || pRs->GetField(0).GetValue().AsInt64() == 0;
            // Closed before the table is altered, so that no open result still reads from it.
            pRs->Close();
            if (!bEmpty) return false;
        }
        // Indexes go first because SQLite refuses to drop a column that an index still uses.
        DropFieldIndexes(pConnection, pTable, strColumn, GetDBMSVersion(pConnection) == 8);
        Run(conn, CString(u"ALTER TABLE ") + Quote(conn, pTable->GetName()) + u" DROP COLUMN " + Quote(conn, strColumn));
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::DropField"), e);
        return false;
    }
}

// Drops each index that contains the field, even if it has other columns too: an index on (A, B)
// goes when either is named. True means that such an index was found; a drop that fails is
// reported by DropIndex or DropConstraint.
bool CADODatabase::DropFieldIndexes(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField,
                                    bool bSql2000)
{
    bool bResult = false;
    // Counting down keeps the positions still to be visited valid should the collection shrink
    // during the loop.
    for (LONG i = pTable->GetIndexCount() - 1; i >= 0; --i) {
        const IndexPtr pIndex = pTable->GetIndex(i);
        for (LONG j = pIndex->GetColumnCount() - 1; j >= 0; --j) {
            if (!DbEqualsNoCase(pIndex->GetColumn(j)->GetName().view(), strField.view())) continue;
            // The index behind a primary key belongs to a constraint, and PostgreSQL does not let
            // DROP INDEX remove it, so the constraint is dropped instead.
            if (pIndex->GetPrimaryKey())
                DropConstraint(pConnection, pTable->GetName(), pIndex->GetName());
            else
                DropIndex(pConnection, pTable->GetName(), pIndex->GetName(), bSql2000);
            bResult = true;
            // One matching column is enough; going on could drop the same index twice.
            break;
        }
    }
    return bResult;
}

// The unnamed parameters have no effect on the statement; DropFieldIndexes passes them all the
// same.
bool CADODatabase::DropIndex(const ConnectionPtr& pConnection, const CString&, const CString& strIndex, bool)
{
    // Index names belong to the schema in both dialects: the table is not part of the statement.
    try {
        ado::Connection& conn = Conn(pConnection);
        Run(conn, CString(u"DROP INDEX ") + Quote(conn, strIndex));
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::DropIndex"), e);
        return false;
    }
}

bool CADODatabase::DropConstraint(const ConnectionPtr& pConnection, const CString& strTable, const CString& strConstraint)
{
    try {
        ado::Connection& conn = Conn(pConnection);
        // Raised inside the try block, so the refusal takes the same path as a database error: one
        // report, then false. Raise must not return, or the ALTER TABLE below would be sent to
        // SQLite.
        if (conn.GetDbConnection().GetDialect().GetKind() == DbDialectKind::SQLite)
            conn.Raise(E_NOTIMPL, CString(u"SQLite cannot drop the constraint \"") + strConstraint +
                                      u"\" of an existing table");
        Run(conn, CString(u"ALTER TABLE ") + Quote(conn, strTable) + u" DROP CONSTRAINT " + Quote(conn, strConstraint));
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::DropConstraint"), e);
        return false;
    }
}

bool CADODatabase::RefreshCatalog(const CatalogPtr& pCatalog)
{
    try {
        // This copy keeps the connection alive while the catalog is detached from it below, and is
        // what the catalog is attached to again.
        const ConnectionPtr pConnection = pCatalog->GetActiveConnection();
        pCatalog->RefreshTables();
        pCatalog->PutActiveConnection(nullptr);
        pCatalog->PutActiveConnection(pConnection);
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::RefreshCatalog"), e);
        return false;
    }
}

bool CADODatabase::RefreshTable(const CatalogPtr& pCatalog, TablePtr& pTable)
{
    try {
        // The name is taken before the refresh, as it is the only link between the old table
        // object and the new one.
        const CString strName = pTable->GetName();
        if (!RefreshCatalog(pCatalog)) return false;
        // Only the caller's own pointer is exchanged. Other copies of it, and columns or indexes
        // taken from it, still belong to the old object.
        pTable = pCatalog->GetTable(strName);
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::RefreshTable"), e);
        return false;
    }
}

void CADODatabase::ReportComError(const CString& strContext, const _com_error& e)
{
    CString strMessage;
    // The cast makes the code print as unsigned hexadecimal: E_NOTIMPL appears as "Code 80004001".
    strMessage.Format(kErrorFormat, static_cast<DWORD>(e.Error()), e.Source().GetString(), e.Description().GetString());
    OnDatabaseError(strContext, strMessage);
}

// ---------------------------------------------------------------------------------------------------------
// Indexes, triggers and views

bool CADODatabase::FindIndex(const TablePtr& pTable, const CString& strIndex, IndexPtr& pIndex)
{
    for (LONG i = pTable->GetIndexCount() - 1; i >= 0; --i) {
        pIndex = pTable->GetIndex(i);
        const CString& strName = pIndex->GetName();
        // Unnamed indexes are skipped, so an empty strIndex finds nothing. When the result is
        // false, pIndex may still point to the last index examined; only the return value tells
        // whether it is a match.
        if (!strName.IsEmpty() && DbEqualsNoCase(strName.view(), strIndex.view())) return true;
    }
    return false;
}

bool CADODatabase::IsExistingIndex(const TablePtr& pTable, const CString& strIndex)
{
    IndexPtr pIndex;
    return FindIndex(pTable, strIndex, pIndex);
}

bool CADODatabase::FindIndexField(const IndexPtr& pIndex, const CString& strField, ColumnPtr& pColumn)
{
    // As in FindIndex, pColumn is overwritten on the way and means something only when the result
    // is true.
    for (LONG i = pIndex->GetColumnCount() - 1; i >= 0; --i) {
        pColumn = pIndex->GetColumn(i);
        if (DbEqualsNoCase(pColumn->GetName().view(), strField.view())) return true;
    }
    return false;
}

bool CADODatabase::IsExistingIndexField(const IndexPtr& pIndex, const CString& strField)
{
    ColumnPtr pColumn;
    return FindIndexField(pIndex, strField, pColumn);
}

void CADODatabase::VerifyCreateIndexField(bool bIndexExisted, const IndexPtr& pIndex, const CString& strField,
                                          ado::DataTypeEnum eType, LONG nSize, bool bAccess, LONG nAttributes)
{
    if (bAccess && eType == ado::adDBTimeStamp) eType = ado::adDate;
    if (!bAccess && eType == ado::adDate) eType = ado::adDBTimeStamp;
    // An index the caller has just built is not searched, so the field is appended to it without a
    // test for duplicates.
    if (bIndexExisted && IsExistingIndexField(pIndex, strField)) return;
    CreateIndexField(pIndex, strField, eType, nSize, bAccess, nAttributes);
}

void CADODatabase::CreateIndexField(const IndexPtr& pIndex, const CString& strField, ado::DataTypeEnum eType, LONG nSize,
                                    bool bAccess, LONG nAttributes)
{
    try {
        auto pColumn = std::make_shared<adox::Column>();
        pColumn->PutName(strField);
        pColumn->PutType(eType);
        pColumn->PutDefinedSize(nSize);
        // The same exception for booleans as in CreateField, so that an index column is described
        // like the table column it refers to.
        if (!(bAccess && eType == ado::adBoolean)) pColumn->PutAttributes(nAttributes);
        pIndex->AppendColumn(pColumn);
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::CreateIndexField"), e);
    }
}

bool CADODatabase::IsExistingTrigger(const ConnectionPtr& pConnection, const CString& strTrigger, CString* pstrDefinition)
{
    bool bExists = false;
    try {
        ado::Connection& conn = Conn(pConnection);
        Quote(conn, strTrigger);  // a name the database cannot hold is refused, not looked for
        const auto rows = QueryByName(conn, conn.GetDbConnection().GetDialect().TriggerQuery(), strTrigger);
        bExists = !rows.empty();
        // Only the first row is used. Column 1 of the dialect's trigger query is the definition;
        // DropTrigger takes column 0 of the same query. A dialect must keep this order.
        if (bExists && pstrDefinition) *pstrDefinition = CString(rows[0][1].AsText());
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::IsExistingTrigger"), e);
    }
    return bExists;
}

bool CADODatabase::DropTrigger(const ConnectionPtr& pConnection, const CString& strTrigger)
{
    try {
        ado::Connection& conn = Conn(pConnection);
        const CDbDialect& dialect = conn.GetDbConnection().GetDialect();
        Quote(conn, strTrigger);
        const auto rows = QueryByName(conn, dialect.TriggerQuery(), strTrigger);
        // A missing trigger counts as success, since the wanted state is already reached;
        // DropField, by contrast, returns false for a missing column.
        if (rows.empty()) return true;
        std::vector<CString> statements;
        // The dialect throws CDBException, which the outer handler does not catch, so it is turned
        // into the connection's error here.
        try {
            statements = dialect.DropTrigger(strTrigger, CString(rows[0][0].AsText()));
        } catch (const CDBException& e) {
            conn.Raise(e);
        }
        // A dialect may need more than one statement. They run in the given order, and a failure
        // skips the rest.
        for (const CString& strSql : statements) Run(conn, strSql);
        return true;
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::DropTrigger"), e);
        return false;
    }
}

bool CADODatabase::IsExistingView(const ConnectionPtr& pConnection, const CString& strView)
{
    try {
        ado::Connection& conn = Conn(pConnection);
        // The result is dropped on purpose: the call only checks that the database can hold the
        // name, as for triggers.
        Quote(conn, strView);
        return !QueryByName(conn, conn.GetDbConnection().GetDialect().ViewExistsQuery(), strView).empty();
    } catch (const _com_error& e) {
        ReportComError(CString(u"CADODatabase::IsExistingView"), e);
        return false;
    }
}
