// The backends the behaviour suites run on: the embedded SQLite file always, PostgreSQL through psqlODBC
// when QEL_TEST_PGSQL holds a connection string (scripts/with-pgsql sets it; CI must).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "testsupport/tempdir.h"

inline const char* const kBackends[] = {"sqlite", "pgsql"};

class CDbBackendTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        static std::atomic<int> s_nCounter{0};
        const std::string strTag = std::to_string(getpid()) + "_" + std::to_string(++s_nCounter);
        m_bPg = std::string(GetParam()) == "pgsql";
        if (!m_bPg) {
            m_pTempDir = std::make_unique<CTempDir>();
            m_dir = m_pTempDir->Dir();
            m_strConnect = MakeSQLiteConnectString(CString::FromUtf8((m_dir / "test.db").string()));
        } else {
            const char* pszPg = std::getenv("QEL_TEST_PGSQL");
            if (!pszPg || !*pszPg) {
                const char* pszCi = std::getenv("CI");
                if (pszCi && std::string(pszCi) == "true")
                    FAIL() << "QEL_TEST_PGSQL is not set: CI must run the database tests against PostgreSQL "
                              "(run them under scripts/with-pgsql)";
                GTEST_SKIP() << "QEL_TEST_PGSQL is not set; run under scripts/with-pgsql to test the PostgreSQL backend";
            }
            m_strConnect = CString::FromUtf8(pszPg);
            m_options.m_strSchema = CString::FromUtf8("t_" + strTag);
        }
        m_pConn = CDbConnection::Open(m_strConnect, m_options);
    }

    void TearDown() override
    {
        if (m_pConn && m_bPg) {
            if (m_pConn->InTransaction()) m_pConn->Rollback();
            m_pConn->Execute(CString(u"DROP SCHEMA ") + m_pConn->GetDialect().QuoteIdentifier(m_options.m_strSchema) +
                             u" CASCADE");
        }
        m_pConn.reset();
        m_pTempDir.reset();
    }

    // A second connection to the same database and schema.
    std::unique_ptr<CDbConnection> OpenAnother() { return CDbConnection::Open(m_strConnect, m_options); }

    const CDbDialect& Dialect() const { return m_pConn->GetDialect(); }
    CString Q(const char16_t* psz) const { return Dialect().QuoteIdentifier(CString(psz)); }
    CString Type(DbColumnType e) const { return Dialect().ColumnType(e); }
    int64_t Count(const CString& strTable)
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Dialect().QuoteIdentifier(strTable)).AsInt64();
    }

    bool m_bPg = false;
    std::unique_ptr<CTempDir> m_pTempDir;  // SQLite only
    std::filesystem::path m_dir;
    CString m_strConnect;
    CDbOpenOptions m_options;
    std::unique_ptr<CDbConnection> m_pConn;
};

#define QEL_INSTANTIATE_BACKENDS(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(kBackends),                                 \
                             [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); })

// A database of its own on the test's PostgreSQL server, made empty as an administrator hands one over:
// its login owns it and has a schema of its own (so that a session's first schema is not public), and
// nothing else is in it; the test's login needs CREATEDB (scripts/with-pgsql gives it). Dropped again at
// the end.
class CEmptyPgDatabase {
public:
    CEmptyPgDatabase(const CString& strServer, const std::string& strPrefix) : m_strServer(strServer)
    {
        m_strName = CString::FromUtf8(strPrefix + "_" + std::to_string(getpid()));
        auto pServer = CDbConnection::Open(m_strServer);
        pServer->Execute(CString(u"DROP DATABASE IF EXISTS ") + pServer->GetDialect().QuoteIdentifier(m_strName));
        pServer->Execute(CString(u"CREATE DATABASE ") + pServer->GetDialect().QuoteIdentifier(m_strName));
        std::vector<CConnectStringPart> parts = ParseConnectString(m_strServer);
        for (CConnectStringPart& part : parts)
            if (part.m_strKey.CompareNoCase(u"Database") == 0) part.m_strValue = m_strName;
        m_strConnect = BuildConnectString(parts);
        Open()->Execute(CString(u"CREATE SCHEMA AUTHORIZATION CURRENT_USER"));
    }
    ~CEmptyPgDatabase()
    {
        try {
            auto pServer = CDbConnection::Open(m_strServer);
            pServer->Execute(CString(u"DROP DATABASE IF EXISTS ") + pServer->GetDialect().QuoteIdentifier(m_strName) +
                             u" WITH (FORCE)");
        } catch (const CDBException&) {
        }
    }
    CEmptyPgDatabase(const CEmptyPgDatabase&) = delete;
    CEmptyPgDatabase& operator=(const CEmptyPgDatabase&) = delete;

    const CString& Connect() const { return m_strConnect; }
    // A connection that puts nothing of ours in the database: neither the shared helpers nor citext.
    std::unique_ptr<CDbConnection> Open() const
    {
        CDbOpenOptions options;
        options.m_bCreateHelpers = false;
        return CDbConnection::Open(m_strConnect, options);
    }

private:
    CString m_strServer;
    CString m_strName;
    CString m_strConnect;
};

// In a test body: pDatabase becomes an empty database on the test's PostgreSQL server; the test is skipped
// without one (it fails under CI), or when the test's login cannot make databases.
#define QEL_MAKE_EMPTY_PGSQL_DATABASE(pDatabase, pszPrefix)                                                          \
    do {                                                                                                          \
        const char* pszPg = std::getenv("QEL_TEST_PGSQL");                                                        \
        if (!pszPg || !*pszPg) {                                                                                  \
            const char* pszCi = std::getenv("CI");                                                                \
            if (pszCi && std::string(pszCi) == "true") FAIL() << "QEL_TEST_PGSQL is not set (run under scripts/with-pgsql)"; \
            GTEST_SKIP() << "QEL_TEST_PGSQL is not set; run under scripts/with-pgsql";                            \
        }                                                                                                         \
        try {                                                                                                     \
            pDatabase = std::make_unique<CEmptyPgDatabase>(CString::FromUtf8(pszPg), pszPrefix);                 \
        } catch (const CDBException& e) {                                                                         \
            GTEST_SKIP() << "the test's login cannot make a database (CREATEDB): " << e.what();                   \
        }                                                                                                         \
    } while (false)
