// CArchive: MFC's binary archive over a CFile, for models that travel in MFC archive form. Integers are
// little-endian; a CString is written as MFC writes a Unicode string (the Unicode tag, a growing length
// prefix, UTF-16LE code units) and read in that form or MFC's 8-bit form (ANSI code page).
//
// Reading never trusts a length from the data beyond the bytes present: a string is read in pieces, so
// a prefix that claims more than the file holds ends in CArchiveException::endOfFile, not in a large
// allocation.
#pragma once

#include <exception>

#include "platform/cstring.h"
#include "platform/types.h"

class CFile;
class COleDateTime;
class COleDateTimeSpan;

class CArchiveException : public std::exception {
public:
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none) : m_cause(cause) {}
    const char* what() const noexcept override { return "archive exception"; }
    // The cause as a sentence, for logs and error texts.
    CString GetErrorMessage() const;

    int m_cause;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* pFile, UINT nMode) : m_pFile(pFile), m_nMode(nMode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }

    // Raw bytes. Read returns what was there (fewer at the end); Write throws readOnly when loading.
    UINT Read(void* pBuffer, UINT nCount);
    void Write(const void* pBuffer, UINT nCount);

    CArchive& operator<<(BYTE by) { return WriteRaw(&by, sizeof(by)); }
    CArchive& operator<<(WORD w) { return WriteLe(w, sizeof(w)); }
    CArchive& operator<<(int32_t n) { return WriteLe(static_cast<uint32_t>(n), sizeof(n)); }
    CArchive& operator<<(uint32_t n) { return WriteLe(n, sizeof(n)); }
    CArchive& operator<<(int64_t n) { return WriteLe(static_cast<uint64_t>(n), sizeof(n)); }
    CArchive& operator<<(uint64_t n) { return WriteLe(n, sizeof(n)); }
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    // The status as a 4-byte integer, then the date (or the span in days) as a double.
    CArchive& operator<<(const COleDateTime& odt);
    CArchive& operator<<(const COleDateTimeSpan& odts);
    CArchive& operator<<(const CString& str);

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(int32_t& n);
    CArchive& operator>>(uint32_t& n);
    CArchive& operator>>(int64_t& n);
    CArchive& operator>>(uint64_t& n);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(COleDateTime& odt);
    CArchive& operator>>(COleDateTimeSpan& odts);
    CArchive& operator>>(CString& str);

    // Writes an 8-bit string in MFC's form (no Unicode tag); the text converted to the ANSI code page.
    void WriteStringA(const CString& str);

private:
    CArchive& WriteRaw(const void* p, UINT n);
    CArchive& WriteLe(uint64_t nValue, UINT nBytes);
    uint64_t ReadLe(UINT nBytes);
    void ReadExact(void* p, UINT n);
    void WriteLength(uint64_t nLength);
    // The length prefix; bUnicode tells which of MFC's two forms follows.
    uint64_t ReadLength(bool& bUnicode);

    CFile* m_pFile;
    UINT m_nMode;
};
