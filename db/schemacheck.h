// The create-and-check engine: brings a database in line with a set of schema declarations, in either
// dialect. It creates missing tables with their keys, adds missing columns, reports existing columns that
// differ without changing them, puts declared primary keys in place, writes the declared rows and creates
// or replaces the declared indexes. It never drops a table or a column; a run over an up-to-date
// database changes nothing but its constant rows.
//
// The changes of a run are one transaction, begun at the first change: a run that fails part-way keeps
// none of them, so a table is never left without its rows and the next run starts from the same state. A
// failed statement is logged under the script's name, reported with a "FAILED:" line and ends the run;
// lines that report changes are kept only when the changes are.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/dbvalue.h"
#include "db/schemadecl.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CDBException;
class CDbConnection;
class CDbDialect;

struct CSchemaDecls {
    // Table after table, each table's columns in the order a new table gets them.
    std::span<const CSchemaColumnDecl> m_columns;
    std::span<const CSchemaIndexDecl> m_indexes;
    std::vector<CSchemaDataDecl> m_data;
    // The name the run's failures are logged under.
    const char16_t* m_pszScriptName;
    // The three lines that close the report of a run that kept its changes.
    std::vector<CString> m_banner;
};

// Where the run's lines and failures go (the database layer logs nothing itself).
class ISchemaCheckLog {
public:
    enum class LineKind { Change, ToCheck, Failure, Banner };
    virtual ~ISchemaCheckLog() = default;
    virtual void LogLine(LineKind eKind, const CString& strLine) = 0;
    // A statement of the run failed; strScriptName names the run.
    virtual void LogDbException(const CDBException& e, const CString& strScriptName) = 0;
    virtual void LogUnknownError(const CString& strScriptName) = 0;
};

// The name an index has in the database: index names are one name space per schema in PostgreSQL, not
// per table, so the table's name goes in front (in every dialect, so that one database moves to another).
CString SchemaIndexName(const CString& strTable, const CString& strIndex);

class CSchemaCheck {
public:
    CSchemaCheck(CSchemaDecls decls, ISchemaCheckLog& log);
    virtual ~CSchemaCheck() = default;

    // True when the run completed and kept its changes (a key that cannot be made is a TO CHECK report,
    // not a failure). False when the run failed; nothing is kept then.
    bool Run(CDbConnection& conn);

    const std::vector<CString>& GetReport() const { return m_report; }
    // Statements of this run that changed the database and were kept.
    int GetChangeCount() const { return m_nChanges; }

    // The declaration of one column, names compared without regard to case (as the original database
    // does); null when the table has no such column.
    static const CSchemaColumnDecl* FindColumnDecl(std::span<const CSchemaColumnDecl> decls, std::u16string_view table,
                                                   std::u16string_view column);

protected:
    // A default row about to be inserted: the user may add fields.
    virtual void OnDefaultRow(const CSchemaDataDecl& /*data*/, std::vector<CString>& /*fields*/,
                              std::vector<CDbValue>& /*values*/)
    {
    }
    // After the indexes, inside the run's transaction: steps of the user's own.
    virtual void AfterIndexes() {}

    // For the user's steps.
    bool HasTable(const CString& strTable) const;
    CDbConnection& Connection() const { return *m_pConn; }
    const CDbDialect& Dialect() const { return *m_pDialect; }
    CString Q(const CString& strName) const;
    void BeginChanges();
    void CountChange() { ++m_nChanges; }
    // Logs the exception, reports the failure line and ends the run.
    [[noreturn]] void FailWith(const CDBException& e, const CString& strFailure);

private:
    struct CTableDecl {
        CString m_strName;
        std::vector<const CSchemaColumnDecl*> m_columns;
    };
    struct CExistingColumn {
        CString m_strName;
        CString m_strType;
        bool m_bNullable = true;
        bool m_bHasDefault = false;
        CString m_strDefault;
        bool m_bIdentity = false;
    };
    using LineKind = ISchemaCheckLog::LineKind;
    struct CLine {
        CString m_strText;
        LineKind m_eKind;
    };
    struct CRunFailed {};  // thrown once a failure is logged and reported

    std::vector<CTableDecl> DeclaredTables() const;
    void ReadCatalogue();
    void CheckTable(const CTableDecl& table);
    void CreateTable(const CTableDecl& table);
    void CheckColumn(const CTableDecl& table, const CSchemaColumnDecl& decl, const CExistingColumn& existing,
                     const std::vector<CString>& currentKey);
    void PutKeyInPlace(const CTableDecl& table, const CString& strActual, const std::vector<CString>& currentKey);
    void RebuildSQLiteTable(const CTableDecl& table, const CString& strActual, const std::vector<CString>& added,
                            bool bKey);
    bool CanMakeKey(const CTableDecl& table, const CString& strActual, const std::vector<CString>& existingNames);
    void AddConfigurationRows();
    void AddDefaultRows();
    void SetConstantRows();
    void InsertRow(const CString& strTable, std::vector<CString> fields,
                   std::vector<CDbValue> values, const std::vector<bool>& now, const CString& strFailure);
    void CheckIndexes();
    // The table's name as the database has it; the declared one when it has none.
    CString ActualName(const CString& strTable) const;

    // The key the table has: its primary key, or in SQLite the unique index that stands for a declared key
    // of several columns around an identity.
    std::vector<CString> CurrentKey(const CTableDecl& table, const CString& strActual);
    std::vector<CString> DeclaredKey(const CTableDecl& table) const;
    std::vector<CString> PhysicalKey(const CTableDecl& table) const;
    bool NeedsKeyIndex(const CTableDecl& table) const;
    static CString KeyText(const std::vector<CString>& columns);
    CString QuotedList(const std::vector<CString>& columns) const;

    CString ColumnDefinition(const CSchemaColumnDecl& decl, bool bWithKey) const;
    CString ColumnTypeOf(const CSchemaColumnDecl& decl) const;
    CString DefaultOf(const CSchemaColumnDecl& decl) const;
    CString TableBody(const CTableDecl& table) const;
    std::vector<CString> CreateStatements(const CTableDecl& table, const CString& strName) const;
    bool IsAddableColumn(const CSchemaColumnDecl& decl) const;

    // Runs a statement that changes the database, in the run's transaction; on failure logs it, reports
    // the failure lines and ends the run.
    void Change(const CString& strSql, const std::vector<CString>& failures);
    void Change(const CString& strSql, const CString& strFailure) { Change(strSql, std::vector<CString>{strFailure}); }
    void Fail(const CString& strFailure);
    void Report(const CString& strLine, LineKind eKind);
    void Finish(bool bKept);

    CSchemaDecls m_decls;
    ISchemaCheckLog& m_log;
    // The DataId column of the tables with configuration or constant rows, after their own columns.
    std::vector<CSchemaColumnDecl> m_dataIdColumns;
    CDbConnection* m_pConn = nullptr;
    const CDbDialect* m_pDialect = nullptr;
    bool m_bSQLite = true;
    std::map<std::u16string, CString> m_existingTables;  // lower-case name -> name as the database has it
    std::map<std::u16string, bool> m_created;           // lower-case name -> created in this run
    // The catalogue as the run found it, by lower-case table name (read once: one query each).
    std::map<std::u16string, std::vector<CExistingColumn>> m_existingColumns;
    std::map<std::u16string, std::vector<CString>> m_existingKeys;
    std::vector<CLine> m_lines;     // the report in the order of the original
    std::vector<CLine> m_keyLines;  // the key pass's lines, found during the column pass and reported after it
    std::vector<CString> m_report;
    int m_nChanges = 0;
};
