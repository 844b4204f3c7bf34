// The ODBC statistics store's frame on both backends (on PostgreSQL through a data source of a
// temporary odbc.ini, as an installation names it): connecting with one recordset per table, the reset
// after a failure and the silent reconnection, Close, batches, the column readers and the answers of the
// operations it does not serve.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/connectstring.h"
#include "db/recordset.h"
#include "model/agents/annotation.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/statcall.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveyfeedback.h"
#include "platform/comerror.h"
#include "server/stats/statappointment.h"
#include "server/stats/statbinding.h"
#include "server/stats/statodbc.h"
#include "server/stats/statrecords.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"

namespace {

// The tables of the store's recordsets, in the store's order.
constexpr const char16_t* ODBC_TEST_TABLES[CStatODBC::RECORDSET_COUNT] = {
    u"Statistic_Call",
    u"Statistic_Agent",
    u"Statistic_InboundGroup",
    u"Statistic_OutboundGroup",
    u"Statistic_Location",
    u"Statistic_Project",
    u"Statistic_ExternalNumber",
    u"Statistic_Transfer",
    u"Statistic_TransferMC",
    u"Statistic_Session",
    u"Statistic_SessionSupervisor",
    u"Statistic_SessionAPI",
    u"Statistic_RoutePath",
    u"Statistic_Alarms",
    u"Statistic_Pause",
    u"Statistic_RecordedConversations",
    u"Statistic_KeyIn",
    u"Statistic_WebInterview",
    u"Statistic_WebInterviewSession",
    u"Statistic_WebInterviewEvent",
    u"Statistic_Predictive",
    u"Statistic_Messages",
    u"Statistic_MessagesAttachments",
    u"Statistic_MessagesRecipients",
    u"Statistic_CodingOperation",
    u"Statistic_GroupMembership",
};

// On SQLite the store uses the connection string of the base class; on PostgreSQL UseDataSource()
// puts a data source name in its place. The tests build their own stores, which take the string
// that is set at that time.
class StatODBCTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        CStatDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Has to follow the base set-up, since it reads the test's schema from m_options. Its
        // ASSERT ends only UseDataSource() itself, so nothing that depends on it may be added
        // after this line without a check.
        if (m_bPg) UseDataSource();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the old value is put back for later
        // tests. A variable that was not set is removed again and not left empty. m_bIniSet stays
        // false when the set-up stopped early, and ODBCINI is then left alone.
        if (m_bIniSet) {
            if (m_bHadIni) setenv("ODBCINI", m_strOldIni.c_str(), 1); else unsetenv("ODBCINI");
        }
        CStatDbBackendTest::TearDown();
    }

    // The test's server as the data source "QelStatistics" of an odbc.ini of the test's own; the store's
    // string names the source and adds the login and the test's schema.
    void UseDataSource()
    {
        // Splits the test's connect string, ignoring the case of the keys. From
        // "Driver=D;Server=h;Port=5432;Database=db;Uid=u" the first four values go into odbc.ini,
        // and strLogin becomes "Uid=u;" for the store's own string.
        CString strDriver, strServer, strPort, strDatabase, strLogin;
        for (const CConnectStringPart& part : ParseConnectString(CString::FromUtf8(std::getenv("QEL_TEST_PGSQL")))) {
            if (part.m_strKey.CompareNoCase(u"Driver") == 0) strDriver = part.m_strValue;
            else if (part.m_strKey.CompareNoCase(u"Server") == 0) strServer = part.m_strValue;
            else if (part.m_strKey.CompareNoCase(u"Port") == 0) strPort = part.m_strValue;
            else if (part.m_strKey.CompareNoCase(u"Database") == 0) strDatabase = part.m_strValue;
            else strLogin += part.m_strKey + u"=" + part.m_strValue + u";";
        }
        const std::string strIni = m_iniDir.Utf8("odbc.ini");
        FILE* f = fopen(strIni.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The server goes under Servername, the key that the PostgreSQL ODBC driver reads from a
        // data source.
        fprintf(f, "[QelStatistics]\nDriver=%s\nServername=%s\nPort=%s\nDatabase=%s\n", strDriver.ToUtf8().c_str(),
                strServer.ToUtf8().c_str(), strPort.ToUtf8().c_str(), strDatabase.ToUtf8().c_str());
        // Closed before ODBCINI names the file, so that its text is written out by the time a
        // connection reads it.
        fclose(f);
        const char* pszOld = std::getenv("ODBCINI");
        m_bHadIni = pszOld != nullptr;
        // Copied before the setenv() below, which may invalidate the pointer that getenv()
        // returned.
        m_strOldIni = pszOld ? pszOld : "";
        setenv("ODBCINI", strIni.c_str(), 1);
        m_bIniSet = true;
        // The driver runs ConnSettings at each connect, so a store that reconnects finds the
        // test's schema again. The schema stands first in the search path, which lets the store's
        // unqualified table names reach the test's tables.
        m_strSource = CString(u"DSN=QelStatistics;") + strLogin + u"ConnSettings={SET search_path TO " +
                      Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        SetStatConnectionString(m_strSource);
    }

    // The recordsets a connected store must hold: one per table, in table order, all on its connection.
    static void ExpectOneRecordsetPerTable(const CStatODBC& store)
    {
        // A fatal failure ends only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(store.IsConnected());
        std::set<const CRecordset*> setSeen;
        const auto arrRecordsets = store.GetRecordsets();
        // The first recordset's database is the one the others are compared with. The test for
        // null turns an empty first slot into a failed assertion instead of a crash.
        const CDatabase* pDatabase = arrRecordsets[0] ? arrRecordsets[0]->m_pDatabase : nullptr;
        ASSERT_NE(pDatabase, nullptr);
        EXPECT_TRUE(pDatabase->IsOpen());
        for (size_t i = 0; i < arrRecordsets.size(); ++i) {
            // The cast gives null for an empty slot as well as for a recordset of another class,
            // so one check covers both.
            const auto* pBinding = dynamic_cast<const CStatBinding*>(arrRecordsets[i]);
            ASSERT_NE(pBinding, nullptr) << i;
            // Compared by text and by position. The name array is sized by RECORDSET_COUNT, so a
            // recordset added to the store needs its table name added at the same place there.
            EXPECT_EQ(CString(pBinding->GetTableDecl().m_pszTable), CString(ODBC_TEST_TABLES[i])) << i;
            EXPECT_EQ(arrRecordsets[i]->m_pDatabase, pDatabase) << i;
            // The insertion reports false for a pointer seen before, so two tables cannot share
            // one recordset.
            EXPECT_TRUE(setSeen.insert(arrRecordsets[i]).second) << i;
        }
    }
    // The string the store connects with.
    CString StoreStringOrSource() const { return m_bPg ? m_strSource : StoreString(); }
    // The array keeps its length when the store is not connected; its slots are null.
    static void ExpectNoRecordsets(const CStatODBC& store)
    {
        EXPECT_FALSE(store.IsConnected());
        for (const CRecordset* pRecordset : store.GetRecordsets()) EXPECT_EQ(pRecordset, nullptr);
    }

    CTempDir m_iniDir;
    bool m_bIniSet = false;
    bool m_bHadIni = false;
    std::string m_strOldIni;
    // Stays empty on SQLite, where StoreStringOrSource() returns the base class's string.
    CString m_strSource;
};

TEST_P(StatODBCTest, TheStoreConnectsWhenMadeWithOneRecordsetPerTable)
{
    // Set up before the store, so that lines logged by the constructor's own connecting are
    // counted too.
    CMemoryAppLog log;
    CStatODBC store(false);
    ExpectOneRecordsetPerTable(store);
    EXPECT_FALSE(store.IsAccess());
    EXPECT_EQ(log.Lines().size(), 0u) << "nothing the data source refuses is sent after connecting";
    // RunStoredProcedure takes plain SQL and returns the value it yields as a number. A failure
    // gives 0, so the tests select other values to tell success from failure.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 7")), 7);
    EXPECT_EQ(store.GetLastHResult(), 0);
    EXPECT_EQ(store.GetLastErrorText(), CString());
}

TEST_P(StatODBCTest, AFailureResetsTheStoreAndTheNextOperationReconnectsSilently)
{
    CMemoryAppLog log;
    CStatODBC store(false);
    // A temporary table lives as long as the connection that made it.
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (7)"), CString(u"kept.sql"));
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7) << "the connection is kept between operations";

    // The second round shows that a store which has reconnected fails, resets and recovers just as
    // the first time.
    for (int nRound = 1; nRound <= 2; ++nRound) {
        SCOPED_TRACE(nRound);
        // The log keeps growing over the rounds, so each round counts from here: one line for the
        // failure, and still one after the reconnection.
        const size_t nLinesBefore = log.Lines().size();
        EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM no_such_table")), 0);
        ASSERT_EQ(log.Lines().size(), nLinesBefore + 1);
        const CString strLine = log.Lines().back().second;
        EXPECT_GE(strLine.Find(u"Database error '"), 0) << strLine.ToUtf8();
        EXPECT_GE(strLine.Find(u"' in CStatODBC::RunStoredProcedure"), 0) << strLine.ToUtf8();
        // Both backends must report a missing table under this same code, although their drivers
        // word the error differently.
        EXPECT_EQ(store.GetLastHResult(), DB_E_NOTABLE);
        EXPECT_FALSE(store.GetLastErrorText().IsEmpty());
        // Must be checked before the next operation, because that one connects again and fills the
        // slots.
        ExpectNoRecordsets(store);

        EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 5")), 5) << "the next operation connects again";
        EXPECT_EQ(log.Lines().size(), nLinesBefore + 1) << "the reconnection logs nothing";
        ExpectOneRecordsetPerTable(store);
    }
    // The table held one row, so the old connection would have answered 1. The temporary table
    // went with that connection, the query fails, and 0 is the answer of a failure.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT count(*) FROM kept")), 0) << "the reset closed the old connection";
}

TEST_P(StatODBCTest, CloseDropsEverythingAndANeverConnectedStoreClosesSilently)
{
    {
        // The inner block ends this store and its log before the connection string changes. The
        // log is made after the store here, so it holds only what closing and reconnecting write.
        CStatODBC store(false);
        CMemoryAppLog log;
        EXPECT_TRUE(store.Close());
        ExpectNoRecordsets(store);
        EXPECT_TRUE(store.Close()) << "closing a closed store";
        EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 3")), 3) << "a closed store connects at its next operation";
        ExpectOneRecordsetPerTable(store);
        EXPECT_EQ(log.Lines().size(), 0u);
    }

    // A source that cannot be reached: the store is made all the same, its failed connection logged under
    // the constructor without the password and recorded for the writer to judge.
    SetStatConnectionString(m_bPg ? CString(u"DSN=QelStatistics;Port=1;Uid=u;Pwd=secret77")
                                  : CString(u"Driver=QelSQLite;Database=/nonexistent-dir/stat.db"));
    CMemoryAppLog log;
    // The constructor does not throw when the connection fails, so the caller has to ask
    // IsConnected() or GetLastHResult().
    CStatODBC store(false);
    EXPECT_FALSE(store.IsConnected());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_GE(log.Lines()[0].second.Find(u"' in CStatODBC::CStatODBC()"), 0) << log.Lines()[0].second.ToUtf8();
    EXPECT_EQ(log.CountContaining(u"secret77"), 0u);
    EXPECT_NE(store.GetLastHResult(), 0);
    // An unconnected store tries again at each such operation: the constructor's attempt wrote the
    // first line, this one writes the second, and the answer is 0.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 3")), 0);
    EXPECT_EQ(log.Lines().size(), 2u) << "each attempt that the driver refuses is logged";

    // A second log takes over here, so that lines from Close() are counted apart from the two
    // failures above.
    CMemoryAppLog logClose;
    EXPECT_TRUE(store.Close());
    EXPECT_EQ(logClose.Lines().size(), 0u) << "nothing to close, nothing logged";
}

// A batch differs from the other operations in two ways: its failure does not reset the store, and
// it does not connect a closed one. Its second argument is the name that the log line gives as the
// place of the failure.
TEST_P(StatODBCTest, ABatchRunsOnTheConnectionAsItIsAndFailsUnderItsName)
{
    CMemoryAppLog log;
    CStatODBC store(false);
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (3)"), CString(u"a.sql"));
    store.ExecuteSQL(CString(u"INSERT INTO no_such_table VALUES (1)"), CString(u"b.sql"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_GE(log.Lines()[0].second.Find(u"' in b.sql"), 0) << log.Lines()[0].second.ToUtf8();
    EXPECT_NE(store.GetLastHResult(), 0);
    // The temporary table can be read only on the connection that made it, so the 3 proves that
    // the failed batch left that connection open.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 3) << "a failed batch closes nothing";

    EXPECT_TRUE(store.Close());
    // An ordinary table this time, not a temporary one: had the batch run, the test's own
    // connection would see it, and the query at the end would not throw.
    store.ExecuteSQL(CString(u"CREATE TABLE made_by_batch (n INTEGER)"), CString(u"c.sql"));
    EXPECT_EQ(log.CountContaining(u"' in c.sql"), 1u) << "a closed store fails the batch";
    EXPECT_FALSE(store.IsConnected()) << "and does not connect for it";
    EXPECT_THROW(m_pConn->QueryValue(CString(u"SELECT count(*) FROM made_by_batch")), CDBException);
}

TEST_P(StatODBCTest, TheColumnReadersTakeOnlyTheirKindOfValue)
{
    const CString strLong = CString(u'x', 300) + u"\u00e9\u20ac\U0001F600";  // past 254 characters and bytes
    // One column for each kind of value the readers must tell apart. Type() supplies the column
    // type's name for the backend under test.
    m_pConn->Execute(CString(u"CREATE TABLE readers (id ") + Type(DbColumnType::Int) + u", txt " + Type(DbColumnType::Text) +
                     u", n " + Type(DbColumnType::Int) + u", flag " + Type(DbColumnType::Bit) + u", at " +
                     Type(DbColumnType::DateTime) + u", big " + Type(DbColumnType::BigInt) + u", real " +
                     Type(DbColumnType::Double) + u")");
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO readers VALUES (?, ?, ?, ?, ?, ?, ?)"));
    pInsert->BindInt(0, 1);
    // The text is 304 UTF-16 units long, since the last character takes two, and 309 bytes in
    // UTF-8. Both are beyond a buffer of 254.
    pInsert->BindText(1, strLong.view());
    pInsert->BindInt(2, -42);
    pInsert->BindInt(3, 1);
    // This time of day is skipped in Central Europe on that date, so a detour through local time
    // could shift it. The 750 ms must be cut off and not rounded: 15 seconds are expected, not 16.
    pInsert->BindDateTime(4, CDbDateTime::FromParts(2026, 3, 29, 2, 30, 15, 750));
    // Too large for 32 bits. The reader must answer 0 and not the low half of the value, which
    // would be 705032704.
    pInsert->BindInt(5, int64_t{5000000000});
    pInsert->BindDouble(6, 2.5);
    pInsert->Execute();
    // The second row reuses the statement: columns 1 to 6 become NULL and the id becomes 2, so
    // that ORDER BY id brings it after the filled row.
    for (int i = 1; i < 7; ++i) pInsert->BindNull(i);
    pInsert->BindInt(0, 2);
    pInsert->Execute();

    CStatODBC store(false);
    ASSERT_TRUE(store.IsConnected());
    CDatabase database;
    // The readers are static and take any recordset, so they are tried on a connection of the
    // test's own. The option makes a failed connect return an error instead of asking the user.
    ASSERT_TRUE(database.OpenEx(StoreStringOrSource(), CDatabase::noOdbcDialog));
    CRecordset rs(&database);
    ASSERT_TRUE(rs.Open(CRecordset::forwardOnly, u"SELECT id, txt, n, flag, at, big, real FROM readers ORDER BY id"));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(CStatODBC::GetFieldString(rs, CString(u"txt")), strLong) << "the whole text";
    EXPECT_EQ(CStatODBC::GetFieldString(rs, CString(u"n")), CString()) << "no text of a number";
    EXPECT_EQ(CStatODBC::GetFieldLong(rs, CString(u"n")), -42);
    EXPECT_EQ(CStatODBC::GetFieldLong(rs, CString(u"big")), 0) << "beyond a long integer";
    EXPECT_EQ(CStatODBC::GetFieldLong(rs, CString(u"real")), 0);
    EXPECT_EQ(CStatODBC::GetFieldLong(rs, CString(u"txt")), 0);
    EXPECT_TRUE(CStatODBC::GetFieldBool(rs, CString(u"flag")));
    // Any integer other than zero counts as true, here -42. The 2.5 below is not zero either, but
    // a floating-point column is not a kind this reader takes, so it gives false.
    EXPECT_TRUE(CStatODBC::GetFieldBool(rs, CString(u"n")));
    EXPECT_FALSE(CStatODBC::GetFieldBool(rs, CString(u"real")));
    EXPECT_EQ(CStatODBC::GetFieldDateTime(rs, CString(u"at")), COleDateTime(2026, 3, 29, 2, 30, 15)) << "to the second";
    const COleDateTime odtNotADate = CStatODBC::GetFieldDateTime(rs, CString(u"n"));
    // A value of the wrong kind gives a valid date of 0.0, which is midnight on 30 December 1899.
    // A caller cannot recognise it by the status and has to compare the value.
    EXPECT_EQ(odtNotADate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(odtNotADate.m_dt, 0.0) << "the zero date-time";
    // A wrong kind of value is answered with a default, but an unknown column name throws, and the
    // caller has to catch it.
    EXPECT_THROW(CStatODBC::GetFieldLong(rs, CString(u"no_such_column")), CDBException) << "left to the operation";

    rs.MoveNext();
    ASSERT_FALSE(rs.IsEOF());
    // NULL gives the same defaults as a value of the wrong kind: empty text, 0, false and the zero
    // date. The readers' results therefore do not tell the two apart.
    EXPECT_EQ(CStatODBC::GetFieldString(rs, CString(u"txt")), CString());
    EXPECT_EQ(CStatODBC::GetFieldLong(rs, CString(u"n")), 0);
    EXPECT_FALSE(CStatODBC::GetFieldBool(rs, CString(u"flag")));
    const COleDateTime odtNull = CStatODBC::GetFieldDateTime(rs, CString(u"at"));
    EXPECT_EQ(odtNull.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(odtNull.m_dt, 0.0);
}

TEST_P(StatODBCTest, OperationsItDoesNotServeAnswerTheirFixedValuesWithoutConnecting)
{
    CStatODBC store(false);
    // Closed first, so that a connection opened by one of the calls below would show in
    // IsConnected().
    ASSERT_TRUE(store.Close());
    CMemoryAppLog log;
    const COleDateTime odt(2026, 5, 4, 10, 0, 0);
    CJobInstanceList lstInstances;
    CRecordingProcessingStatusList lstStatuses;
    CAnnotation annotation;
    CCallDetails details;
    CSurveyFeedback feedback;
    // The calls return bools, numbers and pointers; each is wrapped to give an int, so that one
    // loop can compare them all. Output arguments that a call needs are mostly locals of its
    // lambda.
    const struct {
        const char* pszOperation;
        std::function<int()> fnCall;
        int nAnswer;  // a pointer answers 1 when it is not null
    } cases[] = {
        {"SaveSessionAPI", [&] { return store.SaveSessionAPI(nullptr, odt); }, 0},
        {"GetOutboundStats", [&] { return store.GetOutboundStats(odt, odt) != nullptr; }, 0},
        {"GetMaxApiSessionId", [&] { return store.GetMaxApiSessionId(); }, -1},
        {"DeleteRecording", [&] { return store.DeleteRecording(1, 2); }, 0},
        {"FindRecordings", [&] { std::vector<std::shared_ptr<CRecording>> l; return store.FindRecordings({1}, l); }, 0},
        {"SetRecordingDeletionDate", [&] { int n = 0; return store.SetRecordingDeletionDate(CPropertyList(), false, n); }, 0},
        {"InitJobInstance", [&] { return store.InitJobInstance(nullptr); }, 0},
        {"UpdateJobInstance", [&] { return store.UpdateJobInstance(nullptr); }, 0},
        {"FindAllJobInstances", [&] { return store.FindAllJobInstances(CString(), lstInstances, true); }, 0},
        {"FindLastJobInstances", [&] { return store.FindLastJobInstances({1}, -1, lstInstances, false); }, 0},
        {"FindLastJobInstancesInStates1And2", [&] { return store.FindLastJobInstancesInStates1And2(1, lstInstances); }, 0},
        {"FindLastJobInstancesInState3", [&] { return store.FindLastJobInstancesInState3(1, lstInstances); }, 0},
        {"GetRecordingsToProcessForJobInstance",
         [&] { std::vector<CStatRecordingToProcess> l; return store.GetRecordingsToProcessForJobInstance(nullptr, {1}, l); }, 0},
        {"GetRecordingSegments", [&] { std::vector<CStatRecordingSegment> l; return store.GetRecordingSegments(1, l); }, 0},
        {"GetTaskForCall", [&] { LONG n = 0; return store.GetTaskForCall(1, n); }, 0},
        {"SetRecordingsToAbortedForJobInstanceAndTechnology",
         [&] { return store.SetRecordingsToAbortedForJobInstanceAndTechnology(1, 2); }, 0},
        {"UpdateRecordingProcessingStatus", [&] { return store.UpdateRecordingProcessingStatus(nullptr); }, 0},
        {"FindRecordingProcessingStatus", [&] { return store.FindRecordingProcessingStatus(CString(), lstStatuses); }, 0},
        {"FindRecordingProcessingJobLinkState",
         [&] { return store.FindRecordingProcessingJobLinkState(CPropertyList(), lstStatuses); }, 0},
        {"ImportStatisticsFromXml",
         [&] { CString s; SHORT n = 0; return store.ImportStatisticsFromXml(nullptr, {}, CString(), s, n); }, 0},
        {"SaveStatInterview", [&] { return store.SaveStatInterview(CStatInterview()); }, 0},
        {"SaveAnnotation", [&] { return store.SaveAnnotation(annotation, false); }, 100},
        {"GetAnnotations", [&] { std::vector<std::shared_ptr<CAnnotation>> l; return store.GetAnnotations(nullptr, l, {}); }, 0},
        {"AnonymizeAnnotations", [&] { return store.AnonymizeAnnotations(1, odt, odt, 1); }, 0},
        {"DeAnonymizeAnnotations", [&] { return store.DeAnonymizeAnnotations(1); }, 0},
        {"FindCalls", [&] { std::vector<CStatCall> l; int n = 0; return store.FindCalls(nullptr, CString(u"SELECT 1"), l, n); }, 0},
        {"FillStatsInfoInCallDetails", [&] { return store.FillStatsInfoInCallDetails(details); }, 0},
        {"SaveStatSupervisorAction", [&] { return store.SaveStatSupervisorAction(CStatSupervisorAction()); }, 0},
        {"SaveStatAppointment", [&] { return store.SaveStatAppointment(nullptr); }, 0},
        {"SaveSurveyFeedback", [&] { return store.SaveSurveyFeedback(feedback, 0); }, 0},
        {"FindSurveyFeedback", [&] { std::vector<std::unique_ptr<CSurveyFeedback>> l; return store.FindSurveyFeedback(nullptr, 1, 10, l); }, 0},
        {"GetSurveyFeedbackFile", [&] { std::vector<BYTE> d; DWORD n = 0; return store.GetSurveyFeedbackFile(1, 1, 1, d, n); }, 0},
        {"SaveJobScheduleState", [&] { return store.SaveJobScheduleState(nullptr); }, 0},
        {"LoadJobScheduleStates", [&] { return store.LoadJobScheduleStates({1}); }, 0},
        {"SaveRTPStreamRequestResults",
         [&] { return store.SaveRTPStreamRequestResults(1, 0, CString(u"s"), CString(u"h"), 5004, 1); }, 0},
        {"SaveEmailEntry",
         [&] {
             const CString s(u"x");
             return store.SaveEmailEntry(s, 1, 2, 3, 0, odt, s, s, s, s, odt, s, s, s, s, s);
         }, 0},
        {"UpdateEmailEntry", [&] { return store.UpdateEmailEntry(1, 3, 0, odt, CString(u"r"), CString(u"m")); }, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fnCall(), c.nAnswer) << c.pszOperation;
        // Asked after each call and not once at the end, so that a failure names the operation
        // that connected.
        EXPECT_FALSE(store.IsConnected()) << c.pszOperation;
    }
    // Read once, after the last call of the table. The code sets these answers apart from a
    // database failure, which would leave a driver's error here.
    EXPECT_EQ(store.GetLastHResult(), E_NOTIMPL) << "no failure that a reconnection could cure";
    EXPECT_EQ(log.Lines().size(), 0u) << "they never fail loudly";

    // The schema steps have nothing to do and succeed.
    std::vector<CString> lstTables{CString(u"kept")};
    // Unlike the operations above, these answer true although the store is closed, so a caller
    // that runs the schema steps in order is not stopped by them.
    EXPECT_TRUE(store.VerifyDatabase());
    EXPECT_TRUE(store.VerifyCreateNumbersTable());
    EXPECT_TRUE(store.FindStatisticTableNamesWithXmlColumn(lstTables));
    // The list passed in keeps its entry: the search neither clears it nor adds to it.
    EXPECT_EQ(lstTables, std::vector<CString>{CString(u"kept")});
    store.SetStatisticTableNamesWithXmlColumn(lstTables);
    EXPECT_TRUE(store.VerifyCreateViewsForTableNamesWithXmlColumn());
    EXPECT_TRUE(store.RebuildIndexes());
    EXPECT_FALSE(store.IsConnected());

    // A shared pointer handed in is let go.
    auto pAppointment = std::make_shared<CStatAppointment>();
    // The table above passes null for these arguments, which cannot show whether a reference is
    // kept. Real objects are passed here for that reason.
    auto pConditions = std::make_shared<CFindSurveyFeedbackConditions>();
    auto pListDatabase = std::make_shared<const CDatabaseConnectionConfiguration>();
    std::vector<std::unique_ptr<CSurveyFeedback>> lstFeedback;
    std::vector<CStatCall> lstCalls;
    int nRows = 0;
    EXPECT_FALSE(store.SaveStatAppointment(pAppointment));
    EXPECT_FALSE(store.FindSurveyFeedback(pConditions, 1, 10, lstFeedback));
    EXPECT_FALSE(store.FindCalls(pListDatabase, CString(u"SELECT 1"), lstCalls, nRows));
    // A count of 1 means that the test holds the last reference. If the store had kept a copy, the
    // count would be 2 and the object would live on with the store.
    EXPECT_EQ(pAppointment.use_count(), 1);
    EXPECT_EQ(pConditions.use_count(), 1);
    EXPECT_EQ(pListDatabase.use_count(), 1);
}

QEL_INSTANTIATE_BACKENDS(StatODBCTest);

}  // namespace
