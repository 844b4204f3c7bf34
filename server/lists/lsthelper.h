// Contact-list file actions in a helper process: the program itself, started in its contact-list tool
// mode ("-lst-<action>:<list id>;<path>"), connects to the same configuration database, loads the one list,
// does the action and ends. A file database inside the long-running server is costly and fragile, so with
// general setting 512 the server hands imports, exports and data updates to it and waits.
//
// The configuration database's connection string can hold a password, and a command line is readable by
// every user of the machine: the helper is told "-database:-" and reads the string from its standard input.
#pragma once

#include <string_view>
#include <vector>

#include "model/lists/contactlistfield.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactListDB;

namespace lsthelper {

constexpr DWORD kTimeoutMs = 900000;
// The "-database:" value that sends the helper to its standard input for the connection string.
constexpr const char16_t* kConnectionFromInput = u"-";

// Setting 512, and never inside the helper itself, which does the work in its own process.
bool UseHelperProcess();

// Runs the helper for the action ("import", "import_nodata", "export", "export_nodata", "update_data") on
// the list and the file, blocking the caller up to 15 minutes. True when it ended with 0; strResult is then
// its output, else "Error %ld" or "Error %ld: %s" with the exit code (or the runner's negative code).
bool RunLstHelperProcess(const CString& strAction, LONG nListId, const CString& strPath, CString& strResult);

// The program the helper runs (tests); empty: this program.
void SetHelperProgram(const CString& strPath);
// The helper's arguments after the program; the connection string itself goes to its standard input.
std::vector<CString> BuildHelperArguments(const CString& strAction, LONG nListId, const CString& strPath);

// Shared with the program's other helper processes: the arguments after the program for a tool command
// ("-database:-", "-time:", the command, "-data" and the data folder); running the program with them and
// the connection string on its standard input (the exit code, or the runner's negative code; the output
// without its last line end); and the result text of a failed run.
std::vector<CString> BuildToolArguments(const CString& strToolCommand);
int RunToolProcess(const std::vector<CString>& arrArgs, DWORD dwTimeoutMs, CString& strOutput);
CString FormatToolError(int nCode, const CString& strOutput);

// The description of a data update that the helper reads ("Update" element): the contact ids to update
// (none: every contact, or the contacts added), the number of contacts to add, the fields to rewrite.
struct SUpdateDescription {
    std::vector<LONG> arrContactIds;
    LONG nContactsToAdd = -1;
    bool bFieldsGiven = false;
    std::vector<CContactListField> arrFields;
};
CString WriteUpdateDescription(const SUpdateDescription& description);
// False for a text that is no description (no "Update" element first, a tag it ends in, closing tags
// that do not match).
bool ReadUpdateDescription(const CString& strXml, SUpdateDescription& description);
bool ReadUpdateDescription(std::string_view svUtf8, SUpdateDescription& description);
// The same from a file, read as it streams in: the memory it takes is that of the ids and fields it holds.
enum class EDescriptionFile { Read, NotOpened, Invalid };
EDescriptionFile ReadUpdateDescriptionFile(const CString& strPath, SUpdateDescription& description);

// The data update itself, in this process: the given contacts' fields when ids and fields are given,
// else up to the number of contacts added and the fields rewritten. pnAdded counts the contacts added.
bool RunDataUpdate(CContactListDB& db, const SUpdateDescription& description, int* pnAdded, CString* pstrError);

}  // namespace lsthelper
