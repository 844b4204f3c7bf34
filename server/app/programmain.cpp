/*
 * Turns the argument list into one run of the program and its exit code. ProgramMain parses the
 * arguments into a CCommandLine, makes the data folder absolute, narrows the file mask, picks the
 * run mode and, if asked, reads the connection string from standard input; only then does it hand
 * over to one of four runners. The tool and settings runners work on the calling thread and close
 * the process-wide profile keys before they return. The foreground runner gives the application
 * its own thread and waits for signals, and the service runner passes the command to CQelService.
 */
#include "server/app/programmain.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <memory>

#include "db/connectstring.h"
#include "infra/ini/inifilebase.h"
#include "model/settings/generalsetting.h"
#include "platform/synch.h"
#include "server/base/inifile.h"
#include "server/app/listtool.h"
#include "server/app/qelapp.h"
#include "server/app/datafolder.h"
#include "server/app/qelservice.h"
#include "server/app/qeshelper.h"
#include "server/app/startup.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/qeldbodbc.h"
#include "server/lists/lsthelper.h"
#include "tevcmn/timetools.h"

namespace {

enum ESwitch { SwitchService, SwitchDebug, SwitchSettings, SwitchHelp, SwitchDisableMailing, SwitchDatabase,
               SwitchTevra, SwitchNorvale, SwitchTool, SwitchTime, SwitchNewConfiguration, SwitchRelocate };

// Tested in this order on the lower-cased argument; the first whose text begins the argument wins.
const struct {
    // Written in lower case with a leading '-', since the argument is brought to that form before
    // the test. As only the beginning is compared, "-servicex" also counts as "-service", and a
    // new switch that begins with the text of another one must stand before it.
    const char16_t* pszText;
    ESwitch nSwitch;
} s_switches[] = {
    {u"-service", SwitchService},
    {u"-debug", SwitchDebug},
    {u"-settings", SwitchSettings},
    {u"-help", SwitchHelp},
    {u"-?", SwitchHelp},
    {u"-disablemailing", SwitchDisableMailing},
    {u"-database:", SwitchDatabase},
    {u"-tevra", SwitchTevra},
    {u"-norvale", SwitchNorvale},
    {u"-qes", SwitchTool},
    {u"-lst", SwitchTool},
    {u"-key", SwitchTool},
    {u"-time:", SwitchTime},
    {u"-newconfiguration", SwitchNewConfiguration},
    {u"-relocate", SwitchRelocate},
};

const struct {
    // Compared as a whole and with case, unlike the main switches: "-import_nodata" is not taken
    // for "-import", and "-Import" matches nothing and gives operation 0.
    const char16_t* pszSubSwitch;
    int nOperation;
} s_surveyOperations[] = {{u"-convert", 1}, {u"-import", 2}, {u"-export", 3}, {u"-verify", 4}},
  s_listOperations[] = {{u"-import", 1}, {u"-import_nodata", 2}, {u"-export", 3},
                        {u"-export_nodata", 4}, {u"-update_data", 5}, {u"-compact", 6}};

bool BeginsWith(const CString& str, const char16_t* pszPrefix)
{
    // substr shortens the length to what the text has, so an argument shorter than the prefix
    // compares unequal instead of reading past its end.
    return str.view().substr(0, std::char_traits<char16_t>::length(pszPrefix)) == pszPrefix;
}

void WriteToStandardOutput(const CString& strText)
{
    std::fputs((strText.ToUtf8() + "\n").c_str(), stdout);
    // Flushed at once, so a reader on a pipe gets the line without waiting for the buffer to fill
    // or the process to end.
    std::fflush(stdout);
}

// What the tools and the settings editor leave behind: the profile and the general settings.
void CleanUpPrimaryThreadRun()
{
    CIniFileBase::CloseRootKeys();
    CGeneralSetting::EraseAll();
}

// "-database:-": the connection string, which may hold a password, is the first line of standard input
// (the server's helper processes get it so, and a service may); false when there is none.
bool ReadConnectionStringFromInput(CString& strConnect)
{
    std::string strLine;
    // Fails only when nothing at all can be read. An empty first line succeeds and leaves the
    // connection string empty; a last line without a line end is taken too.
    if (!std::getline(std::cin, strLine)) return false;
    // getline removes the '\n' only; input with CR LF line ends would otherwise leave a '\r' in
    // the last value of the connection string.
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    strConnect = CString::FromUtf8(strLine);
    std::fill(strLine.begin(), strLine.end(), '\0');
    return true;
}

// Used by both the foreground and the service runner, so that a start option added here reaches
// both.
CQelStartOptions StartOptionsOf(const CCommandLine& commandLine, bool bConnectStringOnCommandLine)
{
    CQelStartOptions options;
    options.m_bNewConfiguration = commandLine.m_bNewConfiguration;
    options.m_bRelocate = commandLine.m_bRelocate;
    options.m_bConnectStringOnCommandLine = bConnectStringOnCommandLine;
    return options;
}

// Runs one tool on this thread and returns the tool's own code. The -1 set at first remains when
// the tool name is unknown or when -qes or -lst comes without arguments; -key gives 0 on success
// and otherwise the error number that WriteMasterKeyFile reported.
int RunTool(const CCommandLine& commandLine, const CProgramTools& tools)
{
    CQelApp app(RunMode::CommandLine);
    app.SetBrand(commandLine.m_nBrand);
    app.SetDatabaseConnectionString(commandLine.m_strConnectionString);
    app.SetDataFolder(commandLine.m_strDataFolder);
    if (!commandLine.m_strTimeSync.IsEmpty()) CTimeTools::SetSyncData(commandLine.m_strTimeSync);

    const CToolCommand tool = SplitToolCommand(commandLine.m_strToolCommand);
    int nExitCode = -1;
    const bool bSurvey = tool.m_strName == u"-qes";
    if ((bSurvey || tool.m_strName == u"-lst") && !tool.m_strArguments.IsEmpty()) {
        LONG nId = 0;
        CString strPath, strMessage;
        SplitToolArguments(tool.m_strArguments, nId, strPath);
        // An unknown sub-switch is not stopped here: it goes to the tool as operation 0.
        nExitCode = bSurvey ? tools.pfnSurveyTool(GetSurveyToolOperation(tool.m_strSubSwitch), nId, strPath, strMessage)
                            : tools.pfnListTool(GetListToolOperation(tool.m_strSubSwitch), nId, strPath, strMessage);
        if (!strMessage.IsEmpty()) WriteToStandardOutput(strMessage);
    } else if (tool.m_strName == u"-key") {
        LONG nError = 0;
        nExitCode = WriteMasterKeyFile(tool.m_strArguments, nError) ? 0 : nError;
    }
    CleanUpPrimaryThreadRun();
    return nExitCode;
}

int RunSettingsEditor(const CCommandLine& commandLine)
{
    CQelApp app(RunMode::Settings);
    app.SetBrand(commandLine.m_nBrand);
    app.SetDatabaseConnectionString(commandLine.m_strConnectionString);
    app.SetDataFolder(commandLine.m_strDataFolder);
    // Checked before the profile is opened, so this return has nothing to clean up; the later ones
    // call CleanUpPrimaryThreadRun.
    if (!app.CheckSingleInstance()) return -1;
    // The profile files must be named before OpenRootKeys opens them; the machine profile lies
    // where the data folder says, so another folder means other settings.
    CIniFileBase::SetProfileFiles(CIniFileBase::GetDefaultUserProfileFile(),
                                  CIniFileBase::GetDefaultMachineProfileFile(commandLine.m_strDataFolder));
    CString strError;
    if (!CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", false, false, &strError)) {
        app.ReportErrorText(strError);
        CleanUpPrimaryThreadRun();
        return -1;
    }
    if (app.GetDatabaseConnectionString().IsEmpty())
        app.SetDatabaseConnectionString(CIniFile::GetText(CIniFile::MainDatabase));
    // The connection string is looked for in three places: the command line, then the profile's
    // MainDatabase, then the default one for the data folder.
    const CString strConnect = app.GetDatabaseConnectionString().IsEmpty()
                                   ? DefaultConfigDbConnectString(commandLine.m_strDataFolder)
                                   : app.GetDatabaseConnectionString();
    SetConfigDbTarget({strConnect, CString()});
    {
        // The block drops this reference to the database object before the target it was made
        // under is cleared below.
        auto pDb = std::make_shared<CQelDbODBC>(true, true, true);
        if (pDb->GetGeneralSettingList()) {
            // The migration of older profile values and the settings dialog need the administration
            // window's parts, which this program does not have.
            app.ReportErrorText(u"The settings editor needs the administration window, which this program does not have");
        }
    }
    SetConfigDbTarget({});
    CleanUpPrimaryThreadRun();
    return -1;
}

// Runs the application on a thread of its own while this one waits for its end and for stop
// signals. Returns -1 when the thread cannot be created, else the thread's exit code.
int RunApplicationThread(const CCommandLine& commandLine, bool bConnectStringOnCommandLine)
{
    auto* pApp = new CQelApp(commandLine.m_bDebug ? RunMode::Debug : RunMode::Gui);
    pApp->SetBrand(commandLine.m_nBrand);
    pApp->SetMailingDisabled(commandLine.m_bMailingDisabled);
    pApp->SetDatabaseConnectionString(commandLine.m_strConnectionString);
    pApp->SetDataFolder(commandLine.m_strDataFolder);
    pApp->SetStartOptions(StartOptionsOf(commandLine, bConnectStringOnCommandLine));
    pApp->m_nThreadID = 0;  // the constructor recorded this thread's
    // A CWinThread deletes itself by default when its thread ends. The loop below may still call
    // RequestStop on the object at that moment, so this function keeps ownership and deletes it at
    // the end.
    pApp->m_bAutoDelete = FALSE;
    int nExitCode = -1;
    // SIGTERM and SIGINT are taken here and become the stop request: every thread made from now on
    // inherits the blocked set, so none of them is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
    // Created suspended so that the handle is copied before the application's code runs; the wait
    // and the exit code then rest on the copy.
    if (pApp->CreateThread(CREATE_SUSPENDED)) {
        CSyncHandle hThread = pApp->m_hThread;
        pApp->ResumeThread();
        // The zero wait only looks whether the thread has ended; the pause is in sigtimedwait,
        // which sleeps up to 200,000,000 ns, or 0.2 s. The end of the thread is therefore noticed
        // within about that time. A stop signal does not leave the loop: it asks the application
        // to stop, and the waiting goes on until the thread is really done.
        while (WaitForSingleObject(hThread, 0) != WAIT_OBJECT_0) {
            const timespec wait{0, 200 * 1000 * 1000};
            if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) pApp->RequestStop();
        }
        // The application's own result: 0 after a run, 1 after a failed start.
        DWORD dwExitCode = 0;
        GetExitCodeThread(hThread, &dwExitCode);
        nExitCode = static_cast<int>(dwExitCode);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    delete pApp;
    return nExitCode;
}

// Carries out a service command such as install or start. The arguments are parsed a second time
// by the service's own parser, because ParseCommandLine passes over words like -install that its
// table does not list.
int RunServiceCommand(const std::vector<CString>& arrArgs, const CCommandLine& commandLine, bool bConnectStringOnCommandLine)
{
    CQelService service;
    service.SetAppendParameters(true);
    service.SetBrand(commandLine.m_nBrand);
    service.SetMailingDisabled(commandLine.m_bMailingDisabled);
    service.SetDatabaseConnectionString(commandLine.m_strConnectionString);
    service.SetDataFolder(commandLine.m_strDataFolder);
    service.SetStartOptions(StartOptionsOf(commandLine, bConnectStringOnCommandLine));

    CNTServiceCommandLineInfo info;
    info.ParseCommandLine(arrArgs);
    info.m_bAutomaticStart = true;
    info.m_arrServiceParameters = GetServiceParameters(commandLine);
    // Must come before ProcessShellCommand: GetServiceParameters leaves out a connection string
    // with a password, so an install that went on after a failure here would make a service that
    // lacks it.
    if (info.m_nShellCommand == CNTServiceCommandLineInfo::InstallService &&
        !KeepServiceConnectionString(commandLine, info.m_strUserName))
        return 1;

    const DWORD dwResult = service.ProcessShellCommand(info);
    // Only a successful install sets the failure action, a restart without delay; the other
    // commands leave the service's settings as they are.
    if (dwResult == 0 && service.GetProcessedCommand() == CNTServiceCommandLineInfo::InstallService) {
        SERVICE_FAILURE_ACTIONS actions;
        actions.dwResetPeriod = 0;
        actions.arrActions.push_back({SC_ACTION_RESTART, 0});
        service.ChangeFailureActions(actions);
    }
    return static_cast<int>(dwResult);
}

}  // namespace

// Reads the arguments from index 1, as index 0 is the program. A switch given twice keeps its last
// value, and an argument that matches nothing is passed over without an error.
CCommandLine ParseCommandLine(const std::vector<CString>& arrArgs, int nInstalledBrand)
{
    CCommandLine commandLine;
    commandLine.m_nBrand = nInstalledBrand;
    for (size_t i = 1; i < arrArgs.size(); ++i) {
        CString strArg = arrArgs[i];
        // Both "/debug" and "-debug" are accepted. Just the first character changes, so slashes
        // inside a path stay.
        if (!strArg.IsEmpty() && strArg[0] == u'/') strArg.SetAt(0, u'-');
        if (strArg == u"-?") {
            commandLine.m_bUsage = true;
            return commandLine;
        }
        CString strLower = strArg;
        strLower.MakeLower();
        // Compared as a whole and before the table, because "-data" is also the beginning of
        // "-database:". The folder is the next argument, taken whatever it looks like; as the last
        // argument, "-data" has no effect.
        if (strLower == u"-data") {
            if (i + 1 < arrArgs.size()) commandLine.m_strDataFolder = arrArgs[++i];
            continue;
        }
        for (const auto& sw : s_switches) {
            if (!BeginsWith(strLower, sw.pszText)) continue;
            // Cut from the argument as typed and not from the lower-cased copy, since passwords
            // and file names depend on case: "-DATABASE:DSN=Main" gives "DSN=Main".
            const CString strValue = strArg.Mid(static_cast<int>(std::char_traits<char16_t>::length(sw.pszText)));
            switch (sw.nSwitch) {
            case SwitchService: commandLine.m_bService = true; break;
            case SwitchDebug: commandLine.m_bDebug = true; break;
            case SwitchSettings: commandLine.m_bSettings = true; break;
            case SwitchHelp: commandLine.m_bHelp = true; break;
            case SwitchDisableMailing: commandLine.m_bMailingDisabled = true; break;
            case SwitchDatabase: commandLine.m_strConnectionString = strValue; break;
            case SwitchTevra: commandLine.m_nBrand = 0; break;
            case SwitchNorvale: commandLine.m_nBrand = 1; break;
            // The whole argument is kept, not just the value, because SplitToolCommand needs the
            // tool's name and sub-switch as well.
            case SwitchTool: commandLine.m_strToolCommand = strArg; break;
            case SwitchTime: commandLine.m_strTimeSync = strValue; break;
            case SwitchNewConfiguration: commandLine.m_bNewConfiguration = true; break;
            case SwitchRelocate: commandLine.m_bRelocate = true; break;
            }
            // Ends the search through the table, not the argument loop: the first match decides.
            break;
        }
    }
    return commandLine;
}

// When several switches are given, a tool wins over the settings, these over debug, and debug over
// service: "-service -debug" runs in the foreground. Without any of them the result is Gui.
RunMode ChooseRunMode(const CCommandLine& commandLine)
{
    if (!commandLine.m_strToolCommand.IsEmpty()) return RunMode::CommandLine;
    if (commandLine.m_bSettings) return RunMode::Settings;
    if (commandLine.m_bDebug) return RunMode::Debug;
    if (!commandLine.m_bService) return RunMode::Gui;
    return RunMode::Service;
}

CString FormatUsageText(const CString& strProgram)
{
    CString strText;
    strText.Format(u"%s\n\t[-help|-?]\n\t[-database:<connection string>]\n\t[-settings]\n\t[-service -install "
                   u"[U:<username> P:<password>] | -uninstall | -start | -stop]\n\t[-newconfiguration] [-relocate]",
                   strProgram);
    return strText;
}

std::vector<CString> GetServiceParameters(const CCommandLine& commandLine)
{
    // Each argument stands alone in the unit, so the connection string needs no quotes of its own.
    std::vector<CString> arrParameters{u"-service"};
    CString strPassword;
    // A string with a password is left out here; KeepServiceConnectionString stores that one in
    // the machine profile. The two tests must stay opposites, or a string would be written to both
    // places or to neither.
    if (!commandLine.m_strConnectionString.IsEmpty() &&
        !FindConnectStringPassword(commandLine.m_strConnectionString, strPassword))
        arrParameters.push_back(u"-database:" + commandLine.m_strConnectionString);
    if (commandLine.m_bMailingDisabled) arrParameters.push_back(u"-disablemailing");
    if (commandLine.m_nBrand == 1) arrParameters.push_back(u"-norvale");
    // Passed even when the user named no folder. ProgramMain has made the path absolute by then
    // where it could, so it does not depend on the directory the service is started in.
    arrParameters.push_back(u"-data");
    arrParameters.push_back(commandLine.m_strDataFolder);
    return arrParameters;
}

// Stores a connection string with a password where the service can read it. Returns true without
// touching anything when there is no string or no password in it; false means the caller must not
// install.
bool KeepServiceConnectionString(const CCommandLine& commandLine, const CString& strUserName)
{
    CString strPassword;
    if (commandLine.m_strConnectionString.IsEmpty() || !FindConnectStringPassword(commandLine.m_strConnectionString, strPassword))
        return true;
    CString strError;
    // The account is looked up before the folder or the profile is made, so a mistyped name leaves
    // nothing behind. An empty name gives a null pUser, and the file then keeps its present owner.
    const passwd* pUser = strUserName.IsEmpty() ? nullptr : getpwnam(strUserName.ToUtf8().c_str());
    if (!strUserName.IsEmpty() && !pUser) {
        std::fputs(("qel: the connection string holds a password, which the unit file would show, and the account " +
                    strUserName.ToUtf8() + " that would read it from the machine profile does not exist\n").c_str(),
                   stderr);
        return false;
    }
    if (!MakeDataFolder(commandLine.m_strDataFolder, strError)) {
        std::fputs(("qel: the data folder cannot be made: " + strError.ToUtf8() + "\n").c_str(), stderr);
        return false;
    }
    CIniFileBase::SetProfileFiles(CIniFileBase::GetDefaultUserProfileFile(),
                                  CIniFileBase::GetDefaultMachineProfileFile(commandLine.m_strDataFolder));
    const std::string strFile = CIniFileBase::GetProfileFile(CIniFileBase::MachineRoot).ToUtf8();
    // The chain stops at the first failure, so nothing is written when the keys do not open;
    // strError then holds the reason for the message below.
    bool bKept = CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", false, false, &strError) &&
                 CIniFileBase::RegSetString(CIniFileBase::MachineRoot, u"Settings", u"MainDatabase",
                                            commandLine.m_strConnectionString);
    CIniFileBase::CloseRootKeys();
    // The file is readable by its owner only, so the account the service runs under has to become
    // that owner.
    if (bKept && pUser && chown(strFile.c_str(), pUser->pw_uid, pUser->pw_gid) != 0) {
        bKept = false;
        strError = CString(u"it cannot be given to the account ") + strUserName;
    }
    if (!bKept) {
        std::fputs(("qel: the connection string holds a password, which the unit file would show, and it cannot be kept in "
                    "the machine profile '" + strFile + "' (" + strError.ToUtf8() +
                    "): put it there yourself (Settings\\MainDatabase) and install without -database:\n").c_str(),
                   stderr);
        return false;
    }
    std::fputs(("qel: the connection string, which holds a password, is kept in the machine profile '" + strFile +
                "' (Settings\\MainDatabase, readable by its owner only), not in the unit file\n").c_str(),
               stdout);
    std::fflush(stdout);
    return true;
}

// Splits a tool argument into name, sub-switch and arguments. "-QES-export:12;out.txt" has its
// colon at 11 and its second dash at 4, which gives "-qes", "-export" and "12;out.txt". Only the
// name is lower-cased.
CToolCommand SplitToolCommand(const CString& strCommand)
{
    CToolCommand tool;
    CString strName = strCommand;
    // The colon is cut off first, so that a dash in the arguments, as in a file name, is not taken
    // for a sub-switch. Both searches start at 1 to step over the leading dash.
    const int nColon = strCommand.Find(u':', 1);
    if (nColon >= 0) {
        strName = strCommand.Left(nColon);
        tool.m_strArguments = strCommand.Mid(nColon + 1);
    }
    const int nDash = strName.Find(u'-', 1);
    if (nDash >= 0) {
        tool.m_strSubSwitch = strName.Mid(nDash);
        strName = strName.Left(nDash);
    }
    strName.MakeLower();
    tool.m_strName = strName;
    return tool;
}

int GetSurveyToolOperation(const CString& strSubSwitch)
{
    for (const auto& op : s_surveyOperations)
        if (strSubSwitch == op.pszSubSwitch) return op.nOperation;
    return 0;
}

int GetListToolOperation(const CString& strSubSwitch)
{
    for (const auto& op : s_listOperations)
        if (strSubSwitch == op.pszSubSwitch) return op.nOperation;
    return 0;
}

// Splits at the first semicolon, so later ones belong to the path: " -42x;a;b.csv" gives -42 and
// "a;b.csv". Without a semicolon the whole text is the path and the id is 0, as it also is when no
// digit leads.
void SplitToolArguments(const CString& strArguments, LONG& nId, CString& strPath)
{
    const int nSemicolon = strArguments.Find(u';');
    if (nSemicolon < 0) {
        nId = 0;
        strPath = strArguments;
        return;
    }
    strPath = strArguments.Mid(nSemicolon + 1);
    // The leading number as the C run-time reads one: blanks, a sign, digits; too large a value stops at
    // the limit.
    int i = 0;
    while (i < nSemicolon && (strArguments[i] == u' ' || strArguments[i] == u'\t')) ++i;
    bool bNegative = false;
    if (i < nSemicolon && (strArguments[i] == u'-' || strArguments[i] == u'+')) bNegative = strArguments[i++] == u'-';
    // One above the largest LONG, so that -2147483648 can still be reached after the sign is
    // applied; a positive 2147483648 is brought down to 2147483647 by the clamp. Holding the value
    // at this limit in each step also keeps the 64-bit product from overflowing, however many
    // digits follow.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    int64_t nValue = 0;
    for (; i < nSemicolon && strArguments[i] >= u'0' && strArguments[i] <= u'9'; ++i)
        nValue = std::min(kLimit, nValue * 10 + (strArguments[i] - u'0'));
    if (bNegative) nValue = -nValue;
    nId = static_cast<LONG>(std::clamp<int64_t>(nValue, INT32_MIN, INT32_MAX));
}

const CProgramTools& GetProgramTools()
{
    // Built once, on the first call. ProgramMain takes the table as a parameter, so a caller can
    // run it with other tool functions.
    static const CProgramTools s_tools{&qeshelper::RunSurveyTool, &listtool::RunContactListTool};
    return s_tools;
}

int ProgramMain(const std::vector<CString>& arrArgs)
{
    return ProgramMain(arrArgs, GetProgramTools());
}

int ProgramMain(const std::vector<CString>& arrArgs, const CProgramTools& tools)
{
    // No installer entry names a publisher on this system: the brand starts as the maker's own.
    CCommandLine commandLine = ParseCommandLine(arrArgs, 0);
    if (commandLine.m_bUsage) {
        // The usage box: there is no window, so standard output.
        WriteToStandardOutput(FormatUsageText(arrArgs.empty() ? CString(u"qel") : arrArgs[0]));
        return 0;
    }
    if (commandLine.m_strDataFolder.IsEmpty()) commandLine.m_strDataFolder = u"data";
    std::error_code ec;
    // The error_code form does not throw; on failure the folder stays as given. Started in
    // /opt/qel, "../store" becomes "/opt/store". The normalising works on the text alone and does
    // not follow symbolic links.
    const auto folder = std::filesystem::absolute(commandLine.m_strDataFolder.ToUtf8(), ec);
    if (!ec) commandLine.m_strDataFolder = CString::FromUtf8(folder.lexically_normal().string());
    // What the program makes (databases, logs, keys, the 7-Zip archives of old logs) is its account's
    // alone unless a file's own rule says otherwise.
    umask(0077);

    // Chosen before standard input is read, because the exit code for missing input depends on the
    // mode.
    const RunMode nMode = ChooseRunMode(commandLine);
    bool bOnCommandLine = !commandLine.m_strConnectionString.IsEmpty();
    if (commandLine.m_strConnectionString == lsthelper::kConnectionFromInput) {
        // The command line held only the marker, so the start options must not report a connection
        // string given there.
        bOnCommandLine = false;
        if (!ReadConnectionStringFromInput(commandLine.m_strConnectionString)) {
            // A tool's caller learns of the missing line from the exit code alone; the other modes
            // write a message and return 1.
            if (nMode == RunMode::CommandLine) return listtool::TOOL_NO_SETTINGS;
            std::fputs("qel: -database:- names no connection string: standard input holds no line\n", stderr);
            return 1;
        }
    }
    switch (nMode) {
    case RunMode::CommandLine:
        return RunTool(commandLine, tools);
    case RunMode::Settings:
        return RunSettingsEditor(commandLine);
    case RunMode::Debug:
    case RunMode::Gui:
        return RunApplicationThread(commandLine, bOnCommandLine);
    case RunMode::Service:
        break;
    }
    // The service runner gets the raw arguments too, for its own parser.
    return RunServiceCommand(arrArgs, commandLine, bOnCommandLine);
}
