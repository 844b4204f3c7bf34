/*
 * Keeps an object model of a database's tables, columns and indexes, and turns changes to it into
 * DDL for SQLite or PostgreSQL. A Catalog holds the connection, reads the table names on first use
 * and builds Table objects on demand; a Table fills its columns and indexes from the dialect's
 * queries. Objects can also be put together loose: until a table is stored, changes stay in
 * memory, and AppendTable then creates it in one go. Children hold weak links to their parents, so
 * the caller must keep the Catalog alive while its tables are used. ColumnTypeName and
 * ParseColumnType translate between ADO types and declared type names in the two directions.
 */
#include "db/ado/adox.h"

#include <string>

#include "db/dbtext.h"
#include "db/sqlite/sqlitetable.h"

namespace adox {

namespace {

const CString& NotFoundText()
{
    static const CString s_str(u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return s_str;
}

CString Num(int64_t n) { return CString::FromUtf8(std::to_string(n)); }

CString Sized(const char16_t* pszName, LONG nSize) { return CString(pszName) + u"(" + Num(nSize) + u")"; }

// Written without a space after the comma, because SizeIn expects the scale's digits right behind
// it.
CString Numeric(bool bLite, BYTE nPrecision, BYTE nScale)
{
    return CString(bLite ? u"NUMERIC(" : u"numeric(") + Num(nPrecision) + u"," + Num(nScale) + u")";
}

// "(n)" of a declared type, 0 when missing.
LONG SizeIn(const std::u16string& s, size_t nOpen)
{
    LONG n = 0;
    // Stops at the first character that is not a digit: (19,4) gives 19 and (max) gives 0. The
    // start may also be the position of a comma, which is how the scale is read.
    for (size_t i = nOpen + 1; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) n = n * 10 + (s[i] - u'0');
    return n;
}

// A string shorter than the prefix compares unequal, so no length check is needed.
bool TypeStartsWith(const std::u16string& s, std::u16string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::vector<std::vector<CDbValue>> Rows(ado::Connection& conn, const CString& strSql, const CString* pParam)
{
    // Reads the whole result into memory, so the statement is finished before the caller acts on
    // the rows and may run others. With a null pParam nothing is bound; otherwise it fills the
    // first parameter.
    std::vector<std::vector<CDbValue>> rows;
    try {
        auto pStmt = conn.GetDbConnection().Prepare(strSql);
        if (pParam) pStmt->BindText(0, pParam->view());
        pStmt->Execute();
        while (pStmt->Fetch()) {
            std::vector<CDbValue> row;
            for (int i = 0; i < pStmt->GetColumnCount(); ++i) row.push_back(pStmt->GetValue(i));
            rows.push_back(std::move(row));
        }
    } catch (const CDBException& e) {
        // Database errors go through the connection, so callers meet them in the form its other
        // errors take.
        conn.Raise(e);
    }
    return rows;
}

}  // namespace

CString ColumnTypeName(const CDbDialect& dialect, ado::DataTypeEnum eType, LONG nSize, BYTE nPrecision, BYTE nScale)
{
    using namespace ado;
    // Every dialect other than SQLite gets the PostgreSQL spelling. An empty result means that the
    // type has no column form; ColumnDefinition and AlterColumn turn that into an error.
    const bool bLite = dialect.GetKind() == DbDialectKind::SQLite;
    switch (eType) {
    case adSmallInt:
    case adTinyInt:
    case adUnsignedTinyInt: return CString(bLite ? u"SMALLINT" : u"smallint");
    case adInteger:
    // Unsigned types move up to a signed type that holds their range: 65535 does not fit a 16-bit
    // column, and 4294967295 needs bigint.
    case adUnsignedSmallInt: return CString(bLite ? u"INT" : u"integer");
    case adBigInt:
    case adUnsignedInt: return CString(bLite ? u"BIGINT" : u"bigint");
    // The largest unsigned 64-bit value, 18446744073709551615, has 20 digits and exceeds bigint.
    case adUnsignedBigInt: return Numeric(bLite, 20, 0);
    case adSingle: return CString(bLite ? u"REAL" : u"real");
    case adDouble: return CString(bLite ? u"FLOAT" : u"double precision");
    // Precision 19 with scale 4 is the pair ParseColumnType recognises as currency, so the type
    // survives a round trip in both dialects. Change the two places together.
    case adCurrency: return bLite ? CString(u"MONEY") : Numeric(false, 19, 4);
    case adDecimal:
    case adNumeric: return Numeric(bLite, nPrecision, nScale);
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp: return dialect.ColumnType(DbColumnType::DateTime);
    // Outside SQLite a boolean is stored as smallint and therefore reads back as adSmallInt.
    case adBoolean: return CString(bLite ? u"BIT" : u"smallint");
    case adBSTR:
    case adLongVarChar:
    case adLongVarWChar: return CString(bLite ? u"NTEXT" : u"text");
    case adVarChar:
    case adVarWChar:
        // Without a positive size the column becomes unbounded text, which reads back as
        // adLongVarWChar.
        if (nSize <= 0) return CString(bLite ? u"NTEXT" : u"text");
        return Sized(bLite ? u"NVARCHAR" : u"varchar", nSize);
    case adChar:
    case adWChar:
        if (nSize <= 0) return CString(bLite ? u"NTEXT" : u"text");
        return Sized(bLite ? u"NCHAR" : u"char", nSize);
    case adGUID: return CString(bLite ? u"UNIQUEIDENTIFIER" : u"uuid");
    case adBinary:
    case adVarBinary:
        // The largest LONG counts as no limit, like 0. PostgreSQL's bytea takes no length, so the
        // size is dropped there.
        if (bLite && nSize > 0 && nSize != 0x7FFFFFFF) return Sized(u"VARBINARY", nSize);
        return CString(bLite ? u"BLOB" : u"bytea");
    case adLongVarBinary: return CString(bLite ? u"BLOB" : u"bytea");
    default: return CString();
    }
}

ado::DataTypeEnum ParseColumnType(const CString& strDeclared, LONG& nSize, BYTE& nPrecision, BYTE& nScale)
{
    using namespace ado;
    CString strTrimmed(strDeclared);
    std::u16string s = DbLowerAscii(strTrimmed.Trim().view());
    // The outputs are reset first, so types without a size leave zeros and no values from an
    // earlier call.
    nSize = 0;
    nPrecision = 0;
    nScale = 0;
    const size_t nOpen = s.find(u'(');
    // The part before the bracket is compared as a whole: numeric(10,2) gives the base numeric,
    // then precision 10 and scale 2.
    const std::u16string base = s.substr(0, nOpen == std::u16string::npos ? s.size() : nOpen);
    auto is = [&](std::initializer_list<std::u16string_view> names) {
        for (std::u16string_view n : names)
            if (base == n) return true;
        return false;
    };
    // Only the sized form is taken here. The same names without a bracket fall through to the long
    // text test below.
    if (nOpen != std::u16string::npos && is({u"nvarchar", u"varchar", u"character varying"})) {
        nSize = SizeIn(s, nOpen);
        return adVarWChar;
    }
    if (nOpen != std::u16string::npos && is({u"nchar", u"char", u"character"})) {
        nSize = SizeIn(s, nOpen);
        return adWChar;
    }
    if (nOpen != std::u16string::npos && is({u"varbinary"})) {
        nSize = SizeIn(s, nOpen);
        return adVarBinary;
    }
    if (is({u"numeric", u"decimal"})) {
        if (nOpen != std::u16string::npos) {
            nPrecision = static_cast<BYTE>(SizeIn(s, nOpen));
            const size_t nComma = s.find(u',', nOpen);
            if (nComma != std::u16string::npos) nScale = static_cast<BYTE>(SizeIn(s, nComma));
        }
        // numeric(19,4) becomes adCurrency, numeric(18,4) stays adNumeric.
        return (nPrecision == 19 && nScale == 4) ? adCurrency : adNumeric;
    }
    if (TypeStartsWith(s, u"text") || is({u"ntext", u"citext", u"nvarchar", u"varchar", u"character varying"})) return adLongVarWChar;
    if (is({u"smallint"})) return adSmallInt;
    if (is({u"int", u"integer"})) return adInteger;
    if (is({u"bigint"})) return adBigInt;
    if (is({u"real"})) return adSingle;
    if (is({u"float", u"double", u"double precision"})) return adDouble;
    if (is({u"money"})) return adCurrency;
    // Matched by prefix, since the name may go on, as in timestamp without time zone.
    if (TypeStartsWith(s, u"datetime") || TypeStartsWith(s, u"timestamp")) return adDBTimeStamp;
    if (is({u"bit"})) return adBoolean;
    if (is({u"uniqueidentifier", u"uuid"})) return adGUID;
    if (is({u"blob", u"bytea"})) return adLongVarBinary;
    // Unknown and empty declarations end here. ColumnTypeName has no name for adVariant, so such a
    // column can be read but not used as it stands in a new definition.
    return adVariant;
}

ado::DataTypeEnum StoredType(const CDbDialect& dialect, ado::DataTypeEnum eType, LONG nSize)
{
    // Tells which type a column will have once stored, by writing the type name and parsing it
    // again. On PostgreSQL adBoolean comes back as adSmallInt; adVarChar of size 50 comes back as
    // adVarWChar on both.
    const CString strName = ColumnTypeName(dialect, eType, nSize);
    // A type that cannot be stored is returned unchanged rather than reported.
    if (strName.IsEmpty()) return eType;
    LONG n = 0;
    BYTE p = 0, s = 0;
    return ParseColumnType(strName, n, p, s);
}

// ---------------------------------------------------------------------------------------------------------
// Column, Index

void Column::PutName(const CString& strName)
{
    // A column without a table link is renamed in memory only. For a linked one the statement runs
    // first, so if it throws, the object keeps the name the database still has.
    if (auto pTable = m_pTable.lock()) {
        Catalog& cat = pTable->StoredCatalog();
        cat.Execute(CString(u"ALTER TABLE ") + cat.Quote(pTable->m_strName) + u" RENAME COLUMN " +
                    cat.Quote(m_strName) + u" TO " + cat.Quote(strName));
    }
    m_strName = strName;
}

std::shared_ptr<Column> Index::GetColumn(LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= GetColumnCount()) throw _com_error(adErrItemNotFound, CString(u"qel.adox"), NotFoundText());
    return m_columns[static_cast<size_t>(nIndex)];
}

void Index::AppendColumn(const std::shared_ptr<Column>& pColumn)
{
    auto pTable = m_pTable.lock();
    // An index not yet attached to a stored table just collects its columns; the statement comes
    // when it is appended.
    if (!pTable) {
        m_columns.push_back(pColumn);
        return;
    }
    Catalog& cat = pTable->StoredCatalog();
    const CDbDialect& d = cat.Dialect();
    // A PostgreSQL primary key is a constraint and must be dropped through its table. Elsewhere
    // CreateIndex makes the key as a unique index, so DROP INDEX applies.
    if (m_bPrimaryKey && d.GetKind() == DbDialectKind::PgSql)
        cat.Execute(CString(u"ALTER TABLE ") + cat.Quote(pTable->m_strName) + u" DROP CONSTRAINT " + cat.Quote(m_strName));
    else
        cat.Execute(CString(u"DROP INDEX ") + cat.Quote(m_strName));
    // The database cannot add a column to an existing index, so it is dropped and made again under
    // the same name. The column has to be in the list before CreateIndex, which builds the
    // statement from that list.
    m_columns.push_back(pColumn);
    pTable->CreateIndex(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Table

Catalog& Table::StoredCatalog() const
{
    auto pCatalog = m_pCatalog.lock();
    // Guards every path that runs SQL: it fails when the catalog object is gone as well as when
    // the table was never stored.
    if (!pCatalog || !m_bStored)
        throw _com_error(static_cast<HRESULT>(0x800A0E78u), CString(u"qel.adox"), CString(u"The table is not part of a catalog."));
    return *pCatalog;
}

void Table::PutName(const CString& strName)
{
    if (m_bStored) {
        Catalog& cat = StoredCatalog();
        // Runs under the old name, which is therefore replaced only afterwards.
        cat.Execute(CString(u"ALTER TABLE ") + cat.Quote(m_strName) + u" RENAME TO " + cat.Quote(strName));
    }
    m_strName = strName;
}

std::shared_ptr<Column> Table::GetColumn(LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= GetColumnCount()) throw _com_error(adErrItemNotFound, CString(u"qel.adox"), NotFoundText());
    return m_columns[static_cast<size_t>(nIndex)];
}

std::shared_ptr<Column> Table::GetColumn(const CString& strName) const
{
    // Ignores case and returns the first match. A missing column throws, so callers need no null
    // check.
    for (const auto& p : m_columns)
        if (DbEqualsNoCase(p->m_strName.view(), strName.view())) return p;
    throw _com_error(adErrItemNotFound, CString(u"qel.adox"), NotFoundText());
}

std::shared_ptr<Index> Table::GetIndex(LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= GetIndexCount()) throw _com_error(adErrItemNotFound, CString(u"qel.adox"), NotFoundText());
    return m_indexes[static_cast<size_t>(nIndex)];
}

CString Table::ColumnDefinition(const Column& col) const
{
    // Needs the catalog for its dialect and quoting, so it works only once the table is marked as
    // stored; AppendTable sets that mark early for this reason.
    Catalog& cat = StoredCatalog();
    const CString strType = ColumnTypeName(cat.Dialect(), col.m_eType, col.m_nDefinedSize, col.m_nPrecision, col.m_nScale);
    if (strType.IsEmpty())
        throw _com_error(E_INVALIDARG, CString(u"qel.adox"),
                         CString(u"The column \"") + col.m_strName + u"\" has a type that cannot be stored");
    // Nullable columns carry no constraint text: a nullable adVarWChar of size 50 ends in
    // NVARCHAR(50) on SQLite.
    if (col.m_nAttributes & adColNullable) return cat.Quote(col.m_strName) + u" " + strType;
    // A flag that holds no NULL is "no" until set, as a file database's yes/no column: rows written without
    // it, and a column added to a table with rows, need that value.
    return cat.Quote(col.m_strName) + u" " + strType + (col.m_eType == ado::adBoolean ? u" NOT NULL DEFAULT 0" : u" NOT NULL");
}

void Table::AppendColumn(const std::shared_ptr<Column>& pColumn)
{
    // On a stored table the column is added at once and joins the list only if that succeeds. On a
    // loose one it just waits for AppendTable, which also sets the table link.
    if (m_bStored) {
        Catalog& cat = StoredCatalog();
        cat.Execute(CString(u"ALTER TABLE ") + cat.Quote(m_strName) + u" ADD COLUMN " +
                    ColumnDefinition(*pColumn));
        pColumn->m_pTable = weak_from_this();
    }
    m_columns.push_back(pColumn);
}

void Table::CreateIndex(const Index& index)
{
    Catalog& cat = StoredCatalog();
    const CDbDialect& d = cat.Dialect();
    CString strColumns;
    // The order of the index's columns becomes the key order in the database.
    for (const auto& pCol : index.m_columns) {
        if (!strColumns.IsEmpty()) strColumns += u", ";
        strColumns += cat.Quote(pCol->m_strName);
    }
    if (index.m_bPrimaryKey && d.GetKind() == DbDialectKind::PgSql) {
        cat.Execute(CString(u"ALTER TABLE ") + cat.Quote(m_strName) + u" ADD CONSTRAINT " +
                    cat.Quote(index.m_strName) + u" PRIMARY KEY (" + strColumns + u")");
        return;
    }
    // SQLite adds no primary key to an existing table: a unique index keeps the key's rule.
    const bool bUnique = index.m_bUnique || index.m_bPrimaryKey;
    cat.Execute(CString(bUnique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + cat.Quote(index.m_strName) +
                u" ON " + cat.Quote(m_strName) + u" (" + strColumns + u")");
}

void Table::AppendIndex(const std::shared_ptr<Index>& pIndex)
{
    // Linked only after the index exists, because a linked index reacts to AppendColumn by
    // dropping and recreating itself.
    if (m_bStored) {
        CreateIndex(*pIndex);
        pIndex->m_pTable = weak_from_this();
    }
    m_indexes.push_back(pIndex);
}

void Table::Load()
{
    Catalog& cat = StoredCatalog();
    // Columns and indexes are replaced by new objects. Pointers a caller still holds stay valid
    // but no longer belong to the lists.
    m_columns.clear();
    m_indexes.clear();
    // Each row gives the name, the declared type and a nullable flag, in this order. Columns must
    // be read before the indexes, which copy type details from them.
    for (const auto& row : cat.Query(cat.Dialect().ColumnDetailsQuery(), m_strName)) {
        auto pCol = std::make_shared<Column>();
        pCol->m_strName = CString(row[0].AsText());
        pCol->m_eType = ParseColumnType(CString(row[1].AsText()), pCol->m_nDefinedSize, pCol->m_nPrecision, pCol->m_nScale);
        pCol->m_nAttributes = row[2].AsInt64() ? adColNullable : 0;
        pCol->m_pTable = weak_from_this();
        m_columns.push_back(std::move(pCol));
    }
    for (const auto& row : cat.Query(cat.Dialect().IndexesQuery(), m_strName)) {
        const CString strIndex(row[0].AsText());
        // The query gives one row per index column, and a new index starts when the name changes.
        // Two rows for IX_A followed by one for IX_B make two indexes, so the rows of an index
        // must come together.
        if (m_indexes.empty() || m_indexes.back()->m_strName != strIndex) {
            auto pIndex = std::make_shared<Index>();
            pIndex->m_strName = strIndex;
            pIndex->m_bPrimaryKey = row[1].AsInt64() != 0;
            pIndex->m_bUnique = row[2].AsInt64() != 0;
            pIndex->m_pTable = weak_from_this();
            m_indexes.push_back(std::move(pIndex));
        }
        // Index columns are separate objects with no table link. Renaming one runs no statement,
        // and renaming a table's column does not change them before the next Load.
        auto pCol = std::make_shared<Column>();
        pCol->m_strName = CString(row[3].AsText());
        for (const auto& p : m_columns)
            if (p->m_strName == pCol->m_strName) {
                pCol->m_eType = p->m_eType;
                pCol->m_nDefinedSize = p->m_nDefinedSize;
                pCol->m_nAttributes = p->m_nAttributes;
            }
        m_indexes.back()->m_columns.push_back(std::move(pCol));
    }
}

void Table::Refresh() { Load(); }

void Table::AlterColumn(const CString& strName, ado::DataTypeEnum eType, LONG nSize, LONG nAttributes, BYTE nPrecision,
                        BYTE nScale)
{
    Catalog& cat = StoredCatalog();
    const CDbDialect& d = cat.Dialect();
    // Checked before anything is sent, so an unsupported type leaves the table untouched. After a
    // successful change the loaded columns still show the old type until Refresh.
    const CString strType = ColumnTypeName(d, eType, nSize, nPrecision, nScale);
    if (strType.IsEmpty())
        throw _com_error(E_INVALIDARG, CString(u"qel.adox"), CString(u"The column \"") + strName + u"\" has a type that cannot be stored");
    // The lookup ignores case; from here on the name is used in the spelling that was loaded.
    const CString strColumn = GetColumn(strName)->m_strName;
    const bool bNullable = (nAttributes & adColNullable) != 0;
    try {
        if (d.GetKind() == DbDialectKind::SQLite) {
            // SQLite has no statement that changes a column's type, so the table is rebuilt.
            RebuildSQLiteTableColumn(cat.Connection().GetDbConnection(), m_strName, strColumn, strType, bNullable);
            return;
        }
        // The dialect may need several statements for one change; they run in the order given.
        for (const CString& strSql : d.AlterColumn(m_strName, strColumn, strType, bNullable)) cat.Execute(strSql);
    } catch (const CDBException& e) {
        cat.Connection().Raise(e);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Catalog

void Catalog::PutActiveConnection(const std::shared_ptr<ado::Connection>& pConnection)
{
    // The loaded state belongs to the old connection and is dropped; names are read again on next
    // use. Tables handed out earlier still point to this catalog, so their statements go to the
    // new connection.
    m_pConnection = pConnection;
    m_bLoaded = false;
    m_tables.clear();
}

ado::Connection& Catalog::Connection() const
{
    // Dialect, Quote, Query and Execute all come through here, so using a catalog without a
    // connection ends in this error instead of a null access.
    if (!m_pConnection)
        throw _com_error(static_cast<HRESULT>(0x800A0E7Du), CString(u"qel.adox"),
                         CString(u"The connection cannot be used to perform this operation."));
    return *m_pConnection;
}

const CDbDialect& Catalog::Dialect() const { return Connection().GetDbConnection().GetDialect(); }

CString Catalog::Quote(const CString& strName) const
{
    try {
        return Dialect().QuoteIdentifier(strName);
    } catch (const CDBException& e) {
        // A name the dialect refuses to quote is reported like any other database error.
        Connection().Raise(e);
    }
}

std::vector<std::vector<CDbValue>> Catalog::Query(const CString& strSql, const CString& strParam) const
{
    // The parameter is always bound, so the statement needs a marker for it. LoadNames calls Rows
    // directly because its query has none.
    return Rows(Connection(), strSql, &strParam);
}

void Catalog::Execute(const CString& strSql) const
{
    Connection().Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
}

void Catalog::LoadNames()
{
    if (m_bLoaded) return;
    m_names.clear();
    for (const auto& row : Rows(Connection(), Dialect().TablesQuery(), nullptr)) m_names.emplace_back(row[0].AsText());
    // Set last, so that a failed query is tried again on the next call.
    m_bLoaded = true;
}

void Catalog::RefreshTables()
{
    m_bLoaded = false;
    // Tables fetched afterwards are new objects, even for names that were in use before.
    m_tables.clear();
    LoadNames();
}

LONG Catalog::GetTableCount()
{
    LoadNames();
    return static_cast<LONG>(m_names.size());
}

std::shared_ptr<Table> Catalog::GetTable(LONG nIndex)
{
    LoadNames();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_names.size())
        throw _com_error(adErrItemNotFound, CString(u"qel.adox"), NotFoundText());
    // The index only selects a name; the lookup by name then finds or creates the object.
    return GetTable(m_names[static_cast<size_t>(nIndex)]);
}

std::shared_ptr<Table> Catalog::GetTable(const CString& strName)
{
    LoadNames();
    const CString* pName = nullptr;
    // An exact match wins over one that differs only in case, since PostgreSQL can hold both Users
    // and users. The second pass runs only when the first finds nothing.
    for (const CString& n : m_names)
        if (n == strName) pName = &n;
    if (!pName)
        for (const CString& n : m_names)
            if (DbEqualsNoCase(n.view(), strName.view())) pName = &n;
    if (!pName) {
        Connection().Raise(adErrItemNotFound, NotFoundText());
    }
    // Repeated calls share one object, so a change made through one pointer is seen through the
    // others.
    for (const auto& p : m_tables)
        if (p->m_strName == *pName) return p;
    auto pTable = std::make_shared<Table>();
    pTable->m_strName = *pName;
    // The weak link works only if the catalog itself is owned by a shared_ptr; otherwise it stays
    // empty and Load fails.
    pTable->m_pCatalog = weak_from_this();
    // Must precede Load, which asks StoredCatalog for the connection. The table is cached only
    // after Load, so a failed read leaves nothing half filled in the list.
    pTable->m_bStored = true;
    pTable->Load();
    m_tables.push_back(pTable);
    return pTable;
}

void Catalog::AppendTable(const std::shared_ptr<Table>& pTable)
{
    pTable->m_pCatalog = weak_from_this();
    pTable->m_bStored = true;  // for the definitions; undone when the statement fails
    // SQLite adds no primary key to a table that exists: a new table declares its key.
    const bool bKeyInTable = Dialect().GetKind() == DbDialectKind::SQLite;
    try {
        CString strDefs;
        for (const auto& pCol : pTable->m_columns)
            strDefs += (strDefs.IsEmpty() ? CString() : CString(u", ")) + pTable->ColumnDefinition(*pCol);
        for (const auto& pIndex : pTable->m_indexes) {
            // Other indexes, and keys on PostgreSQL, are created by separate statements after the
            // table.
            if (!bKeyInTable || !pIndex->m_bPrimaryKey) continue;
            CString strColumns;
            for (const auto& pCol : pIndex->m_columns)
                strColumns += (strColumns.IsEmpty() ? CString() : CString(u", ")) + Quote(pCol->m_strName);
            // The leading comma relies on at least one column before it. For a column Id and a key
            // PK, names shown unquoted, the text becomes Id INT NOT NULL, CONSTRAINT PK PRIMARY
            // KEY (Id).
            strDefs += CString(u", CONSTRAINT ") + Quote(pIndex->m_strName) + u" PRIMARY KEY (" + strColumns + u")";
        }
        Execute(CString(u"CREATE TABLE ") + Quote(pTable->m_strName) + u" (" + strDefs + u")");
    } catch (...) {
        // Takes the mark back, so the caller can correct the definition and append the same object
        // again.
        pTable->m_bStored = false;
        throw;
    }
    // The links are set only now that the table exists, because a linked column sends its rename
    // to the database.
    for (const auto& pCol : pTable->m_columns) pCol->m_pTable = pTable;
    for (const auto& pIndex : pTable->m_indexes) {
        // The CREATE TABLE statement already declared this key; creating it again would add a
        // second index.
        if (bKeyInTable && pIndex->m_bPrimaryKey) continue;
        pTable->CreateIndex(*pIndex);
        pIndex->m_pTable = pTable;
    }
    // If the names were not read yet, the next LoadNames finds the new table in the database by
    // itself.
    if (m_bLoaded) m_names.push_back(pTable->m_strName);
    // From now on the table describes what the database made of the definition.
    pTable->Load();
    // Caches the caller's own object, so GetTable returns it instead of building a second one.
    m_tables.push_back(pTable);
}

}  // namespace adox
