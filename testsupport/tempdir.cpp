#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

CString CTempDir::Path(const std::string& strName) const { return CString::FromUtf8(Utf8(strName)); }

std::string CTempDir::Utf8(const std::string& strName) const { return m_strDir + "/" + strName; }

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

CScopedTmpDir::CScopedTmpDir(const std::string& strDir)
{
    const char* psz = std::getenv("TMPDIR");
    m_bHad = psz != nullptr;
    if (m_bHad) m_strOld = psz;
    setenv("TMPDIR", strDir.c_str(), 1);
}

CScopedTmpDir::~CScopedTmpDir()
{
    if (m_bHad)
        setenv("TMPDIR", m_strOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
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

void WriteBytes(const std::string& strPath, const std::string& strBytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), ec);
    std::ofstream out(strPath, std::ios::binary);
    out << strBytes;
    EXPECT_TRUE(out.good()) << strPath;
}

bool FileExists(const std::string& strPath) { return std::filesystem::exists(strPath); }


CScopedUmask::CScopedUmask(unsigned int nMask) : m_nOld(umask(static_cast<mode_t>(nMask))) {}

CScopedUmask::~CScopedUmask() { umask(static_cast<mode_t>(m_nOld)); }

int FileMode(const std::string& strPath)
{
    struct stat st {};
    if (stat(strPath.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}
