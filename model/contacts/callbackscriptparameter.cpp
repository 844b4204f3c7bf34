/*
 * Turns a bracketed placeholder name into the VBScript variable name that replaces it.
 */
#include "model/contacts/callbackscriptparameter.h"

CString CCallbackScriptParameter::GetVariableName() const
{
    CString strName = m_strName;
    // "[Contact.Phone]" gives varContactPhone; "[X.arrY]" loses ".arr" and gives arrXY.
    const bool bArray = strName.Replace(u".arr", u"") > 0;
    strName = (bArray ? CString(u"arr") : CString(u"var")) + strName;
    strName.Remove(u'[');
    strName.Remove(u']');
    strName.Remove(u'.');
    // List field names may hold characters an identifier can't, such as blanks.
    if (m_nGroup != 1) return strName;
    CString strKept;
    for (int i = 0; i < strName.GetLength(); ++i) {
        const char16_t ch = strName[i];
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_')
            strKept += ch;
    }
    return strKept;
}
