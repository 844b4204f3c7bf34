/*
 * Follows a command line from the argument list to the exit code. ParseCommandLine fills a
 * CCommandLine, ChooseRunMode picks the run mode from it, and a tool command is cut up by
 * SplitToolCommand and SplitToolArguments before ProgramMain hands it to a tool function. Two fake
 * tools record their calls in g_toolCalls, which has to be emptied before each run. The last tests
 * take the service's side: which options an installed service is started with again, and where a
 * connection string with a password is kept instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/winapp.h"
#include "testsupport/tempdir.h"
#include "server/app/programmain.h"
#include "server/app/startup.h"

namespace {

// Puts a program path in front, as a process receives it, so the first real argument is args[1].
// The list is therefore never empty, and args.back() in a failure message works even for Args({}).
std::vector<CString> Args(std::initializer_list<const char16_t*> list)
{
    std::vector<CString> args{CString(u"/usr/bin/qel")};
    for (const char16_t* psz : list) args.emplace_back(psz);
    return args;
}

TEST(ProgramMain, CommandLinesPickTheirRunMode)
{
    // The rows with two switches fix the order of precedence: a tool command wins over -settings
    // and -service, -settings wins over -service, and so does -debug. The position on the line
    // plays no part in the tool rows, where the tool command comes last and still decides.
    const struct {
        std::vector<CString> args;
        RunMode nMode;
    } cases[] = {
        {Args({}), RunMode::Gui},
        {Args({u"-service"}), RunMode::Service},
        {Args({u"/SERVICE"}), RunMode::Service},
        {Args({u"-servicex"}), RunMode::Service},  // a prefix match
        {Args({u"-service", u"-install"}), RunMode::Service},
        {Args({u"-debug"}), RunMode::Debug},
        {Args({u"-deb"}), RunMode::Gui},  // matches nothing: ignored
        {Args({u"-service", u"-debug"}), RunMode::Debug},
        {Args({u"-settings", u"-service"}), RunMode::Settings},
        {Args({u"-settings", u"-qes-verify:1;f"}), RunMode::CommandLine},
        {Args({u"-service", u"-key:/tmp/k"}), RunMode::CommandLine},
        {Args({u"-help"}), RunMode::Gui},      // the help option is read by nothing
        {Args({u"-?x", u"-debug"}), RunMode::Debug},
        {Args({u"-data", u"/debug"}), RunMode::Gui},  // the folder is no switch
        {Args({u"/Lst-Import:1;a"}), RunMode::CommandLine},
    };
    for (const auto& c : cases) {
        const CCommandLine commandLine = ParseCommandLine(c.args);
        EXPECT_FALSE(commandLine.m_bUsage);
        EXPECT_EQ(ChooseRunMode(commandLine), c.nMode) << c.args.back().ToUtf8();
    }
}

TEST(ProgramMain, OptionsTakeTheirValuesAndTheLastOneWins)
{
    // The second -database replaces "x" although its name is in capitals, since switch names are
    // compared without case. Of the two brand switches the later one counts: -norvale sets 1, then
    // -tevra sets it back to 0.
    CCommandLine cl = ParseCommandLine(Args({u"/database:x", u"-DATABASE:Server=A;Pwd=B", u"-disablemailing", u"-norvale",
                                             u"-tevra", u"-time:125", u"-data", u"/srv/qel", u"-help"}));
    EXPECT_EQ(cl.m_strConnectionString, CString(u"Server=A;Pwd=B")) << "the value keeps its case";
    EXPECT_TRUE(cl.m_bMailingDisabled);
    EXPECT_EQ(cl.m_nBrand, 0);
    EXPECT_EQ(cl.m_strTimeSync, CString(u"125"));
    EXPECT_EQ(cl.m_strDataFolder, CString(u"/srv/qel"));
    EXPECT_TRUE(cl.m_bHelp);
    EXPECT_EQ(ParseCommandLine(Args({u"-tevra", u"-norvale"})).m_nBrand, 1);
    // The second argument of ParseCommandLine is only the starting value, used when no brand
    // switch is given.
    EXPECT_EQ(ParseCommandLine(Args({}), 1).m_nBrand, 1) << "the installation's brand";
    // The tool command is kept whole, with its dash, case and arguments, because SplitToolCommand
    // takes it apart later.
    EXPECT_EQ(ParseCommandLine(Args({u"-QES-Import:12;x"})).m_strToolCommand, CString(u"-QES-Import:12;x"));

    // The exact "-?" ends the reading wherever it stands; "/?" is the same.
    for (const auto& args : {Args({u"-?", u"-service"}), Args({u"-service", u"-?"}), Args({u"/?"})})
        EXPECT_TRUE(ParseCommandLine(args).m_bUsage);
    EXPECT_FALSE(ParseCommandLine(Args({u"-?x"})).m_bUsage);
}

TEST(ProgramMain, ToolCommandsSplitIntoToolOperationIdAndPath)
{
    // Both operation lookups are asked for every row, whatever the tool's name, so "-qes-import"
    // has to give 2 for surveys and 1 for lists. The result 0 means no such operation. The name is
    // put into lower case but the part after it is not: "-QES-Import" gives "-qes", yet "Import"
    // is found by neither lookup.
    const struct {
        const char16_t* pszCommand;
        const char16_t* pszName;
        int nSurveyOperation;
        int nListOperation;
        LONG nId;
        const char16_t* pszPath;
    } cases[] = {
        {u"-qes-import:12;C:\\a.qes", u"-qes", 2, 1, 12, u"C:\\a.qes"},
        {u"-QES-Import:12;x", u"-qes", 0, 0, 12, u"x"},
        {u"-qes-convert:7;/data/s.qes", u"-qes", 1, 0, 7, u"/data/s.qes"},
        {u"-qes-export:3;e", u"-qes", 3, 3, 3, u"e"},
        {u"-qes-verify:1;f;g", u"-qes", 4, 0, 1, u"f;g"},
        {u"-lst-import_nodata:5;l", u"-lst", 0, 2, 5, u"l"},
        {u"-lst-export_nodata:5;l", u"-lst", 0, 4, 5, u"l"},
        {u"-lst-update_data: 42x;l", u"-lst", 0, 5, 42, u"l"},
        {u"-lst-compact:-3;l", u"-lst", 0, 6, -3, u"l"},
        {u"-lst-compact:noid", u"-lst", 0, 6, 0, u"noid"},
        {u"-key:C:\\k\\qel.key", u"-key", 0, 0, 0, u"C:\\k\\qel.key"},
        {u"-qes-import", u"-qes", 2, 1, 0, u""},
        {u"-KEY", u"-key", 0, 0, 0, u""},
    };
    for (const auto& c : cases) {
        // The command is cut at its first colon only, which is why the path "C:\k\qel.key"
        // survives with its own colon.
        const CToolCommand tool = SplitToolCommand(c.pszCommand);
        EXPECT_EQ(tool.m_strName, CString(c.pszName)) << CString(c.pszCommand).ToUtf8();
        EXPECT_EQ(GetSurveyToolOperation(tool.m_strSubSwitch), c.nSurveyOperation) << CString(c.pszCommand).ToUtf8();
        EXPECT_EQ(GetListToolOperation(tool.m_strSubSwitch), c.nListOperation) << CString(c.pszCommand).ToUtf8();
        // Starts at a value that no row expects, so a row expecting 0 also proves that the id was
        // written.
        LONG nId = -99;
        CString strPath;
        // The first semicolon divides id and path: "1;f;g" gives 1 and "f;g". The id is read as
        // far as its digits go, so " 42x" gives 42. Without a semicolon the id is 0 and the whole
        // text is the path, as with "noid".
        SplitToolArguments(tool.m_strArguments, nId, strPath);
        EXPECT_EQ(nId, c.nId) << CString(c.pszCommand).ToUtf8();
        EXPECT_EQ(strPath, CString(c.pszPath)) << CString(c.pszCommand).ToUtf8();
    }
}

struct CToolCall {
    std::string strTool;
    int nOperation;
    LONG nId;
    std::string strPath;
};
// Filled by both fakes and read by the test; plain function pointers carry no state of their own,
// so the record has to be global.
std::vector<CToolCall> g_toolCalls;

// Returns 3, a value that no other row's outcome has, so an exit code of 3 can only have come from
// here. The message it leaves is expected on standard output with a line end added.
int FakeSurveyTool(int nOperation, LONG nId, const CString& strPath, CString& strMessage)
{
    g_toolCalls.push_back({"survey", nOperation, nId, strPath.ToUtf8()});
    strMessage = u"survey done";
    return 3;
}

// Leaves the message untouched, which must lead to no output at all, not to an empty line.
int FakeListTool(int nOperation, LONG nId, const CString& strPath, CString&)
{
    g_toolCalls.push_back({"list", nOperation, nId, strPath.ToUtf8()});
    return 0;
}

TEST(ProgramMain, ToolsRunOnThePrimaryThreadAndTheirResultIsTheExitCode)
{
    const CProgramTools tools{&FakeSurveyTool, &FakeListTool};
    // The rows with -1 are commands refused before a tool is called: a tool without arguments, an
    // empty argument list, and a name that only begins like -key. In the -settings row the
    // upper-case "QES" still finds its tool because just "verify" has to be in lower case.
    const struct {
        std::vector<CString> args;
        int nExitCode;
        const char* pszTool;  // null: no tool runs
        int nOperation;
        LONG nId;
        const char* pszPath;
        const char* pszOutput;
    } cases[] = {
        {Args({u"-qes-import:12;/a.qes"}), 3, "survey", 2, 12, "/a.qes", "survey done\n"},
        {Args({u"-settings", u"-QES-verify:1;f"}), 3, "survey", 4, 1, "f", "survey done\n"},
        {Args({u"-lst-compact:5;/l.lst", u"-time:0"}), 0, "list", 6, 5, "/l.lst", ""},
        {Args({u"-qes-import"}), -1, nullptr, 0, 0, "", ""},
        {Args({u"-lst-import:"}), -1, nullptr, 0, 0, "", ""},
        {Args({u"-keyx:/tmp/x"}), -1, nullptr, 0, 0, "", ""},
        {Args({u"-key"}), 2, nullptr, 0, 0, "", ""},  // an empty path: the writer's error (ENOENT)
    };
    for (const auto& c : cases) {
        // Without this the calls of earlier rows would break the count of one below and the check
        // for no call.
        g_toolCalls.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(ProgramMain(c.args, tools), c.nExitCode) << c.args[1].ToUtf8();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.pszOutput) << "a tool writes no log lines";
        // The remaining columns of such a row are fillers, so the comparison with a recorded call
        // is skipped.
        if (!c.pszTool) {
            EXPECT_TRUE(g_toolCalls.empty()) << c.args[1].ToUtf8();
            continue;
        }
        ASSERT_EQ(g_toolCalls.size(), 1u) << c.args[1].ToUtf8();
        EXPECT_EQ(g_toolCalls[0].strTool, c.pszTool);
        EXPECT_EQ(g_toolCalls[0].nOperation, c.nOperation);
        EXPECT_EQ(g_toolCalls[0].nId, c.nId);
        EXPECT_EQ(g_toolCalls[0].strPath, c.pszPath);
    }
    // ProgramMain has run once for each row by now, and each run must have withdrawn its
    // application object for the next one to start from nothing.
    EXPECT_EQ(AfxGetApp(), nullptr) << "the application object is gone";

    CTempDir dir;
    const std::string strKey = dir.Utf8("qel.key");
    // The key command is done by the program itself and not by one of the two tools: it creates
    // the file, and the next line reads it back and checks that it holds a usable key.
    EXPECT_EQ(ProgramMain({u"qel", u"-key:" + CString::FromUtf8(strKey)}, tools), 0);
    EXPECT_TRUE(IsValidMasterKey(CString::FromUtf8(ReadBytes(strKey))));
    // The missing parent folder is not created; the system's error number 2 (ENOENT) becomes the
    // exit code.
    EXPECT_EQ(ProgramMain({u"qel", u"-key:" + CString::FromUtf8(dir.Utf8("missing/qel.key"))}, tools), 2);
}

TEST(ProgramMain, UsageAndServiceHelpEndWithZero)
{
    testing::internal::CaptureStdout();
    // "-?" wins over -service and prints the general usage, headed by the path from args[0].
    EXPECT_EQ(ProgramMain(Args({u"-service", u"-?"})), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "/usr/bin/qel\n\t[-help|-?]\n\t[-database:<connection string>]\n\t[-settings]\n\t[-service -install "
              "[U:<username> P:<password>] | -uninstall | -start | -stop]\n\t[-newconfiguration] [-relocate]\n");
    // On its own, -help selects the GUI mode in the table above; together with -service it prints
    // the service's short help and ends.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProgramMain(Args({u"-service", u"-help"})), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Qel [-service [ -install | -uninstall | -start | -stop ] | -help | -? ]\n");
}

TEST(ProgramMain, InstalledServiceComesBackWithWhatItWasInstalledWith)
{
    CCommandLine cl = ParseCommandLine(Args({u"-service", u"-install", u"-database:Driver={X};Uid=q el", u"-disablemailing",
                                             u"-norvale", u"-newconfiguration", u"-relocate", u"-data", u"/srv/qel"}));
    EXPECT_TRUE(cl.m_bNewConfiguration);
    EXPECT_TRUE(cl.m_bRelocate);
    // The one-start switches never go into the unit: every restart would repeat them.
    const std::vector<CString> expected{u"-service", u"-database:Driver={X};Uid=q el", u"-disablemailing", u"-norvale",
                                        u"-data", u"/srv/qel"};
    // The order is fixed too, as whole vectors are compared. -install is dropped along with the
    // one-start switches, and the connection string stays one argument in spite of the space in "q
    // el".
    EXPECT_EQ(GetServiceParameters(cl), expected);
    // Read back by the entry, they give the same options.
    std::vector<CString> args{u"qel"};
    // The parameters hold no program name, so one is put in front before they are parsed again.
    args.insert(args.end(), expected.begin(), expected.end());
    const CCommandLine back = ParseCommandLine(args);
    EXPECT_EQ(ChooseRunMode(back), RunMode::Service);
    EXPECT_EQ(back.m_strConnectionString, cl.m_strConnectionString);
    EXPECT_EQ(back.m_nBrand, 1);
    EXPECT_TRUE(back.m_bMailingDisabled);
    EXPECT_EQ(back.m_strDataFolder, cl.m_strDataFolder);

    const std::vector<CString> plain{u"-service", u"-data", u"/d"};
    // With no brand switch given none is written, so the parameters contain just what differs from
    // the defaults.
    EXPECT_EQ(GetServiceParameters(ParseCommandLine(Args({u"-service", u"-data", u"/d"}))), plain);
    // A password would stand in the unit file: the string stays out of it.
    EXPECT_EQ(GetServiceParameters(ParseCommandLine(Args({u"-service", u"-database:Driver={X};PWD={s3cret}", u"-data", u"/d"}))),
              plain);
}

// The connection string with its password goes into the machine profile, readable by its owner only, and
// the installed service finds it there.
TEST(ProgramMain, AServicePasswordIsKeptInTheMachineProfileNotTheUnit)
{
    CTempDir dir;
    const std::string strData = dir.Utf8("data");
    // Where that folder is writable the profile would go there and not below the data folder, so
    // the paths checked here would be wrong and the test would touch the machine's real settings.
    if (access("/etc/qel", W_OK) == 0) GTEST_SKIP() << "/etc/qel is the machine profile's folder here";
    CCommandLine cl = ParseCommandLine(Args({u"-service", u"-install", u"-database:Driver={PostgreSQL Unicode};Pwd={s3cret}"}));
    cl.m_strDataFolder = CString::FromUtf8(strData);
    testing::internal::CaptureStdout();
    // The empty account name means that the file is not handed to another user.
    EXPECT_TRUE(KeepServiceConnectionString(cl, CString()));
    const std::string strOut = testing::internal::GetCapturedStdout();
    // The user is told which file holds the string, but the password itself must not appear in the
    // output.
    EXPECT_NE(strOut.find("kept in the machine profile '" + strData + "/qel.profile'"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("s3cret"), std::string::npos) << strOut;
    EXPECT_EQ(FileMode(strData + "/qel.profile"), 0600);
    // The string is stored as it was typed, with the braces around the password, so it can be used
    // unchanged as a connection string.
    EXPECT_NE(ReadBytes(strData + "/qel.profile").find("\"MainDatabase\"=\"Driver={PostgreSQL Unicode};Pwd={s3cret}\""),
              std::string::npos)
        << ReadBytes(strData + "/qel.profile");
    // An account that does not exist cannot be given the file: the installation is refused.
    testing::internal::CaptureStderr();
    // The profile already exists from the call above; the failure comes from the account alone.
    EXPECT_FALSE(KeepServiceConnectionString(cl, CString(u"no-such-account-of-qel")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the account no-such-account-of-qel"), std::string::npos);
    // Without a password nothing is written.
    CTempDir other;
    // A string that names just a data source has no password to hide, so it can stay among the
    // service's parameters. The call still succeeds, since there was nothing to keep.
    cl = ParseCommandLine(Args({u"-service", u"-install", u"-database:DSN=qel"}));
    cl.m_strDataFolder = CString::FromUtf8(other.Utf8("data"));
    EXPECT_TRUE(KeepServiceConnectionString(cl, CString()));
    EXPECT_FALSE(FileExists(other.Utf8("data/qel.profile")));
}

}  // namespace
