// The qel program itself, started as the machine would start it: its run modes' results, its profile,
// its single instance, its service notifications, and its configuration database on either backend.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/app/namedmutex.h"
#include "server/tests/qelrun.h"
#include "testsupport/dbtestenv.h"

namespace {

// The server on an empty embedded database: the first loading pass finds no tables, the create-and-check
// run makes them, the second pass loads every kind in its order, and the server runs until SIGTERM.
TEST(QelProgram, StartsOnItsEmbeddedDatabaseAndStopsOnSigterm)
{
    CQelRun run;
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("Configuration database ready: Driver=QelSQLite;Database=" + run.Data() + "/configuration.db"))
        << run.Output();
    EXPECT_TRUE(run.Says("WARNING\tRunning QELCreateAndCheck.sql")) << run.Output();
    EXPECT_TRUE(run.Says("\tStarting up QEL version ")) << run.Output();
    // The loading steps, at debug level 2, in their order, before the completion and the shut-down.
    size_t nAt = 0;
    for (const char* pszLine : {"DEBUG2 \tStartup: Loading skills ...", "DEBUG2 \tStartup: Loading agents ...",
                                "DEBUG2 \tStartup: Loading jobs ...", "DEBUG2 \tStartup: Loading QEL workspace ...",
                                "INFO   \tQEL startup completed", "INFO   \tClosing Qel."}) {
        const size_t nFound = run.Output().find(pszLine, nAt);
        ASSERT_NE(nFound, std::string::npos) << pszLine << "\n" << run.Output();
        nAt = nFound;
    }
    EXPECT_TRUE(std::filesystem::exists(run.Data() + "/configuration.db"));
    EXPECT_TRUE(std::filesystem::exists(run.Data() + "/qel.key"));
    // The second start finds everything made: one pass, no check.
    ASSERT_EQ(run.RunUntilStarted({"/DEBUG", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("QEL startup completed")) << run.Output();
    EXPECT_FALSE(run.Says("ADDED")) << run.Output();
    EXPECT_FALSE(run.Says("Running QELCreateAndCheck.sql")) << run.Output();
}

TEST(QelProgram, InvalidProfileStopsTheStartNamingFileAndLine)
{
    CQelRun run;
    const std::string strBroken = "[Software\\Vantrel\\QEL\\Settings]\nMainDatabase=DSN=x\n";
    WriteBytes(run.UserProfile(), strBroken);
    EXPECT_EQ(run.Run({"-data", run.Data()}), 1) << run.Output();
    EXPECT_TRUE(run.Says("The profile file '" + run.UserProfile() + "' is not valid at line 2")) << run.Output();
    EXPECT_EQ(ReadBytes(run.UserProfile()), strBroken);
    EXPECT_FALSE(std::filesystem::exists(run.Data() + "/configuration.db"));

    // Both files broken: each is named on a line of its own (the machine's is in the data folder here,
    // /etc/qel being none of the test's).
    if (access("/etc/qel", W_OK) == 0) return;
    WriteBytes(run.Data() + "/qel.profile", "[k]\n\"a\"=dword:\n");
    EXPECT_EQ(run.Run({"-data", run.Data()}), 1) << run.Output();
    EXPECT_TRUE(run.Says("ERROR  \tThe profile file '" + run.UserProfile() + "' is not valid at line 2")) << run.Output();
    EXPECT_TRUE(run.Says("ERROR  \tThe profile file '" + run.Data() + "/qel.profile' is not valid at line 2")) << run.Output();
}

TEST(QelProgram, ProfileNamesTheConfigurationDatabase)
{
    CQelRun run;
    const std::string strFile = run.Dir() + "/elsewhere/config.db";
    std::filesystem::create_directories(run.Dir() + "/elsewhere");
    WriteBytes(run.UserProfile(),
             "[Software\\Vantrel\\QEL\\Settings]\n\"MainDatabase\"=\"Driver=QelSQLite;Database=" + strFile + "\"\n");
    ASSERT_EQ(run.RunUntilStarted({"-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(std::filesystem::exists(strFile));
    EXPECT_FALSE(std::filesystem::exists(run.Data() + "/configuration.db"));
    // The command line comes before the profile.
    const std::string strOther = run.Dir() + "/elsewhere/other.db";
    ASSERT_EQ(run.RunUntilStarted({"-data", run.Data(), "-database:Driver=QelSQLite;Database=" + strOther}), 0) << run.Output();
    EXPECT_TRUE(std::filesystem::exists(strOther));
}

TEST(QelProgram, SecondInstanceOnTheDataFolderIsRefused)
{
    CQelRun run;
    std::filesystem::create_directories(run.Data());
    CNamedMutex first(CString::FromUtf8(run.Data() + "/qel.lock").GetString());
    ASSERT_FALSE(first.AlreadyExists());
    EXPECT_EQ(run.Run({"-data", run.Data()}), 1) << run.Output();
    EXPECT_TRUE(run.Says("QEL is already running on this computer")) << run.Output();
    EXPECT_FALSE(std::filesystem::exists(run.Data() + "/configuration.db"));
}

// A datagram socket standing in for systemd's notification socket.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::string& strPath) : m_strPath(strPath)
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strPath.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ~CNotifySocket() { close(m_fd); }
    std::vector<std::string> ReceiveAll()
    {
        std::vector<std::string> messages;
        pollfd pfd{m_fd, POLLIN, 0};
        while (poll(&pfd, 1, 0) == 1) {
            char buf[512];
            const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            messages.emplace_back(buf, static_cast<size_t>(n));
        }
        return messages;
    }

private:
    std::string m_strPath;
    int m_fd = -1;
};

TEST(QelProgram, ServiceReportsReadyOnlyAfterItsStartup)
{
    CQelRun run;
    CNotifySocket notify(run.Dir() + "/notify");
    run.m_env["NOTIFY_SOCKET"] = run.Dir() + "/notify";
    ASSERT_EQ(run.RunUntilStarted({"-service", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("Configuration database ready")) << run.Output();
    const std::vector<std::string> expected{"STATUS=Starting", "READY=1\nSTATUS=Running", "STOPPING=1\nSTATUS=Stopping",
                                            "STATUS=Stopped"};
    EXPECT_EQ(notify.ReceiveAll(), expected);

    // A start that fails: no ready, and an exit status systemd counts as a failure.
    WriteBytes(run.UserProfile(), "[k]\n\"x\"=\n");
    EXPECT_EQ(run.Run({"-service", "-data", run.Data()}), 1) << run.Output();
    const std::vector<std::string> failed{"STATUS=Starting", "STATUS=Stopped"};
    EXPECT_EQ(notify.ReceiveAll(), failed);
}

TEST(QelProgram, ToolsAndUsageWriteNoLog)
{
    CQelRun run;
    const std::string strKey = run.Dir() + "/k.key";
    EXPECT_EQ(run.Run({"-key:" + strKey}), 0);
    EXPECT_EQ(run.Output(), "");
    EXPECT_TRUE(std::filesystem::exists(strKey));
    EXPECT_EQ(run.Run({"-qes-import"}), 255) << "-1: a tool without arguments runs nothing";
    EXPECT_EQ(run.Run({"/?"}), 0);
    EXPECT_EQ(run.Output().rfind(std::string(QEL_PROGRAM_PATH) + "\n\t[-help|-?]", 0), 0u) << run.Output();
    EXPECT_FALSE(std::filesystem::exists(run.Data())) << "no data folder for a tool";
}

// On PostgreSQL: the profile names the throw-away cluster's database and the schema of the test's own,
// and the configuration tables are made there; the lists' configuration names the same database in the
// lists' schema beside it.
class QelProgramOnPgSql : public CDbBackendTest {};

TEST_P(QelProgramOnPgSql, CreatesItsConfigurationDatabaseWhereTheProfileSays)
{
    CQelRun run;
    const std::string strConnect = m_strConnect.ToUtf8() + ";Schema=" + m_options.m_strSchema.ToUtf8();
    std::string strQuoted;
    for (char ch : strConnect) {
        if (ch == '\\' || ch == '"') strQuoted += '\\';
        strQuoted += ch;
    }
    WriteBytes(run.UserProfile(), "[Software\\Vantrel\\QEL\\Settings]\n\"MainDatabase\"=\"" + strQuoted + "\"\n");
    ASSERT_EQ(run.RunUntilStarted({"-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("Configuration database ready: Driver={PostgreSQL Unicode}")) << run.Output();
    EXPECT_FALSE(run.Says(m_strConnect.ToUtf8())) << "the password is never shown";
    EXPECT_FALSE(std::filesystem::exists(run.Data() + "/configuration.db"));
    // The three accounts, and the deleted default-record row (Id 0) the agents' load adds.
    EXPECT_EQ(Count(u"Agents"), 4);
    // In the test's schema, and nowhere else.
    const CString strCount = u"SELECT count(*) FROM information_schema.tables WHERE table_name = 'Agents' AND table_schema = ";
    EXPECT_EQ(m_pConn->QueryValue(strCount + u"'" + m_options.m_strSchema + u"'").AsInt64(), 1);
    EXPECT_EQ(m_pConn->QueryValue(strCount + u"'public'").AsInt64(), 0);
    const CString strLists(m_pConn->QueryValue(u"SELECT \"ConnectionString\" FROM \"DatabaseConnectionConfiguration\" WHERE "
                                               u"\"DatabaseConnectionConfigurationID\" = 12").AsText());
    EXPECT_EQ(strLists, m_strConnect + u";Schema=" + m_options.m_strSchema + u"_lists");
}

INSTANTIATE_TEST_SUITE_P(Backends, QelProgramOnPgSql, ::testing::Values("pgsql"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
