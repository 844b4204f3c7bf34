// Helpers of the XML framework tests: fixture files, UTF-8 views, counted debug assertions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "infra/xml/xmlnode.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "testsupport/assertcount.h"
#include "testsupport/utf8.h"

namespace xmltest {

inline std::string ReadFixture(const char* pszName)
{
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    std::string strPath = std::string(pszDir && *pszDir ? pszDir : QEL_TEST_DATA_DIR) + "/" + pszName;
    std::ifstream in(strPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << strPath;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using testsupport::U8;

// An object's XML as the framework writes it, and the same as UTF-8.
inline CString XmlOf(const CXmlSerializable& object)
{
    return CXmlSerializable::ObjectToXml(&object);
}
inline std::string Xml(const CXmlSerializable& object)
{
    return U8(XmlOf(object));
}

inline std::unique_ptr<_tagXMLNode> Parse(const CString& strXml)
{
    auto pNode = std::make_unique<_tagXMLNode>();
    XmlParseOptions options;
    pNode->Parse(strXml, &options);
    EXPECT_FALSE(options.m_bError) << U8(strXml);
    return pNode;
}

// The assertion counting of the test-support library, under the names these tests use.
using ::AssertsInDebug;
using ::CAssertCounter;
using ::CountAssert;
using ::g_nAsserts;

}  // namespace xmltest
