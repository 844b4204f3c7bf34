#include "tevcmn/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/cstring.h"

DWORD CCrc32::FileCrc32Win32(LPCTSTR pszPath)
{
    if (!pszPath)
        return 0;
    std::unique_ptr<FILE, int (*)(FILE*)> pFile(std::fopen(CString(pszPath).ToUtf8().c_str(), "rb"), &std::fclose);
    if (!pFile)
        return 0;
    uLong nCrc = crc32(0L, Z_NULL, 0);
    unsigned char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof(buf), pFile.get());
        if (n > 0)
            nCrc = crc32(nCrc, buf, static_cast<uInt>(n));
        if (n < sizeof(buf))
            return std::ferror(pFile.get()) ? 0 : static_cast<DWORD>(nCrc);
    }
}

DWORD CCrc32::CalcCrc32(const void* pData, size_t nLength)
{
    uLong nCrc = crc32(0L, Z_NULL, 0);
    const auto* pBytes = static_cast<const Bytef*>(pData);
    // zlib takes at most 4 GiB at a time.
    while (nLength > 0) {
        const uInt nChunk = static_cast<uInt>(std::min<size_t>(nLength, 0x40000000));
        nCrc = crc32(nCrc, pBytes, nChunk);
        pBytes += nChunk;
        nLength -= nChunk;
    }
    return static_cast<DWORD>(nCrc);
}
