// Test helpers: a temporary folder of the test's own, the working directory moved into it, file contents.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"

// A fresh folder of its own under the system's temporary folder (TMPDIR, else /tmp), removed with all it
// holds when the object goes.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    CString Path(const std::string& strName) const;  // a file in the folder
    std::string Utf8(const std::string& strName) const;
    const std::string& Dir() const { return m_strDir; }

private:
    std::string m_strDir;
};

// The working directory is the folder while the object lives: a file created by a relative or an empty
// name shows up there.
class CScopedWorkingDirectory {
public:
    explicit CScopedWorkingDirectory(const std::string& strDir);
    ~CScopedWorkingDirectory();

private:
    std::string m_strOld;
};

// TMPDIR points at the folder while the object lives, so that temporary files land there.
class CScopedTmpDir {
public:
    explicit CScopedTmpDir(const std::string& strDir);
    ~CScopedTmpDir();
    CScopedTmpDir(const CScopedTmpDir&) = delete;
    CScopedTmpDir& operator=(const CScopedTmpDir&) = delete;

private:
    bool m_bHad = false;
    std::string m_strOld;
};

// The process's umask is the given one while the object lives (0: files get the mode their creator asks).
class CScopedUmask {
public:
    explicit CScopedUmask(unsigned int nMask);
    ~CScopedUmask();
    CScopedUmask(const CScopedUmask&) = delete;
    CScopedUmask& operator=(const CScopedUmask&) = delete;

private:
    unsigned int m_nOld;
};

// The permission bits of a file or folder (07777), -1 when it does not exist.
int FileMode(const std::string& strPath);

// The whole file ("" when it cannot be read).
std::string ReadBytes(const std::string& strPath);
// Writes the whole file, making the missing folders on the way.
void WriteBytes(const std::string& strPath, const std::string& strBytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& strDir);
bool FileExists(const std::string& strPath);
