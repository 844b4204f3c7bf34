// Stored passwords: the one encryption with which the system keeps passwords (agents, mail accounts),
// and the text form of the cipher text: two letters per byte, high half first, from "ABCDEFGHIJKLMNOP".
// The secret comes from the installation's setting "StoredPasswordPassphrase"; its default is the value
// with which existing databases were written, so a different value makes their passwords unreadable.
#pragma once

#include "platform/carray.h"
#include "platform/cstring.h"

class CCryptContext;

inline constexpr const char* STORED_PASSWORD_PASSPHRASE_SETTING = "StoredPasswordPassphrase";
inline constexpr const char* STORED_PASSWORD_PASSPHRASE_DEFAULT = "Kplomav7Tregin#Qoba4hudyWelzoCuf";

// The passphrase (a copy). Never logged.
CStringA GetStoredPasswordPassphrase();
// Installs a new passphrase; the stored-password context is keyed from it at its next use.
void SetStoredPasswordPassphrase(const CStringA& strPassphrase);

// Both leave out unchanged when they return false.
bool EncryptString(const CString& strPlain, CString& strOut);
// False for a text that is not the letter form (odd length, a character other than A-P or a-p), an
// empty text, a cipher text that is not whole blocks, and a wrong padding (another passphrase).
bool DecryptString(const CString& strStored, CString& strOut);

bool BytesToLetters(const CByteArray& bytes, CString& strOut);
// Small letters a-p count as A-P. False, out unchanged, for anything else.
bool LettersToBytes(const CString& strText, CByteArray& out);

// The process-wide context behind EncryptString and DecryptString.
CCryptContext& GetStoredPasswordContext();
// Called from the application's exit processing.
void ReleaseStoredPasswordKey();
