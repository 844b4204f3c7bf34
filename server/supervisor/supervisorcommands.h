// The supervisor console's delete, reorder and membership commands. The supervisor socket hands each
// received line with the connection's supervisor-action source and the application's side of the commands
// (supervisorcommandhost.h) to ProcessSupervisorCommand; answers go
// back through the console, unsolicited lines to the supervisor's own connection through the
// application's supervisor sessions.
#pragma once

#include "platform/carray.h"
#include "platform/cstring.h"

class ISupervisorCommandHost;

// The connection a command came in on: where a direct reply goes.
class ISupervisorConsole {
public:
    virtual ~ISupervisorConsole() = default;
    virtual void SendLine(const CString& strLine) = 0;
};

// One command word with its least number of arguments (fewer: the line is ignored) and its handler,
// in the shape of the sockets' command maps (decoded arguments, minimum count).
struct CSupervisorCommand {
    const char16_t* pszWord;
    int nMinArguments;
    void (*pfnHandler)(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& console, const CStringArray& arrArgs);
};

// The entry of the word (exact, case-sensitive), or null.
const CSupervisorCommand* FindSupervisorCommand(const CString& strWord);
// The whole table, ending with an entry whose word is null.
const CSupervisorCommand* GetSupervisorCommands();
// A received line ("WORD arg arg\r"): false when the word is not one of these commands or arguments
// are missing; nothing is changed then.
bool ProcessSupervisorCommand(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& console, const CString& strLine);
