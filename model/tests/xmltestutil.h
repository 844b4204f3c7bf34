// Helpers of the XML framework tests: fixture files, UTF-8 views, counted debug assertions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "infra/xml/xmlnode.h"
#include "platform/cstring.h"
#include "platform/debug.h"

namespace xmltest {

inline std::string ReadFixture(const char* pszName)
{
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    std::string strPath = std::string(pszDir ? pszDir : "model/tests/data") + "/" + pszName;
    std::ifstream in(strPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << strPath;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string U8(const CString& str)
{
    return str.ToUtf8();
}

inline std::unique_ptr<_tagXMLNode> Parse(const CString& strXml)
{
    auto pNode = std::make_unique<_tagXMLNode>();
    XmlParseOptions options;
    pNode->Parse(strXml, &options);
    EXPECT_FALSE(options.m_bError) << U8(strXml);
    return pNode;
}

// Debug assertions are expected on the error paths: counted instead of printed. Release builds have
// none.
constexpr int AssertsInDebug(int n)
{
#ifdef NDEBUG
    (void)n;
    return 0;
#else
    return n;
#endif
}

// Atomic: the code under test may assert on any of its threads.
inline std::atomic<int> g_nAsserts{0};
inline void CountAssert(const char*, const char*, int)
{
    ++g_nAsserts;
}

class CAssertCounter : public testing::Test {
protected:
    void SetUp() override
    {
        g_nAsserts = 0;
        m_pfnOldHook = SetAssertHook(&CountAssert);
    }
    void TearDown() override { SetAssertHook(m_pfnOldHook); }

    AssertHook m_pfnOldHook = nullptr;
};

}  // namespace xmltest
