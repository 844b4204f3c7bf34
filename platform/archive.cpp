#include "platform/archive.h"

#include <bit>
#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/oledatetime.h"

CString CArchiveException::GetErrorMessage() const
{
    switch (m_cause) {
    case endOfFile: return u"Attempted to access an object beyond the end of the archive.";
    case badSchema: return u"The archive holds data of an unknown form or version.";
    case readOnly: return u"Attempted to write to an archive opened for loading.";
    case writeOnly: return u"Attempted to read from an archive opened for storing.";
    default: break;
    }
    CString str;
    str.Format(u"An archive error occurred (%d).", m_cause);
    return str;
}

namespace {
// Strings are read in pieces of this many units, so a false length costs at most one piece.
constexpr uint64_t kStringPiece = 4096;
}  // namespace

UINT CArchive::Read(void* pBuffer, UINT nCount)
{
    if (!IsLoading())
        throw CArchiveException(CArchiveException::writeOnly);
    UINT nDone = 0;
    while (nDone < nCount) {
        UINT nRead = m_pFile->Read(static_cast<BYTE*>(pBuffer) + nDone, nCount - nDone);
        if (nRead == 0)
            break;
        nDone += nRead;
    }
    return nDone;
}

void CArchive::Write(const void* pBuffer, UINT nCount)
{
    if (IsLoading())
        throw CArchiveException(CArchiveException::readOnly);
    if (nCount != 0)
        m_pFile->Write(pBuffer, nCount);
}

CArchive& CArchive::WriteRaw(const void* p, UINT n)
{
    Write(p, n);
    return *this;
}

CArchive& CArchive::WriteLe(uint64_t nValue, UINT nBytes)
{
    BYTE arr[8];
    for (UINT i = 0; i < nBytes; ++i)
        arr[i] = static_cast<BYTE>(nValue >> (8 * i));
    return WriteRaw(arr, nBytes);
}

void CArchive::ReadExact(void* p, UINT n)
{
    if (Read(p, n) != n)
        throw CArchiveException(CArchiveException::endOfFile);
}

uint64_t CArchive::ReadLe(UINT nBytes)
{
    BYTE arr[8];
    ReadExact(arr, nBytes);
    uint64_t nValue = 0;
    for (UINT i = 0; i < nBytes; ++i)
        nValue |= static_cast<uint64_t>(arr[i]) << (8 * i);
    return nValue;
}

CArchive& CArchive::operator>>(BYTE& by)
{
    by = static_cast<BYTE>(ReadLe(1));
    return *this;
}
CArchive& CArchive::operator>>(WORD& w)
{
    w = static_cast<WORD>(ReadLe(2));
    return *this;
}
CArchive& CArchive::operator>>(int32_t& n)
{
    n = static_cast<int32_t>(ReadLe(4));
    return *this;
}
CArchive& CArchive::operator>>(uint32_t& n)
{
    n = static_cast<uint32_t>(ReadLe(4));
    return *this;
}
CArchive& CArchive::operator>>(int64_t& n)
{
    n = static_cast<int64_t>(ReadLe(8));
    return *this;
}
CArchive& CArchive::operator>>(uint64_t& n)
{
    n = ReadLe(8);
    return *this;
}

void CArchive::WriteLength(uint64_t nLength)
{
    if (nLength < 0xFF) {
        *this << static_cast<BYTE>(nLength);
    } else if (nLength < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(nLength);
    } else if (nLength < 0xFFFFFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<uint32_t>(nLength);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<uint32_t>(0xFFFFFFFF)
              << nLength;
    }
}

uint64_t CArchive::ReadLength(bool& bUnicode)
{
    bUnicode = false;
    for (;;) {
        BYTE by;
        *this >> by;
        if (by < 0xFF)
            return by;
        WORD w;
        *this >> w;
        if (w == 0xFFFE) {
            // The Unicode tag; the real prefix follows, once.
            if (bUnicode)
                throw CArchiveException(CArchiveException::genericException);
            bUnicode = true;
            continue;
        }
        if (w < 0xFFFF)
            return w;
        uint32_t dw;
        *this >> dw;
        if (dw < 0xFFFFFFFF)
            return dw;
        uint64_t qw;
        *this >> qw;
        return qw;
    }
}

CArchive& CArchive::operator<<(const CString& str)
{
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    WriteLength(static_cast<uint64_t>(str.GetLength()));
    for (int i = 0; i < str.GetLength(); ++i)
        *this << static_cast<WORD>(str[i]);
    return *this;
}

void CArchive::WriteStringA(const CString& str)
{
    std::string strAnsi = Utf16ToAnsi(std::u16string_view(str.GetString(), static_cast<size_t>(str.GetLength())));
    WriteLength(strAnsi.size());
    Write(strAnsi.data(), static_cast<UINT>(strAnsi.size()));
}

CArchive& CArchive::operator>>(CString& str)
{
    bool bUnicode = false;
    uint64_t nLength = ReadLength(bUnicode);
    const UINT nUnit = bUnicode ? 2 : 1;
    std::string bytes;
    while (nLength > 0) {
        uint64_t nPiece = nLength < kStringPiece ? nLength : kStringPiece;
        size_t nOld = bytes.size();
        bytes.resize(nOld + static_cast<size_t>(nPiece * nUnit));
        ReadExact(bytes.data() + nOld, static_cast<UINT>(nPiece * nUnit));
        nLength -= nPiece;
    }
    if (!bUnicode) {
        str = CString::FromAnsi(bytes);
        return *this;
    }
    std::u16string strText(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < strText.size(); ++i)
        strText[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) | (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
    str = CString(strText.data(), static_cast<int>(strText.size()));
    return *this;
}

CArchive& CArchive::operator<<(float f)
{
    return WriteLe(std::bit_cast<uint32_t>(f), sizeof(f));
}

CArchive& CArchive::operator>>(float& f)
{
    f = std::bit_cast<float>(static_cast<uint32_t>(ReadLe(sizeof(f))));
    return *this;
}

CArchive& CArchive::operator<<(double d)
{
    return WriteLe(std::bit_cast<uint64_t>(d), sizeof(d));
}

CArchive& CArchive::operator>>(double& d)
{
    d = std::bit_cast<double>(ReadLe(sizeof(d)));
    return *this;
}

CArchive& CArchive::operator<<(const COleDateTime& odt)
{
    return *this << static_cast<int32_t>(odt.GetStatus()) << static_cast<double>(odt.m_dt);
}

CArchive& CArchive::operator>>(COleDateTime& odt)
{
    int32_t nStatus = 0;
    double d = 0.0;
    *this >> nStatus >> d;
    odt.m_dt = d;
    // A status the type does not have reads as invalid rather than as a value outside the enumeration.
    const bool bKnown = nStatus >= COleDateTime::error && nStatus <= COleDateTime::null;
    odt.SetStatus(bKnown ? static_cast<COleDateTime::DateTimeStatus>(nStatus) : COleDateTime::invalid);
    return *this;
}

CArchive& CArchive::operator<<(const COleDateTimeSpan& odts)
{
    return *this << static_cast<int32_t>(odts.GetStatus()) << static_cast<double>(odts.m_span);
}

CArchive& CArchive::operator>>(COleDateTimeSpan& odts)
{
    int32_t nStatus = 0;
    double d = 0.0;
    *this >> nStatus >> d;
    odts.m_span = d;
    const bool bKnown = nStatus >= COleDateTimeSpan::error && nStatus <= COleDateTimeSpan::null;
    odts.SetStatus(bKnown ? static_cast<COleDateTimeSpan::DateTimeSpanStatus>(nStatus) : COleDateTimeSpan::invalid);
    return *this;
}
