// A symmetric key context: RC2 with a 128-bit key that is the MD5 digest of a key text, 128 effective
// key bits, CBC from a zero IV, PKCS#5 padding. It keys stored passwords and the survey-link encoding.
// Every operation on one context runs alone (one lock per context): keying happens on first use, and
// the keyed cipher is kept for the context's life so that a call only restarts its chain.
#pragma once

#include <mutex>

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/rc2.h"
#include "platform/types.h"

class CCryptContext {
public:
    CCryptContext() = default;
    CCryptContext(const CCryptContext&) = delete;
    CCryptContext& operator=(const CCryptContext&) = delete;
    ~CCryptContext() { Release(); }

    // Keys the context unless it is keyed already. The key text starts from the stored-password
    // passphrase; a non-empty pszKeyText replaces as many of its leading characters as it has (all of
    // them when it is at least as long) and is appended.
    bool InitKey(const char* pszKeyText = nullptr);
    // Rekeys from the text, converted to the ANSI code page.
    bool SetKey(const CString& strKeyText);
    bool EncryptBytes(const BYTE* pData, DWORD dwLength, CByteArray& out);
    // Appends to out. Fails on an empty input, a length that is not whole blocks, or a wrong padding.
    bool DecryptBytes(const BYTE* pData, DWORD dwLength, CByteArray& out);
    void Release();
    bool IsKeyed() const;

private:
    bool InitKeyLocked(const char* pszKeyText);
    void ReleaseLocked();

    mutable std::mutex m_mutex;
    bool m_bKeyed = false;
    CRc2Cbc m_cipher;
};
