// The next contact for an agent on a list of 1 M contacts with 20 k future appointments and the quota
// categories of 100 agents, on SQLite and on PostgreSQL (QEL_TEST_PGSQL, as scripts/with-pgsql sets it).
// Two lists per database: one with contacts to call, one where nothing is callable (every next-call time
// lies ahead). Each list is read by the list object's selection and, in the same run on the same tables,
// by the straightforward statement that walks the working-priority order as the selection's candidate
// queries are written. Each case reports p50 and p99 of single selections in milliseconds, and how many of
// a set of input sets chose another contact than the straightforward statement (must be 0).
// Goal: p99 under 1 ms for the list object's selection in every case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/timetools.h"

namespace {

constexpr int kContacts = 1000000;
constexpr int kAppointmentEvery = 50;  // 20 k appointments
constexpr int kCategories = 100;       // one quota category per agent
constexpr int kSkills = 4;
constexpr size_t kHandedOut = 100;     // the ids handed out last are passed back as in use
constexpr int kCheckedInputs = 100;

CString Num(long long n) { return CString::FromUtf8(std::to_string(n)); }

// The files of a run live in one folder of its own, removed when the program ends.
const std::filesystem::path& BenchFolder()
{
    struct SFolder {
        std::filesystem::path dir;
        SFolder()
        {
            std::string strTemplate = (std::filesystem::temp_directory_path() / "qellistbench_XXXXXX").string();
            if (!mkdtemp(strTemplate.data())) {
                std::perror("listselection_bench: cannot make its temporary folder");
                std::exit(1);
            }
            dir = strTemplate;
        }
        ~SFolder()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const SFolder s_folder;
    return s_folder.dir;
}

// What one selection is given.
struct SInputs {
    COleDateTime odtNow;
    int nAgent = 1;
    std::vector<LONG> inUse;
    bool bFirstUnused = false;
};

// The straightforward statement: each candidate walks the list in working-priority order and takes its first
// row; call-back type 0 without a release time, no quota importance minimum, skills not ignored.
struct SPlainStatement {
    CString strText;
    std::vector<int> params;  // the input each marker takes: see Bind
};

SPlainStatement PlainStatement(const CDbDialect& d, const CString& strTable)
{
    SPlainStatement s;
    auto q = [&](const char16_t* psz) { return d.QuoteIdentifier(CString(psz)); };
    // Markers are written as @n and numbered once the text is whole: the pieces of one expression are not
    // made in the order they stand.
    auto p = [](int n) { return u"@" + Num(n); };
    enum { now, aqLen, aq, aqNr, bqLen, bq, bqNr, sLen, sk, sNr, inin, ininNr, noSkills, agent, firstUnused };
    const CString T = d.QuoteIdentifier(strTable);
    const CString strNumbers = q(u"Numbers"), strNumber = q(u"Number");
    auto set = [&](int nBytes, int nLen, int nNr) {
        return u"(SELECT qel_bytes_at(" + p(nBytes) + u"," + p(nLen) + u"," + strNumber + u") FROM " + strNumbers + u" WHERE " +
               strNumber + u"<=" + p(nNr) + u")";
    };
    auto candidate = [&](int n) {
        CString str = u"SELECT " + q(u"TevInterview") + u" AS qel_id," + q(u"TevTelephonyWorkingPriority") +
                      u" AS qel_wp FROM " + T + u" WHERE (";
        if (n == 1)
            str += u"(" + q(u"TevCallNow") + u"=1 OR (" + q(u"TevAppImportance") + u">=0 AND ((" + q(u"TevQuotaReached") +
                   u"=0 AND " + q(u"TevQuotaCategory") + u" NOT IN " + set(bq, bqLen, bqNr) + u"))))";
        else
            str += u"(" + q(u"TevQuotaCategory") + u" IN " + set(aq, aqLen, aqNr) + u")";
        str += u" AND (" + p(noSkills) + u"=1 OR " + q(u"TevSkillCategory") + u" IN " + set(sk, sLen, sNr) + u")";
        str += u" AND (" + q(u"TevMode") + u" IS NULL OR " + q(u"TevMode") + u" IN (0,1)) AND (" +
               q(u"TevLastTelephonyResult") + u" IS NULL OR " + q(u"TevLastTelephonyResult") + u"<>0) AND (" +
               q(u"TevLastWebResult") + u" IS NULL OR " + q(u"TevLastWebResult") + u"<>0)";
        const CString strOver = q(u"TevIsOverCallback"), strCount = q(u"TevCallCount");
        str += n == 1 ? u" AND (" + strOver + u" IS NULL OR " + strOver + u"=0)"
                      : u" AND (" + strOver + u" IS NULL OR " + strOver + u"=0 OR ((" + strOver + u"=1) AND (" + strCount +
                            u" IS NULL OR " + strCount + u"=0)))";
        str += u" AND (" + q(u"TevTimeAvailableUTC") + u" IS NULL OR " + q(u"TevTimeAvailableUTC") + u"<=" + p(now) +
               u") AND (" + q(u"TevTelephonyWorkingPriority") + u">0) AND (" + q(u"TevInCall") + u" IS NULL OR " +
               q(u"TevInCall") + u"=0) AND (" + q(u"TevInterview") + u" NOT IN (SELECT qel_id_at(" + p(inin) + u"," +
               strNumber + u") FROM " + strNumbers + u" WHERE " + strNumber + u"<=" + p(ininNr) + u"))";
        if (n == 3) str += u" AND (" + strCount + u" IS NULL OR " + strCount + u"=0) AND " + p(firstUnused) + u"=1";
        str += u" AND ((" + q(u"TevAppAgentId") + u" IS NULL OR " + q(u"TevAppAgentId") + u"<=0) OR (" +
               q(u"TevAppAgentId") + u"=" + p(agent) + u"))";
        return str + u") ORDER BY " + q(u"TevTelephonyWorkingPriority") + u" DESC," + q(u"TevInterview") + u" LIMIT 1";
    };
    CString str = u"WITH c1 AS (" + candidate(1) + u"), c2 AS (" + candidate(2) + u"), c3 AS (" + candidate(3) + u"), ";
    str += u"s1 AS (SELECT (SELECT qel_id FROM c1) AS i1,(SELECT qel_wp FROM c1) AS w1,(SELECT qel_id FROM c2) AS i2,"
           u"(SELECT qel_wp FROM c2) AS w2,(SELECT qel_id FROM c3) AS i3,(SELECT qel_wp FROM c3) AS w3), ";
    auto unused = [&] {
        return p(firstUnused) + u"=1 AND w2 IS NOT NULL AND w2<10000 AND (w1 IS NULL OR w1<10000) AND w3 IS NOT NULL";
    };
    str += u"s2 AS (SELECT i1,w1,CASE WHEN " + unused() + u" THEN i3 ELSE i2 END AS i2,";
    str += u"CASE WHEN " + unused() + u" THEN w3+5000 ELSE w2 END AS w2 FROM s1) ";
    str += u"SELECT CASE WHEN w1 IS NOT NULL AND (w2 IS NULL OR w1>w2) THEN i1 ELSE i2 END FROM s2";
    std::u16string out;
    const std::u16string_view sv = str.view();
    for (size_t i = 0; i < sv.size(); ++i) {
        if (sv[i] != u'@') {
            out += sv[i];
            continue;
        }
        int n = 0;
        while (i + 1 < sv.size() && sv[i + 1] >= u'0' && sv[i + 1] <= u'9') n = n * 10 + (sv[++i] - u'0');
        s.params.push_back(n);
        out += u'?';
    }
    s.strText = CString(std::move(out));
    return s;
}

class CListDatabase {
public:
    CListDatabase(bool bPg, const CString& strConnect) : m_bPg(bPg), m_strConnect(strConnect)
    {
        if (bPg) m_options.m_strSchema = CString::FromUtf8("qel_listbench_" + std::to_string(getpid()));
        m_pConn = CDbConnection::Open(m_strConnect, m_options);
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
        m_pCatalog = std::make_shared<adox::Catalog>();
        m_pCatalog->PutActiveConnection(m_pAdo);
        m_pConn->Execute(CString(u"CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
        m_pConn->Execute(CString(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1024) "
                                 u"INSERT INTO \"Numbers\" SELECT i FROM n"));
        m_pConn->Execute(CString(u"CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(bPg ? 32 : 31);
        pConfiguration->SetName(bPg ? CString(u"Lists pgsql") : CString(u"Lists sqlite"));
        CString strListConnect = m_strConnect;
        if (bPg)
            strListConnect += u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        pConfiguration->SetConnectionString(strListConnect);
        CDatabaseConnectionConfiguration::Add(pConfiguration, true);
        m_odtNow = CTimeTools::GetCurrentTimeUTC();
        for (bool bCallable : {true, false}) MakeList(bCallable);
    }
    ~CListDatabase()
    {
        m_lists.clear();
        m_pCatalog->PutActiveConnection(nullptr);
        m_pAdo->Close();
        if (m_bPg) m_pConn->Execute(u"DROP SCHEMA " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u" CASCADE");
    }

    const CDbDialect& Dialect() const { return m_pConn->GetDialect(); }
    const COleDateTime& Now() const { return m_odtNow; }
    CContactListDB& List(bool bCallable) { return *m_lists[bCallable]; }

    // The straightforward statement's choice; 0 for none.
    LONG PlainSelect(bool bCallable, const SInputs& in)
    {
        auto& pStmt = m_plain[bCallable];
        if (!pStmt) {
            m_plainText[bCallable] = PlainStatement(Dialect(), List(bCallable).GetListTableName());
            pStmt = m_pConn->Prepare(m_plainText[bCallable].strText);
        }
        const std::vector<int>& params = m_plainText[bCallable].params;
        const BYTE category = static_cast<BYTE>(in.nAgent);
        const BYTE skills[kSkills] = {1, 2, 3, 4};
        std::vector<BYTE> ids;
        for (LONG n : in.inUse)
            for (int nShift : {24, 16, 8, 0}) ids.push_back(static_cast<BYTE>(static_cast<ULONG>(n) >> nShift));
        for (size_t i = 0; i < params.size(); ++i) {
            const int n = static_cast<int>(i);
            switch (params[i]) {
            case 0: pStmt->BindDateTime(n, in.odtNow); break;
            case 1: case 7: pStmt->BindInt(n, 1); break;
            case 2: pStmt->BindBlob(n, &category, 1); break;
            case 3: pStmt->BindInt(n, 1); break;
            case 4: case 5: pStmt->BindNull(n); break;
            case 6: pStmt->BindInt(n, 0); break;
            case 8: pStmt->BindBlob(n, skills, kSkills); break;
            case 9: pStmt->BindInt(n, kSkills); break;
            case 10: if (ids.empty()) pStmt->BindNull(n); else pStmt->BindBlob(n, ids.data(), ids.size()); break;
            case 11: pStmt->BindInt(n, static_cast<int64_t>(in.inUse.size())); break;
            case 12: pStmt->BindInt(n, 0); break;
            case 13: pStmt->BindInt(n, in.nAgent); break;
            case 14: pStmt->BindInt(n, in.bFirstUnused ? 1 : 0); break;
            }
        }
        pStmt->Execute();
        LONG nId = 0;
        if (pStmt->Fetch() && !pStmt->GetValue(0).IsNull()) nId = static_cast<LONG>(pStmt->GetValue(0).AsInt64());
        while (pStmt->Fetch()) {
        }
        return nId;
    }

    // The list object's choice; 0 for none.
    LONG ObjectSelect(bool bCallable, const SInputs& in)
    {
        const std::vector<CContactCategory> allowed{Category(in.nAgent)};
        CContactListDB::STelephonySelectionInputs inputs;
        inputs.arrContactIdsInUse = in.inUse;
        for (int n = 1; n <= kSkills; ++n) inputs.arrSkillCategories.push_back(Category(n));
        inputs.odtCategorySizeNow = in.odtNow;
        CContact contact;
        return List(bCallable).GetContactForTelephony(&allowed, in.nAgent, contact, nullptr, in.bFirstUnused, inputs)
                   ? contact.GetId()
                   : 0;
    }

private:
    static CContactCategory Category(int n)
    {
        CContactCategory c;
        const BYTE b = static_cast<BYTE>(n);
        c.SetBytes(&b, 1);
        return c;
    }

    CString Byte(const CString& strExpression) const
    {
        if (m_bPg) return u"set_byte('\\x00'::bytea, 0, " + strExpression + u")";
        return u"CAST(char(" + strExpression + u") AS BLOB)";
    }
    CString Minutes(const CString& strExpression) const
    {
        return Dialect().DateAdd(CString(u"minute"), strExpression, Dialect().TypedParameter(DbColumnType::DateTime));
    }

    void MakeList(bool bCallable)
    {
        const LONG nId = bCallable ? 1 : 2;
        auto pList = std::make_shared<CContactList>(nId + (m_bPg ? 10 : 0));
        pList->SetName(CString(bCallable ? u"Callable " : u"Nothing callable ") + (m_bPg ? u"pgsql" : u"sqlite"));
        CContactListField phone;
        phone.SetName(CString(u"Phone"));
        phone.SetType(10);
        phone.SetSize(20);
        phone.AddRole(2, 0);
        pList->SetFields({phone}, false);
        pList->SetDatabaseConnectionConfiguration(m_bPg ? 32 : 31);
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetCallbackType(0);
        pList->SetAppointmentSettings(pSettings);
        CContactList::Add(pList, true);
        auto pDb = std::make_unique<CContactListDB>(pList->GetId());
        bool b1 = false, b2 = false;
        if (!pDb->VerifyCreateListTable(m_pCatalog, m_pAdo, false, b1, b2)) {
            std::fprintf(stderr, "listselection_bench: the list table could not be made\n");
            std::exit(1);
        }
        CString strTable;
        CContactListDB::GetTableNames(pList->GetId(), false, &strTable, nullptr, nullptr);
        // The indexes are built once the rows are there (the next verification makes them again); the
        // triggers compute every row's priorities and due flag as they do in service.
        {
            auto pIndexes = m_pConn->Prepare(Dialect().IndexesQuery());
            pIndexes->BindText(0, strTable.view());
            pIndexes->Execute();
            std::vector<CString> names;
            while (pIndexes->Fetch())
                if (pIndexes->GetValue(1).AsInt64() == 0) names.emplace_back(pIndexes->GetValue(0).AsText());
            pIndexes.reset();
            names.erase(std::unique(names.begin(), names.end()), names.end());
            for (const CString& strIndex : names) m_pConn->Execute(u"DROP INDEX " + Dialect().QuoteIdentifier(strIndex));
        }
        // Every 50th contact has an appointment in the next day, but every 5000th of the callable list's,
        // which is due; of the others a quarter waits for its next call (its time ahead), a quarter was
        // called and is due again, half were never called. Nothing callable: every time lies ahead.
        const CString i(u"n.i");
        const CString strAppointment = u"(" + i + u" % " + Num(kAppointmentEvery) + u" = 0)";
        const CString strDueAppointment = bCallable ? u"(" + i + u" % 5000 = 0)" : CString(u"(1=0)");
        const CString strAhead = bCallable ? u"(" + i + u" % 4 = 1)" : CString(u"(1=1)");
        const CString strCalled = bCallable ? u"(" + i + u" % 4 = 2)" : CString(u"(1=0)");
        const CString strSql =
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + Num(kContacts) + u") " +
            u"INSERT INTO " + Dialect().QuoteIdentifier(strTable) +
            u" (\"TevInterview\",\"TevPriority\",\"TevOrderPriority\",\"TevAppImportance\",\"TevAppAgentId\",\"TevCallNow\","
            u"\"TevQuotaCategory\",\"TevQuotaReached\",\"TevSkillCategory\",\"TevCallCount\",\"TevInCall\","
            u"\"TevTimeAvailableUTC\",\"Phone\") SELECT " + i + u", 1 + (" + i + u" % 1000 * 7919 % 1000) / 100.0, 0, CASE WHEN " +
            strAppointment + u" THEN (" + i + u" / " + Num(kAppointmentEvery) + u") % 3 END, 0, 0, " +
            Byte(i + u" % " + Num(kCategories) + u" + 1") + u", 0, " + Byte(i + u" % " + Num(kSkills) + u" + 1") +
            u", CASE WHEN " + strAhead + u" OR " + strCalled + u" OR " + strAppointment + u" THEN 1 ELSE 0 END, 0, " +
            u"CASE WHEN " + strDueAppointment + u" THEN " + Minutes(u"-(" + i + u" % 600) - 1") + u" WHEN " + strAppointment +
            u" THEN " + Minutes(u"(" + i + u" / " + Num(kAppointmentEvery) + u") % 1440 + 1") + u" WHEN " + strAhead +
            u" THEN " + Minutes(i + u" % 600 + 1") + u" WHEN " + strCalled + u" THEN " + Minutes(u"-(" + i + u" % 600) - 1") +
            u" END, '5' || " + i + u" FROM n";
        auto pInsert = m_pConn->Prepare(strSql);
        for (int n = 0; n < 4; ++n) pInsert->BindDateTime(n, m_odtNow);
        const auto start = std::chrono::steady_clock::now();
        m_pConn->BeginTrans();
        pInsert->Execute();
        m_pConn->CommitTrans();
        m_pCatalog->PutActiveConnection(m_pAdo);
        if (!pDb->VerifyCreateListTable(m_pCatalog, m_pAdo, false, b1, b2)) {
            std::fprintf(stderr, "listselection_bench: the list table's indexes could not be made\n");
            std::exit(1);
        }
        if (m_bPg) m_pConn->Execute(u"ANALYZE " + Dialect().QuoteIdentifier(strTable));
        std::fprintf(stderr, "listselection_bench: %s list of %d contacts made in %.1f s\n",
                     CString(pList->GetName()).ToUtf8().c_str(), kContacts,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        pDb->Initialize(true, false);
        m_lists[bCallable] = std::move(pDb);
    }

    bool m_bPg;
    CString m_strConnect;
    CDbOpenOptions m_options;
    std::unique_ptr<CDbConnection> m_pConn;
    std::shared_ptr<ado::Connection> m_pAdo;
    std::shared_ptr<adox::Catalog> m_pCatalog;
    COleDateTime m_odtNow;
    std::map<bool, std::unique_ptr<CContactListDB>> m_lists;
    std::map<bool, SPlainStatement> m_plainText;
    std::map<bool, std::unique_ptr<CDbStatement>> m_plain;
};

// One database per backend, made at its first case and kept for the others; null without PostgreSQL.
CListDatabase* Database(bool bPg)
{
    static std::map<bool, std::unique_ptr<CListDatabase>> s_databases;
    auto it = s_databases.find(bPg);
    if (it != s_databases.end()) return it->second.get();
    std::unique_ptr<CListDatabase> pDb;
    if (!bPg) {
        pDb = std::make_unique<CListDatabase>(false, MakeSQLiteConnectString(CString::FromUtf8((BenchFolder() / "lists.db").string())));
    } else if (const char* psz = std::getenv("QEL_TEST_PGSQL"); psz && *psz) {
        pDb = std::make_unique<CListDatabase>(true, CString::FromUtf8(psz));
    }
    return (s_databases[bPg] = std::move(pDb)).get();
}

// The agent, the contacts in use and the unused preference vary from one selection to the next.
SInputs NextInputs(const CListDatabase& db, long long nRound, std::vector<LONG>& handedOut)
{
    SInputs in;
    in.odtNow = db.Now();
    in.nAgent = static_cast<int>(nRound % kCategories) + 1;
    in.bFirstUnused = nRound % 2 == 1;
    in.inUse = handedOut;
    return in;
}

void RecordChoice(std::vector<LONG>& handedOut, LONG nId)
{
    if (nId == 0) return;
    handedOut.push_back(nId);
    if (handedOut.size() > kHandedOut) handedOut.erase(handedOut.begin());
}

// args: backend (0 SQLite, 1 PostgreSQL), list (1 callable, 0 nothing callable), statement (1 the list
// object's selection, 0 the straightforward statement).
void BM_NextContact(benchmark::State& state)
{
    const bool bPg = state.range(0) == 1, bCallable = state.range(1) == 1, bObject = state.range(2) == 1;
    CListDatabase* pDb = Database(bPg);
    if (!pDb) {
        state.SkipWithError("QEL_TEST_PGSQL is not set: run under scripts/with-pgsql");
        return;
    }
    // The same contacts as the straightforward statement, over a set of inputs that hands contacts out.
    long long nMismatches = 0;
    {
        std::vector<LONG> handedOut;
        const int nChecks = !bCallable ? 4 : bPg ? kCheckedInputs / 10 : kCheckedInputs;
        for (int n = 0; n < nChecks; ++n) {
            const SInputs in = NextInputs(*pDb, n, handedOut);
            const LONG nPlain = pDb->PlainSelect(bCallable, in);
            if (nPlain != pDb->ObjectSelect(bCallable, in)) ++nMismatches;
            RecordChoice(handedOut, nPlain);
        }
    }
    std::vector<double> times;
    std::vector<LONG> handedOut;
    long long nRound = 0, nFound = 0;
    for (auto _ : state) {
        const SInputs in = NextInputs(*pDb, nRound++, handedOut);
        const auto start = std::chrono::steady_clock::now();
        const LONG nId = bObject ? pDb->ObjectSelect(bCallable, in) : pDb->PlainSelect(bCallable, in);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (nId) ++nFound;
        RecordChoice(handedOut, nId);
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double dFraction) { return times[std::min(times.size() - 1, static_cast<size_t>(dFraction * times.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["found"] = static_cast<double>(nFound);
    state.counters["mismatches"] = static_cast<double>(nMismatches);
}

// Fixed counts: the straightforward statement reads most of the list where nothing is callable, and on
// PostgreSQL everywhere.
const bool s_bRegistered = [] {
    for (int nPg : {0, 1})
        for (int nCallable : {1, 0})
            for (int nObject : {1, 0}) {
                const std::string strName = std::string("NextContact/") + (nPg ? "pgsql" : "sqlite") +
                                            (nCallable ? "/callable" : "/nothing_callable") +
                                            (nObject ? "/list_object" : "/straightforward");
                benchmark::RegisterBenchmark(strName.c_str(), BM_NextContact)
                    ->Args({nPg, nCallable, nObject})
                    ->Iterations(nObject ? 2000 : nCallable && !nPg ? 200 : nPg ? 10 : 20)
                    ->Unit(benchmark::kMillisecond);
            }
    return true;
}();

}  // namespace
