/*
 * Checks the functions that take database connection strings apart, compare them and rewrite them
 * for remote and ADO use. A shared fixture writes two small ODBC definition files and points the
 * ODBC environment variables at them, so a string with DSN= resolves from known values and not
 * from the machine's own set-up. Local server names are expected to turn into this computer's
 * name, which the fixture looks up before each test. Tear-down puts the environment back and fails
 * the test if anything was logged on the way.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "db/connectstring.h"
#include "server/app/startup.h"
#include "server/base/connectionstrings.h"
#include "server/tests/servertestenv.h"
#include "testsupport/tempdir.h"

namespace {

CString S(const char16_t* psz) { return CString(psz); }

// Data-source definitions in files of the test's own, for the user and for the system.
class ConnectionStringTest : public ::testing::Test {
protected:
    // Both files define the same two sections with different values, so a result shows which file
    // it came from. QelUser, for example, has Database UserDb for the user and MachineDb for the
    // system.
    void SetUp() override
    {
        ASSERT_TRUE(GetLocalComputerName(m_strComputer));
        m_dir = m_tempDir.Dir();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(m_dir / "user.ini") << "[QelUser]\nDriver = PostgreSQL Unicode\nServer = (local)\nDatabase = UserDb\n"
                                             "Failover_Partner = fpUser\n[Trusted]\nServer=db1\nTrusted_Connection=yes\n";
        std::ofstream(m_dir / "odbc.ini") << "[QelUser]\nServer = machine\nDatabase = MachineDb\nFailover_Partner = fpMachine\n"
                                             "[Trusted]\nTrusted_Connection=No\nDatabase=td\n";
        // The old values have to be saved before the setenv calls below overwrite them.
        Save("ODBCINI", m_savedIni);
        Save("ODBCSYSINI", m_savedSysIni);
        setenv("ODBCINI", (m_dir / "user.ini").c_str(), 1);
        // ODBCSYSINI names the directory that holds odbc.ini, while ODBCINI names the user's file
        // itself.
        setenv("ODBCSYSINI", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        Restore("ODBCINI", m_savedIni);
        Restore("ODBCSYSINI", m_savedSysIni);
        EXPECT_TRUE(m_log.Lines().empty()) << "a connection-string function wrote to the log";
    }
    static void Save(const char* pszName, std::optional<std::string>& out)
    {
        // The text is copied, because the pointer from getenv may no longer hold after a later
        // setenv. An unset variable leaves the optional empty, which keeps it apart from one set
        // to an empty text.
        if (const char* p = std::getenv(pszName)) out = p;
    }
    static void Restore(const char* pszName, const std::optional<std::string>& value)
    {
        // A variable that was unset at the start is removed again; setting it to an empty text
        // would not be the same state.
        if (value)
            setenv(pszName, value->c_str(), 1);
        else
            unsetenv(pszName);
    }

    CCaptureLog m_log;
    CString m_strComputer;
    CTempDir m_tempDir;
    std::filesystem::path m_dir;
    std::optional<std::string> m_savedIni, m_savedSysIni;
};

TEST_F(ConnectionStringTest, ParsesEveryForm)
{
    struct Case {
        const char16_t* m_pszConnect;
        bool m_bTrusted;
        CString m_strServer, m_strDatabase, m_strUser, m_strPassword;
    };
    // Marks an output the parser must leave alone. The SQLite row expects an empty server but
    // "keep" for user and password, so clearing an output and not touching it are told apart.
    const CString strKeep(u"keep");
    // In the DSN=Trusted row the user's Trusted_Connection=yes beats the system's No, while the
    // database td comes from the system file because the user's section has none. A port is joined
    // to the server with a comma, as in name,5433. When a key is repeated the last one counts, so
    // User Id=a followed by User Id=c gives c. In the last row the blank after "yes" makes the
    // connection not trusted, and the missing password leaves that output as it was.
    const Case cases[] = {
        {u"DSN=QelUser;UID=bob;PWD= pa ss ;x=1", false, m_strComputer, S(u"UserDb"), S(u"bob"), S(u"pa ss")},
        // Values as the database layer reads them for the driver: braces, quotes, the last key.
        {u"Driver={PostgreSQL Unicode};Server= h1 ;Uid=u;PWD={a;b};Database={d;b}", false, S(u"h1"), S(u"d;b"), S(u"u"),
         S(u"a;b")},
        {u"Provider=sqloledb;Data Source=srv;User Id=u;Password=\"x;y\";PWD=last", false, S(u"srv"), CString(), S(u"u"),
         S(u"last")},
        {u"DSN=Trusted;UID=bob;PWD=x", true, S(u"db1"), S(u"td"), CString(), CString()},
        {u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5433;Database=qel;Uid=u1;Pwd=p1", false,
         m_strComputer + u",5433", S(u"qel"), S(u"u1"), S(u"p1")},
        {u"Driver=QelSQLite;Database=/var/lib/qel/configuration.db", false, CString(), S(u"/var/lib/qel/configuration.db"),
         strKeep, strKeep},
        {u"Provider=sqloledb;Data Source=(LOCAL);Initial Catalog=Cat;Integrated Security=SSPI", false, m_strComputer,
         S(u"Cat"), strKeep, strKeep},
        {u"Provider=sqloledb;Data Source=srv;User Id=a;Password=b;User Id=c", false, S(u"srv"), CString(), S(u"c"), S(u"b")},
        {u"Driver={x};Server=s;Trusted_Connection=yes", true, S(u"s"), CString(), CString(), CString()},
        {u"Driver={x};Server=s;Trusted_Connection=yes ;UID=u", false, S(u"s"), CString(), S(u"u"), strKeep},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a parser that never writes the flag
        // fails.
        bool bTrusted = !c.m_bTrusted;
        CString strServer(u"keep"), strDatabase(u"keep"), strUser(u"keep"), strPassword(u"keep");
        EXPECT_TRUE(ParseConnectionString(CString(c.m_pszConnect), bTrusted, strServer, strDatabase, strUser, strPassword));
        const std::string strCase = CString(c.m_pszConnect).ToUtf8();
        EXPECT_EQ(bTrusted, c.m_bTrusted) << strCase;
        EXPECT_EQ(strServer, c.m_strServer) << strCase;
        EXPECT_EQ(strDatabase, c.m_strDatabase) << strCase;
        EXPECT_EQ(strUser, c.m_strUser) << strCase;
        EXPECT_EQ(strPassword, c.m_strPassword) << strCase;
    }
}

// Texts from clients are read in one pass: no stack or time in proportion to more than their length.
TEST_F(ConnectionStringTest, LongTextsAreReadWhole)
{
    // A host name of 200000 characters would show up recursion per character or copying that grows
    // with the square of the length.
    const CString strHost(u'h', 200000);
    const CString strConnect = CString(u"Driver={x};Server=") + strHost + u";UID=u;PWD={a;b}";
    bool bTrusted = true;
    CString strServer, strDatabase, strUser, strPassword;
    EXPECT_TRUE(ParseConnectionString(strConnect, bTrusted, strServer, strDatabase, strUser, strPassword));
    EXPECT_EQ(strServer, strHost);
    EXPECT_EQ(strPassword, S(u"a;b"));
    // Neither rewriting has a local name to replace here, so the text has to come back unchanged.
    EXPECT_EQ(MakeRemoteConnectionString(strConnect), strConnect);
    EXPECT_EQ(ToAdoConnectionString(strConnect), strConnect);
    // A Data Source that is replaced comes back with a semicolon in front of it, unlike the Server
    // key of a driver string.
    const CString strLocal = CString(u"Data Source=(local);Initial Catalog=") + strHost;
    EXPECT_EQ(MakeRemoteConnectionString(strLocal), CString(u";Data Source=") + m_strComputer + u";Initial Catalog=" + strHost);
}

TEST_F(ConnectionStringTest, ComparesServerAndLoginOnly)
{
    // The server is compared without regard to case and the database is ignored; the password on
    // the next line does depend on case.
    EXPECT_TRUE(IsSameServerAndLogin(S(u"Driver={x};Server=S1;Database=a;UID=u;PWD=p"), S(u"Driver={x};Server=s1;Database=b;UID=u;PWD=p")));
    EXPECT_FALSE(IsSameServerAndLogin(S(u"Driver={x};Server=s1;UID=u;PWD=p"), S(u"Driver={x};Server=s1;UID=u;PWD=P")));
    // The port counts as part of the server.
    EXPECT_FALSE(IsSameServerAndLogin(S(u"Driver={x};Server=s1;Port=5432;UID=u"), S(u"Driver={x};Server=s1;Port=5433;UID=u")));
    // DSN=Trusted resolves to server db1 with a trusted login, and (local) to this computer. The
    // two are equal exactly when the computer itself is called db1, so the expectation is worked
    // out and not fixed.
    EXPECT_TRUE(IsSameServerAndLogin(S(u"Driver={x};Server=(local);Trusted_Connection=Yes"), S(u"DSN=Trusted")) ==
                (m_strComputer.CompareNoCase(u"db1") == 0));
    // An empty string matches another empty one but no real server.
    EXPECT_FALSE(IsSameServerAndLogin(CString(), S(u"Driver={x};Server=s1")));
    EXPECT_TRUE(IsSameServerAndLogin(CString(), CString()));
}

TEST_F(ConnectionStringTest, RemoteFormReplacesLocalNamesAndResolvesDataSources)
{
    // The instance name after the backslash survives the replacement.
    EXPECT_EQ(MakeRemoteConnectionString(S(u"Driver={x};Server=(local)\\INST;Database=d")),
              CString(u"Driver={x};Server=") + m_strComputer + u"\\INST;Database=d");
    EXPECT_EQ(MakeRemoteConnectionString(S(u"Driver={x};Server=localhost;Database=d")), S(u"Driver={x};Server=localhost;Database=d"));
    EXPECT_EQ(MakeRemoteConnectionString(S(u"Data Source=127.0.0.1;Initial Catalog=x")),
              CString(u";Data Source=") + m_strComputer + u";Initial Catalog=x");
    // The user's definition wins, except for the failover partner, where the system's does.
    EXPECT_EQ(MakeRemoteConnectionString(S(u"DSN=QelUser;UID=bob;PWD=pw")),
              CString(u"Driver={PostgreSQL Unicode};Server=") + m_strComputer +
                  u";Database=UserDb;Failover Partner=fpMachine;UID=bob;PWD=pw");
    // A password that needs quoting keeps its quoting: it cannot add keys of its own.
    EXPECT_EQ(MakeRemoteConnectionString(S(u"DSN=QelUser;UID=bob;PWD={p;w;Trusted_Connection=Yes}")),
              CString(u"Driver={PostgreSQL Unicode};Server=") + m_strComputer +
                  u";Database=UserDb;Failover Partner=fpMachine;UID=bob;PWD={p;w;Trusted_Connection=Yes}");
    // Both server keys are replaced, not just the one that counts. The blanks around key and value
    // go, and the key is written as Server whatever its case was.
    EXPECT_EQ(MakeRemoteConnectionString(S(u"Driver={x}; Server = 127.0.0.1 ;Database=d;server=(LOCAL)")),
              CString(u"Driver={x};Server=") + m_strComputer + u";Database=d;Server=" + m_strComputer);
    const CString strEmbedded = DefaultConfigDbConnectString(S(u"/var/lib/qel"));
    EXPECT_EQ(MakeRemoteConnectionString(strEmbedded), strEmbedded);
}

TEST_F(ConnectionStringTest, AdoFormIsWhatTheAdoLayerOpens)
{
    // Preset so that the calls below show when the outputs are left alone and when they are
    // emptied.
    CString strUser(u"keep"), strPassword(u"keep");
    // A provider string passes through as it is, with (local) still in it, and leaves user and
    // password untouched.
    EXPECT_EQ(ToAdoConnectionString(S(u"Provider=sqloledb;Data Source=(local)"), &strUser, &strPassword),
              S(u"Provider=sqloledb;Data Source=(local)"));
    EXPECT_EQ(strUser, S(u"keep"));
    // A driver string without a login empties both outputs. With an instance name (local) stays,
    // whereas the bare (local) of the next call becomes the computer's name.
    EXPECT_EQ(ToAdoConnectionString(S(u"Driver={x};Server=(local)\\INST;Database=d"), &strUser, &strPassword),
              S(u"Driver={x};Server=(local)\\INST;Database=d"));
    EXPECT_TRUE(strUser.IsEmpty() && strPassword.IsEmpty());
    EXPECT_EQ(ToAdoConnectionString(S(u"Driver={x};Server=(local);UID=u;PWD=p"), &strUser, &strPassword),
              CString(u"Driver={x};Server=") + m_strComputer + u";UID=u;PWD=p");
    EXPECT_EQ(strUser, S(u"u"));
    EXPECT_EQ(strPassword, S(u"p"));
    EXPECT_EQ(ToAdoConnectionString(S(u"DSN=QelUser;UID=bob;PWD=pw"), &strUser, &strPassword),
              CString(u"Driver={PostgreSQL Unicode};Server=") + m_strComputer +
                  u";Database=UserDb;Failover Partner=fpMachine;UID=bob;PWD=pw");
    EXPECT_EQ(strUser, S(u"bob"));

    // The embedded default is a driver form the layer opens as it stands.
    const CString strEmbedded = DefaultConfigDbConnectString(S(u"/var/lib/qel"));
    CString strFile;
    EXPECT_TRUE(IsSQLiteConnectString(strEmbedded, strFile));
    EXPECT_EQ(ToAdoConnectionString(strEmbedded), strEmbedded);
}

}  // namespace
