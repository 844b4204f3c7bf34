#include "model/core/saveerror.h"

namespace {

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
    const CString strFormat = LoadStringText(nId);
    if (nId == IDS_SAVEERROR_LOCKED_BY)
        strText.Format(strFormat.GetString(), strName, strOtherName);
    else if (strFormat.Find(u"%s") >= 0)
        strText.Format(strFormat.GetString(), strName);
    else
        strText = strFormat;
    return strText;
}
