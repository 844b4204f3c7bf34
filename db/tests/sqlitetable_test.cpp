// Changing a column of a SQLite table: the CREATE statement rewritten with only that column's type and
// nullability changed, and the rebuild that keeps rows, constraints, indexes, triggers, the AUTOINCREMENT
// counter and the connection's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "db/connectstring.h"
#include "db/sqlite/sqlitetable.h"

namespace {

TEST(SQLiteTableRewrite, OnlyTheColumnsTypeAndNullabilityChange)
{
    struct Case {
        const char16_t* pszCreate;
        bool bNullable;
        const char16_t* pszExpected;  // nullptr: refused
    };
    const Case cases[] = {
        {u"CREATE TABLE \"T\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Code\" NVARCHAR(10) COLLATE NOCASE UNIQUE, "
         u"\"Qty\" INT CHECK (\"Qty\" >= 0))",
         true,
         u"CREATE TABLE \"T_new\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Code\" NVARCHAR(40) COLLATE NOCASE UNIQUE, "
         u"\"Qty\" INT CHECK (\"Qty\" >= 0))"},
        // A named NOT NULL with its conflict clause goes as a whole; the default stays.
        {u"CREATE TABLE T (Code NVARCHAR(10) CONSTRAINT nn NOT NULL ON CONFLICT FAIL DEFAULT 'x', B INT)", true,
         u"CREATE TABLE \"T_new\" (Code NVARCHAR(40)  DEFAULT 'x', B INT)"},
        // NULL as a default or a foreign key's action is no constraint; NOT DEFERRABLE is no NOT NULL.
        {u"CREATE TABLE T (Code TEXT DEFAULT NULL REFERENCES P (ID) ON DELETE SET NULL NOT DEFERRABLE)", false,
         u"CREATE TABLE \"T_new\" (Code NVARCHAR(40) NOT NULL DEFAULT NULL REFERENCES P (ID) ON DELETE SET NULL NOT DEFERRABLE)"},
        {u"CREATE TABLE T (Code INT NULL DEFAULT -1 CHECK (Code IS NOT NULL))", false,
         u"CREATE TABLE \"T_new\" (Code NVARCHAR(40) NOT NULL  DEFAULT -1 CHECK (Code IS NOT NULL))"},
        // Names in any quoting, found without regard to case; a comment after the type stays a comment.
        {u"create table [T] (\"x\" INT, [code] varchar(5) -- the code\n, `y` INT)", false,
         u"CREATE TABLE \"T_new\" (\"x\" INT, [code] NVARCHAR(40) NOT NULL -- the code\n, `y` INT)"},
        // Table constraints, options and columns without a type.
        {u"CREATE TABLE T (a, code NOT NULL, PRIMARY KEY (a, code), UNIQUE (code) ON CONFLICT IGNORE) WITHOUT ROWID", true,
         u"CREATE TABLE \"T_new\" (a, code NVARCHAR(40) , PRIMARY KEY (a, code), UNIQUE (code) ON CONFLICT IGNORE) WITHOUT ROWID"},
        {u"CREATE TABLE T (Code TEXT, Len INT GENERATED ALWAYS AS (length(Code)) STORED)", true,
         u"CREATE TABLE \"T_new\" (Code NVARCHAR(40), Len INT GENERATED ALWAYS AS (length(Code)) STORED)"},
        {u"CREATE VIRTUAL TABLE T USING fts5(Code)", true, nullptr},
        {u"CREATE TABLE T (Other TEXT, CONSTRAINT Code CHECK (Other <> ''))", true, nullptr},
        {u"CREATE TABLE T (Code TEXT", true, nullptr},
    };
    for (const Case& c : cases) {
        const CString strCreate(c.pszCreate);
        if (!c.pszExpected) {
            EXPECT_THROW(RewriteCreateTableColumn(strCreate, CString(u"\"T_new\""), CString(u"Code"),
                                                  CString(u"NVARCHAR(40)"), c.bNullable),
                         CDBException)
                << strCreate.ToUtf8();
            continue;
        }
        EXPECT_EQ(RewriteCreateTableColumn(strCreate, CString(u"\"T_new\""), CString(u"Code"), CString(u"NVARCHAR(40)"),
                                           c.bNullable),
                  CString(c.pszExpected))
            << strCreate.ToUtf8();
    }
}

class SQLiteRebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char szDir[] = "/tmp/qelrebuildXXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_dir = szDir;
        m_pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8((m_dir / "t.db").string())));
        // Made with plain SQL: every kind of constraint a column can carry, a generated column, an index, a
        // trigger, and a child table whose rows a DROP TABLE with foreign keys on would delete.
        m_pConn->ExecuteScript(CString(
            u"CREATE TABLE \"P\" (\"ID\" INTEGER PRIMARY KEY);"
            u"CREATE TABLE \"T\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Code\" NVARCHAR(10) COLLATE NOCASE UNIQUE,"
            u" \"Qty\" INT CHECK (\"Qty\" >= 0) DEFAULT 0, \"Parent\" INT REFERENCES \"P\" (\"ID\"), \"Note\" NVARCHAR(10),"
            u" \"Len\" INT AS (length(\"Note\")));"
            u"CREATE INDEX \"IX_T_Qty\" ON \"T\" (\"Qty\");"
            u"CREATE TABLE \"Log\" (\"Code\" TEXT);"
            u"CREATE TRIGGER \"T_Log\" AFTER INSERT ON \"T\" BEGIN INSERT INTO \"Log\" VALUES (NEW.\"Code\"); END;"
            u"CREATE TABLE \"C\" (\"TID\" INT REFERENCES \"T\" (\"ID\") ON DELETE CASCADE, \"N\" INT);"
            u"CREATE VIEW \"V\" AS SELECT \"Code\", \"Note\" FROM \"T\";"
            u"INSERT INTO \"P\" VALUES (1);"
            u"INSERT INTO \"T\" (\"Code\", \"Qty\", \"Parent\", \"Note\") VALUES ('abc', 1, 1, 'n1'), ('def', 2, NULL, 'n2'),"
            u" ('zzz', 3, 1, NULL);"
            u"DELETE FROM \"T\" WHERE \"Code\" = 'zzz';"
            u"INSERT INTO \"C\" VALUES (1, NULL), (2, 5);"));
    }

    void TearDown() override
    {
        m_pConn.reset();
        std::filesystem::remove_all(m_dir);
    }

    int64_t Value(const char16_t* pszSql) { return m_pConn->QueryValue(CString(pszSql)).AsInt64(); }

    // The SQLSTATE of a statement that must fail, empty when it ran.
    CString StateOf(const char16_t* pszSql)
    {
        try {
            m_pConn->Execute(CString(pszSql));
        } catch (const CDBException& e) {
            return e.m_strSqlState;
        }
        return CString();
    }

    // The SQLSTATE a rebuild fails with (its message in m_strError), empty when it ran.
    CString RebuildState(const char16_t* pszTable, const char16_t* pszColumn, const char16_t* pszType, bool bNullable)
    {
        m_strError.Empty();
        try {
            RebuildSQLiteTableColumn(*m_pConn, CString(pszTable), CString(pszColumn), CString(pszType), bNullable);
        } catch (const CDBException& e) {
            m_strError = e.m_strError;
            return e.m_strSqlState;
        }
        return CString();
    }

    void ExpectSettings(bool bForeignKeys, bool bLegacy)
    {
        EXPECT_EQ(m_pConn->GetSetting(DbConnectionSetting::ForeignKeys), bForeignKeys);
        EXPECT_EQ(m_pConn->GetSetting(DbConnectionSetting::LegacyAlterTable), bLegacy);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<CDbConnection> m_pConn;
    CString m_strError;
};

TEST_F(SQLiteRebuildTest, EveryOtherColumnKeepsItsConstraints)
{
    m_pConn->SetSetting(DbConnectionSetting::LegacyAlterTable, true);  // the caller's own choice stays
    ASSERT_EQ(RebuildState(u"T", u"Note", u"NVARCHAR(40)", true), CString()) << m_strError.ToUtf8();
    ExpectSettings(true, true);
    m_pConn->SetSetting(DbConnectionSetting::LegacyAlterTable, false);

    EXPECT_EQ(Value(u"SELECT count(*) FROM \"T\""), 2);
    EXPECT_EQ(Value(u"SELECT count(*) FROM \"C\""), 2);  // no cascade from the dropped table
    EXPECT_NE(m_pConn->QueryValue(CString(u"SELECT sql FROM sqlite_master WHERE name = 'T'")).AsText().find(u"NVARCHAR(40)"),
              std::u16string::npos);
    struct Case {
        const char16_t* pszSql;
        const char16_t* pszState;  // empty: accepted
    };
    const Case cases[] = {
        {u"INSERT INTO \"T\" (\"Code\") VALUES ('ABC')", u"23505"},                    // NOCASE UNIQUE
        {u"INSERT INTO \"T\" (\"Code\", \"Qty\") VALUES ('q', -1)", u"23514"},        // CHECK
        {u"INSERT INTO \"T\" (\"Code\", \"Parent\") VALUES ('r', 99)", u"23503"},     // foreign key
        {u"INSERT INTO \"C\" VALUES (42, 0)", u"23503"},                             // the child's key to T
        {u"INSERT INTO \"T\" (\"Code\", \"Note\") VALUES ('s', 'a note longer than ten')", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(StateOf(c.pszSql), CString(c.pszState)) << CString(c.pszSql).ToUtf8();
    // The new row: default, generated column, trigger, and an id past the deleted one.
    EXPECT_EQ(Value(u"SELECT \"Qty\" FROM \"T\" WHERE \"Code\" = 's'"), 0);
    EXPECT_EQ(Value(u"SELECT \"Len\" FROM \"T\" WHERE \"Code\" = 's'"), 22);
    EXPECT_EQ(Value(u"SELECT \"ID\" FROM \"T\" WHERE \"Code\" = 's'"), 4);
    EXPECT_EQ(Value(u"SELECT count(*) FROM \"Log\""), 4);
    EXPECT_EQ(Value(u"SELECT count(*) FROM sqlite_master WHERE name = 'IX_T_Qty'"), 1);
    EXPECT_EQ(Value(u"SELECT count(*) FROM \"V\""), 3);
    EXPECT_EQ(Value(u"SELECT count(*) FROM sqlite_master WHERE name LIKE '%qel_rebuild%'"), 0);
}

TEST_F(SQLiteRebuildTest, AFailedRebuildReportsItsCauseAndChangesNoSetting)
{
    // Its own transaction: rows that break the new rule stop it, and nothing is changed.
    EXPECT_EQ(RebuildState(u"T", u"Parent", u"INT", false), CString(u"23502")) << m_strError.ToUtf8();
    EXPECT_FALSE(m_pConn->InTransaction());
    ExpectSettings(true, false);
    EXPECT_EQ(StateOf(u"INSERT INTO \"T\" (\"Code\") VALUES ('ok')"), CString());

    // Inside the caller's transaction: the cause, not a refused transaction, and the settings as they were.
    m_pConn->BeginTrans();
    EXPECT_EQ(RebuildState(u"C", u"N", u"INT", false), CString(u"23502")) << m_strError.ToUtf8();
    m_pConn->Rollback();
    ExpectSettings(true, false);

    // A table a foreign key refers to cannot be made again inside a transaction with foreign keys on.
    m_pConn->BeginTrans();
    EXPECT_EQ(RebuildState(u"T", u"Note", u"NVARCHAR(40)", true), CString(u"25001"));
    EXPECT_NE(m_strError.Find(u"\"C\""), -1) << m_strError.ToUtf8();
    EXPECT_EQ(Value(u"SELECT count(*) FROM \"C\""), 2);  // the transaction goes on
    m_pConn->Rollback();

    // A foreign key left broken is found before the commit.
    m_pConn->SetSetting(DbConnectionSetting::ForeignKeys, false);
    m_pConn->Execute(CString(u"INSERT INTO \"C\" VALUES (77, 0)"));
    m_pConn->SetSetting(DbConnectionSetting::ForeignKeys, true);
    EXPECT_EQ(RebuildState(u"T", u"Note", u"NVARCHAR(40)", true), CString(u"23503")) << m_strError.ToUtf8();
    ExpectSettings(true, false);
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT sql FROM sqlite_master WHERE name = 'T'")).AsText().find(u"NVARCHAR(40)"),
              std::u16string::npos);
}

}  // namespace
