#include "tevcmn/crypter.h"

namespace {

constexpr DWORD kGolden = 0x9E3779B9u;
constexpr DWORD kCheckFactor = 0x85EBCA6Bu;

DWORD Mask(int nKey)
{
    return kGolden * (static_cast<DWORD>(nKey) + 1u);
}

DWORD Check(DWORD dwHidden, int nKey)
{
    const DWORD dwMixed = (dwHidden ^ (dwHidden >> 16)) * kCheckFactor;
    return dwMixed ^ (dwMixed >> 13) ^ static_cast<DWORD>(nKey);
}

bool ReadHex8(const CString& strText, int nStart, DWORD& dwValue)
{
    dwValue = 0;
    for (int i = nStart; i < nStart + 8; ++i) {
        const char16_t ch = strText[i];
        DWORD dwDigit = 0;
        if (ch >= u'0' && ch <= u'9') dwDigit = ch - u'0';
        else if (ch >= u'A' && ch <= u'F') dwDigit = ch - u'A' + 10;
        else return false;
        dwValue = (dwValue << 4) | dwDigit;
    }
    return true;
}

}  // namespace

CString CCrypter::CodeNumber16(LONG nNumber, int nKey)
{
    const DWORD dwHidden = static_cast<DWORD>(nNumber) ^ Mask(nKey);
    CString strText;
    strText.Format(u"%08X%08X", dwHidden, Check(dwHidden, nKey));
    return strText;
}

bool CCrypter::DecodeNumber16(const CString& strText, int nKey, LONG& nNumber)
{
    DWORD dwHidden = 0;
    DWORD dwCheck = 0;
    if (strText.GetLength() != 16 || !ReadHex8(strText, 0, dwHidden) || !ReadHex8(strText, 8, dwCheck) ||
        dwCheck != Check(dwHidden, nKey))
        return false;
    nNumber = static_cast<LONG>(dwHidden ^ Mask(nKey));
    return true;
}
