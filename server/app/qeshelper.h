// Survey-file actions in a helper process: outside the command-line tool the program does not compile
// survey files itself but starts itself as the tool ("-qes-<action>:<survey id>;<path>") and waits for
// its answer. The connection string goes on the helper's standard input ("-database:-"), as for the
// contact-list helper.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

namespace qeshelper {

// Exit codes of the tool.
enum : int { TOOL_SUCCESS = 0, TOOL_ACTION_FAILED = 4 };

// Runs the helper for the action ("convert") on the file for the survey, waiting at most the seconds of
// general setting 418. True when it ended with 0; strResult is then its output (for "convert" the image it
// made), else "Error %ld" or "Error %ld: %s" with the exit code.
bool RunQesHelperProcess(const CString& strAction, LONG nSurveyId, const CString& strPath, CString& strResult);

// The tool's side (programmain's operations: 1 convert): the result text goes to standard output.
int RunSurveyTool(int nOperation, LONG nSurveyId, const CString& strPath, CString& strMessage);

}  // namespace qeshelper
