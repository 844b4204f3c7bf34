/*
 * Reads a UTF-16 little-endian log file into a string for test checks, and cuts such text into its
 * CRLF-ended lines.
 */
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include "testsupport/tempdir.h"

CString ReadLogText(const std::string& strPath)
{
    std::string strBytes = ReadBytes(strPath);
    EXPECT_GE(strBytes.size(), 2u) << strPath;
    if (strBytes.size() < 2)
        return CString();
    EXPECT_EQ(strBytes.substr(0, 2), std::string("\xFF\xFE", 2)) << strPath;
    EXPECT_EQ(strBytes.size() % 2, 0u);
    std::u16string str;
    // Low byte first: 41 00 gives 0x0041. The unsigned casts keep bytes from 0x80 up from
    // sign-extending.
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
        // Text after the last CRLF is dropped: "a\r\nb" gives only "a".
        if (nEnd < 0)
            break;
        arrLines.push_back(strText.Mid(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return arrLines;
}
