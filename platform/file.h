// CFile and CStdioFile: binary files with the MFC open flags, over a buffered stdio stream. Failures of
// reads, writes and seeks throw CFileException (by value); Open reports its failure through the result
// and the optional exception record. Share modes are accepted and not enforced (Linux has no mandatory
// locks); files are never inherited by child programs.
#pragma once

#include <string>
#include <string_view>

#include <cstdio>
#include <exception>

#include "platform/cstring.h"
#include "platform/types.h"

class CFileException : public std::exception {
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException() = default;
    CFileException(int cause, LONG lOsError, const CString& strFileName)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}
    const char* what() const noexcept override { return "file exception"; }
    // "<cause text>: <file name>".
    CString GetErrorMessage() const;
    // The cause and the Windows error code for an errno value.
    static int CauseFromErrno(int nErrno);
    static LONG OsErrorFromErrno(int nErrno);

    int m_cause = none;
    LONG m_lOsError = 0;  // Windows error code
    CString m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens at once; throws CFileException on failure.
    CFile(LPCTSTR pszFileName, UINT nOpenFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual void Close();
    virtual UINT Read(void* pBuffer, UINT nCount);
    virtual void Write(const void* pBuffer, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOffset, UINT nFrom);
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    // Closes without raising errors.
    virtual void Abort();
    // A second, separately owned file object on the same open file; throws CFileException on failure.
    virtual CFile* Duplicate() const;
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }

    virtual bool IsOpen() const { return m_pStream != nullptr; }
    const CString& GetFilePath() const { return m_strFileName; }
    // Names the file for its readers (a cached resource written into a memory file).
    void SetFilePath(const CString& strPath) { m_strFileName = strPath; }
    // The last component of the path.
    CString GetFileName() const;
    FILE* GetStream() const { return m_pStream; }

protected:
    [[noreturn]] void ThrowError(int nCause, int nErrno) const;

    FILE* m_pStream = nullptr;
    CString m_strFileName;
};

// Text lines in the ANSI code page; no conversion of line ends (files are binary).
class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(LPCTSTR pszFileName, UINT nOpenFlags) : CFile(pszFileName, nOpenFlags) {}

    // The line without its line feed; false at the end of the file.
    virtual BOOL ReadString(CString& rString);
    // At most nMax - 1 characters up to and including the line feed, zero-terminated; null at the end.
    virtual LPTSTR ReadString(LPTSTR pszBuffer, UINT nMax);
    virtual void WriteString(LPCTSTR pszText);
};

// Writes a file whole or not at all: a temporary file beside it with the given permissions, on the disk
// before it is renamed over the path, and the folder's entry on the disk after. 0, or the system's error
// code (nothing is left behind then, and a file that was there stays as it was).
int WriteFileWhole(const std::string& strPath, std::string_view data, unsigned int nPermissions);

// Creates a new file and writes the bytes into it; a file already at the path is never written over. 0,
// or the system's error code (a partly written file is removed then).
int WriteNewFile(const std::string& strPath, const void* pData, size_t nSize);

// The mode of a file that holds the installation's data (databases and their journals, logs): its owner's
// alone, 0600, or 0640 when its folder has the set-group-id bit, the administrator's sign that the folder's
// group may read it.
unsigned int GetPrivateFileMode(const std::string& strPath);
// Opens the file with open(2)'s flags; a file this call creates gets GetPrivateFileMode whatever the
// umask. The descriptor, or -1 with errno set.
int OpenPrivateFile(const std::string& strPath, int nFlags);

// Takes from a file that holds the installation's data what its mode grants beyond GetPrivateFileMode,
// never adding a right: a log or database an older install made 0644 becomes 0600 (0640 in a
// set-group-id folder). fd is the open file, or -1 to go by the path, which then is neither followed
// through a symbolic link nor opened for reading or writing (a descriptor of the file closed here would
// drop the locks this process holds on it). A path that names nothing, a file that is not a regular one
// and one this process's user does not own are left alone. 0, or the system's error code when the mode
// could not be changed, which it also reports on standard error as a warning naming the file (the log
// itself or a layer below it is the caller).
int RestrictPrivateFileMode(int fd, const std::string& strPath);

// A write past the process's file-size limit (RLIMIT_FSIZE) then fails with EFBIG, like any other write
// error, instead of ending the process by SIGXFSZ. Process-wide; a handler the program installed itself
// is kept. Programs started later get the default back (Spawn).
void IgnoreFileSizeLimitSignal();
