// The field forms that the library's own binary images share (docs/formats.md): counts as unsigned 32-bit
// numbers, flags as one byte 0 or 1 (anything else refused), signed 32-bit integers.
#pragma once

#include "platform/archive.h"

namespace archivefields {

inline void StoreCount(CArchive& ar, size_t nCount)
{
    ar << static_cast<uint32_t>(nCount);
}

inline uint32_t LoadCount(CArchive& ar)
{
    uint32_t n = 0;
    ar >> n;
    return n;
}

inline void StoreFlag(CArchive& ar, bool b)
{
    ar << static_cast<BYTE>(b ? 1 : 0);
}

inline bool LoadFlag(CArchive& ar)
{
    BYTE by = 0;
    ar >> by;
    if (by > 1) throw CArchiveException(CArchiveException::badSchema);
    return by != 0;
}

inline int32_t LoadInt(CArchive& ar)
{
    int32_t n = 0;
    ar >> n;
    return n;
}

}  // namespace archivefields
