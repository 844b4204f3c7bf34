// The PNG decoder on any bytes, then the picture operations on what it decodes. A picture larger than
// the decoder allows, pixels that do not fill it, or any sanitizer report is a failure.
#include <cstdint>
#include <cstdlib>

#include "infra/image/pngimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CPixelBitmap bitmap;
    if (!DecodePng(pData, nSize, bitmap)) return 0;
    if (bitmap.m_nWidth < 1 || bitmap.m_nHeight < 1 || bitmap.m_nWidth > 1024 || bitmap.m_nHeight > 1024 ||
        bitmap.m_arrPixels.size() != static_cast<size_t>(bitmap.m_nWidth) * static_cast<size_t>(bitmap.m_nHeight))
        std::abort();
    MakeIcon(ScaleBitmap(bitmap, 16, 16));
    MakeGrey(bitmap);
    return 0;
}
