// The contexts of libcrypto (OpenSSL 3) behind the digest and cipher classes. Only forward declarations
// here: the library's own headers stay in the .cpp files that call it.
#pragma once

#include <cstddef>

struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct evp_md_st;
struct evp_md_ctx_st;

// An owned cipher context. A copy goes on from the same point of the stream (or chain) as the original.
class CCipherContext {
public:
    CCipherContext() = default;
    CCipherContext(const CCipherContext& other);
    CCipherContext& operator=(const CCipherContext& other);
    ~CCipherContext();

    // A context for the cipher with a key of nKeyLength bytes (and, for RC2, nRc2EffectiveBits), the IV
    // given (if any) and no padding; bEncrypt chooses the direction.
    void Init(const evp_cipher_st* pCipher, const unsigned char* pKey, size_t nKeyLength, bool bEncrypt,
              unsigned nRc2EffectiveBits = 0, const unsigned char* pIv = nullptr);
    // Sets the IV (or CBC chain) of a keyed context.
    void SetIv(const unsigned char* pIv);
    // nLength bytes through the cipher; pOut may equal pIn.
    void Update(const unsigned char* pIn, unsigned char* pOut, size_t nLength);
    bool IsKeyed() const { return m_pCtx != nullptr; }

private:
    evp_cipher_ctx_st* m_pCtx = nullptr;
};

// An owned digest context; a copy goes on from the same point as the original.
class CDigestContext {
public:
    explicit CDigestContext(const evp_md_st* pMd);
    CDigestContext(const CDigestContext& other);
    CDigestContext& operator=(const CDigestContext& other);
    ~CDigestContext();

    void Init();
    void Update(const void* pData, size_t nLength);
    // Writes the digest (its full length) and starts over.
    void Final(unsigned char* pDigest);

private:
    const evp_md_st* m_pMd;
    evp_md_ctx_st* m_pCtx = nullptr;
};

// MD5 and SHA-256 of the default provider, fetched once.
const evp_md_st* Md5Digest();
const evp_md_st* Sha256Digest();
// RC2 ("RC2-ECB", "RC2-CBC") and RC4 ("RC4") of the legacy provider, which is loaded into a library
// context of its own so that nothing else of the process sees the old ciphers. Fetched once.
const evp_cipher_st* LegacyCipher(const char* pszName);

// libcrypto cannot give what the program needs (a provider missing from the installation, memory
// exhausted): the process stops with the reason rather than go on without its ciphers.
[[noreturn]] void CryptoFailure(const char* pszWhat);
