/*
 * Reads and writes text files in UTF-16 little endian, UTF-8 or the ANSI code page, with UTF-16
 * strings on the caller's side. Open settles the encoding from the flags or the byte order mark
 * and rewinds; ReadString then steps over the mark, reads a raw line and converts it. WriteString
 * puts the mark in front at position 0 and encodes the text before writing it. m_bSkipBOM tells
 * ReadString that a mark may still lie ahead.
 */
#include "infra/util/stdiofileex.h"

#include <climits>

#include "platform/codepage.h"
#include "platform/debug.h"
#include "platform/trace.h"

namespace {

constexpr size_t LINE_BUFFER_UNITS = 4096;

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Returns the number replaced.
int ReplaceLoneSurrogates(std::u16string& str)
{
    int nReplaced = 0;
    for (size_t i = 0; i < str.size(); ++i) {
        // A high unit followed by a low one is a valid pair; stepping over both keeps the low half
        // from being taken for a lone one.
        if (IsHighSurrogate(str[i]) && i + 1 < str.size() && IsLowSurrogate(str[i + 1])) {
            ++i;
            continue;
        }
        if (IsHighSurrogate(str[i]) || IsLowSurrogate(str[i])) {
            str[i] = 0xFFFD;
            ++nReplaced;
        }
    }
    return nReplaced;
}

}  // namespace

CStdioFileEx::CStdioFileEx()
{
    m_strWideLine.reserve(LINE_BUFFER_UNITS);
    m_strByteLine.reserve(LINE_BUFFER_UNITS);
}

CStdioFileEx::CStdioFileEx(LPCTSTR pszFileName, UINT nOpenFlags) : CStdioFileEx()
{
    CFileException error;
    if (!CFile::Open(pszFileName, nOpenFlags, &error))
        throw error;
    m_nFlags = nOpenFlags;
}

BOOL CStdioFileEx::Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_bIsUnicodeText = false;
    const bool bWriting = (nOpenFlags & (modeWrite | modeReadWrite)) != 0;
    ASSERT(!(nOpenFlags & modeWriteUtf16) || bWriting);
    if (nOpenFlags & modeWriteUtf16)
        m_bIsUnicodeText = true;
    nOpenFlags = (nOpenFlags & ~static_cast<UINT>(typeText)) | typeBinary;
    // m_nFlags keeps modeWriteUtf16 because WriteString tests it, while CFile::Open gets the flags
    // without that bit.
    m_nFlags = nOpenFlags;
    if (!CFile::Open(pszFileName, nOpenFlags & ~modeWriteUtf16, pError))
        return FALSE;

    if (!(nOpenFlags & (modeCreate | modeWrite))) {
        BYTE arrMark[3] = {};
        UINT nRead = Read(arrMark, 2);
        m_bIsUnicodeText = nRead == 2 && arrMark[0] == 0xFF && arrMark[1] == 0xFE;
        CFile::Seek(0, begin);
        // A code page already chosen wins over the UTF-8 mark; only -1 lets the mark decide.
        if (!m_bIsUnicodeText && m_nCodePage == -1) {
            nRead = Read(arrMark, 3);
            if (nRead == 3 && arrMark[0] == 0xEF && arrMark[1] == 0xBB && arrMark[2] == 0xBF)
                m_nCodePage = CP_UTF8;
            CFile::Seek(0, begin);
        }
        m_bSkipBOM = true;
    }
    return TRUE;
}

// True for an empty line; false when no whole unit was read or after a read error, which drops the
// part already read. getc_unlocked takes no lock on the stream, so two threads must not read
// through one object at once.
bool CStdioFileEx::ReadLineUtf16(std::u16string& strLine)
{
    strLine.clear();
    bool bAny = false;
    for (;;) {
        int nLow = getc_unlocked(m_pStream);
        if (nLow == EOF)
            break;
        int nHigh = getc_unlocked(m_pStream);
        if (nHigh == EOF)
            break;  // half a unit at the end is no character
        bAny = true;
        const char16_t ch = static_cast<char16_t>(nLow | (nHigh << 8));
        // Comparing whole units matters: the bytes 0A 01 are U+010A and do not end the line, 0A 00
        // does.
        if (ch == u'\n')
            break;
        strLine.push_back(ch);
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        return false;
    }
    return bAny;
}

bool CStdioFileEx::ReadLine8(std::string& strLine)
{
    strLine.clear();
    bool bAny = false;
    int ch;
    while ((ch = getc_unlocked(m_pStream)) != EOF) {
        bAny = true;
        if (ch == '\n')
            break;
        strLine.push_back(static_cast<char>(ch));
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        return false;
    }
    return bAny;
}

BOOL CStdioFileEx::ReadString(CString& rString)
{
    ASSERT(m_pStream);
    rString.Empty();
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    if (m_bSkipBOM && GetPosition() == 0) {
        if (m_bIsUnicodeText) {
            BYTE arrMark[2];
            Read(arrMark, 2);
        } else if (IsUtf8()) {
            BYTE arrMark[3] = {};
            UINT nRead = Read(arrMark, 3);
            // The code page may be UTF-8 without a mark in the file; the bytes just taken are then
            // text and must be read again.
            if (nRead != 3 || arrMark[0] != 0xEF || arrMark[1] != 0xBB || arrMark[2] != 0xBF)
                CFile::Seek(0, begin);
        }
    }
    bool bRead;
    if (m_bIsUnicodeText) {
        bRead = ReadLineUtf16(m_strWideLine);
        if (bRead && ReplaceLoneSurrogates(m_strWideLine) > 0)
            TRACE(u"Lone surrogate in UTF-16 file %s replaced by U+FFFD\n", m_strFileName.GetString());
    } else {
        bRead = ReadLine8(m_strByteLine);
        if (bRead) {
            m_strWideLine = IsUtf8() ? Utf8ToUtf16(m_strByteLine) : AnsiToUtf16(m_strByteLine);
        }
    }
    if (!bRead)
        return FALSE;
    // The line readers remove only the line feed; this takes the carriage return of a CR LF
    // ending.
    if (!m_strWideLine.empty() && m_strWideLine.back() == u'\r')
        m_strWideLine.pop_back();
    rString = CString(std::u16string_view(m_strWideLine));
    // Later lines need no position check; Seek sets the flag again, so that a return to the start
    // skips the mark once more.
    m_bSkipBOM = false;
    return TRUE;
}

LPTSTR CStdioFileEx::ReadString(LPTSTR pszBuffer, UINT nMax)
{
    ASSERT(!"CStdioFileEx::ReadString into a buffer is not supported");
    return CStdioFile::ReadString(pszBuffer, nMax);
}

void CStdioFileEx::WriteString(LPCTSTR pszText)
{
    const std::u16string_view svText(pszText ? pszText : u"");
    // The text goes out with no line end added; even an empty or null one gets the mark written at
    // position 0.
    if (m_bWriteBOM && GetPosition() == 0) {
        if (m_nFlags & modeWriteUtf16) {
            static const BYTE s_arrMark[] = {0xFF, 0xFE};
            Write(s_arrMark, 2);
        } else if (IsUtf8()) {
            static const BYTE s_arrMark[] = {0xEF, 0xBB, 0xBF};
            Write(s_arrMark, 3);
        }
    }
    if (m_nFlags & modeWriteUtf16) {
        m_strByteLine.clear();
        // Low byte first, to match the mark FF FE: U+20AC becomes AC 20.
        for (char16_t ch : svText) {
            m_strByteLine.push_back(static_cast<char>(ch & 0xFF));
            m_strByteLine.push_back(static_cast<char>(ch >> 8));
        }
    } else if (IsUtf8()) {
        m_strByteLine = Utf16ToUtf8(svText);  // a lone surrogate becomes U+FFFD
    } else {
        m_strByteLine.clear();
        AppendUtf16ToAnsi(m_strByteLine, svText, m_chDefault);
    }
    // Write takes its count as UINT, and the cast below would silently shorten a larger buffer.
    if (m_strByteLine.size() > UINT_MAX)
        ThrowError(CFileException::genericException, 0);
    Write(m_strByteLine.data(), static_cast<UINT>(m_strByteLine.size()));
}

ULONGLONG CStdioFileEx::Seek(LONGLONG lOffset, UINT nFrom)
{
    m_bSkipBOM = true;
    if (!m_pStream || lOffset < INT_MIN || lOffset > INT_MAX)
        ThrowError(CFileException::badSeek, 0);
    return CFile::Seek(lOffset, nFrom);
}

ULONGLONG CStdioFileEx::GetLength() const
{
    return CFile::GetLength();
}

ULONGLONG CStdioFileEx::GetPosition() const
{
    return CFile::GetPosition();
}

ULONGLONG CStdioFileEx::GetCharacterCount() const
{
    if (!m_pStream)
        return 0;
    const ULONGLONG nLength = GetLength();
    // The two bytes of the mark do not count: 10 bytes give 4 units, a surrogate pair being two.
    // For other files the result is the byte length, which for UTF-8 can exceed the number of
    // characters.
    if (m_bIsUnicodeText)
        return nLength >= 2 ? (nLength - 2) / 2 : 0;
    return nLength;
}

bool CStdioFileEx::IsUtf16File(const CString& strPath)
{
    CFile file;
    if (!file.Open(strPath, modeRead | typeBinary))
        return false;
    BYTE arrMark[2] = {};
    try {
        return file.Read(arrMark, 2) == 2 && arrMark[0] == 0xFF && arrMark[1] == 0xFE;
    } catch (const CFileException&) {
        return false;
    }
}

UINT CStdioFileEx::GetUserAnsiCodePage()
{
    return GetAnsiCodePage();
}
