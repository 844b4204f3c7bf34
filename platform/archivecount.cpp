/*
 * Stores a count in the narrowest field that fits; a narrow field with all bits set announces that
 * the next wider one follows.
 */
#include "platform/archivecount.h"

#include "platform/archive.h"

void WriteArchiveCount(CArchive& ar, uint64_t nCount)
{
    // 65534 fits here; 65535 takes the 32-bit form.
    if (nCount < 0xFFFF) {
        ar << static_cast<WORD>(nCount);
        return;
    }
    ar << static_cast<WORD>(0xFFFF);
    if (nCount < 0xFFFFFFFF) {
        ar << static_cast<uint32_t>(nCount);
        return;
    }
    ar << static_cast<uint32_t>(0xFFFFFFFF) << nCount;
}

uint64_t ReadArchiveCount(CArchive& ar)
{
    WORD wCount = 0;
    ar >> wCount;
    if (wCount != 0xFFFF) return wCount;
    uint32_t nCount = 0;
    ar >> nCount;
    if (nCount != 0xFFFFFFFF) return nCount;
    uint64_t nLarge = 0;
    ar >> nLarge;
    return nLarge;
}
