// The VBScript declarations that give a script's variables their values before a run. Callback scripts
// and the group event scripts (checked in the administration and sent to the interviewer clients) put
// them in front of the script text.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CCallbackScript {
public:
    // nIndex -1: "\nDim name\nname = value"; else the array element "\nname(index) = value".
    static CString DeclareLong(LPCTSTR pszName, LONG nIndex, LONG nValue);
    // As DeclareLong, the text as a VBScript string literal: quotes doubled, line ends and tabs as
    // vbCrLf, vbCr, vbLf and vbTab joined with "&".
    static CString DeclareString(LPCTSTR pszName, LONG nIndex, LPCTSTR pszValue);

private:
    static CString EscapeString(LPCTSTR pszValue);
};
