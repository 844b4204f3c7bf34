// Insert and point-select throughput through the database layer against the bare sqlite3 API on the same
// kind of file (WAL, synchronous=NORMAL), with the same UTF-16 text. Goal: the layer costs at most 1.3x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "db/connectstring.h"
#include "db/dbconnection.h"

namespace {

constexpr int kRows = 100000;
const std::u16string kName = u"Agent name \u00e9\u00e8 with some text";

std::string TempFile(const char* pszTag)
{
    return (std::filesystem::temp_directory_path() / ("qeldbbench_" + std::to_string(getpid()) + "_" + pszTag + ".db")).string();
}

void RemoveDb(const std::string& strFile)
{
    for (const char* psz : {"", "-wal", "-shm"}) std::filesystem::remove(strFile + psz);
}

void Exec(sqlite3* pDb, const char* pszSql) { sqlite3_exec(pDb, pszSql, nullptr, nullptr, nullptr); }

sqlite3* OpenBare(const std::string& strFile)
{
    sqlite3* pDb = nullptr;
    sqlite3_open_v2(strFile.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Exec(pDb, "PRAGMA journal_mode=WAL");
    Exec(pDb, "PRAGMA synchronous=NORMAL");
    Exec(pDb, "PRAGMA cache_size=-65536");  // the whole file fits in SQLite's page cache
    return pDb;
}

void CreateTable(sqlite3* pDb) { Exec(pDb, "CREATE TABLE IF NOT EXISTS \"T\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" TEXT)"); }

// A file with kRows rows for the selects, made once.
const std::string& SelectFile()
{
    static const std::string s_file = [] {
        const std::string strFile = TempFile("select");
        RemoveDb(strFile);
        sqlite3* pDb = OpenBare(strFile);
        CreateTable(pDb);
        Exec(pDb, "BEGIN");
        sqlite3_stmt* pStmt = nullptr;
        sqlite3_prepare_v2(pDb, "INSERT INTO \"T\" VALUES (?, ?)", -1, &pStmt, nullptr);
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int64(pStmt, 1, i);
            sqlite3_bind_text16(pStmt, 2, kName.data(), static_cast<int>(kName.size() * 2), SQLITE_TRANSIENT);
            sqlite3_step(pStmt);
            sqlite3_reset(pStmt);
        }
        sqlite3_finalize(pStmt);
        Exec(pDb, "COMMIT");
        sqlite3_close_v2(pDb);
        return strFile;
    }();
    return s_file;
}

void BM_InsertBare(benchmark::State& state)
{
    const std::string strFile = TempFile("insert_bare");
    RemoveDb(strFile);
    sqlite3* pDb = OpenBare(strFile);
    CreateTable(pDb);
    sqlite3_stmt* pStmt = nullptr;
    sqlite3_prepare_v3(pDb, "INSERT INTO \"T\" (\"ID\", \"Name\") VALUES (?, ?)", -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr);
    int64_t nId = 0;
    Exec(pDb, "BEGIN");
    for (auto _ : state) {
        sqlite3_bind_int64(pStmt, 1, ++nId);
        sqlite3_bind_text16(pStmt, 2, kName.data(), static_cast<int>(kName.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(pStmt) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(pStmt);
        if (nId % 1000 == 0) {
            Exec(pDb, "COMMIT");
            Exec(pDb, "BEGIN");
        }
    }
    Exec(pDb, "COMMIT");
    sqlite3_finalize(pStmt);
    sqlite3_close_v2(pDb);
    RemoveDb(strFile);
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertLayer(benchmark::State& state)
{
    const std::string strFile = TempFile("insert_layer");
    RemoveDb(strFile);
    auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strFile)));
    pConn->Execute(CString(u"PRAGMA cache_size=-65536"));
    pConn->Execute(CString(u"CREATE TABLE \"T\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" TEXT)"));
    auto pStmt = pConn->Prepare(CString(u"INSERT INTO \"T\" (\"ID\", \"Name\") VALUES (?, ?)"));
    int64_t nId = 0;
    pConn->BeginTrans();
    for (auto _ : state) {
        pStmt->BindInt(0, ++nId);
        pStmt->BindText(1, kName);
        pStmt->Execute();
        if (nId % 1000 == 0) {
            pConn->CommitTrans();
            pConn->BeginTrans();
        }
    }
    pConn->CommitTrans();
    pStmt.reset();
    pConn.reset();
    RemoveDb(strFile);
    state.SetItemsProcessed(state.iterations());
}

// state.range(0): 1 runs the selects inside transactions of 1000, which takes SQLite's per-statement file
// locking (a few system calls) out of the figure and leaves the calls themselves.
void BM_PointSelectBare(benchmark::State& state)
{
    const bool bInTransaction = state.range(0) != 0;
    sqlite3* pDb = OpenBare(SelectFile());
    int64_t n = 0;
    if (bInTransaction) Exec(pDb, "BEGIN");
    sqlite3_stmt* pStmt = nullptr;
    sqlite3_prepare_v3(pDb, "SELECT \"Name\" FROM \"T\" WHERE \"ID\" = ?", -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> dist(1, kRows);
    for (auto _ : state) {
        sqlite3_bind_int64(pStmt, 1, dist(rng));
        if (sqlite3_step(pStmt) != SQLITE_ROW) state.SkipWithError("no row");
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(pStmt, 0));
        std::u16string s(p, static_cast<size_t>(sqlite3_column_bytes16(pStmt, 0)) / 2);
        benchmark::DoNotOptimize(s);
        sqlite3_reset(pStmt);
        if (bInTransaction && ++n % 1000 == 0) {
            Exec(pDb, "COMMIT");
            Exec(pDb, "BEGIN");
        }
    }
    if (bInTransaction) Exec(pDb, "COMMIT");
    sqlite3_finalize(pStmt);
    sqlite3_close_v2(pDb);
    state.SetItemsProcessed(state.iterations());
}

void BM_PointSelectLayer(benchmark::State& state)
{
    auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(SelectFile())));
    pConn->Execute(CString(u"PRAGMA cache_size=-65536"));
    auto pStmt = pConn->Prepare(CString(u"SELECT \"Name\" FROM \"T\" WHERE \"ID\" = ?"));
    const bool bInTransaction = state.range(0) != 0;
    int64_t n = 0;
    if (bInTransaction) pConn->BeginTrans();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> dist(1, kRows);
    for (auto _ : state) {
        pStmt->BindInt(0, dist(rng));
        pStmt->Execute();
        if (!pStmt->Fetch()) state.SkipWithError("no row");
        CString s = pStmt->GetText(0);
        benchmark::DoNotOptimize(s);
        if (bInTransaction && ++n % 1000 == 0) {
            pConn->CommitTrans();
            pConn->BeginTrans();
        }
    }
    if (bInTransaction) pConn->CommitTrans();
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_InsertBare);
BENCHMARK(BM_InsertLayer);
BENCHMARK(BM_PointSelectBare)->Arg(0)->Arg(1);
BENCHMARK(BM_PointSelectLayer)->Arg(0)->Arg(1);
