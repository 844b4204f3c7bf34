/*
 * Tests the configuration database wrapper CQelDbODBC and the recordset bindings that run over it,
 * on each backend the suite is instantiated for; m_bPg tells PostgreSQL from SQLite. Statements go
 * through the wrapper, while the fixture's captured log shows what was reported and direct queries
 * show what reached the tables. Tests that need the real tables first run CConfigDbCreateAndCheck,
 * which also puts in the default rows they count on. The last two suites need no database: they
 * check where the query timeout comes from and how message texts are filled in.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>

#include "db/connectstring.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/core/stringtable.h"
#include "server/base/qelmessages.h"
#include "server/base/splashwindow.h"
#include "server/configdb/configbinding.h"
#include "server/configdb/createandcheck.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryagent.h"
#include "server/tests/servertestenv.h"

namespace {

class QelDbOdbcTest : public CConfigDbTest {
protected:
    // A target that cannot be opened, with a password in it.
    CConfigDbTarget Unreachable(const char16_t* pszPassword)
    {
        // SQLite fails here because the file's folder does not exist. The password plays no part
        // in that; it is added so that a test can look for it in the log.
        if (!m_bPg) {
            return {MakeSQLiteConnectString(CString::FromUtf8((m_dir / "missing" / "folder" / "x.db").string())) + u";PWD=" +
                        pszPassword,
                    CString()};
        }
        // The right server and user with a wrong password.
        CString strConnect = m_strConnect;
        // Only the password part of the working connect string is exchanged, so the server is
        // reached and refuses the login.
        const CString strPassword = GetConnectStringValue(strConnect, CString(u"Pwd"));
        strConnect.Replace(CString(u"Pwd=") + strPassword, CString(u"Pwd=") + pszPassword);
        return {strConnect, m_options.m_strSchema};
    }

    static bool StartsWith(const CString& str, const char16_t* psz) { return str.Find(psz) == 0; }
    static bool EndsWith(const CString& str, const CString& strEnd)
    {
        // The length is checked first, as a shorter string would give Mid a negative start.
        return str.GetLength() >= strEnd.GetLength() && str.Mid(str.GetLength() - strEnd.GetLength()) == strEnd;
    }
};

TEST_P(QelDbOdbcTest, FailingStatementIsLoggedAsDatabaseErrorUnderTheCallersName)
{
    // With true as the third argument the constructor connects at once; with false the instance
    // waits for Connect or CheckConnection.
    CQelDbODBC db(false, false, true);
    ASSERT_TRUE(db.IsConnected());
    db.ExecuteSQL(CString(u"CREATE TABLE ") + Q(u"t1") + u" (" + Q(u"a") + u" " + Type(DbColumnType::Int) + u")", CString(u"Probe"));
    EXPECT_TRUE(m_log.Errors().empty());
    // The table exists and the column does not, so the statement fails in the database itself.
    // QelDbOperationName puts "CQelDbODBC::" before the name, as the logged text shows.
    db.ExecuteSQL(CString(u"SELECT ") + Q(u"nosuchcolumn") + u" FROM " + Q(u"t1"), QelDbOperationName(u"Probe"));
    const std::vector<CString> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0], u"Database error '")) << errors[0].ToUtf8();
    EXPECT_TRUE(EndsWith(errors[0], CString(u"' in CQelDbODBC::Probe"))) << errors[0].ToUtf8();
    EXPECT_EQ(m_log.Reported(), 0);  // the logged error, whatever the show-errors flag
}

TEST_P(QelDbOdbcTest, ConnectFailureGoesToTheCallersTextOrToTheErrorReport)
{
    // The target is shared by all instances, so the good one is set again before the end of the
    // test.
    SetConfigDbTarget(Unreachable(u"Sekrit-9f3a"));
    CQelDbODBC db(false, false, false);
    CString strError;
    EXPECT_FALSE(db.Connect(&strError));
    EXPECT_FALSE(db.IsConnected());
    // At least one character of message must stand before the return code, and the state follows
    // after it.
    EXPECT_GE(strError.Find(u"\nRetCode: "), 1) << strError.ToUtf8();
    EXPECT_GT(strError.Find(u"\nStateNativeOrigin: "), strError.Find(u"\nRetCode: "));
    // A caller that takes the text does its own reporting, so nothing may be logged as well.
    EXPECT_TRUE(m_log.Lines().empty());

    // Without a text: message 61363 through the error report, logged or also shown by the flag.
    EXPECT_FALSE(db.CheckConnection());
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_TRUE(StartsWith(m_log.Errors()[0], u"Database error '"));
    EXPECT_TRUE(EndsWith(m_log.Errors()[0], CString(u"' in CQelDbODBC::Connect")));
    EXPECT_EQ(m_log.Reported(), 0);
    db.SetShowErrors(true);
    EXPECT_FALSE(db.Connect());
    EXPECT_EQ(m_log.Reported(), 1);

    // A constructor that connects reports the same way and leaves the instance usable.
    CQelDbODBC db2(true, false, true);
    EXPECT_FALSE(db2.IsConnected());
    // The connect string may find its way into driver messages, so each captured line, whatever
    // its level, is searched for the password.
    for (const CCaptureLog::CLine& line : m_log.Lines()) EXPECT_EQ(line.m_strText.Find(u"Sekrit-9f3a"), -1) << line.m_strText.ToUtf8();
    // db2 was built with the bad target, yet its next check succeeds: the target is read at each
    // connect and not kept from construction.
    SetConfigDbTarget({m_strConnect, m_options.m_strSchema});
    EXPECT_TRUE(db2.CheckConnection());
}

TEST_P(QelDbOdbcTest, DisconnectedInstanceConnectsAgainAtTheNextCheck)
{
    CQelDbODBC db(false, false, true);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_TRUE(db.Disconnect());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_FALSE(db.GetDatabase().IsOpen());
    EXPECT_TRUE(db.CheckConnection());
    EXPECT_TRUE(db.IsConnected());
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_P(QelDbOdbcTest, LostServerConnectionIsReportedThenReconnected)
{
    if (!m_bPg) GTEST_SKIP() << "an embedded database has no server connection to lose";
    CQelDbODBC db(false, false, true);
    ASSERT_TRUE(db.IsConnected());
    const int64_t nPid = db.GetDatabase().GetConnection().QueryValue(CString(u"SELECT pg_backend_pid()")).AsInt64();
    // Sent over the fixture's own connection, so the server drops the link behind the back of db.
    m_pConn->QueryValue(CString(u"SELECT pg_terminate_backend(") + CString::FromUtf8(std::to_string(nPid)) + u")");

    // The first statement after the loss fails and is logged; it is not repeated on a new
    // connection.
    db.ExecuteSQL(CString(u"SELECT 1"), QelDbOperationName(u"Probe"));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_TRUE(EndsWith(m_log.Errors()[0], CString(u"' in CQelDbODBC::Probe"))) << m_log.Errors()[0].ToUtf8();
    // The flag says only that Connect succeeded; the check sees the closed link and connects again.
    EXPECT_TRUE(db.IsConnected());
    EXPECT_TRUE(db.CheckConnection());
    m_log.Clear();
    db.ExecuteSQL(CString(u"SELECT 1"), QelDbOperationName(u"Probe"));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
    // A different backend process proves that this is a new connection and not the old one come
    // back.
    EXPECT_NE(db.GetDatabase().GetConnection().QueryValue(CString(u"SELECT pg_backend_pid()")).AsInt64(), nPid);
}

TEST_P(QelDbOdbcTest, BindingTakesItsColumnsFromTheTableDeclarations)
{
    CQelDbODBC db(false, false, true);
    CConfigDbCreateAndCheck(db).Run();
    // A binding that names a column its table does not declare, or binds one to a member that cannot hold
    // its type, is refused before it reaches the database.
    struct CQryWrong : CConfigBinding {
        CQryWrong(CDatabase* pDatabase, const char16_t* pszColumn, bool bText) : CConfigBinding(pDatabase, u"Agents"), m_pszColumn(pszColumn), m_bText(bText)
        {
            // Must equal the number of Bind calls in DoFieldExchange, which binds AgentID and one
            // more column in either branch.
            m_nFields = 2;
        }
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            // Comes before the Bind calls, as in MFC, where it tells the exchange which kind of
            // field follows.
            pFX->SetFieldType(CFieldExchange::outputColumn);
            Bind(pFX, u"AgentID", m_AgentID);
            if (m_bText)
                Bind(pFX, m_pszColumn, m_Text);
            else
                Bind(pFX, m_pszColumn, m_Long);
        }
        const char16_t* m_pszColumn;
        bool m_bText;
        LONG m_AgentID = 0, m_Long = 0;
        CString m_Text;
    };
    // The expected states are PostgreSQL's codes for an undefined column (42703) and a type
    // mismatch (42804). They hold on SQLite too, because the binding raises them itself before a
    // statement is sent.
    const std::tuple<const char16_t*, bool, const char16_t*> cases[] = {
        {u"MaxChatSession", false, u"42703"},   // not a column of [Agents]
        {u"Record", true, u"42804"},            // a bit column bound to text
        {u"Name", false, u"42804"},             // a text column bound to a number
        {u"CreationTime", false, u"42804"},
    };
    for (const auto& [pszColumn, bText, pszState] : cases) {
        CQryWrong rs(&db.GetDatabase(), pszColumn, bText);
        try {
            rs.Open();
            // Reached only when Open does not throw, that is, when the wrong binding was accepted.
            ADD_FAILURE() << CString(pszColumn).ToUtf8() << " was bound";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, CString(pszState)) << CString(pszColumn).ToUtf8();
        }
    }
    // Names match the declarations without regard to case; the statement uses the declared spelling, which
    // a case-sensitive catalogue needs.
    CQryWrong rs(&db.GetDatabase(), u"maxchatsessions", false);
    // Agent 1 is one of the default accounts, so the row is there without an insert.
    rs.m_strFilter = CString(u"[AgentID]=1");
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Long, 5);
    EXPECT_EQ(CQryAgent(&db.GetDatabase()).GetDefaultSQL(), CString(u"[Agents]"));
}

TEST_P(QelDbOdbcTest, ProgressLinesReplaceEachOtherOnTheSplashWindow)
{
    struct CSplash : CSplashWindow {
        void AddText(const CString& strText, bool bReplace) override { m_lines.push_back({strText, bReplace}); }
        std::vector<std::pair<CString, bool>> m_lines;
    } splash;
    // Not connected: progress lines need the splash window and no database.
    CQelDbODBC db(true, false, false);
    // Without a window the call does nothing, so loading code need not ask first.
    db.ShowProgress(u"   -> %s ...", CString(u"List A"));
    EXPECT_TRUE(splash.m_lines.empty());
    db.SetSplashWindow(&splash);
    db.ShowProgress(u"   -> %s ...", CString(u"List A"));
    ASSERT_EQ(splash.m_lines.size(), 1u);
    EXPECT_EQ(splash.m_lines[0].first, CString(u"   -> List A ..."));
    EXPECT_TRUE(splash.m_lines[0].second);
}

TEST_P(QelDbOdbcTest, AgentBindingSavesReadsAndRewritesRows)
{
    CQelDbODBC db(false, false, true);
    CConfigDbCreateAndCheck(db).Run();
    {
        CQryAgent unused(&db.GetDatabase());  // never opened: touches no database
    }
    CQryAgent rs(&db.GetDatabase());
    // No row matches, so the set opens empty and serves just as a base for AddNew.
    rs.m_strFilter = CString(u"[AgentID]=1000");
    rs.Open();
    ASSERT_TRUE(rs.IsEOF());
    rs.AddNew();
    // The apostrophe would break the statement if the value were put between quotes unescaped.
    rs.m_Name = CString(u"O'Neill");
    rs.m_Record = TRUE;
    COleDateTime dtNow(2025, 1, 2, 3, 4, 5);
    rs.m_CreationTime = dtNow;
    rs.m_LastModificationTime = dtNow;
    rs.Update();
    // The id is given by the database during Update. MoveLast goes to the added row, which belongs
    // to the open set although the filter does not match it, and reads the id back.
    rs.MoveLast();
    const LONG nId = rs.m_AgentID;
    EXPECT_EQ(nId, 4);  // after the three default accounts
    rs.Close();

    rs.m_strFilter.Format(u"[AgentID]=%ld", nId);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Name, CString(u"O'Neill"));
    EXPECT_EQ(rs.m_Record, TRUE);
    EXPECT_EQ(rs.m_MaxNumberOfContacts, 2);  // the column's default: only assigned members are written
    EXPECT_TRUE(rs.m_Email.IsEmpty());
    // The member was never assigned, so the column holds null; on reading, the text is merely
    // empty, and IsFieldNull tells the two apart.
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Email));
    EXPECT_EQ(rs.m_CreationTime.GetYear(), 2025);
    rs.Edit();
    rs.m_Email = CString(u"x@example.org");
    rs.Update();
    rs.Close();

    rs.m_strFilter = CString(u"[Deleted]=0 And [AgentID]>0");
    rs.m_strSort = CString(u"[AgentID]");
    rs.Open();
    std::vector<LONG> ids;
    for (; !rs.IsEOF(); rs.MoveNext()) ids.push_back(rs.m_AgentID);
    EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 3, 4}));
    // Sorted by id, the last row is number 4, the one edited above.
    rs.MoveLast();
    EXPECT_EQ(rs.m_Email, CString(u"x@example.org"));
}

TEST_P(QelDbOdbcTest, BracketedBatchesRunAndTheDefaultRecordRowGoesIn)
{
    CQelDbODBC db(false, false, true);
    CConfigDbCreateAndCheck(db).Run();
    // Drops what creating the tables may have logged, so the checks below see the batch and the
    // insert alone.
    m_log.Clear();
    // Two statements in one call, with bracketed names, an N'' literal and a doubled apostrophe,
    // which must reach both backends in a form they accept.
    db.ExecuteSQL(CString(u"UPDATE [Skills] SET [SkillName]=N'It''s' WHERE [SkillID]=1;DELETE FROM [Pauses] WHERE [PauseID]=5"),
                  QelDbOperationName(u"Probe"));
    db.InsertDefaultRecordRow(CString(u"Skills"), CString(u"SkillID"), QelDbOperationName(u"GetSkillList"));
    // The text after << is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
    // This connection takes SQL as the backend has it, so the bracketed fragments go through the
    // dialect's translation first.
    CDbConnection& conn = db.GetDatabase().GetConnection();
    EXPECT_EQ(conn.QueryValue(Dialect().TranslateFragment(CString(u"SELECT [SkillName] FROM [Skills] WHERE [SkillID]=1"))).AsText(), u"It's");
    EXPECT_EQ(conn.QueryValue(Dialect().TranslateFragment(CString(u"SELECT [Deleted] FROM [Skills] WHERE [SkillID]=0"))).AsInt64(), 1);
    // The explicit Id 0 leaves the identity alone: the next skill is numbered after the default one.
    conn.Execute(Dialect().TranslateFragment(CString(u"INSERT INTO [Skills] ([SkillName]) VALUES ('next')")));
    EXPECT_EQ(conn.QueryValue(Dialect().TranslateFragment(CString(u"SELECT [SkillID] FROM [Skills] WHERE [SkillName]='next'"))).AsInt64(), 2);

    // A second insert of the row fails and is logged under the load's name.
    db.InsertDefaultRecordRow(CString(u"Skills"), CString(u"SkillID"), QelDbOperationName(u"GetSkillList"));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_TRUE(EndsWith(m_log.Errors()[0], CString(u"' in CQelDbODBC::GetSkillList")));
}

QEL_INSTANTIATE_BACKENDS(QelDbOdbcTest);

}  // namespace

namespace {

TEST(ConfigDbQueryTimeout, FollowsTheGeneralSettingOnceItIsLoaded)
{
    EXPECT_EQ(GetConfigDbQueryTimeout(), 0u);
    CSettings::SetInt(GENERAL_SETTING_QUERY_TIMEOUT, 20);
    EXPECT_EQ(GetConfigDbQueryTimeout(), 20u);
    // A source, once set, goes before the setting: 7 is returned although the setting still holds
    // 20.
    SetConfigDbQueryTimeoutSource([] { return DWORD(7); });
    EXPECT_EQ(GetConfigDbQueryTimeout(), 7u);
    // An empty source hands the choice back to the setting; with that erased too, the timeout is 0
    // again, as the start of this test expects to find it.
    SetConfigDbQueryTimeoutSource({});
    CGeneralSetting::EraseAll();
    EXPECT_EQ(GetConfigDbQueryTimeout(), 0u);
}

}  // namespace

namespace {

TEST(MessageTexts, DatabaseMessagesFormatAsTheStringTableHasThem)
{
    // The arguments fill the places in the order given: first the error text, then the operation.
    EXPECT_EQ(FormatMessageId(IDS_DATABASE_ERROR_IN, CString(u"boom"), CString(u"CQelDbODBC::SaveSkill")),
              CString(u"Database error 'boom' in CQelDbODBC::SaveSkill"));
    EXPECT_EQ(FormatMessageId(IDS_UNKNOWN_ERROR_IN, CString(u"CQelDbODBC::Connect")), CString(u"Unknown error in 'CQelDbODBC::Connect'"));
    EXPECT_EQ(LoadStringText(IDS_CANNOT_OPEN_DATABASE), CString(u"Cannot open database"));
    EXPECT_EQ(FormatMessageId(IDS_MESSAGE_FROM, CString(u"Anna")), CString(u"Message from Anna:"));
    // No text has the id 1; both functions then give an empty string instead of failing.
    EXPECT_TRUE(LoadStringText(1).IsEmpty());
    EXPECT_TRUE(FormatMessageId(1).IsEmpty());
}

}  // namespace
