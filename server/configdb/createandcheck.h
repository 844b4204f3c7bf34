// The create-and-check run of the configuration database: brings the database the instance is connected
// to in line with the declarations of configschema.h, in either dialect. It creates missing tables with
// their keys and fills those it created with their default rows, adds missing columns, reports existing
// columns that differ without changing them, puts declared primary keys in place, creates or replaces
// the declared indexes and converts two older general settings. It never drops a table or a column; a
// run over an up-to-date database changes nothing.
//
// Every line of its report goes to the log; statements that fail are logged as message 61363 under
// "QELCreateAndCheck.sql" and the run goes on.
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

    // False when the instance is not connected (nothing is run).
    bool Run();

    const std::vector<CString>& GetReport() const { return m_report; }
    // Statements of this run that changed the database.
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
    };

    void CheckTable(const CTableDecl& table);
    void CreateTable(const CTableDecl& table);
    void RebuildSQLiteTable(const CTableDecl& table, const CString& strActual, const std::vector<CExistingColumn>& existing,
                            const std::vector<CString>& added, bool bKeyChanged);
    void AddDefaultRows();
    void CheckIndexes();
    void ConvertSettings();

    std::vector<CExistingColumn> ReadColumns(const CString& strTable);
    void ReportColumnCheck(const CTableDecl& table, const CConfigColumnDecl& decl, const CExistingColumn& existing);

    CString ColumnDefinition(const CConfigColumnDecl& decl, bool bWithKey) const;
    CString ColumnTypeOf(const CConfigColumnDecl& decl) const;
    CString BinaryLiteral(const char16_t* pszNumber) const;
    CString TableBody(const CTableDecl& table) const;
    // The key the database should have, in the original "[a],[b]" form, and the columns it is made of.
    std::vector<CString> DeclaredKey(const CTableDecl& table) const;
    std::vector<CString> PhysicalKey(const CTableDecl& table) const;
    static CString KeyText(const std::vector<CString>& columns);
    bool IsAddableColumn(const CConfigColumnDecl& decl) const;

    bool Exec(const CString& strSql);
    void Report(const CString& strLine, bool bWarning = false);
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
    std::vector<CString> m_report;
    int m_nChanges = 0;
};

// The runner of the start-up: logs "Running QELCreateAndCheck.sql" (as a warning and on the splash
// window), opens an instance of its own (writable, errors not shown, connected at once) and runs the
// check on it. The application runs it before loading the configuration and again when loading fails.
class CSplashWindow;
void RunCreateAndCheckScript(CSplashWindow* pSplashWindow = nullptr,
                             std::function<CString(const CString& strAccount)> passwordSource = {});
