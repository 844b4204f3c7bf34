// The statistics schema on both backends: the create-and-check run through the facade and its store, the
// search index IX_FindCall, and the agreement of the table bindings with the tables the run makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/dbtext.h"
#include "db/schemacheck.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbschema.h"
#include "server/stats/statschema.h"
#include "server/tests/statdbtestenv.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Folds ASCII letters only. Declared names and the names read back from the database go through
// the same folding, so a backend that changes the case of identifiers still matches.
std::u16string StatLower(const char16_t* psz) { return DbLowerAscii(std::u16string_view(psz)); }

// The family a declared type and a binding must agree on (a whole number may be bound as a floating one:
// the column keeps the number).
std::u16string DeclFamily(const CSchemaColumnDecl& decl)
{
    // The type name is folded first, so declarations may spell it in either case. A type not
    // listed below counts as text: a column declared as bigint and bound as Long would give "text"
    // against "number" and fail the comparison until it is added here.
    const std::u16string type = StatLower(decl.m_pszType);
    if (type == u"int" || type == u"bit" || type == u"smallint" || type == u"float") return u"number";
    if (type == u"datetime") return u"datetime";
    if (type == u"image" || type == u"varbinary") return u"binary";
    return u"text";
}

std::u16string BindFamily(StatBind eBind)
{
    switch (eBind) {
    case StatBind::Long:
    case StatBind::Int:
    case StatBind::Bool:
    case StatBind::Double: return u"number";
    case StatBind::DateTime: return u"datetime";
    case StatBind::Blob: return u"binary";
    case StatBind::Text: return u"text";
    }
    // DeclFamily never returns this value, so a binding kind without a case above fails the
    // comparison instead of passing unnoticed.
    return u"?";
}

// Needs no database: it compares two sets of declarations, the bindings the store uses and the
// columns the run creates. It works in one direction only, so a declared column without a binding
// is accepted.
TEST(StatSchemaDecls, EveryBoundColumnIsDeclaredWithItsTypeFamily)
{
    for (const CStatTableDecl& table : GetStatTableDecls()) {
        for (const CStatColumnDecl& column : table.m_columns) {
            // The lookup gives null for a column that is not declared. The ASSERT below must
            // therefore come before the lines that dereference the pointer; it ends the test at
            // the first such column, while the EXPECTs go on and collect further mismatches.
            const CSchemaColumnDecl* pDecl =
                CSchemaCheck::FindColumnDecl(GetStatColumnDecls(), column.m_pszTable, column.m_pszColumn);
            const std::string strWhere = CString(column.m_pszTable).ToUtf8() + "." + CString(column.m_pszColumn).ToUtf8();
            ASSERT_NE(pDecl, nullptr) << strWhere << " is bound but no table has it";
            EXPECT_EQ(DeclFamily(*pDecl), BindFamily(column.m_eBind)) << strWhere;
            // A text bound shorter than the column would cut what another writer stored.
            if (column.m_eBind == StatBind::Text && pDecl->m_nLength > 0)
                EXPECT_GE(column.m_nLength, pDecl->m_nLength) << strWhere;
            // Checked one way only: an identity key of the binding must be an identity in the
            // declaration, but an identity column bound as something else is not reported.
            if (column.m_eKey == StatKey::Identity) EXPECT_EQ(pDecl->m_nIdentity, 1) << strWhere;
        }
    }
}

TEST(StatSchemaDecls, IndexesNameDeclaredColumnsAndDataRowsADeclaredTable)
{
    // An entry without a column name has nothing to look up here.
    // EmptyDatabaseGetsEveryTableKeyIndexAndTheVersionRow covers those entries by asking the
    // database whether the index exists.
    for (const CSchemaIndexDecl& index : GetStatIndexDecls())
        if (index.m_pszColumn)
            EXPECT_NE(CSchemaCheck::FindColumnDecl(GetStatColumnDecls(), index.m_pszTable, index.m_pszColumn), nullptr)
                << CString(index.m_pszIndex).ToUtf8();
    // The column list of a search index can hold null slots when the index has fewer columns than
    // the list has room for, so nulls are skipped.
    for (const CStatFindCallIndex& index : GetStatFindCallIndexes())
        for (const char16_t* pszColumn : index.m_pszColumns)
            if (pszColumn)
                EXPECT_NE(CSchemaCheck::FindColumnDecl(GetStatColumnDecls(), index.m_pszTable, pszColumn), nullptr)
                    << CString(index.m_pszTable).ToUtf8();
    // Only the table of a data row is looked up, without regard to case; its columns are not
    // checked here.
    for (const CSchemaDataDecl& data : GetStatDataDecls())
        EXPECT_TRUE(std::any_of(GetStatColumnDecls().begin(), GetStatColumnDecls().end(),
                                [&](const CSchemaColumnDecl& c) { return DbEqualsNoCase(c.m_pszTable, data.m_pszTable); }));
}

// The tests prepare and inspect the database through m_pConn, while the run under test works
// through a facade and store of its own. What a test sees is therefore what the run left in the
// database, together with the lines it logged.
class StatDbCheckTest : public CStatDbBackendTest {
protected:
    // One run as the writer thread makes it: a facade of its own over the store of the configuration.
    std::vector<CString> RunScript()
    {
        // The log is declared outside the inner block so that it outlives the facade. The facade
        // is gone before the lines are collected and before the caller looks at the tables.
        CMemoryAppLog log;
        {
            CStatDb db(std::make_unique<CStatADO>(false));
            db.RunCreateAndCheckScript();
        }
        std::vector<CString> lines;
        for (const auto& line : log.Lines()) lines.push_back(line.second);
        return lines;
    }
    static bool HasLine(const std::vector<CString>& lines, const char16_t* pszPart)
    {
        // Find gives the position of the part or a negative number, so a match at position 0
        // counts. This is a substring test: "FAILED" matches wherever it stands in a line.
        return std::any_of(lines.begin(), lines.end(), [&](const CString& l) { return l.Find(pszPart) >= 0; });
    }
    std::map<std::u16string, CString> Tables()
    {
        // The key is the folded name, for lookups that do not depend on case; the value is the
        // name as the database reports it, which is what a quoted identifier has to repeat.
        std::map<std::u16string, CString> tables;
        auto pStmt = m_pConn->Prepare(Dialect().TablesQuery());
        pStmt->Execute();
        while (pStmt->Fetch()) tables[DbLowerAscii(pStmt->GetText(0).view())] = pStmt->GetText(0);
        return tables;
    }
    std::vector<std::u16string> Columns(const CString& strTable)
    {
        // The columns stay in the order the query returns them. The comparison with the
        // declarations is by vector, so it checks the order of the columns as well as their names.
        std::vector<std::u16string> columns;
        auto pStmt = m_pConn->Prepare(Dialect().ColumnDetailsQuery());
        pStmt->BindText(0, strTable.view());
        pStmt->Execute();
        while (pStmt->Fetch()) columns.push_back(DbLowerAscii(pStmt->GetText(0).view()));
        return columns;
    }
    // The key columns of the named index, in key order; empty when the table has no such index.
    std::vector<CString> IndexColumns(const CString& strTable, const CString& strIndex)
    {
        std::vector<CString> columns;
        auto pStmt = m_pConn->Prepare(Dialect().IndexesQuery());
        pStmt->BindText(0, strTable.view());
        pStmt->Execute();
        // The index name in the database is derived from the table and the declared name by
        // SchemaIndexName, so the bare "IX_..." name must not be compared directly. The query
        // returns a row for each key column, with the column name in field 3.
        while (pStmt->Fetch())
            if (DbEqualsNoCase(pStmt->GetText(0).view(), SchemaIndexName(strTable, strIndex).view())) columns.push_back(pStmt->GetText(3));
        return columns;
    }
    CString QI(const CString& strName) const { return Dialect().QuoteIdentifier(strName); }
    // Reads the table list anew on each call, so it also sees tables made since the last one. A
    // table that does not exist gives an empty name, not an error.
    CString Table(const char16_t* pszName) { return Tables()[StatLower(pszName)]; }
    // Makes a table before the run, with bare columns and no key, identity or default, so that the
    // run meets a table that exists but is incomplete or differs from its declaration.
    void CreateTable(const char16_t* pszTable, const std::vector<std::pair<const char16_t*, DbColumnType>>& columns)
    {
        CString strBody;
        for (const auto& [pszColumn, eType] : columns)
            strBody += (strBody.IsEmpty() ? CString() : CString(u", ")) + Q(pszColumn) + u" " + Type(eType);
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(pszTable) + u" (" + strBody + u")");
    }
};

TEST_P(StatDbCheckTest, EmptyDatabaseGetsEveryTableKeyIndexAndTheVersionRow)
{
    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"Running StatisticsCreateAndCheck.sql"));
    EXPECT_TRUE(HasLine(lines, u"*          Statistics tables checked          *"));
    // The lambda is called on the spot and only when the expectation fails. It picks the first
    // line that tells of a failure, because later ones may just follow from it.
    EXPECT_FALSE(HasLine(lines, u"FAILED")) << "first failure: " << [&] {
        for (const CString& l : lines)
            if (l.Find(u"FAILED") >= 0 || l.Find(u"Database error") >= 0) return l.ToUtf8();
        return std::string();
    }();
    // "TO CHECK" marks a column that differs from its declaration. In tables the run has just
    // made, such a line would mean that its creating part and its checking part disagree.
    EXPECT_FALSE(HasLine(lines, u"TO CHECK"));

    const std::map<std::u16string, CString> tables = Tables();
    // Built in the order of the declarations, since Columns() is compared with these lists element
    // by element.
    std::map<std::u16string, std::vector<std::u16string>> declared;
    for (const CSchemaColumnDecl& c : GetStatColumnDecls()) declared[StatLower(c.m_pszTable)].push_back(StatLower(c.m_pszColumn));
    // DataId is not among the column declarations. It is expected as the last column of the
    // version table, hence appended after the declared ones.
    declared[u"statistic_version"].push_back(u"dataid");
    // The version table is included in the count. Without this number, a table dropped from the
    // declarations would just not be compared below; whoever adds or removes a table has to change
    // it.
    EXPECT_EQ(declared.size(), 40u);
    for (const auto& [strTable, columns] : declared) {
        // The name as stored is needed for the column query, so a missing table must end the test
        // before the iterator is dereferenced.
        const auto it = tables.find(strTable);
        ASSERT_NE(it, tables.end()) << CString(strTable).ToUtf8();
        EXPECT_EQ(Columns(it->second), columns) << CString(strTable).ToUtf8();
    }
    for (const CSchemaIndexDecl& index : GetStatIndexDecls())
        if (!index.m_pszColumn)
            EXPECT_FALSE(IndexColumns(Table(index.m_pszTable), CString(index.m_pszIndex)).empty())
                << CString(index.m_pszTable).ToUtf8() << " " << CString(index.m_pszIndex).ToUtf8();
    // The one index whose key columns are compared here in full, because their order is part of
    // the index: the same four columns in another order would not be equal.
    EXPECT_EQ(IndexColumns(Table(u"Statistic_Appointment"), CString(u"IX_Appointment")),
              (std::vector<CString>{CString(u"ListID"), CString(u"CallID"), CString(u"TimeUTC"), CString(u"AgentID")}));

    const CString strVersion = Table(u"Statistic_Version");
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + QI(strVersion)).AsInt64(), 1);
    EXPECT_EQ(CString(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"DBVersion") + u" FROM " + QI(strVersion) + u" WHERE " +
                                          Q(u"DataId") + u" = 1")
                          .AsText()),
              CString(u"5.6.1.0"));
    EXPECT_FALSE(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"UpdateTimeUTC") + u" FROM " + QI(strVersion)).IsNull());
}

TEST_P(StatDbCheckTest, SecondRunAddsNothingAndRewritesOnlyTheVersionRow)
{
    RunScript();
    const CString strVersion = Table(u"Statistic_Version");
    // The row is aged on purpose. The first run already wrote the current version and a fresh
    // stamp, so without this a second run that wrote nothing would look the same as one that
    // rewrote the row.
    m_pConn->Execute(CString(u"UPDATE ") + QI(strVersion) + u" SET " + Q(u"DBVersion") + u" = '1.0', " + Q(u"UpdateTimeUTC") + u" = " +
                     Dialect().DateTimeLiteral(COleDateTime(2001, 2, 3, 4, 5, 6)));

    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"Statistics tables checked"));
    // These are the words the run logs for a change or a difference. None may appear when the
    // schema is already complete.
    for (const char16_t* pszChange : {u"ADDED", u"CREATED INDEX", u"REPLACED INDEX", u"TO CHECK", u"FAILED"})
        EXPECT_FALSE(HasLine(lines, pszChange)) << CString(pszChange).ToUtf8();
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + QI(strVersion)).AsInt64(), 1) << "DataId 1 is there: no new row";
    EXPECT_EQ(CString(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"DBVersion") + u" FROM " + QI(strVersion)).AsText()),
              CString(u"5.6.1.0"));
    // The old stamp is looked for in the database with the same literal that set it, so the test
    // needs no knowledge of the current time: a count of 0 means the stamp was replaced.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + QI(strVersion) + u" WHERE " + Q(u"UpdateTimeUTC") + u" = " +
                                  Dialect().DateTimeLiteral(COleDateTime(2001, 2, 3, 4, 5, 6)))
                  .AsInt64(),
              0)
        << "the stamp is rewritten on every run";
}

TEST_P(StatDbCheckTest, TheStoreIsVerifiedOnlyOnceItsVersionIsThisProgramsOrNewer)
{
    // The writer runs the script when the check fails: an empty or older database must fail it.
    CStatADO store(false);
    // A missing version table has to give false, not an exception, since this is the ordinary
    // state of a new database. The same store is asked again after each change below, so its
    // answer must follow the database and not an earlier call.
    EXPECT_FALSE(store.VerifyDatabase()) << "no version table";
    RunScript();
    EXPECT_TRUE(store.VerifyDatabase());
    const CString strVersion = Table(u"Statistic_Version");
    const struct {
        const char16_t* pszVersion;
        bool bVerified;
    } versions[] = {{u"5.5.9.9", false}, {u"1.0", false}, {u"5.6.1.0", true}, {u"5.10.0.0", true}, {u"6", true}};
    for (const auto& v : versions) {
        // No WHERE is needed, as the run leaves exactly one version row.
        m_pConn->Execute(CString(u"UPDATE ") + QI(strVersion) + u" SET " + Q(u"DBVersion") + u" = '" + v.pszVersion + u"'");
        EXPECT_EQ(store.VerifyDatabase(), v.bVerified) << CString(v.pszVersion).ToUtf8();
    }
    m_pConn->Execute(CString(u"DELETE FROM ") + QI(strVersion));
    EXPECT_FALSE(store.VerifyDatabase()) << "no version row";
}

TEST_P(StatDbCheckTest, DifferingColumnIsReportedAndKeepsItsType)
{
    // Inbound is made as text, against its declaration, and other declared columns are left out.
    // One table thus shows both reactions of the run: a differing column is only reported, a
    // missing one is added.
    CreateTable(u"Statistic_Agent", {{u"StatAgendID", DbColumnType::Int}, {u"CallID", DbColumnType::Int}, {u"Inbound", DbColumnType::Text}});
    // The row holds a word in the differing column, so reading "yes" back afterwards shows that
    // neither the type nor the content was converted.
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Statistic_Agent") + u" VALUES (1, 7, 'yes')");

    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"TO CHECK: Column Inbound from table Statistic_Agent"));
    // A difference does not stop the run: it still reaches its closing line.
    EXPECT_TRUE(HasLine(lines, u"Statistics tables checked"));
    EXPECT_EQ(CString(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"Inbound") + u" FROM " + Q(u"Statistic_Agent")).AsText()),
              CString(u"yes"));
    const std::vector<std::u16string> columns = Columns(Table(u"Statistic_Agent"));
    EXPECT_NE(std::find(columns.begin(), columns.end(), u"externalstatagentid"), columns.end()) << "missing columns are added";
}

TEST_P(StatDbCheckTest, ShorterColumnIsReportedAndKeepsItsLength)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Statistic_RecordedConversations") + u" (" +
                     Dialect().IdentityColumn(CString(u"ConversationID")) + u", " + Q(u"DID") + u" varchar(20))");
    // The embedded database rebuilds a table to add what it cannot add in place (here the column with the
    // default getdate()), and the rebuilt table has the declared columns: only the server database still
    // has the short column at the second run.
    const int nRuns = Dialect().GetKind() == DbDialectKind::PgSql ? 2 : 1;
    for (int nRun = 1; nRun <= nRuns; ++nRun) {
        const std::vector<CString> lines = RunScript();
        EXPECT_TRUE(HasLine(lines, u"TO CHECK: Column DID from table Statistic_RecordedConversations")) << "run " << nRun;
        // The whole text is matched, tab and spacing included: 20 is the length made above, 50 the
        // declared one. On the second run the same line must come again, since reporting the
        // column does not change it.
        EXPECT_TRUE(HasLine(lines, u"\t\tColumn length:  20     (Should be: 50 )")) << "run " << nRun;
        EXPECT_TRUE(HasLine(lines, u"Statistics tables checked")) << "run " << nRun;
    }
}

TEST_P(StatDbCheckTest, IndexWithAnotherColumnListIsReplaced)
{
    // The first run makes the complete schema, so the index altered below is the only thing the
    // second run can find different.
    RunScript();
    const CString strMessages = Table(u"Statistic_Messages");
    m_pConn->Execute(CString(u"DROP INDEX ") + QI(SchemaIndexName(strMessages, CString(u"IX_Sender"))));
    // The index gets the same stored name but one column more, (SenderId, MessageTime) against the
    // declared (SenderId). A check by name alone would find nothing to do.
    m_pConn->Execute(CString(u"CREATE INDEX ") + QI(SchemaIndexName(strMessages, CString(u"IX_Sender"))) + u" ON " + QI(strMessages) +
                     u" (" + Q(u"SenderId") + u", " + Q(u"MessageTime") + u")");

    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"REPLACED INDEX: IX_Sender for table Statistic_Messages: (SenderId ASC)."));
    EXPECT_EQ(IndexColumns(strMessages, CString(u"IX_Sender")), std::vector<CString>{CString(u"SenderId")});
}

TEST_P(StatDbCheckTest, DroppedIndexIsCreatedAgainWithItsProperties)
{
    RunScript();
    const CString strTable = Table(u"Statistic_AgentInterview");
    m_pConn->Execute(CString(u"DROP INDEX ") + QI(SchemaIndexName(strTable, CString(u"IX_Interview"))));

    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"CREATED INDEX: IX_Interview for table Statistic_AgentInterview: (TaskId ASC,InterviewGuid ASC)."));
    // An index that is missing is reported as created. "REPLACED" is kept for one that exists with
    // another column list.
    EXPECT_FALSE(HasLine(lines, u"REPLACED INDEX"));
    EXPECT_EQ(IndexColumns(strTable, CString(u"IX_Interview")), (std::vector<CString>{CString(u"TaskId"), CString(u"InterviewGuid")}));
    // The index is unique again: one interview of a task has one row.
    const CString strInsert = CString(u"INSERT INTO ") + QI(strTable) + u" (" + Q(u"TaskId") + u", " + Q(u"InterviewGuid") +
                              u") VALUES (3, '0C8E3C2A-1B2D-4E5F-8091-A2B3C4D5E6F7')";
    m_pConn->Execute(strInsert);
    // The failure is recorded only if the second insert goes through. The error class is checked
    // as well, because an exception for another reason, such as a malformed statement, would prove
    // nothing about uniqueness.
    try {
        m_pConn->Execute(strInsert);
        ADD_FAILURE() << "a second row of the same interview was taken";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetClass(), DbErrorClass::Integrity) << e.m_strError.ToUtf8();
    }
}

// The keys of several columns: a row whose key another row holds is refused, a row that differs in either
// key column is taken. (The fifth such key, that of Statistic_InboundGroup, begins with an identity.)
TEST_P(StatDbCheckTest, KeysOfSeveralColumnsRefuseOnlyARepeatedKey)
{
    RunScript();
    // Makes the second key value of Statistic_Predictive, a time, from the small number the
    // inserts use: day(2) is 2 March 2026, 8:00.
    const auto day = [&](int nDay) { return Dialect().DateTimeLiteral(COleDateTime(2026, 3, nDay, 8, 0, 0)); };
    // Where fnValues is null the two numbers are the whole row, so insert(1, 2) gives "1,2".
    // Statistic_Predictive needs its own function because its second key column is a time and four
    // more columns must be given: the same call gives 1, 2 March 2026 8:00, 0, 0, 0, 0.
    const struct {
        const char16_t* pszTable;
        std::vector<const char16_t*> columns;  // the key's first, then those that take no NULL and have no default
        std::function<CString(int, int)> fnValues;
    } keys[] = {
        {u"Statistic_Predictive", {u"OutboundGroupID", u"StartTime", u"PredictiveIntensity", u"MaxTotalDialingNumbers", u"PercentageNuisance",
          u"PercentageAbandonned"},
         [&](int a, int b) { return CString::FromUtf8(std::to_string(a)) + u"," + day(b) + u",0,0,0,0"; }},
        {u"Statistic_Call", {u"CallID", u"Inbound"}, nullptr},
        {u"Statistic_MessagesRecipients", {u"MessageId", u"AgentId"}, nullptr},
        {u"Statistic_RecordingProcessingStatus", {u"CallID", u"JobInstanceID"}, nullptr},
    };
    for (const auto& key : keys) {
        const std::string strWhere = CString(key.pszTable).ToUtf8();
        CString strColumns;
        for (const char16_t* pszColumn : key.columns) strColumns += (strColumns.IsEmpty() ? CString() : CString(u",")) + Q(pszColumn);
        const auto insert = [&](int a, int b) {
            const CString strValues = key.fnValues ? key.fnValues(a, b)
                                                   : CString::FromUtf8(std::to_string(a) + "," + std::to_string(b));
            m_pConn->Execute(CString(u"INSERT INTO ") + QI(Table(key.pszTable)) + u" (" + strColumns + u") VALUES (" + strValues + u")");
        };
        // The second row repeats the first key column and the third row the second one. A key that
        // covered only one of the two columns would refuse one of these inserts.
        insert(1, 1);
        insert(1, 2);
        insert(2, 1);
        try {
            insert(1, 1);
            ADD_FAILURE() << strWhere << ": a repeated key was taken";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.GetClass(), DbErrorClass::Integrity) << strWhere << ": " << e.m_strError.ToUtf8();
        }
        // The refused row left nothing behind, and the connection can still be used after the
        // error.
        EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + QI(Table(key.pszTable))).AsInt64(), 3) << strWhere;
    }
}

// The service level over the table the run makes, as the SLA thread asks for it.
TEST_P(StatDbCheckTest, ServiceLevelOfTodayOverTheCreatedGroupTable)
{
    RunScript();
    // Zone and clock are fixed for the rest of the test, because "today" depends on both. They
    // have to be in place before the store is asked.
    const CScopedTimeZone zone("Europe/Berlin");
    const CTestClock clock(2026, 7, 14, 11, 10, 20);  // 13:10:20 local time
    const CString strInsert = CString(u"INSERT INTO ") + QI(Table(u"Statistic_InboundGroup")) + u" (" + Q(u"InboundGroupID") + u", " +
                              Q(u"Speaking_Time") + u", " + Q(u"StartTime") + u") VALUES (4, ";
    // Each number serves twice, as speaking time and as the minute of the start time, which gives
    // four different starts from 9:00 to 9:30. Read as UTC or as Berlin time, they lie on the
    // clock's day and before its time.
    for (const int nSpeaking : {30, 0, 12, 9})
        m_pConn->Execute(strInsert + CString::FromUtf8(std::to_string(nSpeaking)) + u", " +
                         Dialect().DateTimeLiteral(COleDateTime(2026, 7, 14, 9, nSpeaking, 0)) + u")");
    CStatADO store(false);
    // A speaking time of 0 counts as not answered: 30, 12 and 9 are answered, so 3 * 100 / 4 = 75.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"{call dbo.ZT5K_SLA1(4)}")), 75) << "3 of 4 calls were answered";
    // A group without calls has no ratio to compute; the result is then full service, not 0 or an
    // error.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"{call dbo.ZT5K_SLA1(9)}")), 100) << "no calls";
}

TEST_P(StatDbCheckTest, DeclaredDefaultsFillTheColumnsARowLeavesOut)
{
    RunScript();
    // Only FileName is given, so the -1 read below can come from nothing but the default of
    // MessageId.
    m_pConn->Execute(CString(u"INSERT INTO ") + QI(Table(u"Statistic_MessagesAttachments")) + u" (" + Q(u"FileName") + u") VALUES ('a.txt')");
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"MessageId") + u" FROM " + QI(Table(u"Statistic_MessagesAttachments"))).AsInt64(), -1);
    m_pConn->Execute(CString(u"INSERT INTO ") + QI(Table(u"Statistic_Annotation")) + u" (" + Q(u"CallId") + u", " + Q(u"OccurenceType") +
                     u") VALUES (5, 1)");
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"AnonymizedBy") + u" FROM " + QI(Table(u"Statistic_Annotation"))).AsInt64(), 0);
    EXPECT_EQ(CString(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"Name") + u" FROM " + QI(Table(u"Statistic_Annotation"))).AsText()),
              CString());
}

TEST_P(StatDbCheckTest, FailingStatementKeepsNothingOfTheRun)
{
    // ListID allows no nulls and has no default: it cannot be added to a table that holds a row.
    CreateTable(u"Statistic_Appointment", {{u"StatsAppointmentID", DbColumnType::Int}, {u"EventType", DbColumnType::Int}});
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Statistic_Appointment") + u" VALUES (1, 2)");

    // The failure does not leave the facade as an exception: RunScript returns normally, and the
    // log is where the outcome shows.
    const std::vector<CString> lines = RunScript();
    EXPECT_TRUE(HasLine(lines, u"FAILED: Column ListID not created in table Statistic_Appointment."));
    EXPECT_TRUE(HasLine(lines, u"Database error"));
    EXPECT_FALSE(HasLine(lines, u"Statistics tables checked"));
    EXPECT_EQ(Tables().count(u"statistic_call"), 0u) << "tables made before the failure are undone";
    // The table and its row were there before the run, so undoing the run must not touch them.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(u"Statistic_Appointment")).AsInt64(), 1);
}

TEST_P(StatDbCheckTest, FindCallIndexIsMadeWhereMissingAndAnExistingOneIsLeft)
{
    // Only three tables are made, with just the columns the search index needs; Statistic_Call is
    // left out to show how the check treats a table that does not exist.
    CreateTable(u"Statistic_Agent", {{u"CallID", DbColumnType::Int}, {u"Inbound", DbColumnType::Bit}, {u"AgentID", DbColumnType::Int}});
    CreateTable(u"Statistic_InboundGroup", {{u"CallID", DbColumnType::Int}, {u"AgentID", DbColumnType::Int}});
    CreateTable(u"Statistic_OutboundGroup", {{u"CallID", DbColumnType::Int}, {u"AgentID", DbColumnType::Int}});
    // This index has the expected name but a single column. VerifyCreateIndexes must leave it so,
    // unlike the create-and-check run, which replaces an index whose column list differs.
    m_pConn->Execute(CString(u"CREATE INDEX ") + QI(SchemaIndexName(CString(u"Statistic_Agent"), CString(u"IX_FindCall"))) + u" ON " +
                     Q(u"Statistic_Agent") + u" (" + Q(u"CallID") + u")");

    CMemoryAppLog log;
    CStatDb db(std::make_unique<CStatADO>(false));
    EXPECT_TRUE(db.VerifyCreateIndexes()) << "a missing statistic_Call is passed over";
    EXPECT_EQ(IndexColumns(CString(u"Statistic_Agent"), CString(u"IX_FindCall")), std::vector<CString>{CString(u"CallID")});
    const std::vector<CString> group{CString(u"CallID"), CString(u"AgentID")};
    EXPECT_EQ(IndexColumns(CString(u"Statistic_InboundGroup"), CString(u"IX_FindCall")), group);
    EXPECT_EQ(IndexColumns(CString(u"Statistic_OutboundGroup"), CString(u"IX_FindCall")), group);
    // Passing over the missing table means exactly that: the index check does not create it.
    EXPECT_EQ(Tables().count(u"statistic_call"), 0u);
    EXPECT_TRUE(db.VerifyCreateIndexes()) << "a second check finds every index";
    EXPECT_EQ(log.CountContaining(u"Failed to connect"), 0u);
}

TEST_P(StatDbCheckTest, FindCallIndexWithoutADatabaseIsAFailedCheckWithoutThePassword)
{
    // The driver does not exist, so connecting fails on either backend without a server being
    // involved. The string is set before the store is made and carries a password that can be
    // searched for in the log.
    SetStatConnectionString(CString(u"Driver={No Such Driver};Server=nowhere;Uid=stat;Pwd=Secret99"));

    CMemoryAppLog log;
    CStatDb db(std::make_unique<CStatADO>(false));
    EXPECT_FALSE(db.VerifyCreateIndexes());
    // The error is logged once, with the driver's or library's text after the colon. That text
    // could repeat the connection string, which is why the next line looks for the password in the
    // whole log.
    EXPECT_EQ(log.CountContaining(u"[CStatDb::VerifyCreateIndexes] Failed to connect to statistics database. Error: "), 1u);
    EXPECT_EQ(log.CountContaining(u"Secret99"), 0u);
}

// The TEST_P cases above run once for each backend through this line. The two StatSchemaDecls
// tests are plain TESTs and do not depend on it.
QEL_INSTANTIATE_BACKENDS(StatDbCheckTest);

}  // namespace
