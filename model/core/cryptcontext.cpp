#include "model/core/cryptcontext.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/core/storedpassword.h"
#include "platform/codepage.h"
#include "platform/cryptkey.h"

namespace {

constexpr DWORD CRYPT_CHUNK = 1000;  // a whole number of blocks, so chunking does not change the result

// Wipes key material that leaves scope.
void WipeBytes(void* p, size_t n)
{
    volatile BYTE* pb = static_cast<volatile BYTE*>(p);
    while (n--) *pb++ = 0;
}

}  // namespace

bool CCryptContext::InitKey(const char* pszKeyText)
{
    std::lock_guard lock(m_mutex);
    return InitKeyLocked(pszKeyText);
}

bool CCryptContext::InitKeyLocked(const char* pszKeyText)
{
    if (m_bKeyed) return true;
    std::string strKeyText = GetStoredPasswordPassphrase().str();
    if (pszKeyText && *pszKeyText) {
        const size_t nText = strlen(pszKeyText);
        strKeyText.erase(0, std::min(nText, strKeyText.size()));
        strKeyText += pszKeyText;
    }
    InitRc2CbcFromKeyText(m_cipher, strKeyText.data(), strKeyText.size());
    WipeBytes(strKeyText.data(), strKeyText.size());
    m_bKeyed = true;
    return true;
}

bool CCryptContext::SetKey(const CString& strKeyText)
{
    std::lock_guard lock(m_mutex);
    ReleaseLocked();
    std::string strAnsi = Utf16ToAnsi(std::u16string_view(strKeyText.GetString(), static_cast<size_t>(strKeyText.GetLength())));
    bool bResult = InitKeyLocked(strAnsi.c_str());
    WipeBytes(strAnsi.data(), strAnsi.size());
    return bResult;
}

bool CCryptContext::EncryptBytes(const BYTE* pData, DWORD dwLength, CByteArray& out)
{
    std::lock_guard lock(m_mutex);
    if (!InitKeyLocked(nullptr)) return false;
    out.RemoveAll();
    // A fresh chain per call: the key handle's chain also started over after every final chunk.
    m_cipher.Restart();
    std::vector<BYTE> produced;
    DWORD dwDone = 0;
    do {
        const DWORD dwChunk = std::min(CRYPT_CHUNK, dwLength - dwDone);
        const bool bFinal = dwDone + dwChunk == dwLength;
        produced.clear();
        if (!m_cipher.Encrypt(pData ? pData + dwDone : nullptr, dwChunk, bFinal, produced)) return false;
        for (BYTE b : produced) out.Add(b);
        dwDone += dwChunk;
    } while (dwDone < dwLength);
    return true;
}

bool CCryptContext::DecryptBytes(const BYTE* pData, DWORD dwLength, CByteArray& out)
{
    std::lock_guard lock(m_mutex);
    if (!InitKeyLocked(nullptr)) return false;
    if (dwLength == 0 || !pData) return false;  // no final block whose padding could be checked
    m_cipher.Restart();  // a refused call may have left the chain part-way
    std::vector<BYTE> produced;
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        const DWORD dwChunk = std::min(CRYPT_CHUNK, dwLength - dwDone);
        const bool bFinal = dwDone + dwChunk == dwLength;
        produced.clear();
        if (!m_cipher.Decrypt(pData + dwDone, dwChunk, bFinal, produced)) return false;
        for (BYTE b : produced) out.Add(b);
        dwDone += dwChunk;
    }
    return true;
}

void CCryptContext::Release()
{
    std::lock_guard lock(m_mutex);
    ReleaseLocked();
}

void CCryptContext::ReleaseLocked()
{
    m_cipher = CRc2Cbc();  // frees the keyed contexts (libcrypto cleanses them) and zeroes the key copy
    m_bKeyed = false;
}

bool CCryptContext::IsKeyed() const
{
    std::lock_guard lock(m_mutex);
    return m_bKeyed;
}
