// A zip archive in memory with one entry, as clients pack their uploads.
#pragma once

#include <string>

#include "tevcmn/zip.h"

namespace testzip {

inline std::string Zip(const std::string& strEntry)
{
    HZIP hz = CreateZipZ(1 << 20, ZIP_MEMORY);
    ZipAdd(hz, u"entry", strEntry.data(), static_cast<unsigned>(strEntry.size()), ZIP_MEMORY);
    void* pBuffer = nullptr;
    unsigned long nLength = 0;
    ZipGetMemory(hz, &pBuffer, &nLength);
    std::string str(static_cast<const char*>(pBuffer), nLength);
    CloseZipZ(hz);
    return str;
}

}  // namespace testzip
