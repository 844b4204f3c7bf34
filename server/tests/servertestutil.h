// Small text helpers several server tests share; a file takes the ones it uses by a using-declaration.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "platform/cstring.h"

namespace servertest {

// A number as the text of a statement or a line.
inline CString Num(LONG n)
{
    return CString::FromUtf8(std::to_string(n));
}

inline CString U(const char* psz)
{
    return CString::FromUtf8(psz);
}

inline CString U(const std::string& str)
{
    return CString::FromUtf8(str);
}

// A file's bytes, empty when it cannot be read.
inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// ASCII text as UTF-16LE bytes, as the peers send it.
inline std::string Wide(const std::string& strAscii)
{
    std::string str;
    for (char ch : strAscii) {
        str += ch;
        str += '\0';
    }
    return str;
}

}  // namespace servertest
