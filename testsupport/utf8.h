// The UTF-8 text of a string, for expectations and failure messages; the tests' helper namespaces
// name this one so that a file may take U8 from several of them.
#pragma once

#include <string>

#include "platform/cstring.h"

namespace testsupport {

inline std::string U8(const CString& str)
{
    return str.ToUtf8();
}

}  // namespace testsupport
