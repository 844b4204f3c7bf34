// PNG decoding: chunks with their checksums, the zlib stream of the image data, the five row filters,
// Adam7 interlacing, and every colour type and bit depth the format allows, into 32-bit pixels.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "infra/image/pngimage.h"

namespace {

constexpr int kMaxSide = 1024;
// A deflate stream cannot grow its input by more than about this factor: a header that promises more
// data than that is refused before anything is allocated for it.
constexpr size_t kMaxInflateRatio = 1032;

DWORD ReadBigEndian(const BYTE* p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

struct SHeader {
    int nWidth = 0;
    int nHeight = 0;
    int nBitDepth = 0;
    int nColourType = 0;
    bool bInterlaced = false;

    int Channels() const
    {
        switch (nColourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
        }
    }
    size_t RowBytes(int nPixels) const
    {
        return (static_cast<size_t>(nPixels) * static_cast<size_t>(Channels() * nBitDepth) + 7) / 8;
    }
    size_t FilterStep() const { return static_cast<size_t>(std::max(1, Channels() * nBitDepth / 8)); }
};

bool ValidHeader(const SHeader& header)
{
    if (header.nWidth < 1 || header.nHeight < 1 || header.nWidth > kMaxSide || header.nHeight > kMaxSide) return false;
    const int d = header.nBitDepth;
    switch (header.nColourType) {
    case 0: return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case 3: return d == 1 || d == 2 || d == 4 || d == 8;
    case 2:
    case 4:
    case 6: return d == 8 || d == 16;
    default: return false;
    }
}

struct SPass {
    int x0, y0, dx, dy;
};
constexpr SPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr SPass kWhole[] = {{0, 0, 1, 1}};

int PassSize(int nSize, int n0, int nStep)
{
    return nSize > n0 ? (nSize - n0 + nStep - 1) / nStep : 0;
}

BYTE Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<BYTE>(a);
    return static_cast<BYTE>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place, given the row above (zeros for the first).
bool Unfilter(BYTE nFilter, BYTE* pRow, const BYTE* pAbove, size_t nBytes, size_t nStep)
{
    for (size_t i = 0; i < nBytes; ++i) {
        const int a = i >= nStep ? pRow[i - nStep] : 0;
        const int b = pAbove[i];
        const int c = i >= nStep ? pAbove[i - nStep] : 0;
        switch (nFilter) {
        case 0: break;
        case 1: pRow[i] = static_cast<BYTE>(pRow[i] + a); break;
        case 2: pRow[i] = static_cast<BYTE>(pRow[i] + b); break;
        case 3: pRow[i] = static_cast<BYTE>(pRow[i] + (a + b) / 2); break;
        case 4: pRow[i] = static_cast<BYTE>(pRow[i] + Paeth(a, b, c)); break;
        default: return false;
        }
    }
    return true;
}

class CDecoder {
public:
    bool Decode(const BYTE* pData, size_t nSize, CPixelBitmap& bitmap)
    {
        static const BYTE kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (nSize < sizeof(kSignature) || std::memcmp(pData, kSignature, sizeof(kSignature)) != 0) return false;
        size_t nPos = sizeof(kSignature);
        bool bHeader = false, bEnd = false;
        std::vector<BYTE> compressed;
        while (!bEnd) {
            if (nSize - nPos < 12) return false;
            const DWORD nLength = ReadBigEndian(pData + nPos);
            if (nLength > nSize - nPos - 12) return false;
            const BYTE* pType = pData + nPos + 4;
            const BYTE* pChunk = pType + 4;
            const uLong nCrc = crc32(crc32(0L, Z_NULL, 0), pType, nLength + 4);
            if (nCrc != ReadBigEndian(pChunk + nLength)) return false;
            nPos += 12 + nLength;
            const bool bFirst = !bHeader;
            if (std::memcmp(pType, "IHDR", 4) == 0) {
                if (!bFirst || nLength != 13) return false;
                m_header.nWidth = static_cast<int>(std::min<DWORD>(ReadBigEndian(pChunk), 0x7FFFFFFF));
                m_header.nHeight = static_cast<int>(std::min<DWORD>(ReadBigEndian(pChunk + 4), 0x7FFFFFFF));
                m_header.nBitDepth = pChunk[8];
                m_header.nColourType = pChunk[9];
                m_header.bInterlaced = pChunk[12] == 1;
                if (pChunk[10] != 0 || pChunk[11] != 0 || pChunk[12] > 1 || !ValidHeader(m_header)) return false;
                bHeader = true;
            } else if (bFirst) {
                return false;
            } else if (std::memcmp(pType, "PLTE", 4) == 0) {
                if (nLength % 3 != 0 || nLength == 0 || nLength > 768) return false;
                m_arrPalette.clear();
                for (DWORD i = 0; i < nLength; i += 3)
                    m_arrPalette.push_back(0xFF000000u | (DWORD(pChunk[i]) << 16) | (DWORD(pChunk[i + 1]) << 8) | pChunk[i + 2]);
            } else if (std::memcmp(pType, "tRNS", 4) == 0) {
                m_transparent.assign(pChunk, pChunk + nLength);
            } else if (std::memcmp(pType, "IDAT", 4) == 0) {
                compressed.insert(compressed.end(), pChunk, pChunk + nLength);
            } else if (std::memcmp(pType, "IEND", 4) == 0) {
                bEnd = true;
            } else if (!(pType[0] & 0x20)) {
                return false;  // an unknown chunk that the picture cannot do without
            }
        }
        if (m_header.nColourType == 3 && m_arrPalette.empty()) return false;

        const SPass* pPasses = m_header.bInterlaced ? kAdam7 : kWhole;
        const size_t nPasses = m_header.bInterlaced ? std::size(kAdam7) : std::size(kWhole);
        size_t nRaw = 0;
        for (size_t p = 0; p < nPasses; ++p) {
            const int nW = PassSize(m_header.nWidth, pPasses[p].x0, pPasses[p].dx);
            const int nH = PassSize(m_header.nHeight, pPasses[p].y0, pPasses[p].dy);
            if (nW > 0) nRaw += static_cast<size_t>(nH) * (1 + m_header.RowBytes(nW));
        }
        if (nRaw > compressed.size() * kMaxInflateRatio + 1024) return false;
        std::vector<BYTE> raw(nRaw);
        if (!Inflate(compressed, raw)) return false;

        bitmap.m_nWidth = m_header.nWidth;
        bitmap.m_nHeight = m_header.nHeight;
        bitmap.m_arrPixels.assign(static_cast<size_t>(m_header.nWidth) * static_cast<size_t>(m_header.nHeight), 0);
        size_t nOffset = 0;
        for (size_t p = 0; p < nPasses; ++p) {
            const SPass& pass = pPasses[p];
            const int nW = PassSize(m_header.nWidth, pass.x0, pass.dx);
            const int nH = PassSize(m_header.nHeight, pass.y0, pass.dy);
            if (nW == 0 || nH == 0) continue;
            const size_t nRowBytes = m_header.RowBytes(nW);
            std::vector<BYTE> above(nRowBytes, 0);
            for (int y = 0; y < nH; ++y) {
                BYTE* pRow = raw.data() + nOffset + 1;
                if (!Unfilter(raw[nOffset], pRow, above.data(), nRowBytes, m_header.FilterStep())) return false;
                for (int x = 0; x < nW; ++x) {
                    const size_t nIndex = static_cast<size_t>(pass.y0 + y * pass.dy) * static_cast<size_t>(m_header.nWidth) +
                                          static_cast<size_t>(pass.x0 + x * pass.dx);
                    if (!Pixel(pRow, x, bitmap.m_arrPixels[nIndex])) return false;
                }
                std::memcpy(above.data(), pRow, nRowBytes);
                nOffset += 1 + nRowBytes;
            }
        }
        return true;
    }

private:
    static bool Inflate(std::vector<BYTE>& compressed, std::vector<BYTE>& raw)
    {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return false;
        stream.next_in = compressed.data();
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = raw.data();
        stream.avail_out = static_cast<uInt>(raw.size());
        const int nResult = inflate(&stream, Z_FINISH);
        const bool bComplete = stream.avail_out == 0 && (nResult == Z_STREAM_END || nResult == Z_BUF_ERROR || nResult == Z_OK);
        inflateEnd(&stream);
        return bComplete;
    }

    // Sample n of a row (bit depths below 8 are packed from the most significant bit).
    int Sample(const BYTE* pRow, size_t n) const
    {
        switch (m_header.nBitDepth) {
        case 16: return (pRow[2 * n] << 8) | pRow[2 * n + 1];
        case 8: return pRow[n];
        default: {
            const size_t nBit = n * static_cast<size_t>(m_header.nBitDepth);
            const int nShift = 8 - m_header.nBitDepth - static_cast<int>(nBit % 8);
            return (pRow[nBit / 8] >> nShift) & ((1 << m_header.nBitDepth) - 1);
        }
        }
    }

    // A sample scaled to 8 bits.
    DWORD Byte(int nSample) const
    {
        if (m_header.nBitDepth == 16) return static_cast<DWORD>(nSample >> 8);
        return static_cast<DWORD>(nSample * 255 / ((1 << m_header.nBitDepth) - 1));
    }

    int TransparentSample(size_t n) const
    {
        return m_transparent.size() >= 2 * n + 2 ? (m_transparent[2 * n] << 8) | m_transparent[2 * n + 1] : -1;
    }

    bool Pixel(const BYTE* pRow, int x, DWORD& pixel) const
    {
        const size_t n = static_cast<size_t>(x);
        switch (m_header.nColourType) {
        case 0: {
            const int v = Sample(pRow, n);
            const DWORD g = Byte(v);
            pixel = (v == TransparentSample(0) ? 0u : 0xFF000000u) | (g << 16) | (g << 8) | g;
            return true;
        }
        case 2: {
            const int r = Sample(pRow, 3 * n), g = Sample(pRow, 3 * n + 1), b = Sample(pRow, 3 * n + 2);
            const bool bClear = r == TransparentSample(0) && g == TransparentSample(1) && b == TransparentSample(2);
            pixel = (bClear ? 0u : 0xFF000000u) | (Byte(r) << 16) | (Byte(g) << 8) | Byte(b);
            return true;
        }
        case 3: {
            const size_t nEntry = static_cast<size_t>(Sample(pRow, n));
            if (nEntry >= m_arrPalette.size()) return false;
            const DWORD nAlpha = nEntry < m_transparent.size() ? m_transparent[nEntry] : 0xFF;
            pixel = (m_arrPalette[nEntry] & 0x00FFFFFF) | (nAlpha << 24);
            return true;
        }
        case 4: {
            const DWORD g = Byte(Sample(pRow, 2 * n));
            pixel = (Byte(Sample(pRow, 2 * n + 1)) << 24) | (g << 16) | (g << 8) | g;
            return true;
        }
        default:
            pixel = (Byte(Sample(pRow, 4 * n + 3)) << 24) | (Byte(Sample(pRow, 4 * n)) << 16) |
                    (Byte(Sample(pRow, 4 * n + 1)) << 8) | Byte(Sample(pRow, 4 * n + 2));
            return true;
        }
    }

    SHeader m_header;
    std::vector<DWORD> m_arrPalette;
    std::vector<BYTE> m_transparent;
};

}  // namespace

bool DecodePng(const BYTE* pData, size_t nSize, CPixelBitmap& bitmap)
{
    if (!pData) return false;
    return CDecoder().Decode(pData, nSize, bitmap);
}
