// zlib streams of a socket connection: one deflate stream per sending direction, flushed to a byte
// boundary after every send (sync flush) and never finished, and the inflate stream of the receiving
// direction, fed with whatever the network delivers.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct z_stream_s;

class CDeflateStream {
public:
    CDeflateStream();
    ~CDeflateStream();
    CDeflateStream(const CDeflateStream&) = delete;
    CDeflateStream& operator=(const CDeflateStream&) = delete;

    // zlib wrapper, 15-bit window, memory level 8, default strategy; a stream in use is ended first.
    // The stream is never finished, so its Adler-32 trailer is never sent: raw deflate with the zlib
    // header written here gives the same bytes without a checksum over everything sent.
    BOOL Init(int nLevel = -1);
    void End();
    BOOL IsOpen() const { return m_pStream != nullptr; }

    // One deflate step with a sync flush into the target: bytes written, or -1 on any zlib result but
    // success (no stream, no progress possible, ...). pSource with nLength > 0 becomes the next input;
    // nullptr goes on with input still pending, which must stay valid until then.
    int Deflate(const BYTE* pSource, int nLength, BYTE* pTarget, int nCapacity);
    // All of the input, completed by a sync flush (ends with 00 00 FF FF), appended to out: whatever one
    // send gives leaves with it. FALSE on a zlib error.
    BOOL Compress(const void* pData, size_t nLength, std::vector<BYTE>& out);

    ULONGLONG GetTotalIn() const;
    ULONGLONG GetTotalOut() const;

private:
    // Writes what is left of the header into the target: the bytes written.
    int PutHeader(BYTE* pTarget, int nCapacity);

    std::unique_ptr<z_stream_s> m_pStream;
    BYTE m_arrHeader[2] = {};
    int m_nHeaderSent = 2;
};

class CInflateStream {
public:
    CInflateStream();
    ~CInflateStream();
    CInflateStream(const CInflateStream&) = delete;
    CInflateStream& operator=(const CInflateStream&) = delete;

    BOOL Init();  // zlib wrapper, 15-bit window; a stream in use is ended first
    void End();
    BOOL IsOpen() const { return m_pStream != nullptr; }

    // One inflate step with a sync flush: bytes written, or -1 when zlib reports no progress possible
    // (nothing pending), a data error or the end of the stream. pSource as for Deflate.
    int Inflate(const BYTE* pSource, int nLength, BYTE* pTarget, int nCapacity);
    // All of the input (any piece of the stream, down to single bytes), with everything it releases
    // appended to out. FALSE on corrupt data or a finished stream; the stream stays broken then
    // (every later call fails too) and GetErrorText says why.
    BOOL Decompress(const void* pData, size_t nLength, std::vector<BYTE>& out);

    BOOL IsBroken() const { return !m_strError.IsEmpty(); }
    const CStringA& GetErrorText() const { return m_strError; }
    ULONGLONG GetTotalIn() const;
    ULONGLONG GetTotalOut() const;

private:
    void SetError(int nResult);

    std::unique_ptr<z_stream_s> m_pStream;
    CStringA m_strError;
};
