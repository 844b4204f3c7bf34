/*
 * Supplies libcrypto objects to the digest and cipher classes and stops the process when the
 * library refuses a call. Digests come from the default library context and stay in function
 * statics; ciphers come from a separate context and are cached by name. A cipher context is
 * allocated by Init or by copying a keyed one, so Init has to precede SetIv and Update. A digest
 * context is ready from construction and again after Final.
 */
#include "platform/libcrypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

void CryptoFailure(const char* pszWhat)
{
    char szReason[256] = "";
    ERR_error_string_n(ERR_peek_last_error(), szReason, sizeof(szReason));
    std::fprintf(stderr, "libcrypto: %s failed (%s)\n", pszWhat, szReason);
    std::abort();
}

namespace {

const evp_md_st* FetchDigest(const char* pszName)
{
    EVP_MD* pMd = EVP_MD_fetch(nullptr, pszName, nullptr);
    if (!pMd) CryptoFailure(pszName);
    return pMd;
}

// The legacy provider's own library context; the default one keeps the process's configuration.
class CLegacyCiphers {
public:
    CLegacyCiphers()
    {
        m_pLib = OSSL_LIB_CTX_new();
        // An explicitly loaded provider replaces the automatic default one in this context, so
        // fetches here find the legacy algorithms alone.
        if (!m_pLib || !OSSL_PROVIDER_load(m_pLib, "legacy")) CryptoFailure("loading the legacy provider");
    }

    const EVP_CIPHER* Get(const char* pszName)
    {
        std::lock_guard lock(m_mutex);
        // The first request for a name inserts a null entry, which the fetch fills through this
        // reference; the lock spans both, so two threads cannot fetch the same cipher twice.
        EVP_CIPHER*& pCipher = m_mapCiphers[pszName];
        if (!pCipher) pCipher = EVP_CIPHER_fetch(m_pLib, pszName, nullptr);
        if (!pCipher) CryptoFailure(pszName);
        return pCipher;
    }

private:
    OSSL_LIB_CTX* m_pLib = nullptr;
    std::mutex m_mutex;
    std::map<std::string, EVP_CIPHER*> m_mapCiphers;
};

}  // namespace

const evp_md_st* Md5Digest()
{
    static const evp_md_st* s_pMd = FetchDigest("MD5");
    return s_pMd;
}

const evp_md_st* Sha256Digest()
{
    static const evp_md_st* s_pMd = FetchDigest("SHA256");
    return s_pMd;
}

const evp_cipher_st* LegacyCipher(const char* pszName)
{
    static CLegacyCiphers s_ciphers;
    return s_ciphers.Get(pszName);
}

CCipherContext::CCipherContext(const CCipherContext& other)
{
    *this = other;
}

CCipherContext& CCipherContext::operator=(const CCipherContext& other)
{
    if (this == &other) return *this;
    if (!other.m_pCtx) {
        EVP_CIPHER_CTX_free(m_pCtx);
        m_pCtx = nullptr;
        return *this;
    }
    if (!m_pCtx && !(m_pCtx = EVP_CIPHER_CTX_new())) CryptoFailure("a cipher context");
    if (!EVP_CIPHER_CTX_copy(m_pCtx, other.m_pCtx)) CryptoFailure("copying a cipher context");
    return *this;
}

CCipherContext::~CCipherContext()
{
    EVP_CIPHER_CTX_free(m_pCtx);  // cleanses the key schedule
}

// The first init call selects cipher and direction, the second adds key and IV. With padding left
// on, decryption would hold back the last block and fail the length check in Update.
void CCipherContext::Init(const evp_cipher_st* pCipher, const unsigned char* pKey, size_t nKeyLength, bool bEncrypt,
                          unsigned nRc2EffectiveBits, const unsigned char* pIv)
{
    if (!m_pCtx && !(m_pCtx = EVP_CIPHER_CTX_new())) CryptoFailure("a cipher context");
    const int nEnc = bEncrypt ? 1 : 0;
    // Key length and effective bits go in before the key, which is scheduled with them.
    if (!EVP_CipherInit_ex2(m_pCtx, pCipher, nullptr, nullptr, nEnc, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(m_pCtx, static_cast<int>(nKeyLength)) ||
        (nRc2EffectiveBits && EVP_CIPHER_CTX_ctrl(m_pCtx, EVP_CTRL_SET_RC2_KEY_BITS, static_cast<int>(nRc2EffectiveBits), nullptr) <= 0) ||
        !EVP_CipherInit_ex2(m_pCtx, nullptr, pKey, pIv, nEnc, nullptr) || !EVP_CIPHER_CTX_set_padding(m_pCtx, 0))
        CryptoFailure("keying a cipher");
}

void CCipherContext::SetIv(const unsigned char* pIv)
{
    // Null cipher and key with -1 keep the cipher, key schedule and direction.
    if (!EVP_CipherInit_ex2(m_pCtx, nullptr, nullptr, pIv, -1, nullptr)) CryptoFailure("setting a cipher's IV");
}

void CCipherContext::Update(const unsigned char* pIn, unsigned char* pOut, size_t nLength)
{
    if (nLength > 0 && !m_pCtx) CryptoFailure("a cipher without a key");
    while (nLength > 0) {
        // The library takes int lengths. A piece of 2^30 bytes fits and is a whole number of
        // 8-byte RC2 blocks, so 3 GiB goes through as three pieces.
        const int nPiece = static_cast<int>(nLength < (1u << 30) ? nLength : (1u << 30));
        int nOut = 0;
        // Block ciphers need whole blocks in each call: 12 bytes into RC2 yield 8, nOut differs
        // from nPiece, and the process stops.
        if (!EVP_CipherUpdate(m_pCtx, pOut, &nOut, pIn, nPiece) || nOut != nPiece) CryptoFailure("a cipher");
        pIn += nPiece;
        pOut += nPiece;
        nLength -= static_cast<size_t>(nPiece);
    }
}

CDigestContext::CDigestContext(const evp_md_st* pMd) : m_pMd(pMd)
{
    Init();
}

CDigestContext::CDigestContext(const CDigestContext& other) : m_pMd(other.m_pMd)
{
    if (!(m_pCtx = EVP_MD_CTX_new()) || !EVP_MD_CTX_copy_ex(m_pCtx, other.m_pCtx)) CryptoFailure("copying a digest");
}

CDigestContext& CDigestContext::operator=(const CDigestContext& other)
{
    if (this != &other) {
        m_pMd = other.m_pMd;
        if (!EVP_MD_CTX_copy_ex(m_pCtx, other.m_pCtx)) CryptoFailure("copying a digest");
    }
    return *this;
}

CDigestContext::~CDigestContext()
{
    EVP_MD_CTX_free(m_pCtx);
}

void CDigestContext::Init()
{
    if (!m_pCtx && !(m_pCtx = EVP_MD_CTX_new())) CryptoFailure("a digest context");
    if (!EVP_DigestInit_ex2(m_pCtx, m_pMd, nullptr)) CryptoFailure("starting a digest");
}

void CDigestContext::Update(const void* pData, size_t nLength)
{
    if (nLength > 0 && !EVP_DigestUpdate(m_pCtx, pData, nLength)) CryptoFailure("a digest");
}

void CDigestContext::Final(unsigned char* pDigest)
{
    // No length is returned, so pDigest must have room for 16 bytes with MD5 or 32 with SHA-256. A
    // finalised context takes no more data until Init.
    if (!EVP_DigestFinal_ex(m_pCtx, pDigest, nullptr)) CryptoFailure("a digest");
    Init();
}
