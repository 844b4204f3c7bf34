// Numbers in links: CodeNumber16 writes a 32-bit number as 16 upper-case hexadecimal digits that hide it
// and carry a check, DecodeNumber16 reads them back (docs/formats.md, "Coded numbers"). A link's reader
// uses the same key as its writer.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CCrypter {
public:
    static CString CodeNumber16(LONG nNumber, int nKey);
    // False for a text that no key-nKey coding gives (length, digits or check wrong).
    static bool DecodeNumber16(const CString& strText, int nKey, LONG& nNumber);
};
