/*
 * Exercises the steps a server start takes on Linux: finding or making the working directory and
 * the master key file, choosing the first account passwords and preparing the configuration
 * database. Settings come from a map in memory and files from a temporary directory, so what
 * passes from one start to the next is what lies on disk. Conditions that would harm the whole
 * test process, a file size limit and lost capabilities, are set up in a forked child, whose exit
 * status and log lines are handed back. The failing-machine tests then start again in the parent
 * on the same directory, to show that a failed start does not block a later one.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "model/core/storedpassword.h"
#include "server/app/startup.h"
#include "server/tests/servertestenv.h"
#include "testsupport/tempdir.h"

namespace {

// An id missing from the map means that there is no such setting, an empty text that it exists but
// is blank. The start treats the two differently for the working directory.
class CMapSettings : public IStartupSettings {
public:
    bool GetTextSetting(int nId, CString& strValue) override
    {
        const auto it = m_values.find(nId);
        if (it == m_values.end()) return false;
        strValue = it->second;
        return true;
    }
    void SaveTextSetting(int nId, const CString& strValue) override
    {
        m_values[nId] = strValue;
        ++m_nSaves;
    }
    std::map<int, CString> m_values;
    int m_nSaves = 0;
};

// Runs fn in a child process, for a limit or a lost privilege that must not reach the test process: its
// result is the exit status, its log lines come back through a pipe.
int RunInChild(const std::function<bool()>& fn, std::vector<std::string>& lines)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child only writes and the parent only reads, so each closes the end it does not use.
        close(fds[0]);
        struct CPipeLog : CAppLog {
            // Replaces the fixture's log in the child alone; the parent's copy of that pointer
            // stays as it was.
            explicit CPipeLog(int fd) : m_fd(fd) { SetAppLog(this); }
            void WriteLogLine(const CString& strText, int) override
            {
                // The line end lets the parent split the stream into log lines again.
                const std::string s = strText.ToUtf8() + "\n";
                if (write(m_fd, s.data(), s.size()) < 0) _exit(3);
            }
            int m_fd;
        } log(fds[1]);
        // _exit skips destructors and exit handlers, so the child does not remove the temporary
        // directory it shares with the parent or print buffered test output twice. Status 0 means
        // fn returned true, 1 false, and 3 that the pipe could not be written.
        _exit(fn() ? 0 : 1);
    }
    // As long as the parent holds a write end open, read reports no end of file and the loop below
    // would wait forever.
    close(fds[1]);
    std::string strAll;
    char buf[4096];
    // Read to the end before waiting for the child: a child with more output than the pipe holds
    // would block in write while the parent blocked in waitpid.
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) strAll.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    std::istringstream in(strAll);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A child ended by a signal gives -1, so a crash is not mistaken for a start that returned
    // false.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// A disk with room for nBytes more in any one file: writes beyond fail (EFBIG) instead of ending the process.
void LimitFileSize(rlim_t nBytes)
{
    signal(SIGXFSZ, SIG_IGN);
    // Sets the hard limit as well, which a process without privilege cannot raise again; hence
    // only in a child. The limit covers regular files, so the log pipe is not affected.
    const rlimit limit{nBytes, nBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// File permissions hold for the super-user too once it lacks the capabilities that override them.
void DropFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface takes two elements of 32 bits each. The pid 0 in the header means
    // the calling thread.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    // The three capabilities have numbers below 32 and so lie in the first element.
    // CAP_DAC_OVERRIDE is number 1, for example, and clears the bit with value 2.
    for (int nCap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[0].effective &= ~(1u << nCap);
    syscall(SYS_capset, &header, data);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& strStart)
{
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the whole line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(strStart, 0) == 0; });
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_tempDir.Dir();
        // The same directory in the two types needed: a path for the checks, a CString for the
        // functions under test.
        m_strDir = CString::FromUtf8(m_dir.string());
    }

    CCaptureLog m_log;
    CTempDir m_tempDir;
    std::filesystem::path m_dir;
    CString m_strDir;
};

TEST_F(StartupTest, WorkingDirectoryComesFromItsSettingOrTheDefaultAndIsCreated)
{
    CMapSettings settings;
    CString strWorking;
    // A default is passed, yet without the setting the call fails and does not fall back on it.
    EXPECT_FALSE(EnsureWorkingDirectory(settings, m_strDir, strWorking));  // no setting object

    settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY] = CString();
    const CString strDefault = m_strDir + u"/work";
    EXPECT_TRUE(EnsureWorkingDirectory(settings, strDefault, strWorking));
    EXPECT_EQ(strWorking, strDefault);
    // The default is written back, so the setting names the directory actually in use.
    EXPECT_EQ(settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY], strDefault);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "work"));

    // One level only: a missing parent is an error, logged with the path.
    settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY] = m_strDir + u"/a/b";
    EXPECT_FALSE(EnsureWorkingDirectory(settings, strDefault, strWorking));
    // Exactly one error: the first call, without the setting, logs none.
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0].Find(u"while creating working directory '"), m_log.Errors()[0].Find(u"while"));
}

TEST_F(StartupTest, MasterKeyFileIsMadeForItsOwnerAloneAndReadBack)
{
    CMapSettings settings;
    // A name of blanks counts as no name, which leads to the default file.
    settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE] = CString(u"  ");
    CString strKey;
    ASSERT_TRUE(LoadMasterKey(settings, m_strDir, strKey));
    // The setting keeps the short form, not the expanded path.
    EXPECT_EQ(settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE], CString(u"\\qel.key"));
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "qel.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsValidMasterKey(strKey));
    // The line end of the file belongs to the key that is returned; callers get it untrimmed.
    EXPECT_EQ(strKey.Right(2), CString(u"\r\n"));

    CString strAgain;
    // The file now exists, so the second load has to read it and not make another key.
    ASSERT_TRUE(LoadMasterKey(settings, m_strDir, strAgain));
    EXPECT_EQ(strAgain, strKey);
    // Searches for 40 characters from inside the key, so a line that quoted it without its
    // beginning or its line end would be found as well.
    for (const CCaptureLog::CLine& line : m_log.Lines()) EXPECT_EQ(line.m_strText.Find(strKey.Mid(32, 40)), -1);
}

TEST_F(StartupTest, InvalidKeyFileIsRefusedAndLeftAlone)
{
    CMapSettings settings;
    // The leading backslash makes the name relative to the directory passed in, and the inner one
    // becomes a path separator: the file is keys/other.key below it.
    settings.m_values[GENERAL_SETTING_MASTER_KEY_FILE] = CString(u"\\keys\\other.key");
    std::filesystem::create_directories(m_dir / "keys");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the key is loaded.
    std::ofstream(m_dir / "keys" / "other.key") << "not a key\n";
    CString strKey;
    EXPECT_FALSE(LoadMasterKey(settings, m_strDir, strKey));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0], CString(u"Invalid master encryption key in file ") +
                                     CString::FromUtf8((m_dir / "keys" / "other.key").string()) + u"!");
    std::ifstream in(m_dir / "keys" / "other.key");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not a key");
}

TEST_F(StartupTest, WriteMasterKeyFileReportsTheSystemError)
{
    // -1 is no errno value, so the check below shows that the function has set the error itself.
    // The missing folder is not created, hence ENOENT.
    LONG nError = -1;
    EXPECT_FALSE(WriteMasterKeyFile(m_strDir + u"/missing/qel.key", nError));
    EXPECT_EQ(nError, ENOENT);
}

TEST_F(StartupTest, InitialAccountPasswordsComeFromTheInstallationOrAreRandom)
{
    // The variable's name ends in the account's name in capitals. The last argument replaces a
    // value that the environment may already hold.
    setenv("QEL_INITIAL_PASSWORD_SUPERVISOR", "s3cret-Initial", 1);
    CString strPlain;
    // The password is returned in its stored, encrypted form and has to be decrypted before
    // comparing.
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Supervisor")), strPlain));
    EXPECT_EQ(strPlain, CString(u"s3cret-Initial"));
    unsetenv("QEL_INITIAL_PASSWORD_SUPERVISOR");
    EXPECT_TRUE(m_log.Lines().empty());

    // A value inherited from the environment would make both passwords equal.
    unsetenv("QEL_INITIAL_PASSWORD_AGENT");
    CString strFirst, strSecond;
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Agent")), strFirst));
    ASSERT_TRUE(DecryptString(InitialAccountPassword(CString(u"Agent")), strSecond));
    EXPECT_NE(strFirst, strSecond);
    EXPECT_GE(strFirst.GetLength(), 32);
    for (const CCaptureLog::CLine& line : m_log.Lines()) EXPECT_EQ(line.m_strText.Find(strFirst), -1);
}

TEST_F(StartupTest, MasterKeyFileIsWrittenWholeOrNotAtAll)
{
    const std::filesystem::path key = m_dir / "qel.key";
    const CString strKey = CString::FromUtf8(key.string());
    auto writeOnFullDisk = [&] {
        std::vector<std::string> lines;
        return RunInChild(
            [&] {
                // Ten bytes are fewer than a key has, so the write breaks off partway and does not
                // fail at opening.
                LimitFileSize(10);
                LONG nError = -1;
                return !WriteMasterKeyFile(strKey, nError) && nError == EFBIG;
            },
            lines);
    };
    // A full disk leaves no file behind, not even an empty one, so the next start makes a key.
    EXPECT_EQ(writeOnFullDisk(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    CMapSettings settings;
    CString strMasterKey;
    // No entry in the map here: unlike the working directory, the key file needs no setting to
    // fall back on its default name.
    ASSERT_TRUE(LoadMasterKey(settings, m_strDir, strMasterKey));

    // A key that exists stays whole when its replacement cannot be written, and a replacement is whole too.
    const std::string strBefore = ReadFile(key);
    EXPECT_EQ(writeOnFullDisk(), 0);
    EXPECT_EQ(ReadFile(key), strBefore);
    LONG nError = -1;
    ASSERT_TRUE(WriteMasterKeyFile(strKey, nError));
    // On success the error variable is left untouched.
    EXPECT_EQ(nError, -1);
    EXPECT_NE(ReadFile(key), strBefore);
    EXPECT_TRUE(IsValidMasterKey(CString::FromUtf8(ReadFile(key))));
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key is the only entry, so no temporary file has stayed beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

// The start on a machine that fails it: the check reports the failed statement, the start reports that the
// database is not ready, and a later start on a sound machine makes everything, the default rows included.
class StartupOnAFailingMachineTest : public StartupTest {
protected:
    CString Connect() const { return DefaultConfigDbConnectString(m_strDir); }
    bool Start()
    {
        // Each start gets new settings with a blank working directory, so a later start finds
        // nothing of an earlier one except its files.
        CMapSettings settings;
        settings.m_values[GENERAL_SETTING_WORKING_DIRECTORY] = CString();
        return PrepareServerStart(settings, m_strDir, Connect(), [](const CString&) { return CString(u"PW"); });
    }
    int64_t Agents()
    {
        auto pConn = CDbConnection::Open(Connect());
        return pConn->QueryValue(CString(u"SELECT count(*) FROM \"Agents\"")).AsInt64();
    }
    void ExpectFailedStart(const std::vector<std::string>& lines)
    {
        // The lines are compared by their beginnings. No "ADDED" may appear, since a run that was
        // not kept must not report tables or rows as made.
        EXPECT_TRUE(HasLine(lines, "FAILED: the check stopped; no change of this run was kept."));
        EXPECT_TRUE(HasLine(lines, "Configuration database not ready: "));
        EXPECT_FALSE(HasLine(lines, "Configuration database ready"));
        EXPECT_FALSE(HasLine(lines, "ADDED"));
        EXPECT_FALSE(HasLine(lines, "*          Qel tables checked"));
    }
};

TEST_F(StartupOnAFailingMachineTest, FullDisk)
{
    std::vector<std::string> lines;
    // Room for the key, not for the tables.
    EXPECT_EQ(RunInChild(
                  [&] {
                      // 64 KiB for each file: the key fits easily, while the database outgrows it
                      // as the tables are created.
                      LimitFileSize(64 * 1024);
                      return Start();
                  },
                  lines),
              1);
    ExpectFailedStart(lines);
    const std::string strKey = ReadFile(m_dir / "qel.key");
    EXPECT_TRUE(IsValidMasterKey(CString::FromUtf8(strKey)));

    m_log.Clear();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_log.Contains(CString(u"Configuration database ready: ")));
    EXPECT_EQ(Agents(), 3);
    // The key from the failed start is read again and not replaced by a new one.
    EXPECT_EQ(ReadFile(m_dir / "qel.key"), strKey);
}

TEST_F(StartupOnAFailingMachineTest, ReadOnlyDatabase)
{
    ASSERT_TRUE(Start());
    // With a table missing the next start has something to write, so it cannot succeed by merely
    // finding everything in place.
    CDbConnection::Open(Connect())->Execute(CString(u"DROP TABLE \"Agents\""));
    const std::filesystem::path db = m_dir / "configuration.db";
    std::filesystem::permissions(db, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
    std::vector<std::string> lines;
    EXPECT_EQ(RunInChild(
                  [&] {
                      // The super-user could write to the file in spite of its mode 0444, so the
                      // capabilities must go before the database is opened.
                      DropFileOverrides();
                      return Start();
                  },
                  lines),
              1);
    // Refused as what it is before anything is tried on it.
    EXPECT_TRUE(HasLine(lines, "Database error 'the database takes no writes (a read-only file, folder or file system)"));
    EXPECT_TRUE(HasLine(lines, "Configuration database not ready: "));
    EXPECT_FALSE(HasLine(lines, "Configuration database ready"));
    EXPECT_FALSE(HasLine(lines, "ADDED"));

    // Adds to the existing mode, 0444 becoming 0644. The capabilities were dropped in the child
    // only, so the parent starts as before.
    std::filesystem::permissions(db, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Agents(), 3);
}

}  // namespace
