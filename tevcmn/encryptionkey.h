// CEncryptionKey: the data key of one encrypted contact-list field, in the form in which it is stored: the
// random key wrapped by the installation's master encryption key, so that a database copy without the
// master key file reveals nothing. A key generated or rebuilt with the same master key keeps its stored
// bytes unchanged; two keys are equal when their stored bytes are.
//
// Stored forms (docs/formats.md, "Field encryption keys" and "Encrypted field values"): new keys and
// values are AES-256-GCM under keys derived by HKDF-SHA-256 (version 2); keys and values of the first form
// (version 1, an HMAC-SHA-256 key stream with a tag) are still read, never written.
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

    // A value under the opened data key: a fresh random nonce per value and a tag, so that equal values
    // give different bytes and changed bytes do not decrypt. False when the key is not open or no
    // randomness could be had.
    bool Encrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const;
    // False, nothing written, for bytes that this key did not make or that were changed.
    bool Decrypt(const BYTE* pData, size_t nSize, std::vector<BYTE>& vecOut) const;

    bool operator==(const CEncryptionKey& other) const { return m_vecStored == other.m_vecStored; }
    bool operator!=(const CEncryptionKey& other) const { return !(*this == other); }

private:
    using CKey = std::array<BYTE, 32>;
    void SetMasterKey(const CString& strMasterKey);

    std::vector<BYTE> m_vecStored;
    bool m_bHasMaster = false;
    bool m_bOpen = false;
    // From the master key, for the stored form: the wrapping key (the first form: its stream key) and the
    // first form's tag key.
    CKey m_wrapKey{};
    CKey m_wrapTagKey{};
    std::array<BYTE, DATA_KEY_SIZE> m_dataKey{};
    CKey m_valueKey{};  // of the values written now
    // Of the values the first form wrote, for keys stored in that form.
    CKey m_firstStreamKey{};
    CKey m_firstTagKey{};
};
