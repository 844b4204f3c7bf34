// Property-list texts as peers send them. Each input byte is one UTF-16 unit (the separators and
// escapes are ASCII; "%uXXXX" reaches every other unit). A text that reads must give a list whose own
// text is plain ASCII without blanks, reads back to the same names and values, and is its own fixed
// point; a text that does not read must leave the list empty. Every typed getter runs on every value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tevcmn/propertylist.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void ReadTyped(const CPropertyList& list, LPCTSTR pszName)
{
    int16_t n16 = 0;
    int32_t n32 = 0;
    int64_t n64 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    bool b = false;
    double d = 0;
    list.GetProperty(pszName, n16);
    list.GetProperty(pszName, n32);
    list.GetProperty(pszName, n64);
    list.GetProperty(pszName, u32);
    list.GetProperty(pszName, u64);
    list.GetProperty(pszName, b);
    list.GetProperty(pszName, d);
    COleDateTime odt;
    if (!list.GetProperty(pszName, odt)) return;
    // A date-time that reads comes back from its own text as the very same value.
    COleDateTime odtBack;
    Check(CPropertyList::TextToDateTime(CPropertyList::DateTimeToText(odt), odtBack));
    Check(odtBack.GetStatus() == odt.GetStatus());
    if (odt.GetStatus() == COleDateTime::valid) Check(odtBack.m_dt == odt.m_dt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString strText{std::u16string(pData, pData + nSize)};
    CPropertyList list;
    if (!list.SetString(strText.GetString())) {
        Check(list.GetCount() == 0);
        return 0;
    }
    const CString strWritten = list.GetString();
    for (char16_t ch : strWritten.view()) Check(ch > 0x20 && ch < 0x7F);
    CPropertyList back;
    Check(back.SetString(strWritten.GetString()));
    Check(back.GetString() == strWritten);
    CStringArray arrNames, arrValues, arrNamesBack, arrValuesBack;
    list.GetNamesAndValues(arrNames, arrValues);
    back.GetNamesAndValues(arrNamesBack, arrValuesBack);
    Check(arrNames.GetSize() == arrNamesBack.GetSize());
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        Check(arrNames[i] == arrNamesBack[i] && arrValues[i] == arrValuesBack[i]);
        Check(list.HasProperty(arrNames[i]));
        ReadTyped(list, arrNames[i]);
    }
    return 0;
}
