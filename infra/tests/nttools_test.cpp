/*
 * Checks account lookups, the filter for people's accounts, and the adding and deleting of
 * accounts. Lookups are compared with the machine's own user and group databases, so the expected
 * names follow the system the tests run on. Adding and deleting run through a fixture that puts
 * shell scripts ahead of the real tools on the PATH; the tests then compare the log those scripts
 * write, which shows the commands, their order and what was fed to chpasswd.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "infra/util/nttools.h"
#include "infra/util/utilities.h"
#include "platform/tests/testfolder.h"

namespace {

// Empty when the uid has no entry. getpwuid may reuse one static record for the next lookup, so
// the name is converted right away.
CString UserName(uid_t uid)
{
    const passwd* pw = getpwuid(uid);
    return pw ? CString::FromUtf8(pw->pw_name) : CString();
}

TEST(NtTools, CurrentAccountAndItsSidNameTheSameUser)
{
    CString strSid, strUser, strDomain, strComputer;
    ASSERT_TRUE(GetCurrentUserAccount(&strSid, &strUser, &strDomain));
    CString strExpected;
    // A Unix user's SID is a fixed prefix plus the uid: uid 1000 gives S-1-22-1-1000.
    strExpected.Format(u"S-1-22-1-%u", static_cast<DWORD>(geteuid()));
    EXPECT_EQ(strSid, strExpected);
    EXPECT_EQ(strUser, UserName(geteuid()));
    ASSERT_TRUE(GetWorkstationInfo(&strComputer, nullptr));
    EXPECT_EQ(strDomain, strComputer) << "a local account's domain is the computer";
    // Each output is optional, so a caller may ask just whether the lookup works.
    EXPECT_TRUE(GetCurrentUserAccount(nullptr, nullptr, nullptr));

    CString strUser2, strDomain2;
    ASSERT_TRUE(LookupAccountBySidString(strSid, &strUser2, &strDomain2));
    EXPECT_EQ(strUser2, strUser);
    EXPECT_EQ(strDomain2, strDomain);
    EXPECT_TRUE(LookupAccountBySidString(strSid, nullptr, nullptr));
}

TEST(NtTools, SidsOfUnixAccountsAreFoundAndWindowsSidsAreNot)
{
    CString strComputer;
    ASSERT_TRUE(GetWorkstationInfo(&strComputer, nullptr));
    const group* pRootGroup = getgrgid(0);
    ASSERT_NE(pRootGroup, nullptr);
    // The number after S-1-22 picks the kind, 1 for a user and 2 for a group, and the leading S
    // may be in either case. 4294967296 is 2^32: cut to 32 bits it would become 0 and name root,
    // so it has to be refused, not wrapped.
    struct {
        const char16_t* pszSid;
        std::optional<CString> strUser;  // none: not found
    } const cases[] = {
        {u"S-1-22-1-0", UserName(0)},
        {u"s-1-22-1-0", UserName(0)},
        {u"S-1-22-2-0", CString::FromUtf8(pRootGroup->gr_name)},
        // Windows accounts: a domain's, a computer's, a well-known one.
        {u"S-1-5-21-1004336348-1177238915-682003330-512", std::nullopt},
        {u"S-1-5-21-3623811015-3361044348-30300820-1013", std::nullopt},
        {u"S-1-5-18", std::nullopt},
        // Not SID texts, or no account.
        {u"", std::nullopt},
        {u"S-1-22-1-", std::nullopt},
        {u"S-1-22-1-x", std::nullopt},
        {u"S-1-22-1- 0", std::nullopt},
        {u"S-1-22-1-0-1", std::nullopt},
        {u"S-1-22-3-0", std::nullopt},
        {u"S-1-22-1-4294967296", std::nullopt},
        {u"S-1-22-1-4000000000", std::nullopt},
        {u"X-1-22-1-0", std::nullopt},
        {u"root", std::nullopt},
    };
    for (const auto& c : cases) {
        // The stale values show that a failed lookup leaves both outputs untouched.
        CString strUser(u"stale"), strDomain(u"stale");
        const bool bFound = LookupAccountBySidString(c.pszSid, &strUser, &strDomain);
        EXPECT_EQ(bFound, c.strUser.has_value()) << CString(c.pszSid).ToUtf8();
        EXPECT_EQ(strUser, c.strUser.value_or(u"stale")) << CString(c.pszSid).ToUtf8();
        EXPECT_EQ(strDomain, c.strUser ? strComputer : CString(u"stale")) << CString(c.pszSid).ToUtf8();
    }
    EXPECT_FALSE(LookupAccountBySidString(nullptr, nullptr, nullptr));
}

TEST(NtTools, WorkstationIsTheComputerAndNoDomainControllerAnswers)
{
    CString strComputer, strDomain;
    ASSERT_TRUE(GetWorkstationInfo(&strComputer, &strDomain));
    EXPECT_FALSE(strComputer.IsEmpty());
    EXPECT_LT(strComputer.Find(u'.'), 0) << "the host name up to its first dot";
    // Without a Windows domain the computer's name stands in for it.
    EXPECT_EQ(strDomain, strComputer);
    EXPECT_TRUE(GetWorkstationInfo(nullptr, nullptr));
    CString strController;
    // Having no controller counts as success with an empty name, so callers must test the name as
    // well as the result.
    EXPECT_TRUE(GetDomainControllerName(strController));
    EXPECT_TRUE(strController.IsEmpty());
}

TEST(NtTools, PeoplesAccountsAreThoseInTheUidRangeThatCanLogOn)
{
    CTestFolder dir;
    // The key has to match as a whole word: the commented line, SYS_UID_MIN and UID_MAXX must not
    // count, and tabs or blanks may precede the value. That leaves 500 and 2000.
    WriteTestFile(dir.File("login.defs"), "# UID_MIN 1\nSYS_UID_MIN 100\nUID_MIN\t\t 500\nUID_MAXX 7\nUID_MAX 2000\nMAIL_DIR x\n");
    const CUserUidRange range = ReadUserUidRange(dir.File("login.defs").c_str());
    EXPECT_EQ(range.m_dwMin, 500u);
    EXPECT_EQ(range.m_dwMax, 2000u);
    // A file that cannot be read gives the defaults 1000 to 60000.
    const CUserUidRange defaults = ReadUserUidRange(dir.File("missing").c_str());
    EXPECT_EQ(defaults.m_dwMin, 1000u);
    EXPECT_EQ(defaults.m_dwMax, 60000u);

    // Both ends of the range belong to it: 1000 and 60000 pass, 999 and 60001 do not. A null or
    // empty shell counts as able to log on. The shell is judged by the whole last part of its
    // path, so nologinx passes while a bare nologin is refused.
    struct {
        DWORD dwUid;
        const char* pszShell;
        bool bEnabled;
    } const cases[] = {
        {1000, "/bin/bash", true},     {60000, "/bin/sh", true},         {1000, "", true},
        {1000, nullptr, true},         {1000, "/usr/bin/nologinx", true}, {999, "/bin/bash", false},
        {0, "/bin/bash", false},       {60001, "/bin/bash", false},       {65534, "/bin/bash", false},
        {1000, "/usr/sbin/nologin", false}, {1000, "/bin/false", false},  {1000, "nologin", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEnabledUserAccount(c.dwUid, c.pszShell, defaults), c.bEnabled) << c.dwUid << " " << (c.pszShell ? c.pszShell : "null");

    // The system's list holds exactly such accounts, never root or nobody.
    CStringArray arrAccounts;
    // Must be gone afterwards: the list is replaced, not appended to.
    arrAccounts.Add(u"stale");
    ASSERT_TRUE(GetUserAccounts(arrAccounts));
    const CUserUidRange system = ReadUserUidRange();
    for (INT_PTR i = 0; i < arrAccounts.GetSize(); ++i) {
        const passwd* pw = getpwnam(arrAccounts[i].ToUtf8().c_str());
        ASSERT_NE(pw, nullptr) << arrAccounts[i].ToUtf8();
        EXPECT_TRUE(IsEnabledUserAccount(pw->pw_uid, pw->pw_shell, system)) << arrAccounts[i].ToUtf8();
        EXPECT_NE(arrAccounts[i], u"root");
        EXPECT_NE(arrAccounts[i], u"nobody");
        EXPECT_NE(arrAccounts[i], u"stale");
    }
}

// Stand-ins for useradd, chpasswd and userdel first on the PATH: each notes its arguments (and chpasswd
// what it read) in a log and exits with the code its ".rc" file holds.
class AccountToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* pszTool : {"useradd", "chpasswd", "userdel"}) {
            const std::string strPath = m_dir.File(pszTool);
            // Each script logs its name and arguments, and chpasswd's also copies its standard
            // input to the log. Without arguments "$*" is empty, which leaves the blank after
            // "chpasswd" in the expected logs. Without an .rc file the exit code is 0.
            WriteTestFile(strPath, "#!/bin/sh\necho \"" + std::string(pszTool) + " $*\" >> '" + m_dir.File("log") +
                                       "'\n" + (std::string(pszTool) == "chpasswd" ? "cat >> '" + m_dir.File("log") + "'\n" : "") +
                                       "exit $(cat '" + m_dir.File(std::string(pszTool) + ".rc") + "' 2>/dev/null || echo 0)\n");
            // The PATH search takes only executable files.
            chmod(strPath.c_str(), 0700);
        }
        const char* pszPath = std::getenv("PATH");
        m_strOldPath = pszPath ? pszPath : "/usr/bin:/bin";
        // The old PATH stays behind the folder because the scripts themselves need cat.
        setenv("PATH", (m_dir.Path() + ":" + m_strOldPath).c_str(), 1);
        // The real tools would change this machine's accounts: go on only when the stand-ins answer.
        for (const char16_t* pszTool : {u"useradd", u"chpasswd", u"userdel"}) {
            CString strOutput;
            CUtilities::RunProgramWithInput(CString(pszTool) + u" --version", CString(), std::string(), strOutput, 10000);
        }
        // A fatal failure in SetUp keeps the test body from running, so no real tool is reached
        // from there.
        ASSERT_EQ(TakeLog(), "useradd --version\nchpasswd --version\nuserdel --version\n");
    }
    void TearDown() override { setenv("PATH", m_strOldPath.c_str(), 1); }
    // Taking the log also removes it, so a call returns what was logged since the one before, or
    // an empty text if no tool ran.
    std::string TakeLog()
    {
        const std::string strLog = ReadTestFile(m_dir.File("log"));
        std::remove(m_dir.File("log").c_str());
        return strLog;
    }
    // Lasts for the rest of the test, since nothing removes the .rc file.
    void Fail(const char* pszTool) { WriteTestFile(m_dir.File(std::string(pszTool) + ".rc"), "1\n"); }

    CTestFolder m_dir;
    std::string m_strOldPath;
};

TEST_F(AccountToolsTest, AddCreatesTheAccountAndSetsItsPasswordThroughStandardInput)
{
    EXPECT_TRUE(AddUserAccount(u"agent7", u"s3cret: with blanks"));
    // The password travels as name:password on standard input, not among the arguments, where
    // other users could see it in the process list. The "--" ends the options, so what follows is
    // taken as a name.
    EXPECT_EQ(TakeLog(), "useradd -M -- agent7\nchpasswd \nagent7:s3cret: with blanks\n");
    EXPECT_TRUE(AddUserAccount(u"agent8", u""));
    EXPECT_EQ(TakeLog(), "useradd -M -- agent8\n") << "no password: the account stays locked";

    // The account exists by the time chpasswd fails, so it is deleted again.
    Fail("chpasswd");
    EXPECT_FALSE(AddUserAccount(u"agent9", u"pw"));
    EXPECT_EQ(TakeLog(), "useradd -M -- agent9\nchpasswd \nagent9:pw\nuserdel -- agent9\n") << "not left half made";
    // With useradd failing nothing was created, so userdel must not run: the name may belong to an
    // account that was there before.
    Fail("useradd");
    EXPECT_FALSE(AddUserAccount(u"agent9", u"pw"));
    EXPECT_EQ(TakeLog(), "useradd -M -- agent9\n");
}

TEST_F(AccountToolsTest, NamesAndPasswordsThatCouldChangeAnotherAccountAreRefused)
{
    // A leading dash could be read as an option, and a colon or line break would alter the
    // name:password line that chpasswd reads.
    for (const char16_t* pszName : {u"", u"-o", u"--help", u"DOMAIN\\agent", u"a:b", u"a\nb", u"a/b", u"a,b"}) {
        EXPECT_FALSE(AddUserAccount(pszName, u"pw")) << CString(pszName).ToUtf8();
        EXPECT_FALSE(DeleteUserAccount(pszName)) << CString(pszName).ToUtf8();
    }
    // chpasswd takes one account per line, so this password would add a second line that sets
    // root's.
    EXPECT_FALSE(AddUserAccount(u"agent7", u"pw\nroot:known"));
    EXPECT_FALSE(AddUserAccount(u"agent7", u"pw\r"));
    EXPECT_FALSE(AddUserAccount(nullptr, u"pw"));
    EXPECT_EQ(TakeLog(), "") << "no tool ran";
}

TEST_F(AccountToolsTest, DeleteRemovesOnlyPeoplesAccounts)
{
    // None of these may reach userdel, whether the account is a system one or does not exist.
    for (const char16_t* pszName : {u"root", u"nobody", u"daemon", u"qel-no-such-account"})
        EXPECT_FALSE(DeleteUserAccount(pszName)) << CString(pszName).ToUtf8();
    EXPECT_EQ(TakeLog(), "");

    CStringArray arrAccounts;
    ASSERT_TRUE(GetUserAccounts(arrAccounts));
    if (arrAccounts.IsEmpty())
        GTEST_SKIP() << "this system has no person's account to stand in for one";
    const CString strName = arrAccounts[0];
    EXPECT_TRUE(DeleteUserAccount(strName));
    EXPECT_EQ(TakeLog(), "userdel -- " + strName.ToUtf8() + "\n");
    // The tool's exit code decides the result.
    Fail("userdel");
    EXPECT_FALSE(DeleteUserAccount(strName));
}

}  // namespace
