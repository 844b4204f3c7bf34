// PNG decoding through libpng's simplified API: every colour type, bit depth and interlacing, into 32-bit
// pixels with straight alpha. Sixteen-bit samples are taken as sRGB-encoded like the rest, so no gamma
// conversion happens unless the file itself asks for one.
#include <png.h>

#include <cstring>

#include "infra/image/pngimage.h"

namespace {

constexpr png_uint_32 kMaxSide = 1024;

// libpng sets aside a chunk's declared length before it reads the chunk, so a few bytes could make it
// allocate gigabytes: every chunk up to the end chunk must lie within the bytes present first.
bool ChunksFit(const BYTE* pData, size_t nSize)
{
    size_t nPos = 8;  // the signature, which libpng checks
    while (nPos < nSize && nSize - nPos >= 12) {
        const size_t nLength = (size_t{pData[nPos]} << 24) | (size_t{pData[nPos + 1]} << 16) | (size_t{pData[nPos + 2]} << 8) | pData[nPos + 3];
        if (nLength > nSize - nPos - 12) return false;
        if (std::memcmp(pData + nPos + 4, "IEND", 4) == 0) return true;
        nPos += 12 + nLength;
    }
    return false;
}

}  // namespace

bool DecodePng(const BYTE* pData, size_t nSize, CPixelBitmap& bitmap)
{
    if (!pData || !ChunksFit(pData, nSize)) return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, pData, nSize)) return false;
    // The size is known from the header alone: a picture beyond the cap is refused before any pixel
    // memory is set aside for it.
    if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in a little-endian DWORD
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    CPixelBitmap decoded;
    decoded.m_nWidth = static_cast<int>(image.width);
    decoded.m_nHeight = static_cast<int>(image.height);
    decoded.m_arrPixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    static_assert(sizeof(DWORD) == 4);
    // png_image_finish_read frees the image's resources whether it succeeds or not.
    if (!png_image_finish_read(&image, nullptr, decoded.m_arrPixels.data(), 0, nullptr)) return false;
    bitmap = std::move(decoded);
    return true;
}
