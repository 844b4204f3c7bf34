// The contact-list tool of the command line ("-lst-<action>:<list id>;<path>"), the helper process of the
// server's contact-list file actions. Its result text goes to the standard output.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

namespace listtool {

// Operations by action switch (programmain's table).
enum : int { OP_IMPORT = 1, OP_IMPORT_NODATA = 2, OP_EXPORT = 3, OP_EXPORT_NODATA = 4, OP_UPDATE_DATA = 5, OP_COMPACT = 6 };

// Exit codes.
enum : int {
    TOOL_SUCCESS = 0,
    TOOL_NO_SETTINGS = 1,         // the general settings or the database connection configurations cannot be read
    TOOL_NO_LIST = 2,             // the list cannot be loaded
    TOOL_NO_TASK = 3,             // its task or project cannot be loaded
    TOOL_FILE_ACTION_FAILED = 4,  // an import, export or compaction failed, or the update description cannot be read
    TOOL_UPDATE_FAILED = 5,
    TOOL_NO_MASTER_KEY = 6,       // the master encryption key file cannot be read or created
};

// Output: the number of contacts added for an update, the compacted copy's path, else an error text.
int RunContactListTool(int nOperation, LONG nListId, const CString& strPath, CString& strMessage);

}  // namespace listtool
