// The create-and-check run of the configuration database: brings the database the instance is connected
// to in line with the declarations of configschema.h, in either dialect. It creates missing tables with
// their keys and fills those it created with their default rows, adds missing columns, reports existing
// columns that differ without changing them, puts declared primary keys in place, creates or replaces
// the declared indexes and converts two older general settings. It never drops a table or a column; a
// run over an up-to-date database changes nothing.
//
// The changes of a run are one transaction, begun at the first change: a run that fails part-way keeps
// none of them, so a table is never left without its default rows and the next run starts from the same
// state. A failed statement is logged as message 61363 under "QELCreateAndCheck.sql", reported with a
// "FAILED:" line and ends the run; lines that report changes are kept only when the changes are.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cstring.h"

class CQelDbODBC;
class CDbConnection;
class CDbDialect;
struct CConfigColumnDecl;

class CConfigDbCreateAndCheck {
public:
    // The operation name under which the run's failures are logged.
    static constexpr const char16_t* kScriptName = u"QELCreateAndCheck.sql";

    explicit CConfigDbCreateAndCheck(CQelDbODBC& db);

    // The initial password of a default account (its Name) in stored (encrypted) form; empty leaves the
    // account without one. The installation supplies them; the declarations hold none.
    void SetInitialPasswordSource(std::function<CString(const CString& strAccount)> source)
    {
        m_passwordSource = std::move(source);
    }

    // True when the run completed and kept its changes (a key that cannot be made is a TO CHECK report,
    // not a failure). False when the instance is not connected or the run failed; nothing is kept then.
    bool Run();

    const std::vector<CString>& GetReport() const { return m_report; }
    // Statements of this run that changed the database and were kept.
    int GetChangeCount() const { return m_nChanges; }

private:
    struct CTableDecl {
        CString m_strName;
        std::vector<const CConfigColumnDecl*> m_columns;
    };
    struct CExistingColumn {
        CString m_strName;
        CString m_strType;
        bool m_bNullable = true;
        bool m_bHasDefault = false;
        CString m_strDefault;
        bool m_bIdentity = false;
    };
    // Lines of changes are kept only with the changes; TO CHECK lines are warnings, failures errors.
    enum class LineKind { Change, ToCheck, Failure, Banner };
    struct CLine {
        CString m_strText;
        LineKind m_eKind;
    };
    struct CRunFailed {};  // thrown once a failure is logged and reported

    void ReadCatalogue();
    void CheckTable(const CTableDecl& table);
    void CreateTable(const CTableDecl& table);
    void CheckColumn(const CTableDecl& table, const CConfigColumnDecl& decl, const CExistingColumn& existing,
                     const std::vector<CString>& currentKey);
    void PutKeyInPlace(const CTableDecl& table, const CString& strActual, const std::vector<CString>& currentKey);
    void RebuildSQLiteTable(const CTableDecl& table, const CString& strActual, const std::vector<CString>& added, bool bKey);
    bool CanMakeKey(const CTableDecl& table, const CString& strActual, const std::vector<CString>& existingNames);
    void AddDefaultRows();
    void CheckIndexes();
    void ConvertSettings();

    // The key the table has: its primary key, or in SQLite the unique index that stands for a declared key
    // of several columns around an identity.
    std::vector<CString> CurrentKey(const CTableDecl& table, const CString& strActual);
    std::vector<CString> DeclaredKey(const CTableDecl& table) const;
    std::vector<CString> PhysicalKey(const CTableDecl& table) const;
    bool NeedsKeyIndex(const CTableDecl& table) const;
    static CString KeyText(const std::vector<CString>& columns);
    CString QuotedList(const std::vector<CString>& columns) const;

    CString ColumnDefinition(const CConfigColumnDecl& decl, bool bWithKey) const;
    CString ColumnTypeOf(const CConfigColumnDecl& decl) const;
    CString DefaultOf(const CConfigColumnDecl& decl) const;
    CString TableBody(const CTableDecl& table) const;
    std::vector<CString> CreateStatements(const CTableDecl& table, const CString& strName) const;
    bool IsAddableColumn(const CConfigColumnDecl& decl) const;

    // Runs a statement that changes the database, in the run's transaction; on failure logs it, reports
    // the failure lines and ends the run.
    void Change(const CString& strSql, const std::vector<CString>& failures);
    void Change(const CString& strSql, const CString& strFailure) { Change(strSql, std::vector<CString>{strFailure}); }
    void BeginChanges();
    void Fail(const CString& strFailure);
    void Report(const CString& strLine, LineKind eKind);
    void Finish(bool bKept);
    CString Q(const CString& strName) const;

    CQelDbODBC& m_db;
    CDbConnection* m_pConn = nullptr;
    const CDbDialect* m_pDialect = nullptr;
    bool m_bSQLite = true;
    std::function<CString(const CString&)> m_passwordSource;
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

// The runner of the start-up: logs "Running QELCreateAndCheck.sql" (as a warning and on the splash
// window), opens an instance of its own (writable, errors not shown, connected at once) and runs the
// check on it. False when the database cannot be opened or the run failed (both logged). The application
// runs it before loading the configuration and again when loading fails.
class CSplashWindow;
bool RunCreateAndCheckScript(CSplashWindow* pSplashWindow = nullptr,
                             std::function<CString(const CString& strAccount)> passwordSource = {});
