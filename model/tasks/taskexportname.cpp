// Export names come from the disk: the matcher walks the name once from its end, with no backtracking,
// and digit runs saturate instead of overflowing.
#include "model/tasks/taskexportname.h"

#include <climits>

#include "model/tasks/taskfield.h"
#include "tevcmn/timetools.h"

namespace {

constexpr const char16_t* kExportExtensions[] = {u".zip", u".qes", u".tsk"};
constexpr const char16_t kAnonymizedMark[] = u" - Anonymized";

bool IsExportNameDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t FoldExportNameLetter(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Whether the text ending at nEnd (exclusive) ends with the word, ignoring the case of ASCII letters.
bool ExportNameEndsWith(const CString& str, int nEnd, const char16_t* pszWord, int nWordLength)
{
    if (nEnd < nWordLength)
        return false;
    for (int i = 0; i < nWordLength; ++i) {
        if (FoldExportNameLetter(str[nEnd - nWordLength + i]) != FoldExportNameLetter(pszWord[i]))
            return false;
    }
    return true;
}

int ExportNameWordLength(const char16_t* psz)
{
    int n = 0;
    while (psz[n])
        ++n;
    return n;
}

// The digit run ending at nEnd (exclusive), at least nMinDigits long; its value, saturated at INT_MAX, and
// its first position. False when the run is too short.
bool ReadExportNameDigitsBackwards(const CString& str, int nEnd, int nMinDigits, int& nValue, int& nStart)
{
    nStart = nEnd;
    while (nStart > 0 && IsExportNameDigit(str[nStart - 1]))
        --nStart;
    if (nEnd - nStart < nMinDigits)
        return false;
    long long nAccumulated = 0;
    for (int i = nStart; i < nEnd; ++i) {
        nAccumulated = nAccumulated * 10 + (str[i] - u'0');
        if (nAccumulated > INT_MAX) {
            nAccumulated = INT_MAX;
            break;
        }
    }
    nValue = static_cast<int>(nAccumulated);
    return true;
}

// A line end, which the base name may not hold.
bool IsExportNameLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\x2028' || c == u'\x2029';
}

}  // namespace

bool ParseExportFileName(const CString& strName, COleDateTime& odtTime, bool bDisplayTime, bool& bAnonymized)
{
    int nPos = strName.GetLength();
    bool bExtension = false;
    for (const char16_t* pszExtension : kExportExtensions) {
        if (ExportNameEndsWith(strName, nPos, pszExtension, 4)) {
            bExtension = true;
            break;
        }
    }
    if (!bExtension)
        return false;
    nPos -= 4;

    const int nMarkLength = ExportNameWordLength(kAnonymizedMark);
    bool bMarked = false;
    if (ExportNameEndsWith(strName, nPos, kAnonymizedMark, nMarkLength)) {
        // The match ignores case; the mark counts only as written.
        bMarked = strName.Mid(nPos - nMarkLength, nMarkLength) == kAnonymizedMark;
        nPos -= nMarkLength;
    }
    if (nPos < 1 || strName[nPos - 1] != u']')
        return false;
    --nPos;

    // Second, minute, hour, day, month, year, read from the end with the separator before each.
    static constexpr struct {
        int nMinDigits;
        char16_t cBefore;
    } kParts[] = {{2, u'-'}, {2, u'-'}, {2, u' '}, {2, u'-'}, {2, u'-'}, {4, u'['}};
    int arrValues[6] = {};
    for (int i = 0; i < 6; ++i) {
        int nStart = 0;
        if (!ReadExportNameDigitsBackwards(strName, nPos, kParts[i].nMinDigits, arrValues[i], nStart))
            return false;
        if (nStart < 1 || strName[nStart - 1] != kParts[i].cBefore)
            return false;
        nPos = nStart - 1;
    }
    if (nPos < 1 || strName[nPos - 1] != u' ')
        return false;
    --nPos;
    for (int i = 0; i < nPos; ++i) {
        if (IsExportNameLineEnd(strName[i]))
            return false;
    }

    COleDateTime odtParsed;
    odtParsed.SetDateTime(arrValues[5], arrValues[4], arrValues[3], arrValues[2], arrValues[1], arrValues[0]);
    if (bDisplayTime)
        odtParsed = CTimeTools::DateTimeUTCToLocal(odtParsed);
    odtTime = odtParsed;
    bAnonymized = bMarked;
    return true;
}

int CompareTaskExportsByTime(const CTaskExport& first, const CTaskExport& second)
{
    const COleDateTime& a = first.m_odtCreationTimeUTC;
    const COleDateTime& b = second.m_odtCreationTimeUTC;
    if (a.GetStatus() != COleDateTime::valid || b.GetStatus() != COleDateTime::valid)
        return 0;
    if (a > b)
        return 1;
    if (a < b)
        return -1;
    return 0;
}
