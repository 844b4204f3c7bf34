// CCrc32: the standard CRC-32 (the one of zip and zlib) of a file's content.
#pragma once

#include <cstddef>

#include "platform/types.h"

class CCrc32 {
public:
    // 0 when the file cannot be opened or read (callers count a failure as 0).
    static DWORD FileCrc32Win32(LPCTSTR pszPath);
    // The same CRC-32 of a block in memory; 0 for no bytes.
    static DWORD CalcCrc32(const void* pData, size_t nLength);
};
