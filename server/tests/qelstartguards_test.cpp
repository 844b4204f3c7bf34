// The qel program on a machine that would lose it data or give its secrets away: a configuration database
// that went missing, is no database, is damaged; a data folder copied elsewhere; the files it makes and
// who may read them; the secrets it takes from the machine's profile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "infra/sockets/socketsettings.h"
#include "model/core/storedpassword.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/qelrun.h"
#include "server/tests/servertestutil.h"

namespace {

namespace fs = std::filesystem;

std::string ConfigDb(const std::string& strData) { return strData + "/configuration.db"; }

std::unique_ptr<CDbConnection> OpenConfigDb(const std::string& strData)
{
    CDbOpenOptions options;
    options.m_bCreateFile = false;
    return CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(ConfigDb(strData))), options);
}

void SetIntSetting(CDbConnection& conn, int nId, int nValue)
{
    auto pUpdate = conn.Prepare(CString(u"UPDATE \"GeneralSettings\" SET \"Value\" = ? WHERE \"ID\" = ?"));
    pUpdate->BindInt(0, nValue);
    pUpdate->BindInt(1, nId);
    pUpdate->Execute();
    if (pUpdate->GetRowCount() > 0) return;
    auto pInsert = conn.Prepare(CString(u"INSERT INTO \"GeneralSettings\" (\"ID\", \"Value\") VALUES (?, ?)"));
    pInsert->BindInt(0, nId);
    pInsert->BindInt(1, nValue);
    pInsert->Execute();
}

CString TextSetting(CDbConnection& conn, int nId)
{
    return CString(
        conn.QueryValue(CString::FromUtf8("SELECT \"StringValue\" FROM \"GeneralSettings\" WHERE \"ID\" = " + std::to_string(nId)))
            .AsText());
}

CString ListsConnectString(CDbConnection& conn)
{
    return CString(conn.QueryValue(CString(u"SELECT \"ConnectionString\" FROM \"DatabaseConnectionConfiguration\" WHERE "
                                           u"\"DatabaseConnectionConfigurationID\" = 12"))
                       .AsText());
}

// A first start on an empty data folder, then stopped (with SIGTERM once its output, whose logs are off,
// says it started).
void StartOnce(CQelRun& run, const std::string& strData)
{
    if (strData == run.Data()) {
        ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", strData}), 0) << run.Output();
        ASSERT_TRUE(run.Says("QEL startup completed")) << run.Output();
        return;
    }
    // Its logs go to standard output, where the run sees the completion.
    WriteBytes(run.UserProfile(), "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\";\"\n\"DebugFile\"=\";\"\n");
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", strData}), 0) << run.Output();
    ASSERT_TRUE(run.Says("QEL startup completed")) << run.Output();
    std::filesystem::remove(run.UserProfile());
}

// After a start has completed on it, a configuration database that is gone is never replaced by an empty
// one, neither by a save while the server runs nor by the next start; the administrator's switch makes a
// new one.
TEST(QelStartGuards, ALostConfigurationDatabaseIsNeverReplacedByAFreshOne)
{
    CQelRun run;
    StartOnce(run, run.Data());
    ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()}));
    for (const char* pszSuffix : {"", "-wal", "-shm"}) fs::remove(ConfigDb(run.Data()) + pszSuffix);
    // The shut-down saves the built-in user's settings: the save reports the loss and makes nothing.
    EXPECT_EQ(run.Stop(), 0) << run.Output();
    EXPECT_FALSE(fs::exists(ConfigDb(run.Data())));
    EXPECT_TRUE(run.Says("configuration.db\" does not exist (was it deleted or renamed?); it is not made anew")) << run.Output();

    // Gone, or emptied (which SQLite would open as a new database): the start ends, and the switch makes
    // a new one.
    for (const bool bEmptied : {false, true}) {
        if (bEmptied) {
            for (const char* pszSuffix : {"-wal", "-shm"}) fs::remove(ConfigDb(run.Data()) + pszSuffix);
            WriteBytes(ConfigDb(run.Data()), "");
        }
        // Stopped should it start after all.
        EXPECT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 1) << bEmptied << run.Output();
        EXPECT_EQ(fs::exists(ConfigDb(run.Data())), bEmptied);
        if (bEmptied) {
            EXPECT_EQ(fs::file_size(ConfigDb(run.Data())), 0u);
        }
        const std::string strLine = "The configuration database '" + ConfigDb(run.Data()) + "' is missing, although a start "
                                    "completed on it: " + (bEmptied ? "it was emptied (0 bytes)" : "it was deleted or renamed");
        EXPECT_NE(run.Errors().find(strLine), std::string::npos) << run.Output();
        EXPECT_FALSE(run.Says("QEL startup completed")) << run.Output();
        EXPECT_FALSE(run.Says("ADDED DATA")) << run.Output();

        ASSERT_EQ(run.RunUntilStarted({"-debug", "-newconfiguration", "-data", run.Data()}), 0) << run.Output();
        EXPECT_TRUE(run.Says("a new, empty configuration is made in its place (-newconfiguration)")) << run.Output();
        EXPECT_TRUE(run.Says("ADDED DATA: Default data with ID 2 in table Agents.")) << run.Output();
        EXPECT_GT(fs::file_size(ConfigDb(run.Data())), 0u);
    }
}

// The start record of a copied or moved folder still names the database where it lay: a copy that lost its
// own is refused all the same.
TEST(QelStartGuards, ACopiedDataFolderThatLostItsConfigurationIsNotGivenANewOne)
{
    CQelRun run;
    const std::string strOriginal = run.Dir() + "/original";
    StartOnce(run, strOriginal);
    fs::remove_all(run.Data());
    fs::copy(strOriginal, run.Data(), fs::copy_options::recursive);
    for (const char* pszSuffix : {"", "-wal", "-shm"}) fs::remove(ConfigDb(run.Data()) + pszSuffix);

    EXPECT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 1) << run.Output();
    EXPECT_FALSE(fs::exists(ConfigDb(run.Data())));
    EXPECT_NE(run.Errors().find("The configuration database '" + ConfigDb(run.Data()) +
                                "' is missing, although a start completed on it"),
              std::string::npos)
        << run.Output();
    EXPECT_FALSE(run.Says("ADDED DATA")) << run.Output();
    EXPECT_TRUE(fs::exists(ConfigDb(strOriginal))) << "the original keeps its own";
}

// A file that no wait mends ends the start at once, with one line on standard error and in the log; a
// damaged one is never reported checked or ready.
TEST(QelStartGuards, ADatabaseThatWaitingCannotMendEndsTheStart)
{
    CQelRun run;
    StartOnce(run, run.Data());
    const std::string strGood = run.Dir() + "/good.db";
    {
        auto pConn = OpenConfigDb(run.Data());
        pConn->Execute(CString(u"PRAGMA wal_checkpoint(TRUNCATE)"));
        pConn->Execute(CString(u"VACUUM INTO '") + CString::FromUtf8(strGood) + u"'");
    }
    const auto restore = [&](const std::string& strBytes) {
        for (const char* pszSuffix : {"", "-wal", "-shm"}) fs::remove(ConfigDb(run.Data()) + pszSuffix);
        WriteBytes(ConfigDb(run.Data()), strBytes);
    };

    restore(std::string(8192, '\x5a'));
    EXPECT_EQ(run.Run({"-debug", "-data", run.Data()}), 1) << run.Output();
    const std::string strNoDatabase = "cannot be used, and waiting will not mend it: file is not a database";
    EXPECT_NE(run.Errors().find(strNoDatabase), std::string::npos) << run.Output();
    EXPECT_NE(run.ReadLogs().find(strNoDatabase), std::string::npos) << run.Output();

    // A damaged page of the agents' table.
    std::string strBytes = ReadBytes(strGood);
    {
        auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strGood)));
        const int64_t nRoot = pConn->QueryValue(CString(u"SELECT \"rootpage\" FROM \"sqlite_master\" WHERE \"name\" = 'Agents'")).AsInt64();
        const int64_t nPageSize = pConn->QueryValue(CString(u"PRAGMA page_size")).AsInt64();
        const size_t nAt = static_cast<size_t>((nRoot - 1) * nPageSize + 8);
        ASSERT_LT(nAt + 200, strBytes.size());
        std::fill(strBytes.begin() + static_cast<std::ptrdiff_t>(nAt), strBytes.begin() + static_cast<std::ptrdiff_t>(nAt + 200), '\xff');
    }
    restore(strBytes);
    EXPECT_EQ(run.Run({"-debug", "-data", run.Data()}), 1) << run.Output();
    EXPECT_NE(run.Errors().find("configuration.db is damaged: "), std::string::npos) << run.Output();
    for (const char* pszClaim : {"Qel tables checked", "Configuration database ready", "QEL startup completed"})
        EXPECT_FALSE(run.Says(pszClaim)) << pszClaim << "\n" << run.Output();

    // Sound again: the start completes.
    restore(ReadBytes(strGood));
    EXPECT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
}

// A data folder copied elsewhere reads and writes its own files: its lists' database and its key, not the
// original's, with a warning; -relocate stores its own paths.
TEST(QelStartGuards, ACopiedDataFolderNeverWritesIntoTheOriginal)
{
    CQelRun run;
    // The original elsewhere; the copy is the run's data folder, whose logs the run reads.
    const std::string strOriginal = run.Dir() + "/original";
    StartOnce(run, strOriginal);
    fs::remove_all(run.Data());
    fs::copy(strOriginal, run.Data(), fs::copy_options::recursive);
    // The original's lists' database and key out of the way: the copy must not make or read them.
    fs::rename(strOriginal + "/lists.db", strOriginal + "/lists.db.kept");
    for (const char* pszSuffix : {"-wal", "-shm"}) fs::remove(strOriginal + "/lists.db" + pszSuffix);
    fs::rename(strOriginal + "/qel.key", strOriginal + "/qel.key.kept");

    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("This data folder '" + run.Data() + "' was copied or moved from '" + strOriginal + "'")) << run.Output();
    EXPECT_TRUE(run.Says("start once with -relocate")) << run.Output();
    EXPECT_FALSE(fs::exists(strOriginal + "/lists.db"));
    EXPECT_FALSE(fs::exists(strOriginal + "/qel.key"));
    {
        auto pConn = OpenConfigDb(run.Data());
        EXPECT_EQ(TextSetting(*pConn, 44), CString::FromUtf8(strOriginal)) << "stored as it was without consent";
    }

    ASSERT_EQ(run.RunUntilStarted({"-debug", "-relocate", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("its own paths are stored in place of those that led there (-relocate)")) << run.Output();
    {
        auto pConn = OpenConfigDb(run.Data());
        EXPECT_EQ(TextSetting(*pConn, 44), CString::FromUtf8(run.Data()));
        EXPECT_EQ(ListsConnectString(*pConn), MakeSQLiteConnectString(CString::FromUtf8(run.Data() + "/lists.db")));
    }
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("QEL startup completed")) << run.Output();
    EXPECT_FALSE(run.Says("was copied or moved")) << run.Output();
    EXPECT_FALSE(fs::exists(strOriginal + "/lists.db"));
}

// What the server keeps in its data folder (databases with their journals, logs, the lock, the key and
// the record of its starts) is its account's alone, whatever the umask it was started with.
TEST(QelStartGuards, FilesOfTheDataFolderAreTheOwnersAlone)
{
    CQelRun run;
    {
        CScopedUmask mask(0);
        ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()})) << run.Output();
    }
    EXPECT_EQ(FileMode(run.Data()), 0700);
    std::vector<std::string> arrChecked;
    for (const auto& entry : fs::directory_iterator(run.Data())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(FileMode(entry.path().string()), 0600) << entry.path();
        arrChecked.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(run.Stop(), 0) << run.Output();
    for (const char* pszName : {"configuration.db", "configuration.db-wal", "configuration.db-shm", "QelLog.txt",
                                "QelDebug.txt", "qel.key", "qel.lock", "qel.started"})
        EXPECT_NE(std::find(arrChecked.begin(), arrChecked.end(), pszName), arrChecked.end()) << pszName;
}

// A log and a database an older install left readable by all are its owner's alone once the server has
// opened them again.
TEST(QelStartGuards, FilesAnOlderInstallLeftReadableBecomeTheOwnersAlone)
{
    CQelRun run;
    StartOnce(run, run.Data());
    const std::string strLog = run.Data() + "/older-log.txt";
    WriteBytes(strLog, std::string("\xFF\xFE", 2));
    WriteBytes(run.UserProfile(), "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"" + strLog + "\"\n");
    std::vector<std::string> arrFiles{strLog};
    for (const char* pszSuffix : {"", "-wal", "-shm"})
        if (fs::exists(ConfigDb(run.Data()) + pszSuffix)) arrFiles.push_back(ConfigDb(run.Data()) + pszSuffix);
    for (const std::string& strFile : arrFiles) ASSERT_EQ(chmod(strFile.c_str(), 0644), 0) << strFile;

    ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()})) << run.Output();
    // The journals are there while it runs, made anew or taken back.
    for (const char* pszSuffix : {"-wal", "-shm"}) arrFiles.push_back(ConfigDb(run.Data()) + pszSuffix);
    for (const std::string& strFile : arrFiles) EXPECT_EQ(FileMode(strFile), 0600) << strFile;
    EXPECT_EQ(run.Stop(), 0) << run.Output();
    EXPECT_NE(ReadBytes(strLog).size(), 2u) << "the log was written";
    EXPECT_FALSE(run.Says("could not be made its owner's alone")) << run.Output();
}

// The secrets come from the machine's profile: the stored passwords are written with its passphrase and a
// peer's handshake succeeds only with its traffic pass phrase. Without them the built-in values hold, with
// a warning.
TEST(QelStartGuards, StoredPasswordsAndTheHandshakeFollowTheConfiguredSecrets)
{
    CQelRun run;
    // The machine's profile is the data folder's when /etc/qel is not writable; it is not the test's to write.
    if (access("/etc/qel", W_OK) == 0) GTEST_SKIP() << "/etc/qel is the machine profile's folder here";
    const CStringA strPassphrase("Trevanoq-8Lumeda#Polvi3ransektu9");
    const std::string strTraffic = "Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya";
    WriteBytes(run.Data() + "/traffic.secret", strTraffic + "\n");
    chmod((run.Data() + "/traffic.secret").c_str(), 0600);
    WriteBytes(run.Data() + "/qel.profile", "[Software\\Vantrel\\QEL\\Settings]\n\"StoredPasswordPassphrase\"=\"" +
                                               std::string(strPassphrase.GetString()) +
                                               "\"\n\"TrafficPassPhraseFile\"=\"" + run.Data() + "/traffic.secret\"\n");
    chmod((run.Data() + "/qel.profile").c_str(), 0600);
    run.m_env["QEL_INITIAL_PASSWORD_ADMINISTRATOR"] = "first-secret";
    StartOnce(run, run.Data());
    EXPECT_FALSE(run.Says("is the value built into the program")) << run.Output();

    CString strStored;
    const int nPort = FindFreePort();
    {
        auto pConn = OpenConfigDb(run.Data());
        strStored = CString(
            pConn->QueryValue(CString(u"SELECT \"EncryptedPassword\" FROM \"Agents\" WHERE \"Name\" = 'Administrator'")).AsText());
        SetIntSetting(*pConn, 150, nPort);
    }
    const CStringA strOld = GetStoredPasswordPassphrase();
    CString strPlain;
    EXPECT_FALSE(DecryptString(strStored, strPlain) && strPlain == CString(u"first-secret")) << "not the built-in passphrase's";
    SetStoredPasswordPassphrase(strPassphrase);
    EXPECT_TRUE(DecryptString(strStored, strPlain));
    EXPECT_EQ(strPlain, CString(u"first-secret"));
    SetStoredPasswordPassphrase(strOld);

    ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()})) << run.Output();
    std::string strAfter, strError;
    // The interviewer listener speaks 16-bit text from the first byte.
    CHandshakeClient configured(strTraffic, true);
    ASSERT_TRUE(configured.Connect(nPort));
    EXPECT_TRUE(configured.Handshake(strAfter, strError)) << strError;
    CHandshakeClient builtIn(SOCKET_PASS_PHRASE_DEFAULT, true);
    ASSERT_TRUE(builtIn.Connect(nPort));
    EXPECT_FALSE(builtIn.Handshake(strAfter, strError)) << "the built-in pass phrase opens nothing";
    EXPECT_EQ(run.Stop(), 0) << run.Output();

    // Without them: the built-in values, and a warning each.
    fs::remove(run.Data() + "/qel.profile");
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
    EXPECT_TRUE(run.Says("WARNING\tThe stored-password passphrase")) << run.Output();
    EXPECT_TRUE(run.Says("WARNING\tThe traffic pass phrase")) << run.Output();
}

using servertest::Wide;

// The connection limits are the profile's: a peer finds a small cap and a small line limit before the
// logon in force, and a value that is no number keeps its default with one warning.
TEST(QelStartGuards, TheProfilesConnectionLimitsHoldForThePeers)
{
    CQelRun run;
    StartOnce(run, run.Data());
    const int nPort = FindFreePort();
    {
        auto pConn = OpenConfigDb(run.Data());
        SetIntSetting(*pConn, 150, nPort);
    }
    WriteBytes(run.UserProfile(), "[Software\\Vantrel\\QEL\\Settings]\n\"MaxConnectionsPerAddress\"=dword:1\n"
                                  "\"MaxLineLengthBeforeLogon\"=dword:64\n\"MaxBlockLength\"=\"large\"\n");
    ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()})) << run.Output();

    CHandshakeClient first(SOCKET_PASS_PHRASE_DEFAULT, true);
    ASSERT_TRUE(first.Connect(nPort));
    std::string strAfter, strError, strLine;
    ASSERT_TRUE(first.Handshake(strAfter, strError)) << strError;
    ASSERT_TRUE(first.ReadLine(strLine));  // the greeting
    // A second connection from this address, while the first has not logged on, is closed at once.
    CHandshakeClient second(SOCKET_PASS_PHRASE_DEFAULT, true);
    ASSERT_TRUE(second.Connect(nPort));
    EXPECT_TRUE(second.WaitForClose());
    // A line of 65 bytes before the logon closes the first.
    ASSERT_TRUE(first.SendRaw(Wide(std::string(40, 'A'))));
    EXPECT_TRUE(first.WaitForClose());
    EXPECT_EQ(run.Stop(), 0) << run.Output();

    EXPECT_TRUE(run.Says("refused: ")) << run.Output();
    EXPECT_TRUE(run.Says("bytes without terminator, maximum 64). Closing connection.")) << run.Output();
    const std::string strWarning = "Settings\\MaxBlockLength in the profile '" + run.UserProfile() +
                                   "' is not a number from 0 to 2147483647 (dword:): the default 268435456 holds";
    // Once in the main log (UTF-16 after its byte-order mark).
    const std::string strBytes = ReadBytes(run.Data() + "/QelLog.txt");
    std::u16string strText;
    for (size_t i = 2; i + 1 < strBytes.size(); i += 2)
        strText += static_cast<char16_t>(static_cast<unsigned char>(strBytes[i]) | (static_cast<unsigned char>(strBytes[i + 1]) << 8));
    const std::string strLog = CString(strText.c_str()).ToUtf8();
    EXPECT_NE(strLog.find(strWarning), std::string::npos) << run.Output();
    EXPECT_EQ(strLog.find(strWarning), strLog.rfind(strWarning)) << run.Output();
}

// A running list whose database does not answer never holds the stop: its threads give up their
// attempts and waits when they are told to stop.
TEST(QelStartGuards, AListWhoseDatabaseDoesNotAnswerDoesNotHoldTheStop)
{
    CQelRun run;
    StartOnce(run, run.Data());
    {
        auto pConn = OpenConfigDb(run.Data());
        pConn->Execute(CString(u"INSERT INTO \"DatabaseConnectionConfiguration\" (\"DatabaseConnectionConfigurationID\", "
                               u"\"Name\", \"Deleted\", \"Type\", \"ConnectionString\") VALUES (13, 'Gone', 0, 3, ") +
                       u"'" + MakeSQLiteConnectString(CString::FromUtf8(run.Dir() + "/no/such/folder/lists.db")) + u"')");
        pConn->Execute(CString(u"INSERT INTO \"Lists\" (\"ListID\", \"ListTitle\", \"Deleted\", "
                               u"\"DatabaseConnectionConfigurationID\") VALUES (1, 'Unreachable', 0, 13)"));
        // Running at the last stop: the start starts it again.
        SetIntSetting(*pConn, 506, 1);
        SetIntSetting(*pConn, 505, 0);
        pConn->Execute(CString(u"UPDATE \"GeneralSettings\" SET \"StringValue\" = '1' WHERE \"ID\" = 505"));
    }
    ASSERT_TRUE(run.Start({"-debug", "-data", run.Data()})) << run.Output();
    ASSERT_TRUE(run.WaitForLog("started: List thread (ID 1)", 60000)) << run.Output();
    EXPECT_EQ(run.Stop(), 0) << run.Output();
    EXPECT_FALSE(run.Says("Failed to stop thread")) << run.Output();
    EXPECT_TRUE(run.Says("the thread is stopping")) << run.Output();
}

// A password on the command line is seen by every user in the process list: the start says so.
TEST(QelStartGuards, APasswordOnTheCommandLineIsWarnedAbout)
{
    CQelRun run;
    const std::string strConnect = "Driver=QelSQLite;Database=" + run.Dir() + "/c.db;Pwd=letmein";
    fs::create_directories(run.Data());
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data(), "-database:" + strConnect}), 0) << run.Output();
    EXPECT_TRUE(run.Says("WARNING\tThe connection string given with -database: holds a password")) << run.Output();
    EXPECT_FALSE(run.Says("letmein")) << run.Output();
}

}  // namespace
