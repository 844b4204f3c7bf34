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

#include "db/connectstring.h"
#include "db/dbconnection.h"

inline const char* const kBackends[] = {"sqlite", "pgsql"};

class CDbBackendTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        static std::atomic<int> s_nCounter{0};
        const std::string strTag = std::to_string(getpid()) + "_" + std::to_string(++s_nCounter);
        m_bPg = std::string(GetParam()) == "pgsql";
        if (!m_bPg) {
            m_dir = std::filesystem::temp_directory_path() / ("qeldb_" + strTag);
            std::filesystem::create_directories(m_dir);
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
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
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
    std::filesystem::path m_dir;
    CString m_strConnect;
    CDbOpenOptions m_options;
    std::unique_ptr<CDbConnection> m_pConn;
};

#define QEL_INSTANTIATE_BACKENDS(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(kBackends),                                 \
                             [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); })
