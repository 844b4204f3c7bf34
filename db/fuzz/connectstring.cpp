// Connection strings as clients, files and configurations give them; each byte is one UTF-16 unit.
// The mask leaves every part that is no password as it was, turns every password into "***" and keeps
// no unit of a password value as written; what we write reads back to the same parts; a replaced
// password is the one found afterwards, with every other part unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/connectstring.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

// Same keys and values in the same order; a password may be expected to read as strPassword.
void CheckSameParts(const std::vector<CConnectStringPart>& expected, const std::vector<CConnectStringPart>& actual,
                    const CString* pPassword)
{
    Check(expected.size() == actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        Check(expected[i].m_strKey == actual[i].m_strKey);
        const bool bPassword = pPassword && IsConnectStringPasswordKey(expected[i].m_strKey.view());
        Check(actual[i].m_strValue == (bPassword ? *pPassword : expected[i].m_strValue));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString strText{std::u16string(pData, pData + nSize)};
    const auto parts = ParseConnectString(strText);
    size_t nLastPassword = parts.size();
    size_t nMaskedLength = strText.view().size();
    for (size_t i = 0; i < parts.size(); ++i) {
        const CConnectStringPart& part = parts[i];
        Check(!part.m_strKey.IsEmpty() && part.m_nStart <= part.m_nValueStart && part.m_nValueStart <= part.m_nEnd &&
              part.m_nEnd <= strText.view().size() && (i == 0 || parts[i - 1].m_nEnd < part.m_nStart));
        if (!IsConnectStringPasswordKey(part.m_strKey.view())) continue;
        nLastPassword = i;
        nMaskedLength = nMaskedLength - (part.m_nEnd - part.m_nValueStart) + 3;
    }

    const CString strMasked = MaskConnectStringPassword(strText);
    const CString strStars(u"***");
    CheckSameParts(parts, ParseConnectString(strMasked), &strStars);
    // Only the values as written went, each for three stars.
    Check(strMasked.view().size() == nMaskedLength);
    Check(MaskConnectStringPassword(strMasked) == strMasked);

    CheckSameParts(parts, ParseConnectString(BuildConnectString(parts)), nullptr);

    CString strPassword;
    Check(FindConnectStringPassword(strText, strPassword) == (nLastPassword < parts.size()));
    if (nLastPassword < parts.size()) Check(strPassword == parts[nLastPassword].m_strValue);

    const CString strNew(u"n\"e;w}{'p");
    CString strReplaced = strText;
    if (ReplaceConnectStringPassword(strReplaced, strNew, true)) {
        CString strFound;
        Check(FindConnectStringPassword(strReplaced, strFound) && strFound == strNew);
        auto expected = parts;
        if (nLastPassword < parts.size())
            expected[nLastPassword].m_strValue = strNew;
        else
            expected.push_back({GetConnectStringForm(strText) == EConnectStringForm::Provider ? CString(u"Password") : CString(u"PWD"), strNew});
        CheckSameParts(expected, ParseConnectString(strReplaced), nullptr);
    }
    return 0;
}
