// What differs between the two SQL dialects, in one place. Statements are written once in the subset both
// accept (double-quoted identifiers, LIMIT, COALESCE, CASE, the qel_ helper functions); only DDL types,
// identity columns, upserts, date arithmetic, catalog queries, triggers and identifier quoting live here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

enum class DbDialectKind { SQLite, PgSql };

// Column types of the schemas, named after what the system stores.
enum class DbColumnType {
    Int,        // 32-bit integer
    BigInt,     // 64-bit integer
    Bit,        // 0/1 flag that takes part in arithmetic: a small integer
    Double,
    Text,       // text compared exactly
    TextNoCase, // text compared case-insensitively (the default comparison of the original database)
    DateTime,   // UTC, to the millisecond
    Blob,
};

class CDbDialect {
public:
    static const CDbDialect& Get(DbDialectKind eKind);

    DbDialectKind GetKind() const { return m_eKind; }
    const char16_t* GetName() const;  // "sqlite" or "pgsql"

    // Every identifier that reaches SQL goes through here: "name" with embedded quotes doubled. Refuses an
    // empty name, U+0000, a lone surrogate and (PostgreSQL) names over 63 bytes, which it would cut short.
    CString QuoteIdentifier(const CString& strName) const;
    // The names quoted and joined by ", " (a column list).
    CString QuoteIdentifiers(const std::vector<CString>& names) const;
    // schema.table, each part quoted; an empty schema gives the table alone.
    CString QuoteQualified(const CString& strSchema, const CString& strName) const;
    int GetMaxIdentifierBytes() const;  // 0: no limit

    // Rewrites a caller-written fragment in the original style (filters, sorts, table texts): [name] becomes
    // a quoted identifier, N'..' a plain literal, the schema prefix [dbo]. is dropped. Literals are left alone.
    CString TranslateFragment(const CString& strFragment) const;

    // Values written into a statement's text where they cannot be bound (conditions built as text): a
    // text between quotes with its quotes doubled; PostgreSQL gets an escape-string literal with the
    // backslashes doubled too, so that the text reads the same whatever standard_conforming_strings says.
    // Refuses U+0000 and a lone surrogate, as QuoteIdentifier does.
    CString QuoteText(const CString& strText) const;
    // A date-time (the OLE day count, UTC) that compares with a DateTime column.
    CString DateTimeLiteral(double dtOle) const;

    // DDL.
    CString ColumnType(DbColumnType eType) const;
    // A parameter marker that carries the column type where the statement gives it none (the select list
    // of an INSERT .. SELECT): PostgreSQL takes an untyped parameter there for text.
    CString TypedParameter(DbColumnType eType) const;
    // "name" <integer identity primary key>: ids are assigned by the database and never reused.
    CString IdentityColumn(const CString& strName) const;
    // DROP TABLE IF EXISTS "name", quoted like every other identifier.
    CString DropTableIfExists(const CString& strTable) const;
    // Statements that raise the identity counter of the table's identity column to nMinimum when it is
    // lower, so that the next id the database gives lies above nMinimum. Rows inserted with explicit ids
    // are not counted by PostgreSQL's counter: raise it above them. The names are the schema's own.
    std::vector<CString> RaiseIdentity(const CString& strTable, const CString& strColumn, int64_t nMinimum) const;
    // One row (the last id the table's identity column gave, NULL or no row before the first) or none.
    CString CurrentIdentityQuery(const CString& strTable, const CString& strColumn) const;

    // INSERT .. ON CONFLICT (keys) DO UPDATE SET the other columns; parameters in column order. Needs a
    // unique key over the key columns.
    CString Upsert(const CString& strTable, const std::vector<CString>& keys, const std::vector<CString>& columns) const;

    // The number's integer part as an integer, cut toward zero (a plain cast rounds in PostgreSQL).
    CString TruncateToInt(const CString& strNumberSql) const;
    // Date arithmetic with T-SQL's units (year, quarter, month, dayofyear, day, week, hour, minute, second,
    // millisecond and their abbreviations) over the shared helper functions.
    CString DateAdd(const CString& strUnit, const CString& strNumberSql, const CString& strDateSql) const;
    CString DateDiff(const CString& strUnit, const CString& strStartSql, const CString& strEndSql) const;
    CString UtcNow() const;  // the current UTC time to the millisecond
    // Builds the index again from its table's rows.
    CString RebuildIndex(const CString& strIndex) const;
    // A new random value in [0, 1) each time the expression is evaluated (each row).
    CString RandomFraction() const;

    // Catalog queries; each takes the unquoted table name as its one parameter.
    CString TableExistsQuery() const;      // one row when the table exists in the current schema
    CString ColumnsQuery() const;          // rows (column name), in table order
    CString PrimaryKeyQuery() const;       // rows (column name), in key order
    // The catalog of the schema maintenance (the ADOX-shaped layer). Names are compared exactly; callers
    // that look names up without regard to case read the lists.
    CString TablesQuery() const;           // rows (table name) of the current schema; no parameter
    CString ColumnDetailsQuery() const;    // rows (column name, type as declared, nullable 0/1), table order
    // rows (index name, primary key 0/1, unique 0/1, column name), by index name and key position
    CString IndexesQuery() const;
    // The same for every table of the current schema at once (no parameter): rows (table name, column
    // name, type as declared, nullable 0/1, default as the catalogue keeps it or NULL, identity 0/1) by
    // table and column order, and rows (table name, column name) of the primary keys by table and key
    // order. An identity column is one whose values the database numbers and never reuses.
    CString AllColumnDetailsQuery() const;
    CString AllPrimaryKeysQuery() const;
    // Takes the table name: one row (name) of the table's primary-key constraint, none without a key.
    CString PrimaryKeyConstraintQuery() const;
    // Takes the trigger name: one row (table name, definition; PostgreSQL adds its function's body).
    CString TriggerQuery() const;
    CString ViewExistsQuery() const;       // takes the view name: one row when the view exists
    // PostgreSQL: changes a column's type (a cast from the old one) and nullability. SQLite cannot alter a
    // column; its callers rebuild the table.
    std::vector<CString> AlterColumn(const CString& strTable, const CString& strColumn, const CString& strType,
                                     bool bNullable) const;

    // A row trigger that runs strBody (statements that may read NEW."col") after each insert, or after each
    // update of one of the given columns (all columns when none are given).
    std::vector<CString> CreateAfterRowTrigger(const CString& strName, const CString& strTable, bool bInsert,
                                               const std::vector<CString>& updateColumns, const CString& strBody) const;
    std::vector<CString> DropTrigger(const CString& strName, const CString& strTable) const;

    // One column of the row being written set to an expression over that row (NEW."col"); with a
    // condition (over NEW and, for updates, OLD) only where it holds.
    struct SRowAssignment {
        CString strColumn;
        CString strExpression;
        CString strCondition;
    };
    // A row trigger that keeps computed columns of the row being written: after each insert, or after each
    // update that names one of the given columns (also when the value stays). Rows are found again by the
    // key column. PostgreSQL sets the values before the row is stored; SQLite updates the row afterwards,
    // and only where a value differs, so that its own updates fire no further work.
    std::vector<CString> CreateComputeRowTrigger(const CString& strName, const CString& strTable, bool bInsert,
                                                 const std::vector<CString>& updateColumns,
                                                 const std::vector<SRowAssignment>& assignments,
                                                 const CString& strKeyColumn) const;

private:
    explicit CDbDialect(DbDialectKind eKind) : m_eKind(eKind) {}
    CString ValidateUnit(const CString& strUnit) const;
    // "INSERT", or "UPDATE" with "OF" and the columns when some are given.
    CString TriggerEvent(bool bInsert, const std::vector<CString>& updateColumns) const;

    DbDialectKind m_eKind;
};
