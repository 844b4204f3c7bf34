// Insert and point-select throughput through the database layer against the bare sqlite3 API on the same
// kind of file (WAL, synchronous=NORMAL), with the same UTF-16 text. Goal: the layer costs at most 1.3x.
// Also the splitting of scripts into statements, which must take time linear in the script.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "db/connectstring.h"
#include "db/dbconnection.h"

namespace {

constexpr int kRows = 100000;
const std::u16string kName = u"Agent name \u00e9\u00e8 with some text";

// Every file of a run lives in one folder of its own, removed when the program ends.
class CBenchFolder {
public:
    CBenchFolder()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "qeldbbench_XXXXXX").string();
        if (!mkdtemp(strTemplate.data())) {
            std::perror("db_bench: cannot make its temporary folder");
            std::exit(1);
        }
        m_dir = strTemplate;
    }
    ~CBenchFolder()
    {
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& Get() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

std::string TempFile(const char* pszTag)
{
    static const CBenchFolder s_folder;
    return (s_folder.Get() / (std::string(pszTag) + ".db")).string();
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

// state.range(0): rows per transaction; 1 runs each insert in a transaction of its own, which shows what a
// commit costs beyond the statement (the layer also checks that its file is still the one the path names).
void BM_InsertBare(benchmark::State& state)
{
    const int64_t nBatch = state.range(0);
    const std::string strFile = TempFile("insert_bare");
    RemoveDb(strFile);
    sqlite3* pDb = OpenBare(strFile);
    CreateTable(pDb);
    sqlite3_stmt* pStmt = nullptr;
    sqlite3_prepare_v3(pDb, "INSERT INTO \"T\" (\"ID\", \"Name\") VALUES (?, ?)", -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr);
    int64_t nId = 0;
    if (nBatch > 1) Exec(pDb, "BEGIN");
    for (auto _ : state) {
        sqlite3_bind_int64(pStmt, 1, ++nId);
        sqlite3_bind_text16(pStmt, 2, kName.data(), static_cast<int>(kName.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(pStmt) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(pStmt);
        if (nBatch > 1 && nId % nBatch == 0) {
            Exec(pDb, "COMMIT");
            Exec(pDb, "BEGIN");
        }
    }
    if (nBatch > 1) Exec(pDb, "COMMIT");
    sqlite3_finalize(pStmt);
    sqlite3_close_v2(pDb);
    RemoveDb(strFile);
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertLayer(benchmark::State& state)
{
    const int64_t nBatch = state.range(0);
    const std::string strFile = TempFile("insert_layer");
    RemoveDb(strFile);
    auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strFile)));
    pConn->Execute(CString(u"PRAGMA cache_size=-65536"));
    pConn->Execute(CString(u"CREATE TABLE \"T\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" TEXT)"));
    auto pStmt = pConn->Prepare(CString(u"INSERT INTO \"T\" (\"ID\", \"Name\") VALUES (?, ?)"));
    int64_t nId = 0;
    if (nBatch > 1) pConn->BeginTrans();
    for (auto _ : state) {
        pStmt->BindInt(0, ++nId);
        pStmt->BindText(1, kName);
        pStmt->Execute();
        if (nBatch > 1 && nId % nBatch == 0) {
            pConn->CommitTrans();
            pConn->BeginTrans();
        }
    }
    if (nBatch > 1) pConn->CommitTrans();
    pStmt.reset();
    pConn.reset();
    RemoveDb(strFile);
    state.SetItemsProcessed(state.iterations());
}

// A script of state.range(0) statements, half of them inside one trigger body: the time must grow with the
// length alone.
void BM_SplitScript(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::u16string s = u"CREATE TRIGGER \"tr\" AFTER INSERT ON \"T\" BEGIN ";
    for (int i = 0; i < n / 2; ++i) s += u"UPDATE \"T\" SET \"Name\" = 'a;b' WHERE \"ID\" > 0; ";
    s += u"END;\n";
    for (int i = 0; i < n / 2; ++i) s += u"INSERT INTO \"T\" (\"Name\") VALUES ('x'); -- note;\n";
    const CString strScript(std::move(s));
    for (auto _ : state) benchmark::DoNotOptimize(SplitSqlScript(strScript));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strScript.GetLength()) * 2);
    state.SetComplexityN(n);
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

BENCHMARK(BM_InsertBare)->Arg(1000)->Arg(1);
BENCHMARK(BM_InsertLayer)->Arg(1000)->Arg(1);
BENCHMARK(BM_SplitScript)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
BENCHMARK(BM_PointSelectBare)->Arg(0)->Arg(1);
BENCHMARK(BM_PointSelectLayer)->Arg(0)->Arg(1);
