#include "model/contacts/callbackscript.h"

CString CCallbackScript::DeclareLong(LPCTSTR pszName, LONG nIndex, LONG nValue)
{
    CString str;
    if (nIndex < 0) str.Format(u"\nDim %s\n%s = %ld", pszName, pszName, nValue);
    else str.Format(u"\n%s(%ld) = %ld", pszName, nIndex, nValue);
    return str;
}

CString CCallbackScript::EscapeString(LPCTSTR pszValue)
{
    CString str = pszValue;
    str.Replace(u"\"", u"\"\"");
    str.Replace(u"\r\n", u"\" & vbCrLf & \"");
    str.Replace(u"\r", u"\" & vbCr & \"");
    str.Replace(u"\n", u"\" & vbLf & \"");
    str.Replace(u"\t", u"\" & vbTab & \"");
    return str;
}

CString CCallbackScript::DeclareString(LPCTSTR pszName, LONG nIndex, LPCTSTR pszValue)
{
    CString str;
    if (nIndex < 0) str.Format(u"\nDim %s\n%s = ", pszName, pszName);
    else str.Format(u"\n%s(%ld) = ", pszName, nIndex);
    return str + u"\"" + EscapeString(pszValue) + u"\"";
}
