// Files a peer may download: setup programs and updates offered from a folder. A path a peer names is
// served only when it lies inside that folder once "..", links and the like are resolved; the file goes
// behind its announcing line in pieces, so a large setup is never held in memory whole.
#pragma once

#include <filesystem>

#include "platform/cstring.h"
#include "platform/types.h"

class CAsyncSocketEx;

namespace servedfile {

// Pieces of a file sent behind its line.
constexpr uintmax_t SEND_PIECE = 10 * 1024 * 1024;

// The regular file the request names, when it lies inside the folder (sub-folders included); a relative
// request is taken from the folder. Empty otherwise, and for an empty folder or request.
std::filesystem::path ServedFile(const CString& strFolder, const CString& strRequested);

// Sends "<word> <options> <size>\r" and then the file's bytes in pieces, under the connection's send lock
// so that nothing comes between; "<word> \f 0\r" when the file is not served (outside the folder, missing,
// unreadable or larger than a 32-bit size). False when the file was not sent whole; a file that shrank
// after its size was announced closes the connection, which could no longer be kept in step.
bool SendFile(CAsyncSocketEx& socket, LPCTSTR pszWord, const CString& strFolder, const CString& strRequested,
              const CString& strOptions);

}  // namespace servedfile
