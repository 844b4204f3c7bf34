/*
 * Turns a PNG resource into a plain bitmap or a masked icon through a chain of steps: find the
 * bytes by id, decode them, grey them if asked, scale, and for an icon derive the mask from alpha.
 * Each loader calls the one before it, so a null from an early step travels on to the caller. The
 * steps share no state. Greying changes the decoded pixels in place, while scaling produces a
 * separate bitmap, which the icon then takes over by move.
 */
#include "infra/image/pngimage.h"

#include <algorithm>
#include <cmath>

#include "infra/image/pngresources.h"

namespace {

DWORD Channel(DWORD pixel, int nShift)
{
    return (pixel >> nShift) & 0xFF;
}

}  // namespace

void MakeGrey(CPixelBitmap& bitmap)
{
    for (DWORD& pixel : bitmap.m_arrPixels) {
        const DWORD g = (Channel(pixel, 16) + Channel(pixel, 8) + Channel(pixel, 0)) / 3;
        // The result stays within 102 to 255: black gives 102, white gives 0.6 * 255 + 102 = 255.
        // It therefore fits one byte and the shifts below cannot spill into a neighbouring
        // channel.
        const DWORD v = static_cast<DWORD>(0.6f * static_cast<float>(g) + 102.0f);
        pixel = (pixel & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
}

CPixelBitmap ScaleBitmap(const CPixelBitmap& source, int nWidth, int nHeight)
{
    // At equal size the pixels are copied exactly; the blending below would turn pixels of alpha 0
    // into plain 0 and lose their colour.
    if (nWidth == source.m_nWidth && nHeight == source.m_nHeight) return source;
    CPixelBitmap target;
    target.m_nWidth = nWidth;
    target.m_nHeight = nHeight;
    target.m_arrPixels.resize(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight));
    // An empty source gives a fully transparent target. Going on would clamp to an upper bound of
    // -1, below the lower bound 0, and read pixels that do not exist.
    if (source.m_nWidth == 0 || source.m_nHeight == 0) return target;
    // Bilinear between pixel centres, in premultiplied alpha so that transparent pixels lend no colour.
    const double dScaleX = static_cast<double>(source.m_nWidth) / nWidth;
    const double dScaleY = static_cast<double>(source.m_nHeight) / nHeight;
    for (int y = 0; y < nHeight; ++y) {
        // Scaling 2 rows to 4 gives dScaleY = 0.5: row 0 falls at -0.25 and is clamped to 0, row 1
        // at 0.25 blends source rows 0 and 1 by 0.75 and 0.25.
        const double sy = std::clamp((y + 0.5) * dScaleY - 0.5, 0.0, source.m_nHeight - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, source.m_nHeight - 1);
        const double fy = sy - y0;
        for (int x = 0; x < nWidth; ++x) {
            const double sx = std::clamp((x + 0.5) * dScaleX - 0.5, 0.0, source.m_nWidth - 1.0);
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, source.m_nWidth - 1);
            const double fx = sx - x0;
            const DWORD corners[4] = {source.At(x0, y0), source.At(x1, y0), source.At(x0, y1), source.At(x1, y1)};
            const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            double a = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                const double alpha = Channel(corners[i], 24) * weights[i];
                a += alpha;
                r += Channel(corners[i], 16) * alpha;
                g += Channel(corners[i], 8) * alpha;
                b += Channel(corners[i], 0) * alpha;
            }
            DWORD pixel = 0;
            // The colour sums carry alpha as a weight, so dividing by a takes it out again. Opaque
            // red and a transparent pixel in equal parts give a = 127.5 and r / a = 255: still
            // pure red, with alpha 128. With a = 0 the division is skipped and the pixel stays 0.
            if (a > 0) {
                auto Byte = [](double v) { return static_cast<DWORD>(std::clamp(std::lround(v), 0L, 255L)); };
                pixel = (Byte(a) << 24) | (Byte(r / a) << 16) | (Byte(g / a) << 8) | Byte(b / a);
            }
            target.m_arrPixels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)] = pixel;
        }
    }
    return target;
}

CPixelIcon MakeIcon(CPixelBitmap colour)
{
    CPixelIcon icon;
    // Rounds up to whole 16-bit units: 16 pixels take 2 bytes, 17 take 4.
    icon.m_nMaskStride = (colour.m_nWidth + 15) / 16 * 2;
    icon.m_arrMask.assign(static_cast<size_t>(icon.m_nMaskStride) * static_cast<size_t>(colour.m_nHeight), 0);
    for (int y = 0; y < colour.m_nHeight; ++y) {
        for (int x = 0; x < colour.m_nWidth; ++x) {
            // Pixel x = 10 is bit 0x80 >> 2 = 0x20 of the row's second byte, the layout
            // IsTransparent reads.
            if (Channel(colour.At(x, y), 24) <= 192)
                icon.m_arrMask[static_cast<size_t>(y * icon.m_nMaskStride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    icon.m_colour = std::move(colour);
    return icon;
}

std::unique_ptr<CPixelBitmap> LoadPngImage(UINT nId, bool bGrey)
{
    const BYTE* pData = nullptr;
    size_t nSize = 0;
    if (!FindPngResource(nId, pData, nSize) || nSize == 0) return nullptr;
    auto pBitmap = std::make_unique<CPixelBitmap>();
    if (!DecodePng(pData, nSize, *pBitmap)) return nullptr;
    if (bGrey) MakeGrey(*pBitmap);
    return pBitmap;
}

std::unique_ptr<CPixelBitmap> LoadPngBitmap(UINT nId, bool bGrey, int nWidth, int nHeight)
{
    std::unique_ptr<CPixelBitmap> pImage = LoadPngImage(nId, bGrey);
    // Negative sizes must stop here, before ScaleBitmap casts them to size_t. Zeros are replaced
    // one by one, without keeping proportions: a 32 by 32 picture asked for as 16 by 0 becomes 16
    // by 32.
    if (!pImage || nWidth < 0 || nHeight < 0) return nullptr;
    if (nWidth == 0) nWidth = pImage->m_nWidth;
    if (nHeight == 0) nHeight = pImage->m_nHeight;
    return std::make_unique<CPixelBitmap>(ScaleBitmap(*pImage, nWidth, nHeight));
}

std::unique_ptr<CPixelIcon> LoadPngIcon(UINT nId, bool bGrey, int nWidth, int nHeight)
{
    std::unique_ptr<CPixelBitmap> pBitmap = LoadPngBitmap(nId, bGrey, nWidth, nHeight);
    if (!pBitmap) return nullptr;
    return std::make_unique<CPixelIcon>(MakeIcon(std::move(*pBitmap)));
}
