// CCrc32: the standard CRC-32 (the one of zip and zlib) of a file's content.
#pragma once

#include "platform/types.h"

class CCrc32 {
public:
    // 0 when the file cannot be opened or read (callers count a failure as 0).
    static DWORD FileCrc32Win32(LPCTSTR pszPath);
};
