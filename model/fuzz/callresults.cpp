// The three compact call-result texts as a task's property list or a client carries them (result
// codes, hidden codes, drop-call codes), separated here by line feeds; each byte is one UTF-16 unit.
// Whatever they hold: the results come out sorted, the given texts are kept as the text forms, and
// writing the results and reading them back settles.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/callresults/callresultsettings.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void Texts(const CCallResultSettings::ResultArray& arrResults, CString& strCodes, CString& strHide, CString& strDrop)
{
    CCallResultSettings list;
    list.SetResults(arrResults);
    list.GetResultCodesTexts(strCodes, strHide, strDrop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CString arrTexts[3];
    size_t nStart = 0;
    for (int i = 0; i < 3; ++i) {
        size_t nEnd = nStart;
        while (nEnd < nSize && (i == 2 || pData[nEnd] != '\n')) ++nEnd;
        if (nStart < nSize) arrTexts[i] = CString(std::u16string(pData + nStart, pData + nEnd));
        nStart = nEnd + 1;
    }
    CCallResultSettings list;
    list.SetResultCodesTexts(arrTexts[0], arrTexts[1], arrTexts[2]);
    Check(list.GetResultCodes() == arrTexts[0] && list.GetHideResultCodes() == arrTexts[1] &&
          list.GetDropCallResultCodes() == arrTexts[2]);
    const auto& arrResults = list.GetResults();
    bool bKeysDistinct = true;
    for (INT_PTR i = 1; i < arrResults.GetSize(); ++i) {
        Check(!(arrResults[i] < arrResults[i - 1]));
        bKeysDistinct = bKeysDistinct && arrResults[i - 1] < arrResults[i];
    }
    // Equality finds the first result of each key, so only a list without repeated keys equals its copy.
    CCallResultSettings copy(list);
    Check(copy.IsEqual(list) || !bKeysDistinct);
    list.GetResultText(arrResults.GetSize() ? arrResults[0].m_nResult : 0, 1);

    // Writing the results and reading them back settles: each round can only drop what the forms do
    // not carry (empty texts, system-only flags, repeated keys, blanks at the end of the last text).
    CString arrTexts1[3], arrTexts2[3];
    Texts(arrResults, arrTexts1[0], arrTexts1[1], arrTexts1[2]);
    for (size_t nRound = 0;; ++nRound) {
        Check(nRound <= nSize + 2);
        CCallResultSettings read;
        read.SetResultCodesTexts(arrTexts1[0], arrTexts1[1], arrTexts1[2]);
        Texts(read.GetResults(), arrTexts2[0], arrTexts2[1], arrTexts2[2]);
        if (arrTexts1[0] == arrTexts2[0] && arrTexts1[1] == arrTexts2[1] && arrTexts1[2] == arrTexts2[2])
            break;
        for (int i = 0; i < 3; ++i) arrTexts1[i] = arrTexts2[i];
    }
    return 0;
}
