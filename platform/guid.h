// GUID with the Windows layout, and creation of random (version 4) GUIDs in place of UuidCreate.
#pragma once

#include <cstring>

#include "platform/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID UUID;

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// RPC_S_OK (0) on success; the GUID comes from the kernel's random source.
// Fills the buffer from the system's random source; false when it cannot be read.
bool FillRandomBytes(BYTE* p, size_t n);
LONG UuidCreate(UUID* pUuid);
