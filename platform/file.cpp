/*
 * Wraps the system's file calls in two layers. The free functions work on descriptors and report
 * errno values, with care for permissions, partial writes and what survives a crash. The CFile
 * classes keep one stdio stream each: Open makes a descriptor and hands it to fdopen, and later
 * operations run on that stream until Close, Abort or the destructor ends it. Their failures go
 * through ThrowError, which adds the file name and a Windows error code, while Open fills in the
 * caller's record instead.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace {

const char16_t* CauseText(int nCause)
{
    // Indexed by the causes of CFileException, so the order must follow that enum from none (0) to
    // endOfFile (14).
    static const char16_t* const s_arrTexts[] = {
        u"No error",          u"Unspecified error", u"File not found",      u"Bad path",
        u"Too many open files", u"Access denied",   u"Invalid file",        u"Cannot remove current folder",
        u"Folder full",       u"Bad seek",          u"Hardware I/O error",  u"Sharing violation",
        u"Lock violation",    u"Disk full",         u"End of file",
    };
    return nCause >= 0 && nCause < static_cast<int>(_countof(s_arrTexts)) ? s_arrTexts[nCause] : s_arrTexts[1];
}

}  // namespace

CString CFileException::GetErrorMessage() const
{
    CString str;
    str.Format(u"%s: %s", CauseText(m_cause), m_strFileName.GetString());
    return str;
}

int CFileException::CauseFromErrno(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
    }
}

LONG CFileException::OsErrorFromErrno(int nErrno)
{
    switch (nErrno) {
    // ThrowError is called with 0 where no system call failed, as for a file that is not open.
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 87;
    case ESPIPE: return 132;  // ERROR_SEEK_ON_DEVICE
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 112;   // ERROR_DISK_FULL
    case EEXIST: return 80;
    default: return 31;       // ERROR_GEN_FAILURE
    }
}

int WriteFileWhole(const std::string& strPath, std::string_view data, unsigned int nPermissions)
{
    // The temporary file lies in the target's folder because rename replaces a file in one step
    // only within one file system. mkostemp writes the real name over the X's in strTemp.
    std::string strTemp = strPath + ".XXXXXX";
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // mkostemp creates the file as 0600; fchmod then sets the wanted mode regardless of the umask.
    int nFailure = fchmod(fd, static_cast<mode_t>(nPermissions)) == 0 ? 0 : errno;
    for (size_t nDone = 0; nFailure == 0 && nDone < data.size();) {
        // write may take only a part: if 6 of 10 bytes went out, the next round starts at offset 6
        // with 4 left. A result of 0 counts as EIO, or the loop could spin forever.
        const ssize_t w = write(fd, data.data() + nDone, data.size() - nDone);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) nFailure = w < 0 ? errno : EIO;
        else nDone += static_cast<size_t>(w);
    }
    // The data must be on the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (nFailure == 0 && fsync(fd) != 0) nFailure = errno;
    if (close(fd) != 0 && nFailure == 0) nFailure = errno;
    if (nFailure == 0 && rename(strTemp.c_str(), strPath.c_str()) != 0) nFailure = errno;
    if (nFailure != 0) {
        unlink(strTemp.c_str());
        return nFailure;
    }
    // The rename lasts once the folder's entry is on the disk too.
    const size_t nSlash = strPath.rfind('/');
    const std::string strFolder = nSlash == std::string::npos ? std::string(".") : strPath.substr(0, nSlash + 1);
    const int fdFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        // The new content is already in place under its name, so a failure here does not change
        // the result.
        fsync(fdFolder);
        close(fdFolder);
    }
    return 0;
}

unsigned int GetPrivateFileMode(const std::string& strPath)
{
    const size_t nSlash = strPath.rfind('/');
    // A file directly under the root keeps "/" as its folder: "/a.db" gives "/", while "/var/a.db"
    // gives "/var".
    const std::string strFolder = nSlash == std::string::npos ? std::string(".") : strPath.substr(0, nSlash == 0 ? 1 : nSlash);
    struct stat st {};
    if (stat(strFolder.c_str(), &st) == 0 && (st.st_mode & S_ISGID) != 0) return 0640;
    return 0600;
}

int OpenPrivateFile(const std::string& strPath, int nFlags)
{
    const mode_t nMode = static_cast<mode_t>(GetPrivateFileMode(strPath));
    if ((nFlags & O_CREAT) == 0) return open(strPath.c_str(), nFlags);
    // Made here or found: only a file this call made gets the mode (an existing one keeps the one its
    // administrator gave it).
    int fd = open(strPath.c_str(), (nFlags | O_EXCL) & ~O_TRUNC, nMode);
    if (fd >= 0) {
        // The umask has cut down the mode given to open, so it is set again. errno is saved
        // because close and unlink may change it.
        if (fchmod(fd, nMode) != 0) {
            const int nError = errno;
            close(fd);
            unlink(strPath.c_str());
            errno = nError;
            return -1;
        }
        return fd;
    }
    // Without O_CREAT the second open cannot make a file with another mode if the found one has
    // just vanished; it fails instead. O_TRUNC still applies here if the caller gave it.
    if (errno != EEXIST || (nFlags & O_EXCL) != 0) return -1;
    return open(strPath.c_str(), nFlags & ~O_CREAT);
}

int WriteNewFile(const std::string& strPath, const void* pData, size_t nSize)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Returns before the unlink below, so a file that was already at the path is not removed.
    if (fd < 0) return errno;
    const char* p = static_cast<const char*>(pData);
    int nError = 0;
    while (nSize > 0) {
        const ssize_t n = write(fd, p, nSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            nError = errno;
            break;
        }
        p += n;
        nSize -= static_cast<size_t>(n);
    }
    if (close(fd) != 0 && nError == 0) nError = errno;
    if (nError != 0) unlink(strPath.c_str());
    return nError;
}

int RestrictPrivateFileMode(int fd, const std::string& strPath)
{
    int fdPath = -1;
    if (fd < 0) {
        // O_PATH: no access to the content, and its close drops no record lock.
        fdPath = open(strPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fdPath < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    struct stat st {};
    int nFailure = fstat(fd >= 0 ? fd : fdPath, &st) == 0 ? 0 : errno;
    const mode_t nAllowed = static_cast<mode_t>(GetPrivateFileMode(strPath));
    // O_PATH with O_NOFOLLOW opens a symbolic link as the link itself, so the regular-file test
    // leaves links alone.
    if (nFailure == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777 & ~nAllowed) != 0) {
        // Bits are only masked out: with 0600 allowed, 0644 becomes 0600 and 0444 becomes 0400.
        // The 07000 part keeps the set-id and sticky bits.
        const mode_t nMode = st.st_mode & (07000 | nAllowed);
        int rc = 0;
        if (fd >= 0) {
            rc = fchmod(fd, nMode);
        } else {
            // fchmod takes no O_PATH descriptor; its /proc link reaches the same file.
            rc = chmod(("/proc/self/fd/" + std::to_string(fdPath)).c_str(), nMode);
        }
        if (rc != 0) nFailure = errno;
    }
    if (fdPath >= 0) close(fdPath);
    if (nFailure != 0) {
        std::fprintf(stderr, "WARNING: '%s' can be read by other users and could not be made its owner's alone: %s\n",
                     strPath.c_str(), std::strerror(nFailure));
        std::fflush(stderr);
    }
    return nFailure;
}

void IgnoreFileSizeLimitSignal()
{
    struct sigaction old {};
    // With SA_SIGINFO the handler is held in sa_sigaction, so that flag is tested before
    // sa_handler is compared.
    if (sigaction(SIGXFSZ, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

CFile::CFile(LPCTSTR pszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!CFile::Open(pszFileName, nOpenFlags, &error))
        throw error;
}

CFile::~CFile()
{
    // A destructor must not throw, so an error in writing the last buffered data is lost here;
    // call Close first to learn of it.
    if (m_pStream)
        std::fclose(m_pStream);
}

BOOL CFile::Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Closing the earlier file can throw, even though a failure to open the new one is returned.
    Close();
    m_strFileName = pszFileName ? pszFileName : u"";
    int nFlags = O_CLOEXEC;
    const char* pszMode = "rb";
    switch (nOpenFlags & 3) {
    case modeWrite:
        nFlags |= O_WRONLY;
        // fdopen does not truncate for "wb"; O_TRUNC below alone decides whether old content goes.
        pszMode = "wb";
        break;
    case modeReadWrite:
        nFlags |= O_RDWR;
        pszMode = "r+b";
        break;
    default:
        nFlags |= O_RDONLY;
        break;
    }
    if (nOpenFlags & modeCreate) {
        nFlags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            nFlags |= O_TRUNC;
    }
    int fd = m_strFileName.IsEmpty() ? -1 : open(m_strFileName.ToUtf8().c_str(), nFlags, 0666);
    int nErrno = m_strFileName.IsEmpty() ? ENOENT : errno;
    if (fd >= 0) {
        m_pStream = fdopen(fd, pszMode);
        nErrno = errno;
        if (!m_pStream)
            close(fd);
    }
    if (m_pStream)
        return TRUE;
    if (pError) {
        pError->m_cause = CFileException::CauseFromErrno(nErrno);
        pError->m_lOsError = CFileException::OsErrorFromErrno(nErrno);
        pError->m_strFileName = m_strFileName;
    }
    return FALSE;
}

void CFile::Close()
{
    if (!m_pStream)
        return;
    FILE* pStream = m_pStream;
    // fclose gives up the stream even when it fails, so the member is cleared first and the object
    // counts as closed when the exception leaves.
    m_pStream = nullptr;
    if (std::fclose(pStream) != 0)
        ThrowError(CFileException::CauseFromErrno(errno), errno);
}

void CFile::ThrowError(int nCause, int nErrno) const
{
    throw CFileException(nCause, CFileException::OsErrorFromErrno(nErrno), m_strFileName);
}

UINT CFile::Read(void* pBuffer, UINT nCount)
{
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    size_t n = std::fread(pBuffer, 1, nCount, m_pStream);
    // A short count at the end of the file is no error: asking for 10 bytes with 4 left returns 4.
    if (n < nCount && std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        ThrowError(CFileException::hardIO, errno);
    }
    return static_cast<UINT>(n);
}

void CFile::Write(const void* pBuffer, UINT nCount)
{
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    // The bytes go to the stdio buffer first, so a full disk may show only in a later Write,
    // Flush, Seek or Close.
    if (nCount && std::fwrite(pBuffer, 1, nCount, m_pStream) != nCount) {
        const int nErrno = errno;
        std::clearerr(m_pStream);
        ThrowError(nErrno == ENOSPC ? CFileException::diskFull : CFileException::hardIO, nErrno);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOffset, UINT nFrom)
{
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    const int nWhence = nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : SEEK_SET;
    if (fseeko(m_pStream, static_cast<off_t>(lOffset), nWhence) != 0)
        ThrowError(CFileException::badSeek, errno);
    return GetPosition();
}

ULONGLONG CFile::GetPosition() const
{
    off_t nPos = m_pStream ? ftello(m_pStream) : -1;
    if (nPos < 0)
        ThrowError(CFileException::invalidFile, m_pStream ? errno : 0);
    return static_cast<ULONGLONG>(nPos);
}

ULONGLONG CFile::GetLength() const
{
    const ULONGLONG nPos = GetPosition();
    // The length is found by moving to the end and back, so a throw in between can leave the
    // position changed.
    if (fseeko(m_pStream, 0, SEEK_END) != 0)
        ThrowError(CFileException::badSeek, errno);
    const ULONGLONG nLength = GetPosition();
    if (fseeko(m_pStream, static_cast<off_t>(nPos), SEEK_SET) != 0)
        ThrowError(CFileException::badSeek, errno);
    return nLength;
}

void CFile::Flush()
{
    if (m_pStream && std::fflush(m_pStream) != 0)
        ThrowError(CFileException::CauseFromErrno(errno), errno);
}

void CFile::Abort()
{
    if (!m_pStream)
        return;
    std::fclose(m_pStream);
    m_pStream = nullptr;
}

CFile* CFile::Duplicate() const
{
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    // Buffered data goes out first, so both objects see the same file content and offset.
    std::fflush(m_pStream);
    const int nFlags = fcntl(fileno(m_pStream), F_GETFL);
    const int fd = nFlags < 0 ? -1 : fcntl(fileno(m_pStream), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowError(CFileException::CauseFromErrno(errno), errno);
    // fdopen needs a mode that fits the descriptor's access, so it is read back from the
    // descriptor itself.
    const int nAccess = nFlags & O_ACCMODE;
    FILE* pStream = fdopen(fd, nAccess == O_RDONLY ? "rb" : nAccess == O_WRONLY ? "wb" : "r+b");
    if (!pStream) {
        const int nErrno = errno;
        close(fd);
        ThrowError(CFileException::CauseFromErrno(nErrno), nErrno);
    }
    // The result is a plain CFile even when called on a CStdioFile, and the caller has to delete
    // it.
    CFile* pFile = new CFile;
    pFile->m_pStream = pStream;
    pFile->m_strFileName = m_strFileName;
    return pFile;
}

CString CFile::GetFileName() const
{
    // Both kinds of slash count: in "a/b\c.txt" they stand at 1 and 3, so the name starts at 4.
    const int nSlash = std::max(m_strFileName.ReverseFind(u'/'), m_strFileName.ReverseFind(u'\\'));
    return m_strFileName.Mid(nSlash + 1);
}

BOOL CStdioFile::ReadString(CString& rString)
{
    rString.Empty();
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    std::string strLine;
    int ch;
    bool bAny = false;
    while ((ch = std::getc(m_pStream)) != EOF) {
        // Tells an empty line, which returns TRUE, from the end of the file. A last line without a
        // line feed is returned too, and a carriage return stays in the text.
        bAny = true;
        if (ch == '\n')
            break;
        strLine.push_back(static_cast<char>(ch));
    }
    if (!bAny)
        return FALSE;
    rString = CString::FromAnsi(strLine);
    return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR pszBuffer, UINT nMax)
{
    if (!m_pStream)
        ThrowError(CFileException::invalidFile, 0);
    if (!pszBuffer || nMax == 0)
        return nullptr;
    std::string strLine;
    int ch = 0;
    // The limit counts bytes: with nMax 5 the line "abcdefg" gives "abcd", and the next call goes
    // on with "efg" and its line feed.
    while (strLine.size() + 1 < nMax && (ch = std::getc(m_pStream)) != EOF) {
        strLine.push_back(static_cast<char>(ch));
        if (ch == '\n')
            break;
    }
    if (strLine.empty()) {
        pszBuffer[0] = 0;
        return nullptr;
    }
    std::u16string str = AnsiToUtf16(strLine);
    str.resize(std::min<size_t>(str.size(), nMax - 1));
    std::copy(str.begin(), str.end(), pszBuffer);
    pszBuffer[str.size()] = 0;
    return pszBuffer;
}

void CStdioFile::WriteString(LPCTSTR pszText)
{
    std::string str = Utf16ToAnsi(pszText ? pszText : u"");
    Write(str.data(), static_cast<UINT>(str.size()));
}
