// Zip archives in memory, through libzip: make one with CreateZipZ/ZipAdd/ZipGetMemory/CloseZipZ, read
// one with OpenZipU/GetZipItemW/UnzipItem/CloseZipU. The archives are standard zip files (deflate, or
// stored when deflate would not make an entry smaller), without zip64, encryption or time stamps of their
// own: every entry is dated 1980-01-01 00:00, so the same content always gives the same bytes.
//
// The reader checks every offset, size and CRC against the buffer it was given: a damaged or hostile
// archive gives an error code, never a read outside the buffer.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

typedef struct CZipHandle* HZIP;
typedef DWORD ZRESULT;

constexpr DWORD ZIP_MEMORY = 3;  // the only storage mode: archives live in memory

constexpr ZRESULT ZR_OK = 0x00000000;
constexpr ZRESULT ZR_MORE = 0x00000600;     // UnzipItem: the destination held only the first part
constexpr ZRESULT ZR_ARGS = 0x00010000;     // a null or wrong handle, an unknown mode, an index out of range
constexpr ZRESULT ZR_MEMSIZE = 0x00020000;  // the archive would grow past its maximum size
constexpr ZRESULT ZR_ENDED = 0x00030000;    // ZipAdd after ZipGetMemory
constexpr ZRESULT ZR_CORRUPT = 0x00040000;  // not a zip archive, or damaged
constexpr ZRESULT ZR_FLATE = 0x00050000;    // the compression library failed

struct ZIPENTRYW {
    int index = -1;
    CString name;
    DWORD comp_size = 0;
    DWORD unc_size = 0;
};

// An empty archive that may grow to nMaxSize bytes; null for a mode other than ZIP_MEMORY.
HZIP CreateZipZ(unsigned nMaxSize, DWORD dwFlags);
// Adds nLength bytes as the entry pszName. nCompression: 0 stores, anything else deflates (8 is the
// zip method number of deflate).
ZRESULT ZipAdd(HZIP hz, LPCTSTR pszName, const void* pSource, unsigned nLength, DWORD dwFlags, int nCompression = 8);
// Completes the archive and lends its bytes until CloseZipZ; no entry can be added afterwards.
ZRESULT ZipGetMemory(HZIP hz, void** ppBuffer, unsigned long* pnLength);
ZRESULT CloseZipZ(HZIP hz);

// Reads an archive from the caller's buffer, which must outlive the handle. Null when it is not one.
HZIP OpenZipU(const void* pBuffer, unsigned nLength, DWORD dwFlags);
ZRESULT GetZipItemW(HZIP hz, int nIndex, ZIPENTRYW* pEntry);
// Unpacks entry nIndex into pDest (nDestLength bytes): ZR_OK when it was all written, ZR_MORE when
// the destination took only its first nDestLength bytes.
ZRESULT UnzipItem(HZIP hz, int nIndex, void* pDest, unsigned nDestLength, DWORD dwFlags);
// Unpacks entry nIndex whole into arrOut, which grows with the bytes the data really yields: the size the
// archive states is only a claim, so nothing is set aside for it in advance. ZR_OK when the entry came
// out with the stated size and CRC; arrOut is empty on any failure.
ZRESULT UnzipItem(HZIP hz, int nIndex, std::vector<BYTE>& arrOut, DWORD dwFlags);
bool IsZipHandleU(HZIP hz);
ZRESULT CloseZipU(HZIP hz);
