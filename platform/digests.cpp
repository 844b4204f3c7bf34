// MD5 and SHA-256 over libcrypto's digests.
#include <openssl/evp.h>

#include "platform/md5.h"
#include "platform/sha256.h"

namespace {

template <class TDigest>
TDigest FinalOf(CDigestContext& ctx)
{
    TDigest digest;
    // Final gets only a bare pointer, so TDigest must be at least as large as the digest of the
    // context's algorithm.
    ctx.Final(digest.data());
    return digest;
}

template <class TDigest>
TDigest OneShot(const evp_md_st* pMd, const void* pData, size_t nLength)
{
    TDigest digest;
    // EVP_Digest returns 0 on failure. The null length argument means the written size is not
    // reported, so TDigest must match pMd.
    if (!EVP_Digest(pData, nLength, digest.data(), nullptr, pMd, nullptr)) CryptoFailure("a digest");
    return digest;
}

}  // namespace

CMd5::CDigest CMd5::Final() { return FinalOf<CDigest>(m_ctx); }
CMd5::CDigest CMd5::Hash(const void* pData, size_t nLength) { return OneShot<CDigest>(Md5Digest(), pData, nLength); }
CSha256::CDigest CSha256::Final() { return FinalOf<CDigest>(m_ctx); }
CSha256::CDigest CSha256::Hash(const void* pData, size_t nLength) { return OneShot<CDigest>(Sha256Digest(), pData, nLength); }
