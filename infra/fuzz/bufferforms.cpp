// The run-length and zipped-buffer forms on any bytes: decoding must refuse or succeed without reading
// outside the input; encoding then decoding must give the input back. Any sanitizer report, or a round
// trip that changes the bytes, is a failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "infra/util/utilities.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

BYTE* Copy(const uint8_t* pData, size_t nSize)
{
    BYTE* p = new BYTE[nSize];
    if (nSize)
        std::memcpy(p, pData, nSize);
    return p;
}

void RoundTrip(bool (*pfnEncode)(BYTE*&, DWORD&, bool), bool (*pfnDecode)(BYTE*&, DWORD&, bool), const uint8_t* pData,
               size_t nSize)
{
    BYTE* p = Copy(pData, nSize);
    DWORD dw = static_cast<DWORD>(nSize);
    Check(pfnEncode(p, dw, true));
    Check(pfnDecode(p, dw, true));
    Check(dw == nSize && (nSize == 0 || std::memcmp(p, pData, nSize) == 0));
    delete[] p;
}

bool Zip(BYTE*& p, DWORD& dw, bool bFree) { return CUtilities::ZipBuffer(p, dw, bFree, false); }
bool Unzip(BYTE*& p, DWORD& dw, bool bFree) { return CUtilities::UnzipBuffer(p, dw, bFree, false); }

void Decode(bool (*pfnDecode)(BYTE*&, DWORD&, bool), const uint8_t* pData, size_t nSize)
{
    BYTE* p = Copy(pData, nSize);
    BYTE* const pIn = p;
    DWORD dw = static_cast<DWORD>(nSize);
    if (pfnDecode(p, dw, true)) {
        delete[] p;
        return;
    }
    Check(p == pIn && dw == nSize);
    delete[] p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 1 << 20)
        return 0;
    Decode(CUtilities::RunLengthDecode, pData, nSize);
    Decode(Unzip, pData, nSize);
    RoundTrip(CUtilities::RunLengthEncode, CUtilities::RunLengthDecode, pData, nSize);
    if (nSize < 4096)
        RoundTrip(Zip, Unzip, pData, nSize);
    return 0;
}
