// The process entry: reads the command line, picks the run mode and runs it. Each argument is tested
// against a fixed list of switches in a fixed order ("/" at its start counts as "-"; a switch matches
// an argument that begins with it, without regard to case; the first match wins); the exact argument
// "-?" shows the usage and ends with 0. "-data <folder>" names the data folder (default ./data).
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "server/base/runmode.h"

struct CCommandLine {
    bool m_bService = false;
    bool m_bDebug = false;
    bool m_bSettings = false;
    bool m_bHelp = false;  // "-help" or "-?..." as a switch: read by nothing
    bool m_bMailingDisabled = false;
    bool m_bUsage = false;  // the exact argument "-?"
    CString m_strConnectionString;
    int m_nBrand = 0;
    CString m_strToolCommand;
    CString m_strTimeSync;
    CString m_strDataFolder;
    bool m_bNewConfiguration = false;  // "-newconfiguration": a new configuration in place of a lost one
    bool m_bRelocate = false;          // "-relocate": store this data folder's paths
};

// The arguments after the program (arrArgs[0]); the brand starts as the installation's.
CCommandLine ParseCommandLine(const std::vector<CString>& arrArgs, int nInstalledBrand = 0);
// Tool, settings editor, debug, GUI, or service (the command line goes to the service framework).
RunMode ChooseRunMode(const CCommandLine& commandLine);
CString FormatUsageText(const CString& strProgram);
// What an installed service's command line carries after the program: "-service", the connection string
// (unless it holds a password: the unit file would show it), the mailing and brand switches as given, and
// the data folder; one argument each. The one-start switches (-newconfiguration, -relocate) never.
std::vector<CString> GetServiceParameters(const CCommandLine& commandLine);
// At the installation of the service: a connection string that holds a password is kept in the machine
// profile (Settings\MainDatabase; owned by the service's account when strUserName names one) instead of the
// unit file. False, with the reason on standard error, when it cannot be kept there.
bool KeepServiceConnectionString(const CCommandLine& commandLine, const CString& strUserName);

// A tool command "<name>[-<sub-switch>][:<arguments>]"; the name lower-cased, the sub-switch as given.
struct CToolCommand {
    CString m_strName;
    CString m_strSubSwitch;
    CString m_strArguments;
};
CToolCommand SplitToolCommand(const CString& strCommand);
// Operations by sub-switch (letter case counts); 0 for any other.
int GetSurveyToolOperation(const CString& strSubSwitch);
int GetListToolOperation(const CString& strSubSwitch);
// "<id>;<path>": the leading decimal number and the text after the first ";"; without one, id 0 and the
// whole text as the path.
void SplitToolArguments(const CString& strArguments, LONG& nId, CString& strPath);

// A command-line tool: (operation, object id, file path, message out) -> exit code.
using PFN_COMMAND_LINE_TOOL = int (*)(int nOperation, LONG nId, const CString& strPath, CString& strMessage);
struct CProgramTools {
    PFN_COMMAND_LINE_TOOL pfnSurveyTool;
    PFN_COMMAND_LINE_TOOL pfnListTool;
};
// The survey and contact-list tools of this build.
const CProgramTools& GetProgramTools();

// Runs the program; the result is the process's exit code.
int ProgramMain(const std::vector<CString>& arrArgs);
int ProgramMain(const std::vector<CString>& arrArgs, const CProgramTools& tools);
