// Test helpers: a temporary folder of the test's own, the working directory moved into it, file contents.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"

// A fresh folder under the system's temporary folder, removed with its files.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CString Path(const char* pszName) const;  // a file in the folder
    std::string Utf8(const char* pszName) const;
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

std::string ReadBytes(const std::string& strPath);
// The names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& strDir);
bool FileExists(const std::string& strPath);
