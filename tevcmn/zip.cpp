// The zip functions over libzip, with archives held in memory buffers on both sides.
#include "tevcmn/zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What an HZIP points to. m_kind is set once by the derived class and lets AsWriter and AsReader
// refuse a handle of the other kind before their static_cast.
struct CZipHandle {
    enum class Kind { Writer, Reader };
    explicit CZipHandle(Kind kind) : m_kind(kind) {}
    virtual ~CZipHandle() = default;
    const Kind m_kind;
};

namespace {

// A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day in the low
// five bits.
constexpr zip_uint16_t c_nDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
// The end record of an archive without entries, which libzip does not write.
constexpr BYTE c_arrEmptyArchive[22] = {'P', 'K', 5, 6};

// The bytes an in-memory source holds; false when they cannot be read.
bool SourceBytes(zip_source_t* pSource, std::vector<BYTE>& arrOut)
{
    zip_stat_t st;
    if (zip_source_stat(pSource, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(pSource) < 0)
        return false;
    arrOut.resize(st.size);
    const zip_int64_t nRead = zip_source_read(pSource, arrOut.data(), st.size);
    zip_source_close(pSource);
    return nRead == static_cast<zip_int64_t>(st.size);
}

// Builds an archive one entry at a time. After each successful Add, m_arrBytes is a complete
// archive with m_nEntries entries; a failed Add leaves both as they were, because the new archive
// is built in a separate vector and moved in last.
class CZipWriter : public CZipHandle {
public:
    explicit CZipWriter(unsigned nMaxSize) : CZipHandle(Kind::Writer), m_nMaxSize(nMaxSize) {}

    ZRESULT Add(const std::string& strName, const BYTE* pSource, unsigned nLength, bool bDeflate)
    {
        if (m_bEnded)
            return ZR_ENDED;
        if (m_nEntries >= 0xFFFF)
            return ZR_MEMSIZE;  // no zip64
        std::vector<BYTE> arrBytes;
        ZRESULT zr = Build(strName, pSource, nLength, bDeflate && nLength > 0, arrBytes);
        // Deflate does not fall back to storing by itself: an entry that it would not make smaller is
        // stored, so that an archive never grows by more than its headers.
        if (zr == ZR_OK && bDeflate && nLength > 0 && LastCompressedSize(arrBytes) >= nLength)
            zr = Build(strName, pSource, nLength, false, arrBytes);
        if (zr != ZR_OK)
            return zr;
        // The limit is held against the whole new archive, with its headers and directory, not
        // against the entry's data alone.
        if (arrBytes.size() > m_nMaxSize)
            return ZR_MEMSIZE;
        m_arrBytes = std::move(arrBytes);
        ++m_nEntries;
        return ZR_OK;
    }

    // The caller gets a pointer into m_arrBytes, not a copy, so it is good until the writer is
    // deleted. m_bEnded refuses later Adds, which would replace that memory. A repeated call gives
    // the same bytes.
    ZRESULT Finish(void** ppBuffer, unsigned long* pnLength)
    {
        if (m_nEntries == 0)
            m_arrBytes.assign(std::begin(c_arrEmptyArchive), std::end(c_arrEmptyArchive));
        m_bEnded = true;
        *ppBuffer = m_arrBytes.data();
        *pnLength = m_arrBytes.size();
        return ZR_OK;
    }

private:
    // The archive so far is opened again and written out with the new entry: libzip copies the entries
    // already there as they are, so each entry is compressed once.
    ZRESULT Build(const std::string& strName, const BYTE* pSource, unsigned nLength, bool bDeflate, std::vector<BYTE>& arrOut) const
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* pArchive = zip_source_buffer_create(m_arrBytes.data(), m_arrBytes.size(), 0, &error);
        if (!pArchive) {
            zip_error_fini(&error);
            return ZR_FLATE;
        }
        // An opened archive takes over one reference to its source and drops it in zip_close or
        // zip_discard. The extra reference keeps the source alive after that, because the written
        // archive is read from it below.
        zip_source_keep(pArchive);
        // Before the first entry m_arrBytes is empty and is no archive to open, so ZIP_TRUNCATE
        // starts a new one.
        zip_t* pZip = zip_open_from_source(pArchive, m_nEntries == 0 ? ZIP_TRUNCATE : 0, &error);
        ZRESULT zr = pZip ? AddTo(pZip, strName, pSource, nLength, bDeflate) : ZR_FLATE;
        // zip_close does the compressing and writing and frees pZip when it succeeds. When it
        // fails, pZip still exists and has to be discarded.
        if (zr == ZR_OK && zip_close(pZip) < 0) {
            zr = ZR_FLATE;
            zip_discard(pZip);
        } else if (zr != ZR_OK && pZip) {
            zip_discard(pZip);
        }
        // libzip writes to memory of its own in the source and leaves m_arrBytes alone, so the
        // result has to be copied out.
        if (zr == ZR_OK && !SourceBytes(pArchive, arrOut))
            zr = ZR_FLATE;
        zip_source_free(pArchive);
        zip_error_fini(&error);
        return zr;
    }

    // Add calls this before it raises m_nEntries, so that count is the index of the entry just
    // added. A failure gives SIZE_MAX, which Add takes as not smaller and answers by storing the
    // entry. The 5 bytes of "hello", for instance, deflate to 7 and are therefore stored.
    size_t LastCompressedSize(const std::vector<BYTE>& arrArchive) const
    {
        zip_source_t* pSource = zip_source_buffer_create(arrArchive.data(), arrArchive.size(), 0, nullptr);
        zip_t* pZip = pSource ? zip_open_from_source(pSource, ZIP_RDONLY, nullptr) : nullptr;
        if (!pZip) {
            if (pSource)
                zip_source_free(pSource);
            return SIZE_MAX;
        }
        zip_stat_t st;
        const bool bKnown = zip_stat_index(pZip, m_nEntries, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE);
        zip_discard(pZip);
        return bKnown ? static_cast<size_t>(st.comp_size) : SIZE_MAX;
    }

    // Every entry dated 1980-01-01 00:00 and without extra fields, so that equal content gives equal bytes.
    static ZRESULT AddTo(zip_t* pZip, const std::string& strName, const BYTE* pSource, unsigned nLength, bool bDeflate)
    {
        // An empty entry may come with a null pSource; this byte supplies a valid address and is
        // not read, as the length is 0.
        static const BYTE s_byNone = 0;
        // The final 0 leaves the data with the caller. libzip reads it only in zip_close, so it
        // must stay in place until Build has closed the archive.
        zip_source_t* pData = zip_source_buffer(pZip, nLength ? pSource : &s_byNone, nLength, 0);
        if (!pData)
            return ZR_FLATE;
        const zip_int64_t nIndex = zip_file_add(pZip, strName.c_str(), pData, ZIP_FL_ENC_UTF_8);
        // A successful add hands pData to the archive; after a failed one it still has to be freed
        // here. A name already in the archive counts as a wrong argument, other failures as
        // ZR_FLATE.
        if (nIndex < 0) {
            zip_source_free(pData);
            return zip_error_code_zip(zip_get_error(pZip)) == ZIP_ER_EXISTS ? ZR_ARGS : ZR_FLATE;
        }
        const auto nEntry = static_cast<zip_uint64_t>(nIndex);
        // pData now belongs to pZip, so a failure needs no cleanup here: Build discards pZip and
        // the source goes with it.
        if (zip_set_file_compression(pZip, nEntry, bDeflate && nLength > 0 ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) < 0 ||
            zip_file_set_dostime(pZip, nEntry, 0, c_nDosDate1980, 0) < 0 || zip_file_set_external_attributes(pZip, nEntry, 0, ZIP_OPSYS_DOS, 0) < 0)
            return ZR_FLATE;
        return ZR_OK;
    }

    const unsigned m_nMaxSize;
    std::vector<BYTE> m_arrBytes;
    unsigned m_nEntries = 0;
    bool m_bEnded = false;
};

// Reads entries from an archive in the caller's memory, which is not copied and must outlive the
// handle. Load comes first and must succeed; it fills m_arrEntries, and the other methods check
// indexes and take sizes from there.
class CZipReader : public CZipHandle {
public:
    CZipReader() : CZipHandle(Kind::Reader) {}
    ~CZipReader() override
    {
        // Discarding closes the archive without writing anything. It also covers a Load that
        // failed after the archive was opened.
        if (m_pZip)
            zip_discard(m_pZip);
    }

    // The archive's directory is read and checked against its local headers; only stored and deflated
    // entries without encryption are taken.
    bool Load(const BYTE* pBuffer, size_t nLength)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* pSource = zip_source_buffer_create(pBuffer, nLength, 0, &error);
        // An opened archive owns pSource; only a failed open leaves it to be freed here.
        if (pSource && !(m_pZip = zip_open_from_source(pSource, ZIP_RDONLY | ZIP_CHECKCONS, &error)))
            zip_source_free(pSource);
        zip_error_fini(&error);
        if (!m_pZip)
            return false;
        const zip_int64_t nEntries = zip_get_num_entries(m_pZip, 0);
        if (nEntries < 0 || nEntries > 0xFFFF)
            return false;
        m_arrEntries.resize(static_cast<size_t>(nEntries));
        for (zip_uint64_t i = 0; i < m_arrEntries.size(); ++i) {
            zip_stat_t& st = m_arrEntries[i];
            // libzip marks in st.valid which fields it filled, so these bits are checked before
            // the fields are used.
            constexpr zip_uint64_t nNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            // The raw flag keeps the name's bytes as stored, for GetItem to decode. Sizes above 32
            // bits are refused here, so GetItem can cast them to DWORD without loss.
            if (zip_stat_index(m_pZip, i, ZIP_FL_ENC_RAW, &st) < 0 || (st.valid & nNeeded) != nNeeded ||
                (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) || st.encryption_method != ZIP_EM_NONE ||
                st.size > 0xFFFFFFFF || st.comp_size > 0xFFFFFFFF || !st.name)
                return false;
        }
        return true;
    }

    ZRESULT GetItem(int nIndex, ZIPENTRYW* pEntry) const
    {
        if (!pEntry || nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrEntries.size())
            return ZR_ARGS;
        const zip_stat_t& st = m_arrEntries[static_cast<size_t>(nIndex)];
        // A name is UTF-8 when the archive flags it so: then the strict reading leaves its bytes as they
        // are (and for ASCII both readings agree). Other names are in the ANSI code page.
        const char* pszStrict = zip_get_name(m_pZip, static_cast<zip_uint64_t>(nIndex), ZIP_FL_ENC_STRICT);
        const std::string strRaw = st.name;
        pEntry->index = nIndex;
        pEntry->name = pszStrict && strRaw == pszStrict ? CString::FromUtf8(strRaw) : CString::FromAnsi(strRaw);
        pEntry->comp_size = static_cast<DWORD>(st.comp_size);
        pEntry->unc_size = static_cast<DWORD>(st.size);
        return ZR_OK;
    }

    ZRESULT Unzip(int nIndex, BYTE* pDest, unsigned nDestLength) const
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrEntries.size() || (!pDest && nDestLength > 0))
            return ZR_ARGS;
        const zip_uint64_t nSize = m_arrEntries[static_cast<size_t>(nIndex)].size;
        // ZR_MORE only for a destination smaller than the declared size: one that has room for it all but
        // gets more, or less, than declared is looking at a damaged archive.
        CEntryReader reader(m_pZip, nIndex);
        if (!reader.IsOpen())
            return ZR_CORRUPT;
        // With 1000 bytes declared, a destination of 400 gets the first 400 and ZR_MORE, with no
        // check of the CRC. One of 1000 or more gets them all, and then the end is checked. Each
        // call opens the entry anew and so starts at its first byte.
        const zip_uint64_t nWanted = std::min<zip_uint64_t>(nDestLength, nSize);
        if (!reader.Read(pDest, nWanted))
            return ZR_CORRUPT;
        if (nWanted < nSize)
            return ZR_MORE;
        return reader.AtCheckedEnd() ? ZR_OK : ZR_CORRUPT;
    }

    // On each failure arrOut ends up empty, so no partly read or unchecked data is handed out.
    ZRESULT UnzipGrowing(int nIndex, std::vector<BYTE>& arrOut) const
    {
        arrOut.clear();
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrEntries.size())
            return ZR_ARGS;
        const zip_uint64_t nSize = m_arrEntries[static_cast<size_t>(nIndex)].size;
        CEntryReader reader(m_pZip, nIndex);
        if (!reader.IsOpen())
            return ZR_CORRUPT;
        // The declared size is only a claim: the buffer grows with what the data yields.
        while (arrOut.size() < nSize) {
            const size_t nHave = arrOut.size();
            // Starts at 64 KB and doubles up to the declared size: 200000 bytes are read with
            // sizes of 65536, 131072 and 200000. An entry of size 0 skips the loop but still has
            // its end checked.
            arrOut.resize(static_cast<size_t>(std::min<zip_uint64_t>(nSize, std::max<size_t>(nHave * 2, c_nFirstGrowth))));
            if (!reader.Read(arrOut.data() + nHave, arrOut.size() - nHave)) {
                arrOut.clear();
                return ZR_CORRUPT;
            }
        }
        if (!reader.AtCheckedEnd()) {
            arrOut.clear();
            return ZR_CORRUPT;
        }
        return ZR_OK;
    }

private:
    static constexpr size_t c_nFirstGrowth = 64 * 1024;

    // One forward pass over an entry. The destructor closes it on every return path of Unzip and
    // UnzipGrowing; IsOpen must be true before Read or AtCheckedEnd is called.
    class CEntryReader {
    public:
        CEntryReader(zip_t* pZip, int nIndex) : m_pFile(zip_fopen_index(pZip, static_cast<zip_uint64_t>(nIndex), 0)) {}
        ~CEntryReader()
        {
            if (m_pFile)
                zip_fclose(m_pFile);
        }
        bool IsOpen() const { return m_pFile != nullptr; }
        // Exactly nLength bytes, or false.
        bool Read(BYTE* p, zip_uint64_t nLength)
        {
            while (nLength > 0) {
                // zip_fread may give fewer bytes than asked, hence the loop. A 0 here means that
                // the data ended too early and fails like an error.
                const zip_int64_t nRead = zip_fread(m_pFile, p, nLength);
                if (nRead <= 0)
                    return false;
                p += nRead;
                nLength -= static_cast<zip_uint64_t>(nRead);
            }
            return true;
        }
        // The data ends here without another byte, and libzip found its size and CRC as declared.
        bool AtCheckedEnd()
        {
            // Asking for one byte more makes libzip reach the end and compare the CRC there: 1
            // means surplus data, -1 an error, and only 0 passes.
            BYTE byScratch = 0;
            return zip_fread(m_pFile, &byScratch, 1) == 0;
        }

    private:
        zip_file_t* m_pFile;
    };

    zip_t* m_pZip = nullptr;
    // The name pointers in these records belong to m_pZip and are good only while it is open.
    std::vector<zip_stat_t> m_arrEntries;
};

// Null for a null handle or a reader. The kind is read through the pointer, so a handle must not
// be used after it was closed.
CZipWriter* AsWriter(HZIP hz)
{
    return hz && hz->m_kind == CZipHandle::Kind::Writer ? static_cast<CZipWriter*>(hz) : nullptr;
}

CZipReader* AsReader(HZIP hz)
{
    return hz && hz->m_kind == CZipHandle::Kind::Reader ? static_cast<CZipReader*>(hz) : nullptr;
}

}  // namespace

// The caller owns the handle and ends it with CloseZipZ. nMaxSize is the largest archive in bytes
// that Add will accept.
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
    // The length counts UTF-8 bytes, not characters, because the zip header stores it in 16 bits.
    if (strName.empty() || strName.size() > 0xFFFF || strName.find('\0') != std::string::npos)
        return ZR_ARGS;
    // nCompression is only a switch: 0 stores, each other value asks for deflate, which Add may
    // still turn into storing.
    return pWriter->Add(strName, static_cast<const BYTE*>(pSource), nLength, nCompression != 0);
}

ZRESULT ZipGetMemory(HZIP hz, void** ppBuffer, unsigned long* pnLength)
{
    CZipWriter* pWriter = AsWriter(hz);
    if (!pWriter || !ppBuffer || !pnLength)
        return ZR_ARGS;
    return pWriter->Finish(ppBuffer, pnLength);
}

// This also frees the buffer that ZipGetMemory handed out, so its bytes must be used or copied
// first.
ZRESULT CloseZipZ(HZIP hz)
{
    CZipWriter* pWriter = AsWriter(hz);
    if (!pWriter)
        return ZR_ARGS;
    delete pWriter;
    return ZR_OK;
}

// The handle keeps reading from pBuffer, so the caller must leave that memory unchanged until
// CloseZipU.
HZIP OpenZipU(const void* pBuffer, unsigned nLength, DWORD dwFlags)
{
    if (!pBuffer || dwFlags != ZIP_MEMORY)
        return nullptr;
    auto* pReader = new CZipReader();
    if (!pReader->Load(static_cast<const BYTE*>(pBuffer), nLength)) {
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
    // When the handle or the flags are refused above, arrOut keeps its old content; from here on
    // it is cleared first.
    return pReader->UnzipGrowing(nIndex, arrOut);
}

bool IsZipHandleU(HZIP hz)
{
    return AsReader(hz) != nullptr;
}

// Takes readers only: a writer gives ZR_ARGS and stays open, as its own closing call is CloseZipZ.
ZRESULT CloseZipU(HZIP hz)
{
    CZipReader* pReader = AsReader(hz);
    if (!pReader)
        return ZR_ARGS;
    delete pReader;
    return ZR_OK;
}
