// CEncryptionKey: the data key of one encrypted contact-list field, in the form in which it is stored: the
// random key wrapped by the installation's master encryption key, so that a database copy without the
// master key file reveals nothing. A key generated or rebuilt with the same master key keeps its stored
// bytes unchanged; two keys are equal when their stored bytes are.
//
// Stored form (docs/formats.md, "Field encryption keys"): one version byte, a 16-byte random nonce, the
// 32-byte data key XORed with an HMAC-SHA-256 key stream, and a 32-byte HMAC-SHA-256 tag over all of it;
// the stream and tag keys are SHA-256 digests of the master key text under two labels.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CEncryptionKey {
public:
    static constexpr size_t DATA_KEY_SIZE = 32;

    CEncryptionKey() = default;
    // Rebuilt from its stored bytes; the master key is needed only to open it.
    CEncryptionKey(const BYTE* pData, size_t nSize, const CString& strMasterKey);
    CEncryptionKey(const CEncryptionKey& other) = default;
    CEncryptionKey& operator=(const CEncryptionKey& other) = default;
    ~CEncryptionKey();

    // A new random data key wrapped by the master key; false, key unchanged, when no randomness could be
    // had or the master key is empty.
    static bool GenerateKey(CEncryptionKey& key, const CString& strMasterKey);

    const BYTE* GetKeyData() const { return m_vecStored.empty() ? nullptr : m_vecStored.data(); }
    size_t GetKeySize() const { return m_vecStored.size(); }

    // Unwraps the data key: false for stored bytes that this master key did not make (another master key,
    // damaged or foreign bytes).
    bool Open();
    bool IsOpen() const { return m_bOpen; }

    // A value under the opened data key (docs/formats.md, "Encrypted field values"): a fresh random nonce
    // per value and a tag, so that equal values give different bytes and changed bytes do not decrypt.
    // False when the key is not open or no randomness could be had.
    bool Encrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const;
    // False, nothing written, for bytes that this key did not make or that were changed.
    bool Decrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const;

    bool operator==(const CEncryptionKey& other) const { return m_vecStored == other.m_vecStored; }
    bool operator!=(const CEncryptionKey& other) const { return !(*this == other); }

private:
    using CDigest = std::array<BYTE, 32>;
    void SetMasterKey(const CString& strMasterKey);

    std::vector<BYTE> m_vecStored;
    CDigest m_streamKey{};
    CDigest m_tagKey{};
    bool m_bHasMaster = false;
    bool m_bOpen = false;
    std::array<BYTE, DATA_KEY_SIZE> m_dataKey{};
};
