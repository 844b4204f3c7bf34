// Call rows per second through the statistics writer thread (the call messages of ended calls posted,
// then the queue drained) on SQLite and on PostgreSQL, beside a direct loop of the store's writes of the
// same rows in the same run. Goal: at least 5,000 rows per second through the writer, within 2x of the
// direct loop. PostgreSQL runs under scripts/with-pgsql (QEL_TEST_PGSQL) and is skipped without it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connectstring.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcall.h"

namespace {

constexpr int kCallsPerBatch = 1000;
LONG g_nNextCallId = 1;

class CBenchFolder {
public:
    CBenchFolder()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "qelstatbench_XXXXXX").string();
        if (!mkdtemp(strTemplate.data())) {
            std::perror("statwriter_bench: cannot make its temporary folder");
            std::exit(1);
        }
        m_dir = strTemplate;
    }
    ~CBenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& Get() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// The statistics connection of the run on the backend, its schema made once. False without a server.
bool UseBackend(bool bPg)
{
    static const CBenchFolder s_folder;
    CString strConnect;
    if (bPg) {
        const char* pszPg = std::getenv("QEL_TEST_PGSQL");
        if (!pszPg) return false;
        strConnect = CString::FromUtf8(pszPg);
    } else {
        strConnect = MakeSQLiteConnectString(CString::FromUtf8((s_folder.Get() / "statistics.db").string()));
    }
    CDatabaseConnectionConfiguration::EraseAll();
    auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
    pConfiguration->SetId(CDatabaseConnectionConfiguration::type_statistics);
    pConfiguration->SetType(CDatabaseConnectionConfiguration::type_statistics);
    pConfiguration->SetConnectionString(strConnect);
    pConfiguration->SetConnectionStringReports(strConnect);
    CDatabaseConnectionConfiguration::Add(pConfiguration, true);
    CStatDb(std::make_unique<CStatADO>(false)).RunCreateAndCheckScript();
    return true;
}

// An ended inbound call of 95 s, with a new id each time so that every write inserts a row.
CKvCall* NewEndedCall()
{
    auto* pCall = new CKvCall(true);
    pCall->SetCallId(g_nNextCallId++);
    pCall->SetCallType(3);
    pCall->SetCLI(CString(u"0301234567"));
    pCall->StartTimers(COleDateTime(2026, 3, 2, 10, 0, 0));
    return pCall;
}

const COleDateTime kEnd(2026, 3, 2, 10, 1, 35);

void BM_WriterCallRows(benchmark::State& state, bool bPg)
{
    if (!UseBackend(bPg)) {
        state.SkipWithError("no PostgreSQL server: run under scripts/with-pgsql");
        return;
    }
    CStatDBThread thread;
    thread.Start(true);
    // The initialisation runs first; a sent message returns once everything before it is handled.
    thread.SendRangeMessage(WM_STAT_DELETE_CALL, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < kCallsPerBatch; ++i) {
            CKvCall* pCall = NewEndedCall();
            thread.PostRangeMessage(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pCall),
                                    reinterpret_cast<LPARAM>(new CKvCallStatPayload{kEnd, nullptr}));
            thread.PostRangeMessage(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pCall)), 0);
        }
        thread.SendRangeMessage(WM_STAT_DELETE_CALL, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
    CSyncHandle hThread = thread.m_hThread;
    if (thread.PostRangeMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
}

// The same rows written by the store on this thread, with no thread and no messages between.
void BM_DirectStoreCallRows(benchmark::State& state, bool bPg)
{
    if (!UseBackend(bPg)) {
        state.SkipWithError("no PostgreSQL server: run under scripts/with-pgsql");
        return;
    }
    CStatDb db(std::make_unique<CStatADO>(false));
    for (auto _ : state) {
        for (int i = 0; i < kCallsPerBatch; ++i) {
            std::unique_ptr<CKvCall> pCall(NewEndedCall());
            db.SaveCallStat(*pCall, kEnd);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}

BENCHMARK_CAPTURE(BM_WriterCallRows, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DirectStoreCallRows, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriterCallRows, pgsql, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DirectStoreCallRows, pgsql, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
