#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

CTempDir::CTempDir()
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qel_test_XXXXXX").string();
    char* pszDir = mkdtemp(strTemplate.data());
    EXPECT_NE(pszDir, nullptr);
    m_strDir = strTemplate;
}

CTempDir::~CTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
}

CString CTempDir::Path(const char* pszName) const { return CString::FromUtf8(Utf8(pszName)); }

std::string CTempDir::Utf8(const char* pszName) const { return m_strDir + "/" + pszName; }

CScopedWorkingDirectory::CScopedWorkingDirectory(const std::string& strDir)
{
    std::error_code ec;
    m_strOld = std::filesystem::current_path(ec).string();
    std::filesystem::current_path(strDir, ec);
    EXPECT_FALSE(ec) << strDir;
}

CScopedWorkingDirectory::~CScopedWorkingDirectory()
{
    std::error_code ec;
    std::filesystem::current_path(m_strOld, ec);
}

std::vector<std::string> ListFolder(const std::string& strDir)
{
    std::vector<std::string> arrNames;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(strDir, ec))
        arrNames.push_back(entry.path().filename().string());
    std::sort(arrNames.begin(), arrNames.end());
    return arrNames;
}

std::string ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& strPath) { return std::filesystem::exists(strPath); }

