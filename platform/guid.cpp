#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>

LONG UuidCreate(UUID* pUuid)
{
    if (!pUuid)
        return 1;
    BYTE bytes[16];
    size_t nDone = 0;
    while (nDone < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + nDone, sizeof(bytes) - nDone, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        nDone += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    pUuid->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    pUuid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    pUuid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(pUuid->Data4, bytes + 8, 8);
    return 0;
}
