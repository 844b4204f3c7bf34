/*
 * Turns bytes into a zlib stream for sending and back into plain bytes on receipt, with one
 * long-lived z_stream per object. Init must succeed before data can flow, and End or the
 * destructor releases zlib's state. Each direction has a single step into a fixed target and a
 * whole-buffer form that appends to a vector, both working on the same z_stream. The inflate side
 * keeps a failure as text, and that text blocks further calls until End or Init clears it.
 */
#include "platform/zstream.h"

#include <zlib.h>

namespace {
constexpr uInt g_nZChunk = 16384;  // on the stack per step
}

CDeflateStream::CDeflateStream() = default;
// Defined here because the header only declares z_stream_s, and unique_ptr needs the complete type
// to delete it.
CDeflateStream::~CDeflateStream() { End(); }

BOOL CDeflateStream::Init(int nLevel)
{
    End();
    auto pStream = std::make_unique<z_stream_s>();  // value-initialised: zlib's own allocator
    // The negative window size selects raw deflate. On failure m_pStream stays null after the End
    // above, so the object is left closed.
    if (deflateInit2(pStream.get(), nLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return FALSE;
    // zlib's state points back at this struct, so its address must not change; moving the
    // unique_ptr keeps it.
    m_pStream = std::move(pStream);
    // The header zlib writes for a 15-bit window and this level (RFC 1950).
    const int nEffective = nLevel == Z_DEFAULT_COMPRESSION ? 6 : nLevel;
    const unsigned nLevelFlags = nEffective < 2 ? 0 : nEffective < 6 ? 1 : nEffective == 6 ? 2 : 3;
    unsigned nHeader = ((Z_DEFLATED + ((15 - 8) << 4)) << 8) | (nLevelFlags << 6);
    // Raises the header to a multiple of 31, which zlib readers check. The default level gives
    // 0x7880, remainder 3, so 28 is added: 0x789C. Level 1 gives 0x7800, remainder 30, and becomes
    // 0x7801.
    nHeader += 31 - nHeader % 31;
    m_arrHeader[0] = static_cast<BYTE>(nHeader >> 8);
    m_arrHeader[1] = static_cast<BYTE>(nHeader);
    m_nHeaderSent = 0;
    return TRUE;
}

// Resumes at m_nHeaderSent: a target with room for one byte gets the first header byte, and the
// next call writes the second.
int CDeflateStream::PutHeader(BYTE* pTarget, int nCapacity)
{
    int n = 0;
    while (m_nHeaderSent < 2 && n < nCapacity)
        pTarget[n++] = m_arrHeader[m_nHeaderSent++];
    return n;
}

void CDeflateStream::End()
{
    if (m_pStream)
        deflateEnd(m_pStream.get());
    m_pStream.reset();
    // 2 means no header is owed; a successful Init sets it back to 0.
    m_nHeaderSent = 2;
}

int CDeflateStream::Deflate(const BYTE* pSource, int nLength, BYTE* pTarget, int nCapacity)
{
    if (!m_pStream || nCapacity < 0)
        return -1;
    if (pSource && nLength > 0) {
        m_pStream->next_in = const_cast<Bytef*>(pSource);
        m_pStream->avail_in = static_cast<uInt>(nLength);
    }
    // With a capacity of 2 on a fresh stream the header fills the target, deflate reports
    // Z_BUF_ERROR, and 2 is returned while the input stays pending.
    const int nHeader = PutHeader(pTarget, nCapacity);
    m_pStream->next_out = pTarget + nHeader;
    m_pStream->avail_out = static_cast<uInt>(nCapacity - nHeader);
    const int nResult = deflate(m_pStream.get(), Z_SYNC_FLUSH);
    if (nResult != Z_OK)
        return nResult == Z_BUF_ERROR && nHeader > 0 ? nHeader : -1;
    return nCapacity - static_cast<int>(m_pStream->avail_out);
}

BOOL CDeflateStream::Compress(const void* pData, size_t nLength, std::vector<BYTE>& out)
{
    if (!m_pStream)
        return FALSE;
    if (m_nHeaderSent < 2) {
        BYTE arrHeader[2];
        out.insert(out.end(), arrHeader, arrHeader + PutHeader(arrHeader, 2));
    }
    const BYTE* p = static_cast<const BYTE*>(pData);
    // uInt counts are 32-bit: feed larger inputs in pieces, each flushed (still one valid stream).
    do {
        // An empty input still runs once, for the flush; 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        size_t nPiece = std::min<size_t>(nLength, 1u << 30);
        // Replaces the current input, so anything an earlier Deflate left pending must be drained
        // first.
        m_pStream->next_in = const_cast<Bytef*>(p);
        m_pStream->avail_in = static_cast<uInt>(nPiece);
        do {
            BYTE arrChunk[g_nZChunk];
            m_pStream->next_out = arrChunk;
            m_pStream->avail_out = g_nZChunk;
            int nResult = deflate(m_pStream.get(), Z_SYNC_FLUSH);
            out.insert(out.end(), arrChunk, arrChunk + (g_nZChunk - m_pStream->avail_out));
            if (nResult == Z_BUF_ERROR)
                break;  // nothing was left to write
            if (nResult != Z_OK)
                return FALSE;
        } while (m_pStream->avail_out == 0);
        p += nPiece;
        nLength -= nPiece;
    } while (nLength > 0);
    // The input belongs to the caller, so no pointer to it is kept after the call.
    m_pStream->next_in = nullptr;
    return TRUE;
}

ULONGLONG CDeflateStream::GetTotalIn() const { return m_pStream ? m_pStream->total_in : 0; }
// zlib counts only the raw deflate bytes, so the header bytes already handed out are added.
ULONGLONG CDeflateStream::GetTotalOut() const { return m_pStream ? m_pStream->total_out + m_nHeaderSent : 0; }

CInflateStream::CInflateStream() = default;
CInflateStream::~CInflateStream() { End(); }

BOOL CInflateStream::Init()
{
    End();
    auto pStream = std::make_unique<z_stream_s>();
    if (inflateInit2(pStream.get(), 15) != Z_OK)
        return FALSE;
    m_pStream = std::move(pStream);
    return TRUE;
}

void CInflateStream::End()
{
    if (m_pStream)
        inflateEnd(m_pStream.get());
    m_pStream.reset();
    m_strError = CStringA();
}

void CInflateStream::SetError(int nResult)
{
    // Each branch must leave a text that is not empty, because IsBroken tests just that.
    if (nResult == Z_STREAM_END)
        m_strError = "compressed stream ended";
    else if (m_pStream && m_pStream->msg)
        m_strError.Format("corrupt compressed data (%s)", m_pStream->msg);
    else
        m_strError.Format("decompression failed (zlib %d)", nResult);
}

int CInflateStream::Inflate(const BYTE* pSource, int nLength, BYTE* pTarget, int nCapacity)
{
    if (!m_pStream || nCapacity < 0 || IsBroken())
        return -1;
    if (pSource && nLength > 0) {
        m_pStream->next_in = const_cast<Bytef*>(pSource);
        m_pStream->avail_in = static_cast<uInt>(nLength);
    }
    m_pStream->next_out = pTarget;
    m_pStream->avail_out = static_cast<uInt>(nCapacity);
    int nResult = inflate(m_pStream.get(), Z_SYNC_FLUSH);
    // Can be 0 on success, for example when the input held only the two header bytes.
    if (nResult == Z_OK)
        return nCapacity - static_cast<int>(m_pStream->avail_out);
    if (nResult != Z_BUF_ERROR)
        SetError(nResult);  // a data error or the end of the stream is final; no progress is not
    return -1;
}

BOOL CInflateStream::Decompress(const void* pData, size_t nLength, std::vector<BYTE>& out)
{
    if (!m_pStream) {
        m_strError = "decompression stream not initialised";
        return FALSE;
    }
    if (IsBroken())
        return FALSE;
    const BYTE* p = static_cast<const BYTE*>(pData);
    do {
        size_t nPiece = std::min<size_t>(nLength, 1u << 30);
        m_pStream->next_in = const_cast<Bytef*>(p);
        m_pStream->avail_in = static_cast<uInt>(nPiece);
        for (;;) {
            BYTE arrChunk[g_nZChunk];
            m_pStream->next_out = arrChunk;
            m_pStream->avail_out = g_nZChunk;
            int nResult = inflate(m_pStream.get(), Z_SYNC_FLUSH);
            out.insert(out.end(), arrChunk, arrChunk + (g_nZChunk - m_pStream->avail_out));
            if (nResult == Z_BUF_ERROR)
                break;  // all input taken and nothing more to give
            if (nResult != Z_OK) {
                SetError(nResult);
                m_pStream->next_in = nullptr;
                m_pStream->avail_in = 0;
                return FALSE;
            }
            // A full chunk may mean more output is waiting inside zlib, even with all input taken.
            // 40000 bytes come out as 16384, 16384 and 7232, and the third, partly filled chunk
            // ends the loop.
            if (m_pStream->avail_in == 0 && m_pStream->avail_out != 0)
                break;
        }
        p += nPiece;
        nLength -= nPiece;
    } while (nLength > 0);
    m_pStream->next_in = nullptr;
    return TRUE;
}

ULONGLONG CInflateStream::GetTotalIn() const { return m_pStream ? m_pStream->total_in : 0; }
ULONGLONG CInflateStream::GetTotalOut() const { return m_pStream ? m_pStream->total_out : 0; }
