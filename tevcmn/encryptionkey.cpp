/*
 * Protects values with a random data key that is itself stored wrapped under keys derived from the
 * master key text. Construction or GenerateKey first derives the wrapping keys; GenerateKey then
 * seals a fresh data key and leaves the object open, while a key rebuilt from stored bytes must
 * pass through Open, which checks and unwraps it and derives the value keys. Encrypt and Decrypt
 * refuse to work before that. A leading version byte tells the two forms apart, for stored keys
 * and for values separately, so a key of the first form can still write values of the current one.
 */
#include "tevcmn/encryptionkey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <cstring>
#include <string>

#include "platform/guid.h"
#include "platform/libcrypto.h"
#include "platform/sha256.h"

namespace {

using CKey = std::array<BYTE, 32>;

// The form written now: AES-256-GCM with a random 96-bit nonce and a 128-bit tag over the version byte
// (as associated data) and the cipher text.
constexpr BYTE kVersion = 2;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 1 + 12 + 16 = 29 bytes on top of the text, so a value of 10 bytes takes 39.
constexpr size_t kOverhead = 1 + kNonceSize + kTagSize;
// 29 + 32 = 61 bytes, against 1 + 16 + 32 + 32 = 81 for the first form; Open tells the stored
// forms apart by these sizes.
constexpr size_t kStoredSize = kOverhead + CEncryptionKey::DATA_KEY_SIZE;

// The first form, read only: a 16-byte nonce, an HMAC-SHA-256 key stream and an HMAC tag (32 bytes for
// keys, 16 for values).
constexpr BYTE kFirstVersion = 1;
constexpr size_t kFirstNonceSize = 16;
constexpr size_t kFirstKeyTagSize = 32;
constexpr size_t kFirstStoredSize = 1 + kFirstNonceSize + CEncryptionKey::DATA_KEY_SIZE + kFirstKeyTagSize;
constexpr size_t kFirstValueTagSize = 16;
constexpr size_t kFirstValueOverhead = 1 + kFirstNonceSize + kFirstValueTagSize;

// A plain memset on memory about to be released may be optimised away; OPENSSL_cleanse is not.
void Wipe(void* p, size_t n)
{
    OPENSSL_cleanse(p, n);
}

CKey HmacSha256(const BYTE* pKey, size_t nKey, const BYTE* pData, size_t nSize)
{
    CKey out;
    unsigned nOut = 0;
    if (!HMAC(Sha256Digest(), pKey, static_cast<int>(nKey), pData, nSize, out.data(), &nOut) || nOut != out.size())
        CryptoFailure("HMAC-SHA-256");
    return out;
}

CKey HmacSha256(const CKey& key, const BYTE* pData, size_t nSize)
{
    return HmacSha256(key.data(), key.size(), pData, nSize);
}

// The label is hashed with its terminating zero, which separates it from the master text: "ab"
// with "c" and "a" with "bc" give different digests.
CKey LabelledDigest(const char* pszLabel, const std::string& strMaster)
{
    CSha256 sha;
    sha.Update(pszLabel, std::strlen(pszLabel) + 1);
    sha.Update(strMaster.data(), strMaster.size());
    return sha.Final();
}

// HKDF-SHA-256 (RFC 5869) without salt: 32 bytes for the purpose the info text names.
CKey Hkdf(const void* pSecret, size_t nSecret, const char* pszInfo)
{
    // Fetched once and kept for the life of the process, as the cipher below is, because a fetch
    // is costly compared with a derivation.
    static EVP_KDF* s_pKdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
    if (!s_pKdf) CryptoFailure("HKDF");
    EVP_KDF_CTX* pCtx = EVP_KDF_CTX_new(s_pKdf);
    if (!pCtx) CryptoFailure("HKDF");
    // OSSL_PARAM takes non-const pointers, hence this writable array and the casts below; the
    // derivation only reads them.
    char szDigest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, szDigest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<void*>(pSecret), nSecret),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(pszInfo), std::strlen(pszInfo)),
        OSSL_PARAM_construct_end(),
    };
    CKey out;
    const bool bOk = EVP_KDF_derive(pCtx, out.data(), out.size(), params) > 0;
    EVP_KDF_CTX_free(pCtx);
    if (!bOk) CryptoFailure("HKDF");
    return out;
}

const EVP_CIPHER* Aes256Gcm()
{
    static EVP_CIPHER* s_pCipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!s_pCipher) CryptoFailure("AES-256-GCM");
    return s_pCipher;
}

// Seals nSize bytes into version, nonce, cipher text and tag; false when no nonce could be had.
bool Seal(const CKey& key, const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut)
{
    // For a 32-byte key the version is at 0, the nonce at 1 to 12, the cipher text at 13 to 44 and
    // the tag at 45 to 60.
    std::vector<BYTE> vec(kOverhead + nSize);
    vec[0] = kVersion;
    BYTE* pNonce = vec.data() + 1;
    BYTE* pText = pNonce + kNonceSize;
    // Each call needs a new nonce: repeating one under the same key breaks both the secrecy and
    // the tag of GCM.
    if (!FillRandomBytes(pNonce, kNonceSize)) return false;
    EVP_CIPHER_CTX* pCtx = EVP_CIPHER_CTX_new();
    int nOut = 0;
    // The call without an output buffer feeds the version byte as associated data and must precede
    // the text. The tag exists only after the final step. An empty value skips the text step and
    // still gets a tag, 29 bytes in all.
    const bool bOk = pCtx && EVP_EncryptInit_ex2(pCtx, Aes256Gcm(), key.data(), pNonce, nullptr) &&
                     EVP_EncryptUpdate(pCtx, nullptr, &nOut, vec.data(), 1) &&
                     (nSize == 0 || EVP_EncryptUpdate(pCtx, pText, &nOut, pData, static_cast<int>(nSize))) &&
                     EVP_EncryptFinal_ex(pCtx, pText + nSize, &nOut) &&
                     EVP_CIPHER_CTX_ctrl(pCtx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), pText + nSize) > 0;
    EVP_CIPHER_CTX_free(pCtx);
    if (!bOk) CryptoFailure("AES-256-GCM encryption");
    vecOut = std::move(vec);
    return true;
}

// False for bytes that are not of this form, or that this key did not seal, or that were changed.
bool Unseal(const CKey& key, const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut)
{
    // The size is compared first because nSize - kOverhead is unsigned and would wrap for short
    // input. The upper limit is there because OpenSSL takes lengths as int.
    if (!pData || nSize < kOverhead || pData[0] != kVersion || nSize - kOverhead > 0x7FFFFFFF) return false;
    const BYTE* pNonce = pData + 1;
    const BYTE* pText = pNonce + kNonceSize;
    const size_t nText = nSize - kOverhead;
    std::vector<BYTE> vec(nText);
    EVP_CIPHER_CTX* pCtx = EVP_CIPHER_CTX_new();
    if (!pCtx) CryptoFailure("AES-256-GCM");
    int nOut = 0;
    bool bOk = EVP_DecryptInit_ex2(pCtx, Aes256Gcm(), key.data(), pNonce, nullptr) &&
               EVP_DecryptUpdate(pCtx, nullptr, &nOut, pData, 1) &&
               (nText == 0 || EVP_DecryptUpdate(pCtx, vec.data(), &nOut, pText, static_cast<int>(nText))) &&
               EVP_CIPHER_CTX_ctrl(pCtx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), const_cast<BYTE*>(pText + nText)) > 0;
    // The tag is checked here: nothing decrypted leaves unless it matches.
    BYTE byNone = 0;
    // With no text the vector may have no buffer, so the final step gets the address of a spare
    // byte.
    bOk = bOk && EVP_DecryptFinal_ex(pCtx, nText ? vec.data() + nText : &byNone, &nOut) > 0;
    EVP_CIPHER_CTX_free(pCtx);
    if (!bOk) {
        // These bytes were decrypted before the tag was checked, so they are wiped rather than
        // left in freed memory.
        Wipe(vec.data(), vec.size());
        return false;
    }
    vecOut = std::move(vec);
    return true;
}

// The first form's key stream: the bytes XORed with HMAC-SHA-256(stream key, nonce followed by the
// 4-byte big-endian block number) for values, or by one 0 byte for the data key.
void ApplyFirstValueStream(const CKey& streamKey, const BYTE* pNonce, BYTE* p, size_t n)
{
    BYTE block[kFirstNonceSize + 4];
    std::memcpy(block, pNonce, kFirstNonceSize);
    // Each block covers 32 bytes: 70 bytes use blocks 0, 1 and 2, the last for 6 bytes. XOR undoes
    // itself, so the same routine would encrypt or decrypt.
    for (size_t nBlock = 0; nBlock * 32 < n; ++nBlock) {
        block[kFirstNonceSize] = static_cast<BYTE>(nBlock >> 24);
        block[kFirstNonceSize + 1] = static_cast<BYTE>(nBlock >> 16);
        block[kFirstNonceSize + 2] = static_cast<BYTE>(nBlock >> 8);
        block[kFirstNonceSize + 3] = static_cast<BYTE>(nBlock);
        const CKey stream = HmacSha256(streamKey, block, sizeof(block));
        for (size_t i = nBlock * 32; i < n && i < nBlock * 32 + 32; ++i) p[i] ^= stream[i - nBlock * 32];
    }
}

// Here the label goes in without its terminating zero, unlike in LabelledDigest. Either change
// would give other keys, and existing values would no longer pass their tag check.
CKey FirstValueKey(const CKey& dataKey, const char* pszLabel)
{
    return HmacSha256(dataKey, reinterpret_cast<const BYTE*>(pszLabel), std::strlen(pszLabel));
}

}  // namespace

CEncryptionKey::CEncryptionKey(const BYTE* pData, size_t nSize, const CString& strMasterKey)
{
    // The stored bytes must be in place before SetMasterKey, which picks the derivation by their
    // first byte.
    if (pData && nSize > 0) m_vecStored.assign(pData, pData + nSize);
    SetMasterKey(strMasterKey);
}

CEncryptionKey::~CEncryptionKey()
{
    // The opened key and the derived keys do not outlive the object in memory.
    for (CKey* pKey : {&m_wrapKey, &m_wrapTagKey, &m_valueKey, &m_firstStreamKey, &m_firstTagKey}) Wipe(pKey->data(), pKey->size());
    Wipe(m_dataKey.data(), m_dataKey.size());
}

void CEncryptionKey::SetMasterKey(const CString& strMasterKey)
{
    m_bHasMaster = !strMasterKey.IsEmpty();
    if (!m_bHasMaster) return;
    std::string strMaster = strMasterKey.ToUtf8();
    // A new key has no stored bytes yet and so takes the current derivation.
    if (!m_vecStored.empty() && m_vecStored[0] == kFirstVersion) {
        m_wrapKey = LabelledDigest("qel field key stream", strMaster);
        m_wrapTagKey = LabelledDigest("qel field key tag", strMaster);
    } else {
        m_wrapKey = Hkdf(strMaster.data(), strMaster.size(), "qel field key wrap");
    }
    // Only this UTF-8 copy is wiped; the caller's string is left alone.
    Wipe(strMaster.data(), strMaster.size());
}

bool CEncryptionKey::GenerateKey(CEncryptionKey& key, const CString& strMasterKey)
{
    // Built in a local object, so the caller's key stays as it was on failure; the local copy is
    // wiped by its destructor.
    CEncryptionKey made;
    made.SetMasterKey(strMasterKey);
    if (!made.m_bHasMaster || !FillRandomBytes(made.m_dataKey.data(), DATA_KEY_SIZE) ||
        !Seal(made.m_wrapKey, made.m_dataKey.data(), DATA_KEY_SIZE, made.m_vecStored))
        return false;
    // The info text must equal the one in Open, or values written now could not be read after the
    // key is rebuilt.
    made.m_valueKey = Hkdf(made.m_dataKey.data(), DATA_KEY_SIZE, "qel field value");
    made.m_bOpen = true;
    key = made;
    return true;
}

bool CEncryptionKey::Open()
{
    if (m_bOpen) return true;
    if (!m_bHasMaster) return false;
    if (m_vecStored.size() == kStoredSize) {
        std::vector<BYTE> vecKey;
        if (!Unseal(m_wrapKey, m_vecStored.data(), m_vecStored.size(), vecKey)) return false;
        // Unsealing 61 bytes yields 61 - 29 = 32, exactly the size copied.
        std::memcpy(m_dataKey.data(), vecKey.data(), DATA_KEY_SIZE);
        Wipe(vecKey.data(), vecKey.size());
    } else if (m_vecStored.size() == kFirstStoredSize && m_vecStored[0] == kFirstVersion) {
        // The tag covers the first 81 - 32 = 49 bytes: version, nonce and wrapped key. It is
        // checked before anything is unwrapped, in constant time.
        const size_t nSigned = kFirstStoredSize - kFirstKeyTagSize;
        const CKey tag = HmacSha256(m_wrapTagKey, m_vecStored.data(), nSigned);
        if (CRYPTO_memcmp(tag.data(), m_vecStored.data() + nSigned, kFirstKeyTagSize) != 0) return false;
        const BYTE* pNonce = m_vecStored.data() + 1;
        // One byte longer than the nonce and zero-filled, which supplies the closing 0 byte. One
        // 32-byte HMAC is enough for the whole data key.
        BYTE block[kFirstNonceSize + 1] = {};
        std::memcpy(block, pNonce, kFirstNonceSize);
        const CKey stream = HmacSha256(m_wrapKey, block, sizeof(block));
        for (size_t i = 0; i < DATA_KEY_SIZE; ++i) m_dataKey[i] = pNonce[kFirstNonceSize + i] ^ stream[i];
        m_firstStreamKey = FirstValueKey(m_dataKey, "qel field value stream");
        m_firstTagKey = FirstValueKey(m_dataKey, "qel field value tag");
    } else {
        return false;
    }
    // Derived for both stored forms, since Encrypt writes the current form whichever way the key
    // was stored.
    m_valueKey = Hkdf(m_dataKey.data(), DATA_KEY_SIZE, "qel field value");
    m_bOpen = true;
    return true;
}

bool CEncryptionKey::Encrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const
{
    // A null pointer is accepted for an empty value only.
    if (!m_bOpen || (!pData && nSize > 0) || nSize > 0x7FFFFFFF) return false;
    return Seal(m_valueKey, pData, nSize, vecOut);
}

bool CEncryptionKey::Decrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const
{
    if (!m_bOpen || !pData || nSize == 0) return false;
    // The value's own version byte decides, not the form of the key.
    if (pData[0] == kVersion) return Unseal(m_valueKey, pData, nSize, vecOut);
    // The first form: only under a key of that form, which alone has its value keys.
    if (pData[0] != kFirstVersion || nSize < kFirstValueOverhead || m_vecStored.size() != kFirstStoredSize) return false;
    const size_t nSigned = nSize - kFirstValueTagSize;
    const CKey tag = HmacSha256(m_firstTagKey, pData, nSigned);
    // The computed tag has 32 bytes but values carry only its first 16.
    if (CRYPTO_memcmp(tag.data(), pData + nSigned, kFirstValueTagSize) != 0) return false;
    // A value of 50 bytes has 34 under the tag; the text is bytes 17 to 33. The minimum of 33
    // checked above keeps the range from running backwards and gives an empty text.
    std::vector<BYTE> vec(pData + 1 + kFirstNonceSize, pData + nSigned);
    ApplyFirstValueStream(m_firstStreamKey, pData + 1, vec.data(), vec.size());
    vecOut = std::move(vec);
    return true;
}
