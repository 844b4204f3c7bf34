#include "testlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

CTempDir::CTempDir()
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qel_infra_XXXXXX").string();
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

std::string ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& strPath) { return std::filesystem::exists(strPath); }

CString ReadLogText(const std::string& strPath)
{
    std::string strBytes = ReadBytes(strPath);
    EXPECT_GE(strBytes.size(), 2u) << strPath;
    if (strBytes.size() < 2)
        return CString();
    EXPECT_EQ(strBytes.substr(0, 2), std::string("\xFF\xFE", 2)) << strPath;
    EXPECT_EQ(strBytes.size() % 2, 0u);
    std::u16string str;
    for (size_t i = 2; i + 1 < strBytes.size(); i += 2)
        str += static_cast<char16_t>(static_cast<unsigned char>(strBytes[i]) | (static_cast<unsigned char>(strBytes[i + 1]) << 8));
    return CString(std::move(str));
}

std::vector<CString> SplitLines(const CString& strText)
{
    std::vector<CString> arrLines;
    int nStart = 0;
    for (;;) {
        int nEnd = strText.Find(u"\r\n", nStart);
        if (nEnd < 0)
            break;
        arrLines.push_back(strText.Mid(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return arrLines;
}
