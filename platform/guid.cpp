// Kept as our own: GUIDs keep the Windows layout and text forms, which no packaged UUID library writes;
// the randomness comes from the kernel.
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>

bool FillRandomBytes(BYTE* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

LONG UuidCreate(UUID* pUuid)
{
    if (!pUuid)
        return 1;
    BYTE bytes[16];
    if (!FillRandomBytes(bytes, sizeof(bytes)))
        return 1;
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    pUuid->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    pUuid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    pUuid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(pUuid->Data4, bytes + 8, 8);
    return 0;
}
