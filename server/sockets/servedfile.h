// Files a peer may download: setup programs and updates offered from a folder. A path a peer names is
// served only when it lies inside that folder once "..", links and the like are resolved; the file goes
// behind its announcing line in pieces, so a large setup is never held in memory whole.
#pragma once

#include <filesystem>

#include "platform/cstring.h"
#include "platform/types.h"

class CAsyncSocketEx;

namespace servedfile {

// The regular file the request names, when it lies inside the folder (sub-folders included); a relative
// request is taken from the folder. Empty otherwise, and for an empty folder or request.
std::filesystem::path ServedFile(const CString& strFolder, const CString& strRequested);

// Sends "<word> <options> <size>\r" and then the file's bytes, in pieces as the peer takes them, with
// nothing else of the connection between (CAsyncSocketEx::SendLineAndSource); "<word> \f 0\r" when the file
// is not served (outside the folder, missing, unreadable or larger than a 32-bit size), and then false. A
// file that shrinks after its size was announced closes the connection, which could no longer be kept in
// step.
bool SendFile(CAsyncSocketEx& socket, LPCTSTR pszWord, const CString& strFolder, const CString& strRequested,
              const CString& strOptions);

}  // namespace servedfile
