#include "tevcmn/encryptionkey.h"

#include <cstring>
#include <string>

#include "platform/guid.h"
#include "platform/sha256.h"

namespace {

constexpr BYTE kVersion = 1;
constexpr size_t kNonceSize = 16;
constexpr size_t kTagSize = 32;
constexpr size_t kStoredSize = 1 + kNonceSize + CEncryptionKey::DATA_KEY_SIZE + kTagSize;

using CDigest = std::array<BYTE, 32>;

CDigest HmacSha256(const CDigest& key, const BYTE* pData, size_t nSize)
{
    BYTE ipad[64], opad[64];
    std::memset(ipad, 0x36, sizeof(ipad));
    std::memset(opad, 0x5c, sizeof(opad));
    for (size_t i = 0; i < key.size(); ++i) {
        ipad[i] ^= key[i];
        opad[i] ^= key[i];
    }
    CSha256 inner;
    inner.Update(ipad, sizeof(ipad));
    inner.Update(pData, nSize);
    const CSha256::CDigest innerDigest = inner.Final();
    CSha256 outer;
    outer.Update(opad, sizeof(opad));
    outer.Update(innerDigest.data(), innerDigest.size());
    const CSha256::CDigest digest = outer.Final();
    CDigest out;
    std::memcpy(out.data(), digest.data(), out.size());
    return out;
}

CDigest LabelledDigest(const char* pszLabel, const std::string& strMaster)
{
    CSha256 sha;
    sha.Update(pszLabel, std::strlen(pszLabel) + 1);
    sha.Update(strMaster.data(), strMaster.size());
    const CSha256::CDigest digest = sha.Final();
    CDigest out;
    std::memcpy(out.data(), digest.data(), out.size());
    return out;
}

// The data key XORed in place with the key stream of the nonce (one HMAC block covers the 32 bytes).
void ApplyStream(const CDigest& streamKey, const BYTE* pNonce, BYTE* pKey)
{
    BYTE block[kNonceSize + 1];
    std::memcpy(block, pNonce, kNonceSize);
    block[kNonceSize] = 0;
    const CDigest stream = HmacSha256(streamKey, block, sizeof(block));
    for (size_t i = 0; i < CEncryptionKey::DATA_KEY_SIZE; ++i) pKey[i] ^= stream[i];
}

// Value keys: derived from the data key, one for the stream and one for the tag.
CDigest ValueKey(const std::array<BYTE, CEncryptionKey::DATA_KEY_SIZE>& dataKey, const char* pszLabel)
{
    CDigest key;
    std::memcpy(key.data(), dataKey.data(), key.size());
    return HmacSha256(key, reinterpret_cast<const BYTE*>(pszLabel), std::strlen(pszLabel));
}

constexpr BYTE kValueVersion = 1;
constexpr size_t kValueTagSize = 16;
constexpr size_t kValueOverhead = 1 + kNonceSize + kValueTagSize;

// XORs the bytes with HMAC-SHA-256(stream key, nonce followed by the 4-byte big-endian block number).
void ApplyValueStream(const CDigest& streamKey, const BYTE* pNonce, BYTE* p, size_t n)
{
    BYTE block[kNonceSize + 4];
    std::memcpy(block, pNonce, kNonceSize);
    for (size_t nBlock = 0; nBlock * 32 < n; ++nBlock) {
        block[kNonceSize] = static_cast<BYTE>(nBlock >> 24);
        block[kNonceSize + 1] = static_cast<BYTE>(nBlock >> 16);
        block[kNonceSize + 2] = static_cast<BYTE>(nBlock >> 8);
        block[kNonceSize + 3] = static_cast<BYTE>(nBlock);
        const CDigest stream = HmacSha256(streamKey, block, sizeof(block));
        for (size_t i = nBlock * 32; i < n && i < nBlock * 32 + 32; ++i) p[i] ^= stream[i - nBlock * 32];
    }
}

bool EqualInConstantTime(const BYTE* pA, const BYTE* pB, size_t nSize)
{
    BYTE diff = 0;
    for (size_t i = 0; i < nSize; ++i) diff |= static_cast<BYTE>(pA[i] ^ pB[i]);
    return diff == 0;
}

}  // namespace

CEncryptionKey::CEncryptionKey(const BYTE* pData, size_t nSize, const CString& strMasterKey)
{
    if (pData && nSize > 0) m_vecStored.assign(pData, pData + nSize);
    SetMasterKey(strMasterKey);
}

CEncryptionKey::~CEncryptionKey()
{
    // The opened key and the derived keys do not outlive the object in memory.
    volatile BYTE* p = m_dataKey.data();
    for (size_t i = 0; i < m_dataKey.size(); ++i) p[i] = 0;
    p = m_streamKey.data();
    for (size_t i = 0; i < m_streamKey.size(); ++i) p[i] = 0;
    p = m_tagKey.data();
    for (size_t i = 0; i < m_tagKey.size(); ++i) p[i] = 0;
}

void CEncryptionKey::SetMasterKey(const CString& strMasterKey)
{
    m_bHasMaster = !strMasterKey.IsEmpty();
    if (!m_bHasMaster) return;
    const std::string strMaster = strMasterKey.ToUtf8();
    m_streamKey = LabelledDigest("qel field key stream", strMaster);
    m_tagKey = LabelledDigest("qel field key tag", strMaster);
}

bool CEncryptionKey::GenerateKey(CEncryptionKey& key, const CString& strMasterKey)
{
    CEncryptionKey made;
    made.SetMasterKey(strMasterKey);
    if (!made.m_bHasMaster) return false;
    std::vector<BYTE> vecStored(kStoredSize);
    vecStored[0] = kVersion;
    BYTE* pNonce = vecStored.data() + 1;
    BYTE* pKey = pNonce + kNonceSize;
    if (!FillRandomBytes(pNonce, kNonceSize) || !FillRandomBytes(made.m_dataKey.data(), DATA_KEY_SIZE)) return false;
    std::memcpy(pKey, made.m_dataKey.data(), DATA_KEY_SIZE);
    ApplyStream(made.m_streamKey, pNonce, pKey);
    const size_t nSigned = kStoredSize - kTagSize;
    const CDigest tag = HmacSha256(made.m_tagKey, vecStored.data(), nSigned);
    std::memcpy(vecStored.data() + nSigned, tag.data(), kTagSize);
    made.m_vecStored = std::move(vecStored);
    made.m_bOpen = true;
    key = made;
    return true;
}

bool CEncryptionKey::Open()
{
    if (m_bOpen) return true;
    if (!m_bHasMaster || m_vecStored.size() != kStoredSize || m_vecStored[0] != kVersion) return false;
    const size_t nSigned = kStoredSize - kTagSize;
    const CDigest tag = HmacSha256(m_tagKey, m_vecStored.data(), nSigned);
    if (!EqualInConstantTime(tag.data(), m_vecStored.data() + nSigned, kTagSize)) return false;
    const BYTE* pNonce = m_vecStored.data() + 1;
    std::memcpy(m_dataKey.data(), pNonce + kNonceSize, DATA_KEY_SIZE);
    ApplyStream(m_streamKey, pNonce, m_dataKey.data());
    m_bOpen = true;
    return true;
}

bool CEncryptionKey::Encrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const
{
    if (!m_bOpen) return false;
    std::vector<BYTE> vec(kValueOverhead + nSize);
    vec[0] = kValueVersion;
    BYTE* pNonce = vec.data() + 1;
    if (!FillRandomBytes(pNonce, kNonceSize)) return false;
    BYTE* pText = pNonce + kNonceSize;
    if (nSize) std::memcpy(pText, pData, nSize);
    ApplyValueStream(ValueKey(m_dataKey, "qel field value stream"), pNonce, pText, nSize);
    const size_t nSigned = vec.size() - kValueTagSize;
    const CDigest tag = HmacSha256(ValueKey(m_dataKey, "qel field value tag"), vec.data(), nSigned);
    std::memcpy(vec.data() + nSigned, tag.data(), kValueTagSize);
    vecOut = std::move(vec);
    return true;
}

bool CEncryptionKey::Decrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const
{
    if (!m_bOpen || !pData || nSize < kValueOverhead || pData[0] != kValueVersion) return false;
    const size_t nSigned = nSize - kValueTagSize;
    const CDigest tag = HmacSha256(ValueKey(m_dataKey, "qel field value tag"), pData, nSigned);
    if (!EqualInConstantTime(tag.data(), pData + nSigned, kValueTagSize)) return false;
    std::vector<BYTE> vec(pData + 1 + kNonceSize, pData + nSigned);
    ApplyValueStream(ValueKey(m_dataKey, "qel field value stream"), pData + 1, vec.data(), vec.size());
    vecOut = std::move(vec);
    return true;
}
