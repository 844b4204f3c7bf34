/*
 * Keeps a lock file open for as long as its flock is wanted: Create records a descriptor only once
 * the lock is taken, Close gives both up, and the error code kept beside it answers AlreadyExists.
 */
#include "server/app/namedmutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/lasterror.h"

CNamedMutex::CNamedMutex(LPCTSTR pszName)
{
    if (pszName) Create(pszName);
}

CNamedMutex::~CNamedMutex()
{
    Close();
}

void CNamedMutex::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void CNamedMutex::Create(LPCTSTR pszName)
{
    Close();
    const std::string strPath = CString(pszName).ToUtf8();
    int fd = OpenPrivateFile(strPath, O_RDWR | O_CREAT | O_CLOEXEC);
    // flock works on a read-only descriptor too, so a file this account may only read still shows
    // whether it is locked.
    if (fd < 0 && errno == EACCES) fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);  // another account's file
    if (fd < 0) {
        m_dwLastError = errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : static_cast<DWORD>(errno);
        return;
    }
    int nResult;
    while ((nResult = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (nResult != 0) {
        m_dwLastError = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : static_cast<DWORD>(errno);
        close(fd);
        return;
    }
    m_fd = fd;
    m_dwLastError = 0;
}

bool CNamedMutex::AlreadyExists() const
{
    return m_dwLastError == ERROR_ALREADY_EXISTS || m_dwLastError == ERROR_ACCESS_DENIED;
}
