// The arguments of the line protocols that carry a password or a session key, so that traffic logs and
// the reports of refused lines show "***" in their place. One table for every protocol: where two
// protocols share a word, their argument counts tell them apart.
#pragma once

#include "platform/cstring.h"

class CSocketCommand;

namespace secretarguments {

// What stands in a log for a secret argument.
inline constexpr const char16_t* MASK = u"***";

// True when the word carries a secret in some form of some protocol.
bool IsSecretWord(const CString& strWord);
// Bit i set: argument i of the word with that many arguments is secret. 0 when no form of the word has
// that count.
unsigned SecretArguments(const CString& strWord, int nCount);

// The parameter text (arguments as sent, escaped, blank-separated) with the arguments of the mask
// replaced; a mask of ~0u replaces every argument.
CString MaskArguments(const CString& strParameters, unsigned nMask);

// What of a line may be logged. bFromClient: the line travels from the connecting side to the
// accepting one, where passwords go; pCommand: the receiver's entry for the word (null when it has none
// or the line was sent). A client's line that the receiver accepts in a form the table knows loses the
// named arguments, so that the log still tells which agent tried; any other form of a secret word loses
// all of them, since a wrong count moves the password to another place, and so does every one a client
// sends, whose receiver's form it cannot know. A server's reply loses only what its form names (the
// session keys of the API logons).
CString LoggableParameters(const CString& strWord, const CString& strParameters, bool bFromClient, bool bReceived,
                           const CSocketCommand* pCommand);

}  // namespace secretarguments
