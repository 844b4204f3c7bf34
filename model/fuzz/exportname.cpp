// Names of files found in a task's exports folder, each byte one UTF-16 unit. The hand matcher must take
// exactly the names that the export-name expression takes (checked against the standard library's
// matcher, here only), leave its outputs alone when it refuses a name, and call a name anonymized only
// when it carries the mark as written.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "model/tasks/taskexportname.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The reference matcher recurses per character; long names add nothing the short ones do not show.
    if (nSize > 256) return 0;
    const std::u16string strUnits(pData, pData + nSize);
    const CString strName{strUnits};

    COleDateTime odtTime(1999, 1, 2, 3, 4, 5);
    bool bAnonymized = true;
    const bool bParsed = ParseExportFileName(strName, odtTime, false, bAnonymized);

    static const std::wregex kReference(
        LR"((.*?) \[(\d{4,})-(\d{2,})-(\d{2,}) (\d{2,})-(\d{2,})-(\d{2,})\]( - Anonymized)?\.(?:(?:zip)|(?:qes)|(?:tsk)))",
        std::regex::ECMAScript | std::regex::icase);
    const std::wstring strWide(strUnits.begin(), strUnits.end());
    std::wsmatch match;
    const bool bReference = std::regex_match(strWide, match, kReference);
    Check(bParsed == bReference);
    if (!bParsed) {
        Check(odtTime == COleDateTime(1999, 1, 2, 3, 4, 5) && bAnonymized);
        return 0;
    }
    Check(bAnonymized == (match[8].str() == L" - Anonymized"));
    Check(odtTime.GetStatus() == COleDateTime::valid || odtTime.GetStatus() == COleDateTime::invalid);
    return 0;
}
