// Script splitting on any text (read as UTF-8): every statement is a non-empty piece of the script, in
// order and without overlap, starting at something other than a blank or a comment, and splitting a
// statement again gives it back unchanged. Any sanitizer report is a failure too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "db/dbconnection.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString script = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(pData), nSize));
    const std::u16string_view s = script.view();
    const std::vector<CString> parts = SplitSqlScript(script);
    size_t nFrom = 0;
    for (const CString& part : parts) {
        const std::u16string_view p = part.view();
        Check(!p.empty());
        const char16_t ch = p[0];
        Check(ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n' && ch != u'\f' && ch != u'\v');
        Check(!p.starts_with(u"--") && !p.starts_with(u"/*"));
        const size_t nAt = s.find(p, nFrom);
        Check(nAt != std::u16string_view::npos);
        nFrom = nAt + p.size();
        const std::vector<CString> again = SplitSqlScript(part);
        Check(again.size() == 1 && again[0] == part);
    }
    return 0;
}
