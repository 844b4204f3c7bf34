// The profile file's text on any input: a text that reads is written and read back to the same
// content and the same text; a refused text names a line within the input and leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profilefile.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    CProfileHive hive;
    int nLine = 0;
    CString strWhat;
    if (!ParseProfileText(text, hive, nLine, strWhat)) {
        Check(nLine >= 1 && static_cast<size_t>(nLine) <= nSize + 1);
        Check(!strWhat.IsEmpty() && hive.IsEmpty());
        return 0;
    }
    const std::string strWritten = FormatProfileText(hive);
    CProfileHive back;
    Check(ParseProfileText(strWritten, back, nLine, strWhat));
    Check(FormatProfileText(back) == strWritten);
    Check(back.GetKeys().size() == hive.GetKeys().size());
    for (const auto& key : hive.GetKeys())
        for (const auto& [strName, value] : key.m_values) {
            const CProfileValue* pBack = back.Find(key.m_strPath, strName);
            Check(pBack && *pBack == value);
        }
    return 0;
}
