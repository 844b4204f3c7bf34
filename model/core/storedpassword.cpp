/*
 * Turns a password into a string of letters that can be stored, and back. EncryptString lays the
 * text out as bytes, has the process-wide context encrypt them and spells the cipher text with
 * BytesToLetters; DecryptString takes the same steps in reverse. The passphrase is kept apart from
 * the context, under its own mutex, so installing a new one must also release the key.
 */
#include "model/core/storedpassword.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "model/core/cryptcontext.h"

namespace {

constexpr char16_t LETTERS[] = u"ABCDEFGHIJKLMNOP";

std::mutex g_passphraseMutex;

CStringA& Passphrase()
{
    static CStringA s_strPassphrase(STORED_PASSWORD_PASSPHRASE_DEFAULT);
    return s_strPassphrase;
}

int LetterValue(char16_t ch)
{
    if (ch >= u'A' && ch <= u'P') return ch - u'A';
    if (ch >= u'a' && ch <= u'p') return ch - u'a';
    return -1;
}

}  // namespace

CStringA GetStoredPasswordPassphrase()
{
    std::lock_guard lock(g_passphraseMutex);
    return Passphrase();
}

void SetStoredPasswordPassphrase(const CStringA& strPassphrase)
{
    {
        std::lock_guard lock(g_passphraseMutex);
        Passphrase() = strPassphrase;
    }
    // Runs after the inner block has freed the mutex, which is not recursive: a call from here
    // back into GetStoredPasswordPassphrase would otherwise deadlock.
    ReleaseStoredPasswordKey();
}

CCryptContext& GetStoredPasswordContext()
{
    static CCryptContext s_context;
    return s_context;
}

void ReleaseStoredPasswordKey()
{
    GetStoredPasswordContext().Release();
}

bool EncryptString(const CString& strPlain, CString& strOut)
{
    std::string bytes;
    // With the full size reserved, appending does not reallocate and leave partial copies of the
    // password in freed memory.
    bytes.reserve(static_cast<size_t>(strPlain.GetLength()) * 2);
    for (int i = 0; i < strPlain.GetLength(); ++i) {
        const char16_t ch = strPlain.GetAt(i);
        // Low byte first: U+20AC becomes AC 20. DecryptString joins the bytes in the same order.
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    CByteArray cipher;
    const bool bOk = GetStoredPasswordContext().EncryptBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), cipher);
    // Wiped before bOk is tested, so the failure path is covered too.
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!bOk) return false;
    return BytesToLetters(cipher, strOut);
}

bool DecryptString(const CString& strStored, CString& strOut)
{
    CByteArray cipher;
    if (!LettersToBytes(strStored, cipher)) return false;
    CByteArray plain;
    if (!GetStoredPasswordContext().DecryptBytes(cipher.GetData(), static_cast<DWORD>(cipher.GetSize()), plain)) return false;
    std::u16string str;
    for (INT_PTR i = 0; i < plain.GetSize(); i += 2) {
        const BYTE bLow = plain[i];
        const BYTE bHigh = i + 1 < plain.GetSize() ? plain[i + 1] : 0;
        const char16_t ch = static_cast<char16_t>(bLow | (bHigh << 8));
        // The text ends at the first zero character; whatever follows it is dropped.
        if (ch == 0) break;
        str += ch;
    }
    strOut = CString(str.c_str(), static_cast<int>(str.size()));
    std::fill(str.begin(), str.end(), u'\0');
    for (INT_PTR i = 0; i < plain.GetSize(); ++i) plain[i] = 0;
    return true;
}

bool BytesToLetters(const CByteArray& bytes, CString& strOut)
{
    std::u16string str;
    str.reserve(static_cast<size_t>(bytes.GetSize()) * 2);
    for (INT_PTR i = 0; i < bytes.GetSize(); ++i) {
        // Byte 0x4B gives 4 and 11, hence "EL".
        str += LETTERS[bytes[i] >> 4];
        str += LETTERS[bytes[i] & 0x0F];
    }
    strOut = CString(str.c_str(), static_cast<int>(str.size()));
    return true;
}

bool LettersToBytes(const CString& strText, CByteArray& out)
{
    const int nLength = strText.GetLength();
    if (nLength % 2 != 0) return false;
    // Decoded into a local array, so a bad letter near the end cannot leave out half filled.
    CByteArray bytes;
    bytes.SetSize(nLength / 2);
    for (int i = 0; i < nLength; i += 2) {
        const int nHigh = LetterValue(strText.GetAt(i));
        const int nLow = LetterValue(strText.GetAt(i + 1));
        if (nHigh < 0 || nLow < 0) return false;
        bytes[i / 2] = static_cast<BYTE>(nHigh * 16 + nLow);
    }
    out.RemoveAll();
    out.Append(bytes);
    return true;
}
