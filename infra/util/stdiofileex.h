// CStdioFileEx: the line-oriented text file. Reads and writes UTF-16 little-endian or 8-bit text (the
// ANSI code page, or UTF-8 as code page 65001), detects and writes byte-order marks, reads lines of
// any length and reports 64-bit positions.
//
// Byte-order marks found by Open on a file opened for reading:
//   FF FE     UTF-16 little-endian
//   EF BB BF  UTF-8 (code page 65001), when no code page was set
//   other     8-bit in the code page set, else the ANSI code page (FE FF, big-endian, is not a mark)
// A lone surrogate read from a UTF-16 file becomes U+FFFD, as malformed 8-bit text does.
#pragma once

#include <string>

#include "platform/file.h"

class CStdioFileEx : public CStdioFile {
public:
    // Makes the file UTF-16 for writing (beside the CFile open flags).
    static constexpr UINT modeWriteUtf16 = 0x200000;
    static constexpr int CP_UTF8 = 65001;

    CStdioFileEx();
    // Opens at once, without flag adjustment or mark detection; throws CFileException on failure.
    CStdioFileEx(LPCTSTR pszFileName, UINT nOpenFlags);
    ~CStdioFileEx() override = default;

    BOOL Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // The line without its line end (LF, and one CR before it); false with an empty text at the end.
    BOOL ReadString(CString& rString) override;
    // Not supported: reads without conversion like the base class.
    LPTSTR ReadString(LPTSTR pszBuffer, UINT nMax) override;
    // Writes the text, after a byte-order mark when at position 0; the caller supplies line ends.
    void WriteString(LPCTSTR pszText) override;
    // Offsets outside the signed 32-bit range are refused (bad seek). Re-arms the skipping of the mark.
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;

    // Characters of the file: for UTF-16 the length less the mark, halved; otherwise bytes.
    ULONGLONG GetCharacterCount() const;
    // -1 (the initial value) = the ANSI code page; 65001 = UTF-8. Other single-byte pages are read and
    // written as the process's ANSI code page, the only one the platform converts.
    void SetCodePage(int nCodePage) { m_nCodePage = nCodePage; }
    int GetCodePage() const { return m_nCodePage; }
    // Written in place of characters the code page cannot hold (not for UTF-8).
    void SetDefaultChar(char chDefault) { m_chDefault = chDefault; }
    void SetWriteByteOrderMark(bool bWrite) { m_bWriteBOM = bWrite; }
    bool IsFileUnicodeText() const { return m_bIsUnicodeText; }

    static bool IsUtf16File(const CString& strPath);
    static UINT GetUserAnsiCodePage();

private:
    bool ReadLineUtf16(std::u16string& strLine);
    bool ReadLine8(std::string& strLine);
    bool IsUtf8() const { return m_nCodePage == CP_UTF8; }

    bool m_bIsUnicodeText = false;
    UINT m_nFlags = 0;
    int m_nCodePage = -1;
    char m_chDefault = '#';
    bool m_bWriteBOM = true;
    bool m_bSkipBOM = true;
    // Line buffers kept with the file, so ordinary lines need no allocation.
    std::u16string m_strWideLine;
    std::string m_strByteLine;
};
