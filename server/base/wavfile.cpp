/*
 * Reads, joins and writes RIFF/WAVE sound held whole in memory. Reading walks the chunks and keeps
 * just the format fields and the sound bytes, so other chunks are lost when the file is written
 * again. Appending cuts a stretch given in milliseconds out of another object's sound, in whole
 * sample blocks. The disk changes only in Write, which builds the complete image first and swaps
 * it in through a temporary file.
 */
#include "server/base/wavfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters.
DWORD ReadLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD ReadLE16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

void PutLE32(std::vector<BYTE>& vec, DWORD n)
{
    for (int i = 0; i < 4; ++i) vec.push_back(static_cast<BYTE>(n >> (8 * i)));
}

void PutLE16(std::vector<BYTE>& vec, WORD n)
{
    vec.push_back(static_cast<BYTE>(n));
    vec.push_back(static_cast<BYTE>(n >> 8));
}

void PutTag(std::vector<BYTE>& vec, const char* pszTag)
{
    vec.insert(vec.end(), pszTag, pszTag + 4);
}

}  // namespace

void CWavFile::ReadImage(const BYTE* pData, size_t nBytes)
{
    if (!pData || nBytes < 12 || std::memcmp(pData, "RIFF", 4) != 0 || std::memcmp(pData + 8, "WAVE", 4) != 0)
        throw CWavFileException(CString(u"not a RIFF/WAVE image"));
    bool bFormat = false;
    bool bData = false;
    // The chunks as they come; a size beyond the image is cut to what is there.
    for (size_t nPos = 12; nPos + 8 <= nBytes && !bData;) {
        const BYTE* pChunk = pData + nPos;
        // The loop condition guarantees the 8 header bytes, so the subtraction cannot wrap. In an
        // image of 100 bytes, a chunk at 36 that claims 500 is cut to 56.
        const size_t nSize = std::min<size_t>(ReadLE32(pChunk + 4), nBytes - nPos - 8);
        if (std::memcmp(pChunk, "fmt ", 4) == 0) {
            // The last field read below ends 16 bytes into the chunk's content.
            if (nSize < 16)
                throw CWavFileException(CString(u"format chunk too short"));
            m_nFormatTag = ReadLE16(pChunk + 8);
            m_nChannels = ReadLE16(pChunk + 10);
            m_nSampleRate = ReadLE32(pChunk + 12);
            m_nBitsPerSample = ReadLE16(pChunk + 22);
            bFormat = true;
        } else if (std::memcmp(pChunk, "data", 4) == 0) {
            if (!bFormat)
                throw CWavFileException(CString(u"sound data before the format"));
            m_vecData.assign(pChunk + 8, pChunk + 8 + nSize);
            bData = true;
        }
        // Chunks start at even offsets and the pad byte is not part of the size: a size of 5
        // advances by 14.
        nPos += 8 + nSize + (nSize & 1);
    }
    if (!bFormat || !bData)
        throw CWavFileException(CString(u"format or sound data missing"));
    if (m_nChannels == 0 || m_nBitsPerSample == 0)
        throw CWavFileException(CString(u"no channels or no sample size"));
}

void CWavFile::ReadFile()
{
    const std::string strPath = m_strPath.ToUtf8();
    std::ifstream file(strPath, std::ios::binary);
    if (!file) {
        // A missing file is no failure: the object stays as it was, ready to be filled and written
        // as a new file.
        if (errno == ENOENT) return;
        throw CWavFileException(CString::FromUtf8(std::strerror(errno)));
    }
    const std::vector<BYTE> vecImage((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ReadImage(vecImage.data(), vecImage.size());
}

void CWavFile::Append(const CWavFile& source, LONG nOffsetMs, LONG nDurationMs)
{
    // An object without sound takes on whatever format the source has; one with sound accepts only
    // the same format.
    if (HasData() && (m_nFormatTag != source.m_nFormatTag || m_nChannels != source.m_nChannels ||
                      m_nSampleRate != source.m_nSampleRate || m_nBitsPerSample != source.m_nBitsPerSample))
        throw CWavFileException(CString(u"Can't concatenate waves with different format tags"));
    m_nFormatTag = source.m_nFormatTag;
    m_nChannels = source.m_nChannels;
    m_nSampleRate = source.m_nSampleRate;
    m_nBitsPerSample = source.m_nBitsPerSample;
    const LONGLONG nRate = source.GetByteRate();
    const LONGLONG nPerMs = nRate / 1000;
    const LONGLONG nSize = static_cast<LONGLONG>(source.m_vecData.size());
    // At least 1, so that the remainders below never divide by zero.
    const LONGLONG nBlock = std::max<LONGLONG>(source.GetBlockAlign(), 1);
    LONGLONG nStart = static_cast<LONGLONG>(nOffsetMs) * nPerMs;
    // A start up to one second of sound past the end is tolerated and pulled back to the end;
    // beyond that it is an error.
    if (nStart > nSize + nRate)
        throw CWavFileException(CString(u"Can't concatenate waves where offset is bigger then datasize"));
    nStart = std::min(nStart, nSize);
    // Starting inside a block would mix up channels or sample bytes: with blocks of 4, byte 8002
    // becomes 8000.
    nStart -= nStart % nBlock;
    LONGLONG nLength = nSize - nStart;
    // -1 takes everything from the start position to the end of the source.
    if (nDurationMs != -1) {
        nLength = static_cast<LONGLONG>(nDurationMs) * nPerMs;
        if (nStart + nLength > nSize + nRate)
            throw CWavFileException(CString(u"Can't concatenate waves where duration is bigger then datasize - offset"));
        nLength = std::min(nLength, nSize - nStart);
    }
    // A negative duration other than -1 ends up here as nothing to append.
    nLength = std::max<LONGLONG>(nLength, 0);
    nLength -= nLength % nBlock;
    m_vecData.insert(m_vecData.end(), source.m_vecData.begin() + nStart, source.m_vecData.begin() + nStart + nLength);
}

// The path is not copied, so a later Write still goes to this object's own file.
void CWavFile::CopySoundData(const CWavFile& source)
{
    m_nFormatTag = source.m_nFormatTag;
    m_nChannels = source.m_nChannels;
    m_nSampleRate = source.m_nSampleRate;
    m_nBitsPerSample = source.m_nBitsPerSample;
    m_vecData = source.m_vecData;
}

void CWavFile::Write() const
{
    // Sample sizes round up to whole bytes: 12 bits in 2 channels give a block of 4.
    const WORD nBlockAlign = static_cast<WORD>(m_nChannels * ((m_nBitsPerSample + 7) / 8));
    std::vector<BYTE> vecImage;
    vecImage.reserve(44 + m_vecData.size() + 1);
    PutTag(vecImage, "RIFF");
    // 36 is the WAVE tag (4), the format chunk (24) and the data header (8). The pad byte counts
    // here but not in the data size: 5 sound bytes give 42 here and 5 there.
    PutLE32(vecImage, static_cast<DWORD>(36 + m_vecData.size() + (m_vecData.size() & 1)));
    PutTag(vecImage, "WAVE");
    PutTag(vecImage, "fmt ");
    PutLE32(vecImage, 16);
    PutLE16(vecImage, m_nFormatTag);
    PutLE16(vecImage, m_nChannels);
    PutLE32(vecImage, m_nSampleRate);
    PutLE32(vecImage, m_nSampleRate * nBlockAlign);
    PutLE16(vecImage, nBlockAlign);
    PutLE16(vecImage, m_nBitsPerSample);
    PutTag(vecImage, "data");
    PutLE32(vecImage, static_cast<DWORD>(m_vecData.size()));
    vecImage.insert(vecImage.end(), m_vecData.begin(), m_vecData.end());
    if (m_vecData.size() & 1)
        vecImage.push_back(0);

    const std::string strPath = m_strPath.ToUtf8();
    // The temporary file lies beside the target, so the rename replaces it in one step and a
    // failed write leaves the old file intact.
    const std::string strTemp = strPath + ".tmp";
    {
        std::ofstream file(strTemp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(vecImage.data()), static_cast<std::streamsize>(vecImage.size()));
        // Closed before the test, because errors in flushing the last bytes show up only then.
        file.close();
        if (!file) {
            std::remove(strTemp.c_str());
            throw CWavFileException(CString(u"the file cannot be written"));
        }
    }
    if (std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
        std::remove(strTemp.c_str());
        throw CWavFileException(CString(u"the file cannot be replaced"));
    }
}
