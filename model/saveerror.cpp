#include "model/saveerror.h"

namespace {

const struct {
    UINT nId;
    const char16_t* pszText;
} s_arrTexts[] = {
    {IDS_SAVEERROR_NAME_IN_USE, u"An object with the same name is already in use"},
    {IDS_SAVEERROR_DELETED, u"'%s' has been deleted"},
    {IDS_SAVEERROR_LOCKED, u"'%s' is being edited by another user"},
    {IDS_SAVEERROR_NO_EDIT_RIGHTS, u"You do not have rights to edit '%s'"},
    {IDS_SAVEERROR_UNKNOWN, u"Unknown error while saving '%s'"},
    {IDS_SAVEERROR_NO_DELETE_RIGHTS, u"You do not have rights to delete '%s'"},
    {IDS_SAVEERROR_LIST_RUNNING, u"List '%s' is currently running.\nSome options may be disabled."},
    {IDS_SAVEERROR_DATABASE, u"Database Error"},
    {IDS_SAVEERROR_RELOAD_BLOCKED, u"This survey has been reloaded less than 20 seconds ago.\nReloading is temporarily blocked."},
    {IDS_SAVEERROR_LOCKED_BY, u"'%s' is being edited by '%s'"},
    {IDS_SAVEERROR_IN_USE, u"The object is currently in use.\nOperation is not allowed."},
    {IDS_SAVEERROR_FILE_TOO_LARGE, u"The file is too large"},
};

// Codes whose text takes no argument, and codes whose text takes the object name.
const struct {
    int nCode;
    UINT nId;
} s_arrCodes[] = {
    {SAVEERROR_2, IDS_SAVEERROR_LIST_RUNNING},     {SAVEERROR_DELETED, IDS_SAVEERROR_DELETED},
    {SAVEERROR_105, IDS_SAVEERROR_IN_USE},         {SAVEERROR_106, IDS_SAVEERROR_DATABASE},
    {SAVEERROR_126, IDS_SAVEERROR_FILE_TOO_LARGE}, {SAVEERROR_201, IDS_SAVEERROR_RELOAD_BLOCKED},
};

}  // namespace

CString LoadSaveErrorString(UINT nId)
{
    for (const auto& text : s_arrTexts)
        if (text.nId == nId) return CString(text.pszText);
    return CString();
}

CString GetSaveErrorText(int nCode, const CString& strName, const CString& strOtherName, UINT* pnId, UINT* pnType)
{
    UINT nId = 0;
    if (nCode == SAVEERROR_NONE) {
        if (pnId) *pnId = 0;
        if (pnType) *pnType = MB_OK;
        return CString();
    }
    if (nCode == SAVEERROR_LOCKED)
        nId = strOtherName.IsEmpty() ? IDS_SAVEERROR_LOCKED : IDS_SAVEERROR_LOCKED_BY;
    else
        for (const auto& code : s_arrCodes)
            if (code.nCode == nCode) nId = code.nId;
    if (nId == 0) nId = IDS_SAVEERROR_UNKNOWN;
    if (pnId) *pnId = nId;
    if (pnType) *pnType = nCode == SAVEERROR_2 ? MB_ICONEXCLAMATION : MB_OK;

    // The texts are our own constants; names go in as arguments only, so a '%' in a name stays text.
    CString strText;
    const CString strFormat = LoadSaveErrorString(nId);
    if (nId == IDS_SAVEERROR_LOCKED_BY)
        strText.Format(strFormat.GetString(), strName, strOtherName);
    else if (strFormat.Find(u"%s") >= 0)
        strText.Format(strFormat.GetString(), strName);
    else
        strText = strFormat;
    return strText;
}
