/*
 * Runs the configuration database's create-and-check against real databases and compares what it
 * leaves behind with the declarations and with its own report. A test prepares a layout by hand or
 * by a first run, starts the check on a separate CQelDbODBC, and then reads tables, keys and rows
 * through the fixture's connection. Report lines are compared word for word, so a changed wording
 * breaks tests here. A second run often follows, because a database that has been completed must
 * give no further change. Failing runs must leave the database as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "db/connectstring.h"
#include "server/base/splashwindow.h"
#include "server/configdb/configschema.h"
#include "server/configdb/createandcheck.h"
#include "db/ado/ado.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryprofilewindow.h"
#include "server/tests/servertestenv.h"

namespace {

// RunCheck() is for runs that must succeed, since it expects Run() to return true; tests of
// failing runs build the check themselves. The other helpers read the catalogue through the
// dialect's queries, so the same test body serves both backends.
class CreateAndCheckTest : public CConfigDbTest {
protected:
    // One run on an instance of its own, as the start-up does; returns the report.
    std::vector<CString> RunCheck(int* pnChanges = nullptr)
    {
        auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
        CConfigDbCreateAndCheck check(*pDb);
        // The password is derived from the account name, so a test can tell that the source was
        // asked for the right account: "Administrator" gives "PWAdministrator".
        check.SetInitialPasswordSource([](const CString& strAccount) { return CString(u"PW") + strAccount; });
        EXPECT_TRUE(check.Run());
        if (pnChanges) *pnChanges = check.GetChangeCount();
        return check.GetReport();
    }

    std::set<std::u16string> Tables()
    {
        std::set<std::u16string> out;
        auto p = m_pConn->Prepare(Dialect().TablesQuery());
        p->Execute();
        while (p->Fetch()) out.insert(p->GetText(0).str());
        return out;
    }

    // The order of the result matters: the test of an empty database compares it with the order of
    // the declarations, not just as a set.
    std::vector<std::u16string> Columns(const char16_t* pszTable)
    {
        std::vector<std::u16string> out;
        auto p = m_pConn->Prepare(Dialect().ColumnsQuery());
        p->BindText(0, pszTable);
        p->Execute();
        while (p->Fetch()) out.push_back(p->GetText(0).str());
        return out;
    }

    // Gives the columns in their order within the key, which can differ from their order in the
    // table. The result is empty when the table has no primary key.
    std::vector<std::u16string> Key(const char16_t* pszTable)
    {
        std::vector<std::u16string> out;
        auto p = m_pConn->Prepare(Dialect().PrimaryKeyQuery());
        p->BindText(0, pszTable);
        p->Execute();
        while (p->Fetch()) out.push_back(p->GetText(0).str());
        return out;
    }

    // Takes SQL with names in square brackets and has the dialect turn it into the backend's own
    // form, so one query text does for both.
    CDbValue Value(const CString& strSql) { return m_pConn->QueryValue(Dialect().TranslateFragment(strSql)); }

    static bool Has(const std::vector<CString>& report, const char16_t* pszLine)
    {
        return std::any_of(report.begin(), report.end(), [&](const CString& s) { return s == pszLine; });
    }
    // Find() == 0 demands the text at the very start of a line; a match further in does not count.
    static bool HasLineStarting(const std::vector<CString>& report, const char16_t* pszStart)
    {
        return std::any_of(report.begin(), report.end(), [&](const CString& s) { return s.Find(pszStart) == 0; });
    }

    // The TO CHECK report of one column, from its opening rule to its closing one; empty when there is none.
    static std::vector<CString> ToCheckBlock(const std::vector<CString>& report, const CString& strTitle)
    {
        const auto it = std::find(report.begin(), report.end(), strTitle);
        // The opening rule is the line before the title, so a title on the first line has nothing
        // to step back to and counts as not found.
        if (it == report.begin() || it == report.end()) return {};
        // The search starts at the title and not at the opening rule, otherwise it would stop at
        // once on the rule above. Without a closing rule the block runs to the end of the report.
        const auto end = std::find(it, report.end(), CString(kRule));
        return std::vector<CString>(it - 1, end == report.end() ? end : end + 1);
    }

    // The text type of the declarations as each dialect keeps it: SQLite with its length, PostgreSQL's
    // case-insensitive text without one.
    CString TextType(int nLength) const
    {
        // The length is dropped for PostgreSQL: TextType(50) is citext there and NVARCHAR(50)
        // COLLATE NOCASE on SQLite.
        return m_bPg ? CString(u"citext") : CString(u"NVARCHAR(") + CString::FromUtf8(std::to_string(nLength)) + u") COLLATE NOCASE";
    }

    // Has to match the report's rule character for character, since ToCheckBlock() finds the end
    // of a block by comparing whole lines with it.
    static constexpr const char16_t* kRule = u"----------------------------------------------------------------------";
};

TEST_P(CreateAndCheckTest, EmptyDatabaseGetsEveryTableWithItsColumnsKeysAndDefaultRows)
{
    const std::vector<CString> report = RunCheck();
    // front() is reached only when the expectation fails, that is when there is an error to show;
    // gtest does not evaluate the streamed part otherwise.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    std::map<std::u16string, std::vector<std::u16string>> declared;
    // The map sorts by table, but each vector keeps the order of the declarations, which the
    // comparison with Columns() relies on.
    for (const CConfigColumnDecl& c : GetConfigColumnDecls()) declared[c.m_pszTable].push_back(c.m_pszColumn);
    // The fixed totals guard the declarations themselves. Everything after this is compared with
    // them, so a table lost from the list would go unnoticed without these numbers; they change
    // whenever a table or column is added.
    ASSERT_EQ(declared.size(), 97u);
    EXPECT_EQ(GetConfigColumnDecls().size(), 955u);
    const std::set<std::u16string> tables = Tables();
    for (const auto& [table, columns] : declared) {
        ASSERT_TRUE(tables.count(table)) << CString(table).ToUtf8();
        EXPECT_EQ(Columns(table.c_str()), columns) << CString(table).ToUtf8();
    }
    EXPECT_EQ(Key(u"AgentRestrictionsSupervisorObjectsOptions"),
              (std::vector<std::u16string>{u"RestrictionID", u"ObjectType", u"Option"}));
    // Sequence is declared before ReportID, but ReportID is the key's first column.
    EXPECT_EQ(Key(u"ReportsFilter"), (std::vector<std::u16string>{u"ReportID", u"Sequence"}));
    EXPECT_EQ(Key(u"Agents"), (std::vector<std::u16string>{u"AgentID"}));

    // A zero is as much a statement as the other counts: AgentRestrictionsViewPermissions and
    // Messages are created but get no default rows.
    const std::pair<const char16_t*, int64_t> counts[] = {
        {u"AgentRestrictions", 3}, {u"AgentRestrictionsAllowedModules", 12}, {u"AgentRestrictionsSupervisorObjects", 42},
        {u"AgentRestrictionsSupervisorObjectsOptions", 115}, {u"AgentRestrictionsViewPermissions", 0},
        {u"GeneralSettings", 1}, {u"Agents", 3}, {u"Skills", 1}, {u"AllowedLocations", 2}, {u"WorkspacePresets", 4},
        {u"WorkspaceWindows", 35}, {u"Projects", 1}, {u"Routes", 1}, {u"Messages", 0},
    };
    for (const auto& [pszTable, nCount] : counts) EXPECT_EQ(Count(CString(pszTable)), nCount) << CString(pszTable).ToUtf8();

    // Rows refer to each other by the identities their insertion order gives.
    EXPECT_EQ(Value(CString(u"SELECT [RestrictionsID] FROM [Agents] WHERE [Name] = 'Supervisor'")).AsInt64(), 2);
    EXPECT_EQ(Value(CString(u"SELECT [AgentID] FROM [Agents] WHERE [Name] = 'Agent'")).AsInt64(), 3);
    // The initial password goes to EncryptedPassword exactly as the source returned it, and the
    // Password column beside it stays NULL.
    EXPECT_EQ(Value(CString(u"SELECT [EncryptedPassword] FROM [Agents] WHERE [AgentID] = 1")).AsText(), u"PWAdministrator");
    EXPECT_TRUE(Value(CString(u"SELECT [Password] FROM [Agents] WHERE [AgentID] = 1")).IsNull());
    EXPECT_EQ(Value(CString(u"SELECT [ProjectID] FROM [Routes] WHERE [RouteID] = 1")).AsInt64(), 1);
    EXPECT_EQ(Value(CString(u"SELECT [KvProjectID] FROM [Projects] WHERE [ProjectID] = 1")).AsInt64(), 127);
    EXPECT_EQ(Value(CString(u"SELECT [Value] FROM [GeneralSettings] WHERE [ID] = 1")).AsInt64(), 2);
    EXPECT_EQ(Value(CString(u"SELECT count(*) FROM [AgentRestrictionsSupervisorObjectsOptions] WHERE [RestrictionID] = 2 "
                            u"AND [ObjectType] = 7")).AsInt64(), 10);
    // Columns a row does not name take their defaults: profile 3 leaves OpenAlarmView at 0, and the stamps
    // are set by the database.
    EXPECT_EQ(Value(CString(u"SELECT [OpenAlarmView] FROM [AgentRestrictions] WHERE [RestrictionID] = 3")).AsInt64(), 0);
    EXPECT_EQ(Value(CString(u"SELECT [FexaAllowSeeDesktop] FROM [AgentRestrictions] WHERE [RestrictionID] = 3")).AsInt64(), 0);
    EXPECT_FALSE(Value(CString(u"SELECT [CreationTime] FROM [Agents] WHERE [AgentID] = 2")).IsNull());
    EXPECT_EQ(Value(CString(u"SELECT [MaxNumberOfContacts] FROM [Agents] WHERE [AgentID] = 3")).AsInt64(), 5);
    EXPECT_EQ(Value(CString(u"SELECT [ZOrder] FROM [WorkspaceWindows] WHERE [PresetID] = 4 AND [WindowID] = 9")).AsInt64(), 6);

    EXPECT_TRUE(Has(report, u"ADDED: Table Agents created."));
    EXPECT_TRUE(Has(report, u"ADDED: Column Columns created in table ProfileWindows."));
    // Keys of several columns come with their tables and are reported as the key pass does; a sole key column
    // gets its key with the column and no line.
    EXPECT_TRUE(Has(report, u"ADDED: primary key constraint created for table AgentRestrictionsSupervisorObjectsOptions: "
                            u"[RestrictionID],[ObjectType],[Option]."));
    EXPECT_TRUE(Has(report, u"ADDED: primary key constraint created for table ReportsFilter: [ReportID],[Sequence]."));
    EXPECT_FALSE(HasLineStarting(report, u"ADDED: primary key constraint created for table Agents:"));
    // In the order of the passes: columns, keys, default rows, indexes (last() points past its line).
    auto first = [&](const char16_t* psz) { return std::find_if(report.begin(), report.end(), [&](const CString& l) { return l.Find(psz) == 0; }); };
    // base() of a reverse iterator points one past the line it found, so last(A) <= first(B) means
    // that every A line stands before every B line. When nothing matches, last() gives the
    // beginning and first() the end, and the comparison holds by itself; that each kind of line is
    // present is checked separately.
    auto last = [&](const char16_t* psz) {
        return std::find_if(report.rbegin(), report.rend(), [&](const CString& l) { return l.Find(psz) == 0; }).base();
    };
    EXPECT_LE(last(u"ADDED: Column "), first(u"ADDED: primary key constraint"));
    EXPECT_LE(last(u"ADDED: primary key constraint"), first(u"ADDED DATA: "));
    EXPECT_LE(last(u"ADDED DATA: "), first(u"CREATED INDEX: "));
    // What the check has just created must also read back from the catalogue as declared; a TO
    // CHECK line here would mean that creation and comparison disagree about a type, default or
    // key.
    EXPECT_FALSE(HasLineStarting(report, u"TO CHECK"));
    EXPECT_TRUE(Has(report, u"ADDED DATA: Default data with ID 158 in table AgentRestrictionsSupervisorObjectsOptions."));
    EXPECT_TRUE(Has(report, u"CREATED INDEX: IX_Message for table Messages: (MessageId ASC)."));
    EXPECT_TRUE(Has(report, u"CREATED INDEX: SurveyId for table SurveysExtendedProperties: (ValueId ASC)."));
    EXPECT_EQ(report.back(), CString(u"****************************************"));
}

TEST_P(CreateAndCheckTest, SecondRunChangesNothing)
{
    RunCheck();
    // The log gathers lines across runs, so it is emptied to let the later check on errors speak
    // for the second run alone.
    m_log.Clear();
    // Starts at a value the check cannot return for a clean run, so the 0 below must have been set
    // by it.
    int nChanges = -1;
    const std::vector<CString> report = RunCheck(&nChanges);
    EXPECT_EQ(nChanges, 0);
    // With nothing to do the report shrinks to its closing frame: the sentence in the middle and a
    // line above and below it.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1], CString(u"*          Qel tables checked          *"));
    EXPECT_TRUE(m_log.Errors().empty());
    EXPECT_EQ(Count(CString(u"Agents")), 3);
}

TEST_P(CreateAndCheckTest, MissingColumnsAndKeysAreAddedAndExistingRowsKept)
{
    // An older layout: [Agents] without most columns (among them a NOT NULL stamp with the clock as default)
    // and with a column the declarations no longer have; [AgentRestrictionsAllowedModules] without its key.
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Agents") + u" (" + Dialect().IdentityColumn(CString(u"AgentID")) + u", " +
                     Q(u"Name") + u" " + Type(DbColumnType::TextNoCase) + u", " + Q(u"OldColumn") + u" " +
                     Type(DbColumnType::Int) + u")");
    // This row takes the first identity, 1. The row inserted at the end of the test must then get
    // 2, which shows that the numbering survived the added columns.
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Agents") + u" (" + Q(u"Name") + u", " + Q(u"OldColumn") + u") VALUES ('kept', 7)");
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"AgentRestrictionsAllowedModules") + u" (" + Q(u"RestrictionID") + u" " +
                     Type(DbColumnType::Int) + u" NOT NULL, " + Q(u"ModuleID") + u" " + Type(DbColumnType::Int) + u" NOT NULL)");

    const std::vector<CString> report = RunCheck();
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    std::vector<std::u16string> expected;
    for (const CConfigColumnDecl& c : GetConfigColumnDecls())
        if (std::u16string(c.m_pszTable) == u"Agents") expected.push_back(c.m_pszColumn);
    std::vector<std::u16string> columns = Columns(u"Agents");
    // Only presence is asked for, not order: the table keeps its original columns, so the added
    // ones cannot all stand where the declarations have them.
    for (const std::u16string& c : expected) EXPECT_NE(std::find(columns.begin(), columns.end(), c), columns.end()) << CString(c).ToUtf8();
    EXPECT_NE(std::find(columns.begin(), columns.end(), u"OldColumn"), columns.end());
    // The table existed: its row stays, no default accounts go in, and added columns take their defaults.
    EXPECT_EQ(Count(CString(u"Agents")), 1);
    EXPECT_EQ(Value(CString(u"SELECT [OldColumn] FROM [Agents] WHERE [Name] = 'kept'")).AsInt64(), 7);
    EXPECT_EQ(Value(CString(u"SELECT [MaxChatSessions] FROM [Agents] WHERE [Name] = 'kept'")).AsInt64(), 5);
    // 2 is the column's own default. The 5 that agent 3 has in a new database comes from its
    // default row, which is not inserted here because the table already existed.
    EXPECT_EQ(Value(CString(u"SELECT [MaxNumberOfContacts] FROM [Agents] WHERE [Name] = 'kept'")).AsInt64(), 2);
    // This is the hard one of the added columns: SQLite refuses to add a NOT NULL column with the
    // clock as default to a table that has rows, so a plain ADD COLUMN would not do on that
    // backend.
    EXPECT_TRUE(Has(report, u"ADDED: Column CreationTime created in table Agents."));
    EXPECT_TRUE(Has(report, u"ADDED: Column Broker created in table Agents."));
    EXPECT_EQ(Key(u"AgentRestrictionsAllowedModules"), (std::vector<std::u16string>{u"RestrictionID", u"ModuleID"}));
    EXPECT_TRUE(Has(report, u"ADDED: primary key constraint created for table AgentRestrictionsAllowedModules: "
                            u"[RestrictionID],[ModuleID]."));
    // Its related table was created in this run, but it was not: it stays empty.
    EXPECT_EQ(Count(CString(u"AgentRestrictionsAllowedModules")), 0);
    // A new row still gets its identity and stamps.
    m_pConn->Execute(Dialect().TranslateFragment(CString(u"INSERT INTO [Agents] ([Name]) VALUES ('new')")));
    EXPECT_EQ(Value(CString(u"SELECT [AgentID] FROM [Agents] WHERE [Name] = 'new'")).AsInt64(), 2);
    EXPECT_FALSE(Value(CString(u"SELECT [CreationTime] FROM [Agents] WHERE [Name] = 'new'")).IsNull());

    // The extra OldColumn is still there, so this also shows that a column outside the
    // declarations is neither reported as a change nor removed.
    int nChanges = -1;
    RunCheck(&nChanges);
    EXPECT_EQ(nChanges, 0);
}

TEST_P(CreateAndCheckTest, DroppedTablesComeBackWithDefaultRowsOnlyWhenTheirRelatedTableDoes)
{
    RunCheck();
    // The modules table loses its rows while its related table stays. WorkspacePresets and
    // WorkspaceWindows go together, and Agents stands for a table that is filled whenever it is
    // created anew.
    for (const char16_t* psz : {u"AgentRestrictionsAllowedModules", u"WorkspacePresets", u"WorkspaceWindows", u"Agents"})
        m_pConn->Execute(Dialect().DropTableIfExists(CString(psz)));
    RunCheck();
    // The table returns, but empty: AgentRestrictions was not created in this run, and its
    // existing profiles must not be given module rights again.
    EXPECT_EQ(Count(CString(u"AgentRestrictionsAllowedModules")), 0);
    EXPECT_EQ(Count(CString(u"WorkspacePresets")), 4);
    // Both workspace tables are new in this run, so the windows come back along with the presets
    // they belong to.
    EXPECT_EQ(Count(CString(u"WorkspaceWindows")), 35);
    EXPECT_EQ(Count(CString(u"Agents")), 3);
}

TEST_P(CreateAndCheckTest, OldRecordingTimesMoveToTheirUtcSettingsOnce)
{
    RunCheck();
    m_pConn->Execute(Dialect().TranslateFragment(
        CString(u"INSERT INTO [GeneralSettings] ([ID], [Description], [Value], [DateTimeValue]) VALUES (106, 'start', 1, NULL)")));
    // The time is bound as a parameter so that each backend stores it in its own form; a literal
    // would have to be written differently for each.
    auto pInsert = m_pConn->Prepare(Dialect().TranslateFragment(
        CString(u"INSERT INTO [GeneralSettings] ([ID], [Description], [Value], [DateTimeValue]) VALUES (107, 'end', 3, ?)")));
    COleDateTime dt(2024, 3, 5, 14, 30, 0);
    pInsert->BindDateTime(0, dt);
    pInsert->Execute();

    int nChanges = 0;
    RunCheck(&nChanges);
    // One change for each setting moved: 106 becomes 108 and 107 becomes 109, the second with its
    // value 3 and a time.
    EXPECT_EQ(nChanges, 2);
    EXPECT_EQ(Value(CString(u"SELECT [Description] FROM [GeneralSettings] WHERE [ID] = 108")).AsText(), u"start");
    EXPECT_EQ(Value(CString(u"SELECT [Value] FROM [GeneralSettings] WHERE [ID] = 109")).AsInt64(), 3);
    EXPECT_FALSE(Value(CString(u"SELECT [DateTimeValue] FROM [GeneralSettings] WHERE [ID] = 109")).IsNull());
    // The old settings are kept: one default row, the two inserted above and their two UTC
    // counterparts make five.
    EXPECT_EQ(Count(CString(u"GeneralSettings")), 5);

    // The old rows are still present, so it is the existing 108 and 109 that keep this run from
    // moving them again.
    RunCheck(&nChanges);
    EXPECT_EQ(nChanges, 0);
    EXPECT_EQ(Count(CString(u"GeneralSettings")), 5);
}

TEST_P(CreateAndCheckTest, DifferingColumnIsReportedAndLeftAsItIs)
{
    // The table has only its key column, and that as text. The check adds what is missing around
    // it but must not convert a column that may hold data.
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Pauses") + u" (" + Q(u"PauseID") + u" " + Type(DbColumnType::TextNoCase) +
                     u" PRIMARY KEY)");
    const std::vector<CString> report = RunCheck();
    // RunCheck() has already expected success, so a differing column is a finding and not a
    // failure. It goes both to the report and to the log.
    EXPECT_TRUE(Has(report, u"TO CHECK: Column PauseID from table Pauses"));
    EXPECT_TRUE(m_log.Contains(CString(u"TO CHECK: Column PauseID from table Pauses")));
}

TEST_P(CreateAndCheckTest, EachDifferenceOfAColumnHasItsLine)
{
    // [AllowedLocations] as declared: LocationID int NOT NULL, the sole key; LocationName nvarchar(255);
    // ComputerName nvarchar(50); CatiUse and SupervisorUse bit NOT NULL DEFAULT 1. [AgentsSkills].ID is an
    // identity. Each case makes one column differ.
    const CString strInt = Type(DbColumnType::Int), strBit = Type(DbColumnType::Bit);
    // The problem line quotes the type as the catalogue spells it, which is lower case on
    // PostgreSQL and upper case on SQLite.
    const CString strIntName = m_bPg ? CString(u"integer") : CString(u"INTEGER");
    struct CCase {
        const char16_t* m_pszTable;
        const char16_t* m_pszColumn;
        CString m_strDefinition;  // the column as the database has it
        std::vector<CString> m_problems;
    };
    // IdentityColumn() returns the quoted name, a blank and the definition, while a case needs the
    // definition alone; Mid() therefore cuts off the name's length plus one. For "ID" with its
    // quotes that is 4 + 1 = 5 characters. Where one column has several problems, the lines must
    // come in the order type, nulls, default. A missing default is shown as an empty pair of
    // quotes.
    const CCase cases[] = {
        {u"AllowedLocations", u"ComputerName", strInt, {CString(u"\t\tColumn type:    ") + strIntName + u"     (Should be: nvarchar )"}},
        {u"AllowedLocations", u"ComputerName", m_bPg ? CString(u"varchar(40)") : CString(u"NVARCHAR(40) COLLATE NOCASE"),
         {CString(u"\t\tColumn length:  40     (Should be: 50 )")}},
        {u"AllowedLocations", u"CatiUse", strBit + u" DEFAULT 1", {CString(u"\t\tNulls allowed:  1     (Should be: 0 )")}},
        {u"AllowedLocations", u"SupervisorUse", strBit + u" NOT NULL DEFAULT 0", {CString(u"\t\tDefault value:  '0'     (Should be: '1' )")}},
        {u"AllowedLocations", u"SupervisorUse", strBit + u" NOT NULL", {CString(u"\t\tDefault value:  ''     (Should be: '1' )")}},
        {u"AllowedLocations", u"LocationID", Dialect().IdentityColumn(CString(u"LocationID")).Mid(Q(u"LocationID").GetLength() + 1),
         {CString(u"\t\tIdentity not needed")}},
        {u"AllowedLocations", u"LocationID", strInt + u" NOT NULL", {CString(u"\t\tPrimary key:    -     (Should be: 1 )")}},
        {u"AllowedLocations", u"ComputerName", strInt + u" NOT NULL DEFAULT 3",
         {CString(u"\t\tColumn type:    ") + strIntName + u"     (Should be: nvarchar )", CString(u"\t\tNulls allowed:  0     (Should be: 1 )"),
          CString(u"\t\tDefault value:  '3'     (Should be: '' )")}},
        {u"AgentsSkills", u"ID", strInt + u" NOT NULL PRIMARY KEY", {CString(u"\t\tIdentity needed")}},
    };
    // The two tables as they should be. A case replaces the definition of one column in one of
    // them; all the others are created from here, so they must agree with the declarations or they
    // would add findings of their own.
    const std::map<std::u16string, std::vector<std::pair<const char16_t*, CString>>> tables = {
        {u"AllowedLocations",
         {{u"LocationID", strInt + u" NOT NULL PRIMARY KEY"}, {u"LocationName", TextType(255)}, {u"ComputerName", TextType(50)},
          {u"CatiUse", strBit + u" NOT NULL DEFAULT 1"}, {u"SupervisorUse", strBit + u" NOT NULL DEFAULT 1"}}},
        {u"AgentsSkills",
         {{u"ID", Dialect().IdentityColumn(CString(u"ID")).Mid(Q(u"ID").GetLength() + 1)}, {u"ObjectID", strInt}, {u"SkillID", strInt},
          {u"Value", strInt + u" DEFAULT 0"}}},
    };
    // Creates everything else first, so the runs in the loop have only the two rebuilt tables to
    // look at.
    RunCheck();
    for (const CCase& c : cases) {
        SCOPED_TRACE(CString(c.m_pszColumn).ToUtf8() + " " + c.m_strDefinition.ToUtf8());
        // Both tables are rebuilt for every case, including the one that the case does not touch.
        // Otherwise the difference left by the previous case would be reported again.
        for (const auto& [table, columns] : tables) {
            m_pConn->Execute(Dialect().DropTableIfExists(CString(table)));
            CString strBody;
            for (const auto& [pszColumn, strDefinition] : columns) {
                // Both comparisons go by content. Comparing the two column pointers directly would
                // depend on whether equal literals share an address.
                const bool bThis = table == c.m_pszTable && CString(pszColumn) == c.m_pszColumn;
                strBody += (strBody.IsEmpty() ? CString() : CString(u", ")) + Q(pszColumn) + u" " + (bThis ? c.m_strDefinition : strDefinition);
            }
            m_pConn->Execute(CString(u"CREATE TABLE ") + Q(table.c_str()) + u" (" + strBody + u")");
        }
        m_log.Clear();
        const std::vector<CString> report = RunCheck();
        std::vector<CString> expected{CString(kRule), CString(u"TO CHECK: Column ") + c.m_pszColumn + u" from table " + c.m_pszTable,
                                      CString(u"  Problems: ")};
        expected.insert(expected.end(), c.m_problems.begin(), c.m_problems.end());
        expected.push_back(CString(kRule));
        EXPECT_EQ(ToCheckBlock(report, expected[1]), expected);
        // The block shows that the right problem is named; this count shows that no other column
        // was reported along with it.
        EXPECT_EQ(std::count_if(report.begin(), report.end(), [](const CString& l) { return l.Find(u"TO CHECK:") == 0; }), 1);
        EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
    }
    // The column stays as it is: the key pass alone acts, and only on the key.
    EXPECT_EQ(Key(u"AllowedLocations"), (std::vector<std::u16string>{u"LocationID"}));
}

// The sized binary columns keep what is written as it was written: bytes come back as bytes, and on the
// embedded backend a value of digits written as text comes back as that text, not as a number.
TEST_P(CreateAndCheckTest, SizedBinaryColumnsKeepWhatIsWritten)
{
    RunCheck();
    const std::pair<const char16_t*, const char16_t*> columns[] = {
        {u"ListsFields", u"EncryptionKeyData"},   {u"ProfileWindows", u"Columns"}, {u"Surveys", u"EncryptionKeyData"},
        {u"Surveys", u"EncryptionKeyAnonymizedData"}, {u"SurveysQuotaCategory", u"QuotaCategory"},
    };
    for (const auto& [pszTable, pszColumn] : columns) {
        const CString strType(Value(m_bPg ? CString(u"SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema() "
                                                    u"AND table_name = '") + pszTable + u"' AND column_name = '" + pszColumn + u"'"
                                          : CString(u"SELECT type FROM pragma_table_info('") + pszTable + u"') WHERE name = '" +
                                                pszColumn + u"'")
                                    .AsText());
        // SQLite goes by the declared type's name: one containing BLOB leaves values unconverted,
        // while a name such as VARBINARY counts as numeric and would turn the text 0012 into the
        // number 12. Only the start is compared, as the length follows in brackets.
        EXPECT_TRUE(m_bPg ? strType == u"bytea" : strType.Find(u"BLOB(") == 0) << CString(pszColumn).ToUtf8() << ": " << strType.ToUtf8();
    }

    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    // Digits with leading zeros would come back shorter if they were ever taken for a number. The
    // other value starts and ends with a zero byte and would be cut by any code that treats it as
    // a terminated string.
    const std::vector<BYTE> digits{'0', '0', '1', '2'}, zeroFirst{0, '1', 0};
    // AddNew() must come before the members are set and Update() after them, as it is Update()
    // that stores the row. The recordset is local, so each call starts from a fresh one.
    const auto writeBytes = [&](LONG nProfile, const std::vector<BYTE>& bytes) {
        CQryProfileWindow rs(&pDb->GetDatabase());
        rs.Open();
        rs.AddNew();
        rs.m_ProfileID = nProfile;
        rs.m_Columns = bytes;
        rs.Update();
        rs.Close();
    };
    const auto readBytes = [&](LONG nProfile) {
        CQryProfileWindow rs(&pDb->GetDatabase());
        rs.FilterByProfileID(nProfile);
        rs.Open();
        // A missing row yields a single question mark, which equals neither test value, so it
        // fails the comparison instead of passing for an empty column. The bytes are copied out
        // before Close().
        std::vector<BYTE> bytes = rs.IsEOF() ? std::vector<BYTE>{'?'} : rs.m_Columns;
        rs.Close();
        return bytes;
    };
    writeBytes(7, digits);
    writeBytes(8, zeroFirst);
    EXPECT_EQ(readBytes(7), digits);
    EXPECT_EQ(readBytes(8), zeroFirst);
    if (m_bPg) return;  // bytea takes no text

    // The row class above holds the column as bytes, so writing text into it takes a plain ADO
    // connection that addresses the fields by name.
    auto pAdo = std::make_shared<ado::Connection>();
    pAdo->Open(m_strConnect);
    const CString strSelect = CString(u"SELECT * FROM ") + Q(u"ProfileWindows") + u" WHERE " + Q(u"ProfileID") + u" = 9";
    {
        // The braces end the writing recordset before a second one reads the row, so the value
        // checked below comes from a new query.
        ado::Recordset rs;
        rs.Open(strSelect, pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
        rs.AddNew();
        rs.GetField(CString(u"ProfileID")).PutValue(CDbValue(int64_t(9)));
        rs.GetField(CString(u"Columns")).PutValue(CDbValue(std::u16string(u"0012")));
        rs.Update();
    }
    ado::Recordset rs;
    rs.Open(strSelect, pAdo);
    ASSERT_FALSE(rs.IsEOF());
    const CDbValue value = rs.GetField(CString(u"Columns")).GetValue();
    // The type is checked besides the text, because the point is that SQLite kept the value as
    // text and did not store an integer.
    EXPECT_EQ(value.GetType(), DbType::Text);
    EXPECT_EQ(value.AsText(), u"0012");
}

// An embedded database made by the older declaration (VARBINARY, which SQLite reads as a number type)
// keeps its columns: the check reports them and changes nothing, and the bytes the server writes there
// still come back as they went in.
TEST_P(CreateAndCheckTest, BinaryColumnOfTheOlderDeclarationIsReportedAndKept)
{
    if (m_bPg) GTEST_SKIP() << "the older declaration was the embedded database's";
    RunCheck();
    const CString strSql(Value(CString(u"SELECT sql FROM sqlite_master WHERE name = 'ProfileWindows'")).AsText());
    CString strOlder = strSql;
    // Replace() returns the number of replacements. Exactly one is required: with none the table
    // would be rebuilt unchanged and the test would prove nothing, and with more another column
    // would differ as well.
    ASSERT_EQ(strOlder.Replace(u"BLOB(500)", u"VARBINARY(500)"), 1) << strSql.ToUtf8();
    m_pConn->Execute(CString(u"DROP TABLE ") + Q(u"ProfileWindows"));
    m_pConn->Execute(strOlder);
    m_log.Clear();
    int nChanges = -1;
    const std::vector<CString> report = RunCheck(&nChanges);
    // A TO CHECK finding does not count as a change, so the counter stays at 0 although the report
    // has a block.
    EXPECT_EQ(nChanges, 0);
    const std::vector<CString> expected{CString(kRule), CString(u"TO CHECK: Column Columns from table ProfileWindows"),
                                        CString(u"  Problems: "), CString(u"\t\tColumn type:    VARBINARY     (Should be: BLOB )"),
                                        CString(kRule)};
    EXPECT_EQ(ToCheckBlock(report, expected[1]), expected);
    // SQLite keeps the text of the CREATE TABLE statement, so an equal text shows that the table
    // was neither altered nor rebuilt.
    EXPECT_EQ(CString(Value(CString(u"SELECT sql FROM sqlite_master WHERE name = 'ProfileWindows'")).AsText()), strOlder);

    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    const std::vector<BYTE> digits{'0', '0', '1', '2'};
    {
        CQryProfileWindow rs(&pDb->GetDatabase());
        rs.Open();
        rs.AddNew();
        rs.m_ProfileID = 7;
        // The bytes survive in a numeric column because SQLite converts only text there and stores
        // a blob as it is. They are digits on purpose: written as text, 0012 would become 12.
        rs.m_Columns = digits;
        rs.Update();
        rs.Close();
    }
    CQryProfileWindow rs(&pDb->GetDatabase());
    rs.FilterByProfileID(7);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Columns, digits);
}

TEST_P(CreateAndCheckTest, KeyThatTheRowsRefuseIsToCheckAndAKeyOnOtherColumnsIsReplaced)
{
    const CString strInt = Type(DbColumnType::Int);
    RunCheck();
    // The table is made again without a key, which is the only way to get two equal rows into it;
    // they then prevent the declared key from being created.
    m_pConn->Execute(Dialect().DropTableIfExists(CString(u"AgentRestrictionsAllowedModules")));
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"AgentRestrictionsAllowedModules") + u" (" + Q(u"RestrictionID") + u" " + strInt +
                     u" NOT NULL, " + Q(u"ModuleID") + u" " + strInt + u" NOT NULL)");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"AgentRestrictionsAllowedModules") + u" VALUES (1, 1)");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"AgentRestrictionsAllowedModules") + u" VALUES (1, 1)");
    m_log.Clear();
    std::vector<CString> report = RunCheck();
    // A key refused by the rows is expected and handled within the run: it succeeds, logs no error
    // and leaves the matter to the reader of the report.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
    const std::vector<CString> keyLines{CString(kRule), CString(u"TO CHECK: Check primary key for table AgentRestrictionsAllowedModules."),
                                        CString(u"  Expected values are: "),
                                        CString(u" \t\tConstraint primary key on [RestrictionID],[ModuleID].")};
    const auto it = std::find(report.begin(), report.end(), keyLines[1]);
    ASSERT_NE(it, report.end());
    // The rule before the title and the three lines from the title on are compared directly,
    // without requiring a closing rule as the last line of the block.
    EXPECT_EQ(std::vector<CString>(it - 1, it + 3), keyLines);
    EXPECT_EQ(ToCheckBlock(report, CString(u"TO CHECK: Column ModuleID from table AgentRestrictionsAllowedModules")),
              (std::vector<CString>{CString(kRule), CString(u"TO CHECK: Column ModuleID from table AgentRestrictionsAllowedModules"),
                                    CString(u"  Problems: "), CString(u"\t\tPrimary key:    -     (Should be: 12 )"), CString(kRule)}));
    EXPECT_FALSE(HasLineStarting(report, u"ADDED"));
    // Neither half of a repair may remain: no key was made, and neither of the equal rows was
    // removed to make room for one.
    EXPECT_TRUE(Key(u"AgentRestrictionsAllowedModules").empty());
    EXPECT_EQ(Count(CString(u"AgentRestrictionsAllowedModules")), 2);

    // A key on other columns is replaced by the declared one.
    m_pConn->Execute(Dialect().DropTableIfExists(CString(u"AgentRestrictionsAllowedModules")));
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"AgentRestrictionsAllowedModules") + u" (" + Q(u"RestrictionID") + u" " + strInt +
                     u" NOT NULL, " + Q(u"ModuleID") + u" " + strInt + u" NOT NULL PRIMARY KEY)");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"AgentRestrictionsAllowedModules") + u" VALUES (1, 1)");
    // Here the single row fits the declared key, so the old key on ModuleID alone can give way to
    // the one on both columns. The row must outlive the exchange.
    report = RunCheck();
    EXPECT_TRUE(Has(report, u"ADDED: primary key constraint created for table AgentRestrictionsAllowedModules: [RestrictionID],[ModuleID]."));
    EXPECT_EQ(Key(u"AgentRestrictionsAllowedModules"), (std::vector<std::u16string>{u"RestrictionID", u"ModuleID"}));
    EXPECT_EQ(Count(CString(u"AgentRestrictionsAllowedModules")), 1);
    // On PostgreSQL the old constraint is dropped by a statement of its own, which the report
    // quotes. Only its start is compared, since the constraint's name follows.
    if (m_bPg) {
        EXPECT_TRUE(HasLineStarting(report, u"ALTER TABLE \"AgentRestrictionsAllowedModules\" DROP CONSTRAINT "));
    }
    int nChanges = -1;
    // The column check compares key positions too, so the replaced key must now satisfy it without
    // any TO CHECK line.
    report = RunCheck(&nChanges);
    EXPECT_EQ(nChanges, 0);
    EXPECT_FALSE(HasLineStarting(report, u"TO CHECK"));
}

TEST_P(CreateAndCheckTest, FailedStatementEndsTheRunAndKeepsNothing)
{
    // A column that cannot be added: NOT NULL without a default, in a table with a row.
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"AgentRestrictionsSupervisorObjects") + u" (" + Q(u"RestrictionID") + u" " +
                     Type(DbColumnType::Int) + u" NOT NULL, " + Q(u"ObjectType") + u" " + Type(DbColumnType::Int) + u" NOT NULL)");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"AgentRestrictionsSupervisorObjects") + u" VALUES (1, 2)");
    // The check is built here and not through RunCheck(), which would count the expected failure
    // as an error of the test.
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    CConfigDbCreateAndCheck check(*pDb);
    EXPECT_FALSE(check.Run());
    const std::vector<CString>& report = check.GetReport();
    // The report names the step that failed, and its last line then says that the whole run was
    // undone. Both are needed to find the cause.
    EXPECT_TRUE(Has(report, u"FAILED: Column AllowNew not created in table AgentRestrictionsSupervisorObjects."));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), CString(u"FAILED: the check stopped; no change of this run was kept."));
    // Nothing claims a change that was undone, and nothing claims the check done.
    EXPECT_FALSE(HasLineStarting(report, u"ADDED"));
    EXPECT_FALSE(HasLineStarting(report, u"*"));
    // Tables had been made before the failure, but the counter goes back with them, so a caller
    // never sees changes that do not exist.
    EXPECT_EQ(check.GetChangeCount(), 0);
    ASSERT_FALSE(m_log.Errors().empty());
    EXPECT_EQ(m_log.Errors()[0].Find(u"Database error '"), 0) << m_log.Errors()[0].ToUtf8();
    // The tables made before the failure went with it.
    const std::set<std::u16string> tables = Tables();
    EXPECT_EQ(tables.count(u"AgentRestrictions"), 0u);
    // The one table left is the one created by hand at the start; the rollback must not touch what
    // was there before the run.
    EXPECT_EQ(tables.size(), 1u);

    // Once the row that stood in the way is gone, a run makes everything, profiles with their rows.
    m_pConn->Execute(CString(u"DELETE FROM ") + Q(u"AgentRestrictionsSupervisorObjects"));
    m_log.Clear();
    // The same partly built table is now completed, which shows that the failed run left nothing
    // behind that blocks a later one.
    RunCheck();
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
    EXPECT_EQ(Count(CString(u"AgentRestrictions")), 3);
    EXPECT_EQ(Count(CString(u"Agents")), 3);
}

TEST_P(CreateAndCheckTest, AnyErrorEndsTheRunWithAReportInsteadOfEscaping)
{
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    CConfigDbCreateAndCheck check(*pDb);
    // The exception is not a database error, so it tests the general handler: Run() has to turn it
    // into a false result, because the start-up calling it must not be ended by it.
    check.SetInitialPasswordSource([](const CString&) -> CString { throw std::runtime_error("no password store"); });
    // Set to true beforehand, so that the false below can only be the value Run() returned.
    bool bResult = true;
    EXPECT_NO_THROW(bResult = check.Run());
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(m_log.Contains(CString(u"Unknown error in 'QELCreateAndCheck.sql'")));
    EXPECT_EQ(check.GetReport().back(), CString(u"FAILED: the check stopped; no change of this run was kept."));
    // The accounts' table and its rows go in together or not at all.
    EXPECT_TRUE(Tables().empty());
}

TEST_P(CreateAndCheckTest, LockedDatabaseFailsTheRunAndTheNextRunCompletesIt)
{
    if (m_bPg) GTEST_SKIP() << "a lock held on the database file is the embedded database's";
    RunCheck();
    // Without a missing table the run would have nothing to write and could succeed despite the
    // lock.
    m_pConn->Execute(Dialect().DropTableIfExists(CString(u"Agents")));
    auto pOther = OpenAnother();
    pOther->BeginTrans();
    // SQLite admits one writer at a time, and it is this insert that makes the second connection
    // the writer. The transaction stays open until the Rollback() below, so the run cannot create
    // its table.
    pOther->Execute(CString(u"INSERT INTO ") + Q(u"Skills") + u" (" + Q(u"SkillName") + u") VALUES ('held')");
    m_log.Clear();
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    CConfigDbCreateAndCheck check(*pDb);
    EXPECT_FALSE(check.Run());
    EXPECT_TRUE(Has(check.GetReport(), u"FAILED: Table Agents not created."));
    EXPECT_FALSE(HasLineStarting(check.GetReport(), u"ADDED"));
    EXPECT_TRUE(m_log.Contains(CString(u"in QELCreateAndCheck.sql")));

    pOther->Rollback();
    // The same object is used again: a failed run must leave neither an open transaction nor stale
    // state in it, and the report read afterwards has to show the new run's lines.
    EXPECT_TRUE(check.Run());
    EXPECT_EQ(Count(CString(u"Agents")), 3);
    EXPECT_TRUE(Has(check.GetReport(), u"ADDED DATA: Default data with ID 2 in table Agents."));
}

TEST_P(CreateAndCheckTest, StartUpRunnerAnnouncesItselfAndRunsOnAConnectionOfItsOwn)
{
    // Records each line with its replace flag instead of showing it, so the test can see that
    // exactly one line was added and that it did not overwrite an earlier one.
    struct CSplash : CSplashWindow {
        void AddText(const CString& strText, bool bReplace) override { m_lines.push_back({strText, bReplace}); }
        std::vector<std::pair<CString, bool>> m_lines;
    } splash;
    EXPECT_TRUE(RunCreateAndCheckScript(&splash, [](const CString&) { return CString(u"PWX"); }));
    ASSERT_EQ(splash.m_lines.size(), 1u);
    EXPECT_EQ(splash.m_lines[0].first, CString(u"Running QELCreateAndCheck.sql"));
    EXPECT_FALSE(splash.m_lines[0].second);
    ASSERT_FALSE(m_log.Lines().empty());
    // The announcement is logged as a warning although nothing is wrong, and it has to be the
    // first line, ahead of anything the check itself logs.
    EXPECT_EQ(m_log.Lines()[0].m_nLevel, LOG_LEVEL_WARNING);
    EXPECT_EQ(m_log.Lines()[0].m_strText, CString(u"Running QELCreateAndCheck.sql"));
    EXPECT_EQ(Count(CString(u"Agents")), 3);
    // The password source passed to the runner has to reach the check: all three default accounts
    // carry its answer.
    EXPECT_EQ(Value(CString(u"SELECT count(*) FROM [Agents] WHERE [EncryptedPassword] = 'PWX'")).AsInt64(), 3);

    // Against a database that cannot be opened it reports the failure and returns.
    SetConfigDbTarget({MakeSQLiteConnectString(CString::FromUtf8((m_dir.empty() ? std::filesystem::temp_directory_path() : m_dir).string()) +
                                               u"/missing/folder/x.db"),
                       CString()});
    m_log.Clear();
    // Called without a splash window and without a password source, so both have to be optional.
    // SQLite does not create missing folders, so the file cannot be opened, and the failure must
    // be logged once and not repeated by each layer.
    EXPECT_FALSE(RunCreateAndCheckScript());
    EXPECT_EQ(m_log.Errors().size(), 1u);
}

QEL_INSTANTIATE_BACKENDS(CreateAndCheckTest);

}  // namespace
