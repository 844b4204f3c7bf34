// CNamedMutex: the single-instance guard. The name is the path of a lock file; holding an exclusive
// flock on it stands for owning the mutex's name. The lock lasts while the object lives (the system
// releases it when the process ends, however it ends).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CNamedMutex {
public:
    explicit CNamedMutex(LPCTSTR pszName = nullptr);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Opens (creating) the lock file and takes its lock without waiting. The last error is 183
    // (ERROR_ALREADY_EXISTS) when another process holds the lock, 5 (ERROR_ACCESS_DENIED) when the file
    // belongs to someone this process may not open it for, another code when it cannot be made, else 0.
    void Create(LPCTSTR pszName);
    // Another instance holds the name: the last error is 183 or 5.
    bool AlreadyExists() const;
    DWORD GetLastErrorCode() const { return m_dwLastError; }

private:
    void Close();

    DWORD m_dwLastError = 0;
    int m_fd = -1;
};
