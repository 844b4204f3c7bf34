#include "tevcmn/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct CZipHandle {
    enum class Kind { Writer, Reader };
    explicit CZipHandle(Kind kind) : m_kind(kind) {}
    virtual ~CZipHandle() = default;
    const Kind m_kind;
};

namespace {

constexpr uint32_t c_nLocalSig = 0x04034b50;
constexpr uint32_t c_nCentralSig = 0x02014b50;
constexpr uint32_t c_nEndSig = 0x06054b50;
constexpr uint16_t c_nDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t c_nFlagUtf8 = 1 << 11;
constexpr size_t c_nLocalHeader = 30;
constexpr size_t c_nCentralHeader = 46;
constexpr size_t c_nEndRecord = 22;

void Put16(std::vector<BYTE>& buf, uint16_t n)
{
    buf.push_back(static_cast<BYTE>(n));
    buf.push_back(static_cast<BYTE>(n >> 8));
}

void Put32(std::vector<BYTE>& buf, uint32_t n)
{
    Put16(buf, static_cast<uint16_t>(n));
    Put16(buf, static_cast<uint16_t>(n >> 16));
}

uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const BYTE* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

struct CEntry {
    std::string strName;  // UTF-8
    uint16_t nFlags;
    uint16_t nMethod;
    uint32_t nCrc;
    uint32_t nCompSize;
    uint32_t nUncSize;
    uint32_t nLocalOffset;
};

class CZipWriter : public CZipHandle {
public:
    explicit CZipWriter(unsigned nMaxSize) : CZipHandle(Kind::Writer), m_nMaxSize(nMaxSize) {}

    ZRESULT Add(const std::string& strName, const BYTE* pSource, unsigned nLength, bool bDeflate)
    {
        if (m_bEnded)
            return ZR_ENDED;
        uLong nCrc = crc32(0L, Z_NULL, 0);
        if (nLength > 0)
            nCrc = crc32(nCrc, pSource, nLength);
        std::vector<BYTE> arrData;
        uint16_t nMethod = 0;
        if (bDeflate && nLength > 0) {
            ZRESULT zr = Deflate(pSource, nLength, arrData);
            if (zr != ZR_OK)
                return zr;
            nMethod = 8;
        }
        if (nMethod == 0 || arrData.size() >= nLength) {  // stored costs nothing on top of the data
            arrData.assign(pSource, pSource + nLength);
            nMethod = 0;
        }
        bool bUtf8 = false;
        for (unsigned char ch : strName)
            bUtf8 |= ch >= 0x80;
        CEntry entry{strName, static_cast<uint16_t>(bUtf8 ? c_nFlagUtf8 : 0), nMethod, static_cast<uint32_t>(nCrc),
                     static_cast<uint32_t>(arrData.size()), nLength, static_cast<uint32_t>(m_arrBytes.size())};
        // The archive must still fit once the central directory and its end are written.
        size_t nCentral = c_nEndRecord;
        for (const CEntry& e : m_arrEntries)
            nCentral += c_nCentralHeader + e.strName.size();
        nCentral += c_nCentralHeader + strName.size();
        if (m_arrBytes.size() + c_nLocalHeader + strName.size() + arrData.size() + nCentral > m_nMaxSize ||
            m_arrEntries.size() >= 0xFFFF)
            return ZR_MEMSIZE;
        WriteHeader(m_arrBytes, entry, false);
        m_arrBytes.insert(m_arrBytes.end(), arrData.begin(), arrData.end());
        m_arrEntries.push_back(std::move(entry));
        return ZR_OK;
    }

    ZRESULT Finish(void** ppBuffer, unsigned long* pnLength)
    {
        if (!m_bEnded) {
            uint32_t nCentralOffset = static_cast<uint32_t>(m_arrBytes.size());
            for (const CEntry& e : m_arrEntries)
                WriteHeader(m_arrBytes, e, true);
            uint32_t nCentralSize = static_cast<uint32_t>(m_arrBytes.size() - nCentralOffset);
            Put32(m_arrBytes, c_nEndSig);
            Put16(m_arrBytes, 0);
            Put16(m_arrBytes, 0);
            Put16(m_arrBytes, static_cast<uint16_t>(m_arrEntries.size()));
            Put16(m_arrBytes, static_cast<uint16_t>(m_arrEntries.size()));
            Put32(m_arrBytes, nCentralSize);
            Put32(m_arrBytes, nCentralOffset);
            Put16(m_arrBytes, 0);
            m_bEnded = true;
        }
        *ppBuffer = m_arrBytes.data();
        *pnLength = m_arrBytes.size();
        return ZR_OK;
    }

private:
    static ZRESULT Deflate(const BYTE* pSource, unsigned nLength, std::vector<BYTE>& arrOut)
    {
        z_stream zs{};
        if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return ZR_FLATE;
        arrOut.resize(deflateBound(&zs, nLength));
        zs.next_in = const_cast<BYTE*>(pSource);
        zs.avail_in = nLength;
        zs.next_out = arrOut.data();
        zs.avail_out = static_cast<uInt>(arrOut.size());
        int nResult = deflate(&zs, Z_FINISH);
        arrOut.resize(zs.total_out);
        deflateEnd(&zs);
        return nResult == Z_STREAM_END ? ZR_OK : ZR_FLATE;
    }

    static void WriteHeader(std::vector<BYTE>& buf, const CEntry& e, bool bCentral)
    {
        Put32(buf, bCentral ? c_nCentralSig : c_nLocalSig);
        if (bCentral)
            Put16(buf, 20);  // made by: version 2.0
        Put16(buf, 20);      // needed to extract
        Put16(buf, e.nFlags);
        Put16(buf, e.nMethod);
        Put16(buf, 0);  // time 00:00
        Put16(buf, c_nDosDate1980);
        Put32(buf, e.nCrc);
        Put32(buf, e.nCompSize);
        Put32(buf, e.nUncSize);
        Put16(buf, static_cast<uint16_t>(e.strName.size()));
        Put16(buf, 0);  // extra field
        if (bCentral) {
            Put16(buf, 0);  // comment
            Put16(buf, 0);  // disk
            Put16(buf, 0);  // internal attributes
            Put32(buf, 0);  // external attributes
            Put32(buf, e.nLocalOffset);
        }
        buf.insert(buf.end(), e.strName.begin(), e.strName.end());
    }

    const unsigned m_nMaxSize;
    std::vector<BYTE> m_arrBytes;
    std::vector<CEntry> m_arrEntries;
    bool m_bEnded = false;
};

class CZipReader : public CZipHandle {
public:
    CZipReader(const BYTE* pBuffer, size_t nLength) : CZipHandle(Kind::Reader), m_pBuffer(pBuffer), m_nLength(nLength) {}

    bool Load()
    {
        if (m_nLength < c_nEndRecord)
            return false;
        // The end record is the last signature that leaves room for its comment.
        size_t nEnd = m_nLength - c_nEndRecord;
        for (;;) {
            if (Get32(m_pBuffer + nEnd) == c_nEndSig && nEnd + c_nEndRecord + Get16(m_pBuffer + nEnd + 20) == m_nLength)
                break;
            if (nEnd == 0 || m_nLength - nEnd > c_nEndRecord + 0xFFFF)
                return false;
            --nEnd;
        }
        const BYTE* pEnd = m_pBuffer + nEnd;
        size_t nCount = Get16(pEnd + 10);
        size_t nOffset = Get32(pEnd + 16);
        if (Get16(pEnd + 4) != 0 || Get16(pEnd + 6) != 0 || Get16(pEnd + 8) != nCount)
            return false;  // multi-disk archives
        for (size_t i = 0; i < nCount; ++i) {
            if (nOffset > nEnd || nEnd - nOffset < c_nCentralHeader)
                return false;
            const BYTE* p = m_pBuffer + nOffset;
            if (Get32(p) != c_nCentralSig)
                return false;
            size_t nName = Get16(p + 28);
            size_t nSkip = c_nCentralHeader + nName + Get16(p + 30) + Get16(p + 32);
            if (nEnd - nOffset < nSkip)
                return false;
            CEntry e{std::string(reinterpret_cast<const char*>(p + c_nCentralHeader), nName), Get16(p + 8),
                     Get16(p + 10), Get32(p + 16), Get32(p + 20), Get32(p + 24), Get32(p + 42)};
            if ((e.nFlags & 0x1) || (e.nMethod != 0 && e.nMethod != 8))
                return false;  // encrypted or an unknown method
            m_arrEntries.push_back(std::move(e));
            nOffset += nSkip;
        }
        return true;
    }

    ZRESULT GetItem(int nIndex, ZIPENTRYW* pEntry) const
    {
        if (!pEntry || nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrEntries.size())
            return ZR_ARGS;
        const CEntry& e = m_arrEntries[static_cast<size_t>(nIndex)];
        pEntry->index = nIndex;
        pEntry->name = (e.nFlags & c_nFlagUtf8) ? CString::FromUtf8(e.strName) : CString::FromAnsi(e.strName);
        pEntry->comp_size = e.nCompSize;
        pEntry->unc_size = e.nUncSize;
        return ZR_OK;
    }

    struct CLocated {
        ZRESULT zr = ZR_OK;
        const CEntry* pEntry = nullptr;
        const BYTE* pData = nullptr;
    };

    // The entry and the start of its data, which lies whole inside the buffer.
    CLocated Locate(int nIndex) const
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrEntries.size())
            return {ZR_ARGS};
        const CEntry& e = m_arrEntries[static_cast<size_t>(nIndex)];
        size_t nLocal = e.nLocalOffset;
        if (nLocal > m_nLength || m_nLength - nLocal < c_nLocalHeader || Get32(m_pBuffer + nLocal) != c_nLocalSig)
            return {ZR_CORRUPT};
        size_t nData = nLocal + c_nLocalHeader + Get16(m_pBuffer + nLocal + 26) + Get16(m_pBuffer + nLocal + 28);
        if (nData > m_nLength || m_nLength - nData < e.nCompSize || (e.nMethod == 0 && e.nCompSize != e.nUncSize))
            return {ZR_CORRUPT};
        return {ZR_OK, &e, m_pBuffer + nData};
    }

    ZRESULT Unzip(int nIndex, BYTE* pDest, unsigned nDestLength) const
    {
        const CLocated at = Locate(nIndex);
        if (at.zr != ZR_OK || (!pDest && nDestLength > 0))
            return at.zr != ZR_OK ? at.zr : ZR_ARGS;
        const CEntry& e = *at.pEntry;
        const BYTE* pData = at.pData;

        if (e.nMethod == 0) {
            unsigned nCopy = std::min<unsigned>(nDestLength, e.nUncSize);
            if (nCopy > 0)
                std::memcpy(pDest, pData, nCopy);
            if (nCopy < e.nUncSize)
                return ZR_MORE;
            return CrcOf(pDest, nCopy) == e.nCrc ? ZR_OK : ZR_CORRUPT;
        }

        // ZR_MORE only for a destination smaller than the declared size: one that has room for it all
        // but gets more, or less, than declared is looking at a damaged archive.
        if (e.nUncSize == 0)
            return e.nCrc == 0 ? ZR_OK : ZR_CORRUPT;
        if (nDestLength == 0)
            return ZR_MORE;
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return ZR_FLATE;
        zs.next_in = const_cast<BYTE*>(pData);
        zs.avail_in = e.nCompSize;
        zs.next_out = pDest;
        zs.avail_out = std::min<unsigned>(nDestLength, e.nUncSize);
        int nResult = inflate(&zs, Z_FINISH);
        if (nResult != Z_STREAM_END && zs.avail_out == 0 && zs.total_out == e.nUncSize) {
            // Everything declared is out; the stream must end without another byte.
            BYTE byScratch = 0;
            zs.next_out = &byScratch;
            zs.avail_out = 1;
            nResult = inflate(&zs, Z_FINISH);
            if (zs.total_out != e.nUncSize)
                nResult = Z_DATA_ERROR;
        }
        ZRESULT zr = ZR_CORRUPT;
        if (nResult == Z_STREAM_END)
            zr = zs.total_out == e.nUncSize && CrcOf(pDest, zs.total_out) == e.nCrc ? ZR_OK : ZR_CORRUPT;
        else if (nDestLength < e.nUncSize && zs.avail_out == 0 && (nResult == Z_BUF_ERROR || nResult == Z_OK))
            zr = ZR_MORE;
        inflateEnd(&zs);
        return zr;
    }

    ZRESULT UnzipGrowing(int nIndex, std::vector<BYTE>& arrOut) const
    {
        arrOut.clear();
        const CLocated at = Locate(nIndex);
        if (at.zr != ZR_OK)
            return at.zr;
        const CEntry& e = *at.pEntry;
        const BYTE* pData = at.pData;
        if (e.nMethod == 0) {
            arrOut.assign(pData, pData + e.nUncSize);
            return CrcOf(arrOut.data(), arrOut.size()) == e.nCrc ? ZR_OK : ZR_CORRUPT;
        }
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return ZR_FLATE;
        zs.next_in = const_cast<BYTE*>(pData);
        zs.avail_in = e.nCompSize;
        bool bOk = false;
        for (;;) {
            if (zs.total_out == arrOut.size()) {
                if (arrOut.size() == e.nUncSize) {
                    // Everything declared is out: the stream must end without another byte.
                    BYTE byScratch = 0;
                    zs.next_out = &byScratch;
                    zs.avail_out = 1;
                    bOk = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.total_out == e.nUncSize;
                    break;
                }
                arrOut.resize(std::min<size_t>(e.nUncSize, std::max<size_t>(arrOut.size() * 2, c_nFirstGrowth)));
            }
            zs.next_out = arrOut.data() + zs.total_out;
            zs.avail_out = static_cast<uInt>(arrOut.size() - zs.total_out);
            int nResult = inflate(&zs, Z_NO_FLUSH);
            if (nResult == Z_STREAM_END) {
                bOk = zs.total_out == e.nUncSize;
                break;
            }
            if (nResult != Z_OK)
                break;
        }
        inflateEnd(&zs);
        if (!bOk || CrcOf(arrOut.data(), arrOut.size()) != e.nCrc) {
            arrOut.clear();
            return ZR_CORRUPT;
        }
        return ZR_OK;
    }

private:
    static constexpr size_t c_nFirstGrowth = 64 * 1024;

    static uint32_t CrcOf(const BYTE* p, size_t n)
    {
        uLong nCrc = crc32(0L, Z_NULL, 0);
        return static_cast<uint32_t>(n > 0 ? crc32(nCrc, p, static_cast<uInt>(n)) : nCrc);
    }

    const BYTE* m_pBuffer;
    size_t m_nLength;
    std::vector<CEntry> m_arrEntries;
};

CZipWriter* AsWriter(HZIP hz)
{
    return hz && hz->m_kind == CZipHandle::Kind::Writer ? static_cast<CZipWriter*>(hz) : nullptr;
}

CZipReader* AsReader(HZIP hz)
{
    return hz && hz->m_kind == CZipHandle::Kind::Reader ? static_cast<CZipReader*>(hz) : nullptr;
}

}  // namespace

HZIP CreateZipZ(unsigned nMaxSize, DWORD dwFlags)
{
    return dwFlags == ZIP_MEMORY ? new CZipWriter(nMaxSize) : nullptr;
}

ZRESULT ZipAdd(HZIP hz, LPCTSTR pszName, const void* pSource, unsigned nLength, DWORD dwFlags, int nCompression)
{
    CZipWriter* pWriter = AsWriter(hz);
    if (!pWriter || !pszName || dwFlags != ZIP_MEMORY || (!pSource && nLength > 0))
        return ZR_ARGS;
    std::string strName = CString(pszName).ToUtf8();
    if (strName.size() > 0xFFFF)
        return ZR_ARGS;
    return pWriter->Add(strName, static_cast<const BYTE*>(pSource), nLength, nCompression != 0);
}

ZRESULT ZipGetMemory(HZIP hz, void** ppBuffer, unsigned long* pnLength)
{
    CZipWriter* pWriter = AsWriter(hz);
    if (!pWriter || !ppBuffer || !pnLength)
        return ZR_ARGS;
    return pWriter->Finish(ppBuffer, pnLength);
}

ZRESULT CloseZipZ(HZIP hz)
{
    CZipWriter* pWriter = AsWriter(hz);
    if (!pWriter)
        return ZR_ARGS;
    delete pWriter;
    return ZR_OK;
}

HZIP OpenZipU(const void* pBuffer, unsigned nLength, DWORD dwFlags)
{
    if (!pBuffer || dwFlags != ZIP_MEMORY)
        return nullptr;
    auto* pReader = new CZipReader(static_cast<const BYTE*>(pBuffer), nLength);
    if (!pReader->Load()) {
        delete pReader;
        return nullptr;
    }
    return pReader;
}

ZRESULT GetZipItemW(HZIP hz, int nIndex, ZIPENTRYW* pEntry)
{
    CZipReader* pReader = AsReader(hz);
    return pReader ? pReader->GetItem(nIndex, pEntry) : ZR_ARGS;
}

ZRESULT UnzipItem(HZIP hz, int nIndex, void* pDest, unsigned nDestLength, DWORD dwFlags)
{
    CZipReader* pReader = AsReader(hz);
    if (!pReader || dwFlags != ZIP_MEMORY)
        return ZR_ARGS;
    return pReader->Unzip(nIndex, static_cast<BYTE*>(pDest), nDestLength);
}

ZRESULT UnzipItem(HZIP hz, int nIndex, std::vector<BYTE>& arrOut, DWORD dwFlags)
{
    CZipReader* pReader = AsReader(hz);
    if (!pReader || dwFlags != ZIP_MEMORY)
        return ZR_ARGS;
    return pReader->UnzipGrowing(nIndex, arrOut);
}

bool IsZipHandleU(HZIP hz)
{
    return AsReader(hz) != nullptr;
}

ZRESULT CloseZipU(HZIP hz)
{
    CZipReader* pReader = AsReader(hz);
    if (!pReader)
        return ZR_ARGS;
    delete pReader;
    return ZR_OK;
}
