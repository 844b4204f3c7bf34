#include "tevcmn/crc32.h"

#include <zlib.h>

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
