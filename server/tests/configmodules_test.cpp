// API modules and database connection configurations: the rows 1 to 99 that belong to the server are put
// back into their required state at every load, on both backends.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "db/connectstring.h"
#include "model/settings/settingids.h"
#include "server/tests/configtablestestenv.h"

namespace {

// Damages rows with plain SQL, runs the load again and compares three places: the tables, the
// static registries that the load fills, and the log. SystemRows and Required give the same tuple
// type, so one comparison covers Ids, names, flags, row count and order. The steps of a test build
// on each other: the numbers given to new rows and the expected counts depend on the saves before
// them, so a step inserted in the middle shifts the numbers expected later.
class ConfigModulesTest : public CConfigTablesTest {
protected:
    // (Id, Name, flags) of the rows below 100, in Id order.
    std::vector<std::tuple<LONG, CString, LONG, LONG, LONG>> SystemRows()
    {
        // Read straight from the table and not through the registry, so a repair made only in
        // memory would not pass.
        std::vector<std::tuple<LONG, CString, LONG, LONG, LONG>> rows;
        auto pStmt = m_pConn->Prepare(Dialect().TranslateFragment(
            CString(u"SELECT [ModuleID], [Name], [Deleted], [AllowMultipleSessionsPerUser], [AllowUseAuthenticationTokens] "
                    u"FROM [Modules] WHERE [ModuleID]<100 ORDER BY [ModuleID]")));
        pStmt->Execute();
        // The LONG casts give the tuple the element types of Required; without them the two
        // vectors could not be compared.
        while (pStmt->Fetch())
            rows.emplace_back(LONG(pStmt->GetInt(0)), pStmt->GetText(1), LONG(pStmt->GetInt(2)), LONG(pStmt->GetInt(3)),
                              LONG(pStmt->GetInt(4)));
        return rows;
    }
    static std::vector<std::tuple<LONG, CString, LONG, LONG, LONG>> Required()
    {
        // Columns as in SystemRows: Id, name, Deleted, AllowMultipleSessionsPerUser,
        // AllowUseAuthenticationTokens. The Ids must stay ascending, because the query orders by
        // ModuleID and vectors compare element by element.
        return {{1, CString(u"Cati"), 0, 0, 0},      {2, CString(u"TevraFexa"), 0, 1, 0},
                {3, CString(u"Tarvo"), 0, 0, 0},     {4, CString(u"Supervisor"), 0, 0, 0},
                {5, CString(u"QelPortal"), 0, 1, 0}, {6, CString(u"RecordingManagementTool"), 0, 1, 0}};
    }
    LONG SaveNewModule(const char16_t* pszName)
    {
        // The Id is not set here. SaveModule writes the number given by the database back into the
        // object, and that is what the caller gets.
        CModule module;
        module.SetName(CString(pszName));
        EXPECT_TRUE(m_pDb->SaveModule(module));
        return module.GetId();
    }
    static CString Id(LONG nId) { return CString::FromUtf8(std::to_string(nId)); }
};

TEST_P(ConfigModulesTest, SystemModulesArePutInOrderAndUserModulesNumberedFrom100)
{
    // The first load has to come before any save: it writes the six system rows and lifts the
    // numbering to 100, so the first user module gets 101.
    ASSERT_TRUE(m_pDb->GetModuleList());
    EXPECT_EQ(SystemRows(), Required());
    EXPECT_EQ(Text(CString(u"SELECT [Description] FROM [Modules] WHERE [ModuleID]=3")), CString(u"System module"));
    EXPECT_EQ(CModule::GetRegistry().GetCount(), 6);
    EXPECT_TRUE(CModule::GetObject(2)->GetAllowMultipleSessions());
    EXPECT_TRUE(CModule::GetObject(2)->IsSystemModule());

    // A new module is numbered from 100 on; a system module is refused without a word.
    EXPECT_EQ(SaveNewModule(u"Portal 2"), 101);
    // The new name goes into a copy, so the registry's own module 3 is not touched by the refused
    // save.
    CModule system(*CModule::GetObject(3));
    system.SetName(CString(u"Renamed"));
    // Cleared so that the check for an empty log below sees only what SaveModule writes.
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveModule(system));
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_EQ(Text(CString(u"SELECT [Name] FROM [Modules] WHERE [ModuleID]=3")), CString(u"Tarvo"));

    // A name differing in case, a changed flag and a stray row below 100 each make the load write the system
    // rows again (and the stray row goes with them); user rows stay.
    for (const char16_t* pszChange : {u"UPDATE [Modules] SET [Name]='cati' WHERE [ModuleID]=1",
                                      u"UPDATE [Modules] SET [AllowMultipleSessionsPerUser]=0 WHERE [ModuleID]=5",
                                      u"UPDATE [Modules] SET [Deleted]=1 WHERE [ModuleID]=6",
                                      u"INSERT INTO [Modules] ([ModuleID], [Name]) VALUES (42, 'Stray')",
                                      u"DELETE FROM [Modules] WHERE [ModuleID]=4"}) {
        // Each change hits rows that the round before has already repaired, so every round tests
        // one fault alone. The whole set is compared after each, which also shows that a repair
        // does not disturb the other system rows.
        Exec(CString(pszChange));
        ASSERT_TRUE(m_pDb->GetModuleList());
        EXPECT_EQ(SystemRows(), Required()) << CString(pszChange).ToUtf8();
        EXPECT_EQ(Text(CString(u"SELECT [Name] FROM [Modules] WHERE [ModuleID]=101")), CString(u"Portal 2"));
    }
    // 102 follows directly on 101: writing the system rows again in the five rounds, and the stray
    // row 42, used up no number of the user range.
    EXPECT_EQ(SaveNewModule(u"Portal 3"), 102);

    // Saved with Id 0 or -1: a new row above 100; a deleted module is not loaded.
    CModule module;
    module.SetId(0);
    module.SetName(CString(u"Zero"));
    // Deleted is set before the first save, so the row is stored and takes number 103, but the
    // load below leaves it out of the registry.
    module.SetDeleted(true);
    module.SetAllowUseAuthenticationTokens(true);
    ASSERT_TRUE(m_pDb->SaveModule(module));
    EXPECT_EQ(module.GetId(), 103);
    ASSERT_TRUE(m_pDb->GetModuleList());
    EXPECT_EQ(CModule::GetObject(103), nullptr);
    // Six system modules plus 101 and 102; the deleted 103 is in the table but not counted here.
    EXPECT_EQ(CModule::GetRegistry().GetCount(), 8);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The log was last cleared before the refused save, so this also shows that the
    // repairs are not reported as errors.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigModulesTest, IdentityCounterAlreadyAbove100IsKept)
{
    // RaiseIdentity returns the statements for the backend, which may be several, and they run in
    // order. This must happen before the load, since the load is what would otherwise set the
    // counter to 100. With the counter at 150 the next row gets 151; a load that reset it would
    // give 101.
    for (const CString& strSql : Dialect().RaiseIdentity(CString(u"Modules"), CString(u"ModuleID"), 150)) m_pConn->Execute(strSql);
    ASSERT_TRUE(m_pDb->GetModuleList());
    EXPECT_EQ(SaveNewModule(u"Later"), 151);
}

TEST_P(ConfigModulesTest, EmptyConfigurationTableGetsTheRequiredRowsWithTheOlderConnectionStrings)
{
    // The older general settings: 401 fills both survey configurations; a quote stays intact.
    Exec(CString(u"DELETE FROM [GeneralSettings];"
                 u"INSERT INTO [GeneralSettings] ([ID], [StringValue]) VALUES (300, 'Driver=QelSQLite;Database=/d/stat.db');"
                 u"INSERT INTO [GeneralSettings] ([ID], [StringValue]) VALUES (401, 'Driver=QelSQLite;Database=/d/o''brien.db');"
                 u"INSERT INTO [GeneralSettings] ([ID], [StringValue]) VALUES (94, 'Driver=QelSQLite;Database=/d/rep.db');"
                 u"INSERT INTO [GeneralSettings] ([ID], [StringValue]) VALUES (90, 'Driver=QelSQLite;Database=/d/main.db')"));
    // The settings must be in place before this call: they are read only while the configuration
    // table is still empty. The doubled quote in the SQL above is stored as one, so the path to
    // expect is o'brien.db.
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    // Id, name and type. Id and type are separate numberings: the lists have Id 12 but type 3, and
    // Id 3 has type 4.
    const std::tuple<LONG, const char16_t*, LONG> required[] = {
        {1, u"Main", 1}, {2, u"Statistics", 2}, {3, u"Surveys (Legacy)", 4}, {4, u"PDStat", 7},
        {5, u"Reports", 8}, {10, u"Surveys", 5}, {11, u"VxScript", 6}, {12, u"Lists", 3},
    };
    for (const auto& [nId, pszName, nType] : required) {
        std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration = CDatabaseConnectionConfiguration::GetObject(nId);
        // Must be an ASSERT, because the next lines dereference the pointer; the streamed Id tells
        // which row was missing.
        ASSERT_NE(pConfiguration, nullptr) << nId;
        EXPECT_EQ(pConfiguration->GetName(), CString(pszName));
        EXPECT_EQ(pConfiguration->GetType(), nType);
    }
    // As many as the table above has entries, so the load added nothing beyond the required rows.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetRegistry().GetCount(), 8);
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(2)->GetConnectionString(), CString(u"Driver=QelSQLite;Database=/d/stat.db"));
    // Setting 401 supplies the connection string of both rows and setting 94 their reports string;
    // row 1 takes its reports string from setting 90.
    for (LONG nId : {3, 10}) {
        EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(nId)->GetConnectionString(), CString(u"Driver=QelSQLite;Database=/d/o'brien.db"));
        EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(nId)->GetConnectionStringReports(),
                  CString(u"Driver=QelSQLite;Database=/d/rep.db"));
    }
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(1)->GetConnectionStringReports(), CString(u"Driver=QelSQLite;Database=/d/main.db"));
    // An embedded configuration database keeps the lists beside it; a server database in the lists' schema
    // beside the configuration's, in the same database.
    CString strFile;
    // Kept for the rest of the test: the later repairs of row 12 must arrive at this same string
    // again.
    const CString strLists = CDatabaseConnectionConfiguration::GetObject(12)->GetConnectionString();
    // The call also fills strFile, which is valid only in the branch where it returned true. For a
    // file /x/config.db, Left up to the last slash gives /x, so the lists are expected in
    // /x/lists.db.
    if (IsSQLiteConnectString(m_strConnect, strFile))
        EXPECT_EQ(strLists, MakeSQLiteConnectString(strFile.Left(strFile.ReverseFind(u'/')) + u"/lists.db"));
    else
        EXPECT_EQ(strLists, m_strConnect + u";Schema=" + m_options.m_strSchema + u"_lists");

    // Some missing: they are inserted without strings, and the settings are not read again; the statistics
    // then get their own database, as a new installation's do.
    Exec(CString(u"DELETE FROM [DatabaseConnectionConfiguration] WHERE [DatabaseConnectionConfigurationID] IN (2, 11)"));
    // The table still has six rows, so this load is not a first one. Setting 300 still names
    // stat.db, yet row 2 must come back with the default statistics.db or the _statistics schema,
    // which proves the settings were not used.
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    EXPECT_TRUE(CDatabaseConnectionConfiguration::GetObject(11)->GetConnectionString().IsEmpty());
    // strFile is filled by the condition before the chosen branch uses it, so the order inside
    // this expression matters.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(2)->GetConnectionString(),
              IsSQLiteConnectString(m_strConnect, strFile)
                  ? MakeSQLiteConnectString(strFile.Left(strFile.ReverseFind(u'/')) + u"/statistics.db")
                  : m_strConnect + u";Schema=" + m_options.m_strSchema + u"_statistics");
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetRegistry().GetCount(), 8);
    // A lists' configuration without a string (as an older start left it on a server database) gets its
    // default, and so does one that is missing; one with a string keeps it.
    Exec(CString(u"UPDATE [DatabaseConnectionConfiguration] SET [ConnectionString]='' WHERE [DatabaseConnectionConfigurationID]=12"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    // Three states of row 12 follow: an empty string gets the default, a string of its own
    // survives the load, and a deleted row returns with the default.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(12)->GetConnectionString(), strLists);
    Exec(CString(u"UPDATE [DatabaseConnectionConfiguration] SET [ConnectionString]='Driver=QelSQLite;Database=/elsewhere.db' "
                 u"WHERE [DatabaseConnectionConfigurationID]=12"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(12)->GetConnectionString(), CString(u"Driver=QelSQLite;Database=/elsewhere.db"));
    Exec(CString(u"DELETE FROM [DatabaseConnectionConfiguration] WHERE [DatabaseConnectionConfigurationID]=12"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(12)->GetConnectionString(), strLists);
    // The surveys' configuration the same way, beside the lists, when the older setting gave it nothing.
    const CString strSurveys = IsSQLiteConnectString(m_strConnect, strFile)
                                   ? MakeSQLiteConnectString(strFile.Left(strFile.ReverseFind(u'/')) + u"/surveys.db")
                                   : m_strConnect + u";Schema=" + m_options.m_strSchema + u"_surveys";
    Exec(CString(u"UPDATE [DatabaseConnectionConfiguration] SET [ConnectionString]='' WHERE [DatabaseConnectionConfigurationID]=10"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    // Row 10 held o'brien.db from setting 401 until now. With the string emptied it gets the
    // default beside the lists and not the old setting, which is still stored.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(10)->GetConnectionString(), strSurveys);
    Exec(CString(u"DELETE FROM [DatabaseConnectionConfiguration] WHERE [DatabaseConnectionConfigurationID]=10"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(10)->GetConnectionString(), strSurveys);
    // Repairing row 10 must leave the string of row 12 alone.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(12)->GetConnectionString(), strLists);
    // Missing rows and empty strings are filled in without an error line, unlike the wrong types
    // and flags in the test further down.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    // Users' configurations are numbered from 100 on; one deleted before it was ever stored leaves no row.
    CDatabaseConnectionConfiguration lists;
    lists.SetName(CString(u"More lists"));
    // Type 3 may be used by rows from 100 on; type 2, for one, is restricted to its system row,
    // and the load deletes others that have it.
    lists.SetType(3);
    ASSERT_TRUE(m_pDb->SaveDatabaseConnectionConfiguration(lists));
    EXPECT_EQ(lists.GetId(), 101);
    CDatabaseConnectionConfiguration gone;
    gone.SetDeleted(true);
    // Success is reported although nothing is written; the Id staying at -1 shows that no number
    // was given.
    ASSERT_TRUE(m_pDb->SaveDatabaseConnectionConfiguration(gone));
    EXPECT_EQ(gone.GetId(), -1);
    // The eight required rows and the new 101.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [DatabaseConnectionConfiguration]")), 9);
}

TEST_P(ConfigModulesTest, ConfigurationRowsOutOfOrderAreRepairedLoggedOrLeft)
{
    // The first load creates the required rows, so that the statements below have something to
    // damage. The log is cleared after it to leave only the lines of the second load.
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());
    m_log.Clear();
    Exec(CString(u"UPDATE [DatabaseConnectionConfiguration] SET [Type]=5, [Name]='Stat' WHERE [DatabaseConnectionConfigurationID]=2;"
                 u"UPDATE [DatabaseConnectionConfiguration] SET [Deleted]=1 WHERE [DatabaseConnectionConfigurationID]=5;"
                 u"INSERT INTO [DatabaseConnectionConfiguration] ([DatabaseConnectionConfigurationID], [Name], [Type]) VALUES (7, 'Seven', 3);"
                 u"INSERT INTO [DatabaseConnectionConfiguration] ([DatabaseConnectionConfigurationID], [Name], [Type]) VALUES (250, 'Main 2', 2);"
                 u"INSERT INTO [DatabaseConnectionConfiguration] ([DatabaseConnectionConfigurationID], [Name], [Type]) VALUES (251, 'Lists 2', 3)"));
    ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());

    // The load restores both the name and the type of row 2. The log line still quotes 'Stat', the
    // name found in the table.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(2)->GetName(), CString(u"Statistics"));
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(2)->GetType(), 2);
    EXPECT_FALSE(CDatabaseConnectionConfiguration::GetObject(5)->IsDeleted());
    // An unknown row below 100 is reported but left as it is: it is still loaded, with its own
    // name.
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(7)->GetName(), CString(u"Seven"));
    EXPECT_EQ(CDatabaseConnectionConfiguration::GetObject(250), nullptr);
    // Row 250 is removed from the table itself and not just kept out of the registry.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [DatabaseConnectionConfiguration] WHERE [DatabaseConnectionConfigurationID]=250")), 0);
    // Type 3 is not restricted, so this row survives, and no line is expected for it.
    EXPECT_NE(CDatabaseConnectionConfiguration::GetObject(251), nullptr);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [DatabaseConnectionConfiguration] WHERE [DatabaseConnectionConfigurationID]=2")), 1);

    const std::vector<CString> expected = {
        CString(u"Encountered invalid database connection configuration: Item 'Stat' (ID 2) has type 5, which is a unexpected "
                u"type (expected type: 2). Item type will be modified.\r\n"),
        CString(u"Encountered invalid database connection configuration: Item 'Reports' (ID 5) is marked as deleted, which "
                u"isn't allowed. Item type will be marked as NOT deleted.\r\n"),
        CString(u"Encountered invalid database connection configuration: Item 'Seven' (ID 7) has an ID < 100, and is not a known "
                u"special type. Item will be ignored.\r\n"),
        CString(u"Encountered invalid database connection configuration: Item 'Main 2' (ID 250) has type 2, which is a "
                u"restricted type. Item will be deleted.\r\n"),
    };
    // The exact count matters as much as the texts: four faults give four lines, and neither the
    // changed name of row 2 nor the valid row 251 adds another.
    ASSERT_EQ(m_log.Errors().size(), expected.size());
    // Contains looks for each line anywhere in the log, so the order in which the load reports the
    // rows is not fixed by this test.
    for (const CString& strLine : expected) EXPECT_TRUE(m_log.Contains(strLine)) << strLine.ToUtf8();
}

// The TEST_P bodies run only for an instantiated suite, so this line is what makes the tests above
// run at all.
QEL_INSTANTIATE_BACKENDS(ConfigModulesTest);

}  // namespace
