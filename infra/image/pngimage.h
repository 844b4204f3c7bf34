// The GUI's small pictures: PNG resources of the program turned into 32-bit bitmaps of any size and
// into icons with a transparency mask, each also in a light-grey form for disabled states. There is no
// window system underneath: a bitmap is its pixels (0xAARRGGBB with straight alpha, rows from the top)
// and an icon its colour bitmap with the mask.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

struct CPixelBitmap {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<DWORD> m_arrPixels;

    DWORD At(int x, int y) const { return m_arrPixels[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x)]; }
};

struct CPixelIcon {
    CPixelBitmap m_colour;
    // One bit per pixel, rows from the top, the leftmost pixel in the most significant bit, each row
    // padded to a multiple of 16 bits; 1 is transparent.
    std::vector<BYTE> m_arrMask;
    int m_nMaskStride = 0;  // bytes per mask row

    bool IsTransparent(int x, int y) const
    {
        return (m_arrMask[static_cast<size_t>(y * m_nMaskStride + x / 8)] >> (7 - x % 8)) & 1;
    }
};

// Null when there is no PNG resource with the id, or it cannot be decoded.
std::unique_ptr<CPixelBitmap> LoadPngImage(UINT nId, bool bGrey);
// A width or height of 0 takes the picture's own; the picture is scaled smoothly into the size asked.
std::unique_ptr<CPixelBitmap> LoadPngBitmap(UINT nId, bool bGrey, int nWidth, int nHeight);
std::unique_ptr<CPixelIcon> LoadPngIcon(UINT nId, bool bGrey, int nWidth, int nHeight);

// The steps of the loaders. DecodePng (libpng) reads every standard colour type, bit depth and
// interlacing, 16-bit samples rounded to the nearest 8-bit value, and refuses (false) anything damaged
// or larger than 1024 pixels a side.
bool DecodePng(const BYTE* pData, size_t nSize, CPixelBitmap& bitmap);
// Each colour channel becomes 0.6 * g + 102 with g the mean of the three; alpha stays.
void MakeGrey(CPixelBitmap& bitmap);
CPixelBitmap ScaleBitmap(const CPixelBitmap& source, int nWidth, int nHeight);
// Transparent where alpha is 192 or less.
CPixelIcon MakeIcon(CPixelBitmap colour);
