// Readable CString values in test failure messages.
#pragma once

#include <ostream>

#include "platform/cstring.h"

inline void PrintTo(const CString& str, std::ostream* pOut) { *pOut << '"' << str.ToUtf8() << '"'; }
