// Names of files found in a task's exports folder, each byte one UTF-16 unit. The matcher must leave its
// outputs alone when it refuses a name, take only names of the export form (a bracketed time before one of
// the three extensions), and call a name anonymized only when it carries the mark as written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/tasks/taskexportname.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

std::u16string Lower(std::u16string str)
{
    for (char16_t& c : str)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return str;
}

bool EndsWith(const std::u16string& str, const std::u16string& strEnd)
{
    return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::u16string strUnits(pData, pData + nSize);
    const CString strName{strUnits};

    COleDateTime odtTime(1999, 1, 2, 3, 4, 5);
    bool bAnonymized = true;
    const bool bParsed = ParseExportFileName(strName, odtTime, false, bAnonymized);
    if (!bParsed) {
        Check(odtTime == COleDateTime(1999, 1, 2, 3, 4, 5) && bAnonymized);
        return 0;
    }
    const std::u16string strLower = Lower(strUnits);
    Check(EndsWith(strLower, u".zip") || EndsWith(strLower, u".qes") || EndsWith(strLower, u".tsk"));
    const std::u16string strBeforeExtension = strUnits.substr(0, strUnits.size() - 4);
    Check(bAnonymized == EndsWith(strBeforeExtension, u"] - Anonymized"));
    Check(EndsWith(strBeforeExtension, u"]") || EndsWith(Lower(strBeforeExtension), u"] - anonymized"));
    Check(strUnits.find(u" [") != std::u16string::npos);
    Check(odtTime.GetStatus() == COleDateTime::valid || odtTime.GetStatus() == COleDateTime::invalid);
    // The same name gives the same answer.
    COleDateTime odtAgain;
    bool bAgain = false;
    Check(ParseExportFileName(strName, odtAgain, false, bAgain) && bAgain == bAnonymized);
    return 0;
}
