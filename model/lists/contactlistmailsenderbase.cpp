/*
 * Prepares the user-visible texts around sending a list's mails: the name of a mail, the complaint
 * about a filter script and the outcome of a test mail. The wording comes from the string table,
 * and both the check and the result message take the mail's name from GetMailName. The check hands
 * its message back through strError, whereas the test result is shown directly in a message box.
 */
#include "model/lists/contactlistmailsenderbase.h"

#include <vector>

#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlistbase.h"
#include "platform/debug.h"

CString CContactListMailSenderBase::GetMailName(int nType, INT_PTR nNumber)
{
    CString strName;
    switch (nType) {
    case CContactListBase::MAIL_INVITATION:
        strName = LoadStringText(IDS_MAIL_INVITATION);
        break;
    case CContactListBase::MAIL_REMINDER:
        // The number is cast because INT_PTR is 64 bits wide in a 64-bit build, while the loaded
        // format takes a LONG. The placeholders in the string table must match the arguments
        // passed here.
        strName.Format(LoadStringText(IDS_MAIL_REMINDER).GetString(), static_cast<LONG>(nNumber));
        break;
    default:
        ASSERT(!"CContactListMailSenderBase::GetMailName: unknown mail type");
        break;
    }
    return strName;
}

CString CContactListMailSenderBase::GetMailName(INT_PTR nNumber)
{
    // Zero and negative numbers stand for the invitation, positive ones for the reminder of that
    // number.
    return nNumber > 0 ? GetMailName(CContactListBase::MAIL_REMINDER, nNumber)
                       : GetMailName(CContactListBase::MAIL_INVITATION, 0);
}

bool CContactListMailSenderBase::CheckDynamicFilterFields(const CContactListBase& list, int nType, INT_PTR nNumber,
                                                          CString& strError)
{
    // A list without dynamic fields passes whatever its script holds. strError is written only
    // when the result is false.
    if (!list.IsUsingDynamicFields())
        return true;
    const CString strScript = list.GetMail(nType, nNumber).GetDynamicFilterScript();
    std::vector<CContactListField> vecFields;
    list.GetFields(vecFields, false);

    CStringArray arrUnknown;
    // The next name starts after the previous '[' rather than its ']': in "[a[b]" both "a[b" and "b" are
    // names, as the filter's own reader sees them.
    for (int nOpen = strScript.Find(u'['); nOpen >= 0; nOpen = strScript.Find(u'[', nOpen + 1)) {
        const int nClose = strScript.Find(u']', nOpen);
        // Ends the check at once, so unknown names collected so far are not reported: "[x] [y"
        // gives only the message about the unclosed bracket.
        if (nClose < 0) {
            strError.Format(LoadStringText(IDS_MAIL_FILTER_UNCLOSED).GetString(), GetMailName(nType, nNumber).GetString());
            return false;
        }
        const CString strName = strScript.Mid(nOpen + 1, nClose - nOpen - 1);
        bool bDynamic = false;
        // Both conditions must hold for the same field, so the name of an existing field that is
        // not dynamic counts as unknown as well.
        for (const CContactListField& field : vecFields)
            bDynamic = bDynamic || (field.IsDynamic() && field.GetName().CompareNoCase(strName) == 0);
        if (bDynamic)
            continue;
        // Keeps each unknown name once, in its first spelling and in order of appearance: "[Foo]
        // [foo] [Bar]" is reported as "Foo, Bar".
        bool bListed = false;
        for (INT_PTR i = 0; i < arrUnknown.GetSize() && !bListed; ++i)
            bListed = arrUnknown.GetAt(i).CompareNoCase(strName) == 0;
        if (!bListed)
            arrUnknown.Add(strName);
    }
    if (arrUnknown.GetSize() == 0)
        return true;
    CString strNames;
    for (INT_PTR i = 0; i < arrUnknown.GetSize(); ++i) {
        if (i > 0)
            strNames += u", ";
        strNames += arrUnknown.GetAt(i);
    }
    strError.Format(LoadStringText(IDS_MAIL_FILTER_UNKNOWN_FIELDS).GetString(), GetMailName(nType, nNumber).GetString(),
                    strNames.GetString());
    return false;
}

void CContactListMailSenderBase::ShowTestMailResult(int nType, INT_PTR nNumber, bool bSuccess,
                                                    const CString& strAddress, const CString& strRemark)
{
    const CString strMail = GetMailName(nType, nNumber);
    CString strText;
    // A failure always carries the remark, even an empty one; a success has a separate text
    // without a place for it. Each format receives the mail name first, then the address, then the
    // remark, so the string table entries must keep that order.
    if (!bSuccess)
        strText.Format(LoadStringText(IDS_TESTMAIL_FAILED).GetString(), strMail.GetString(), strAddress.GetString(),
                       strRemark.GetString());
    else if (strRemark.IsEmpty())
        strText.Format(LoadStringText(IDS_TESTMAIL_SENT).GetString(), strMail.GetString(), strAddress.GetString());
    else
        strText.Format(LoadStringText(IDS_TESTMAIL_SENT_REMARK).GetString(), strMail.GetString(),
                       strAddress.GetString(), strRemark.GetString());
    // Without a shared application object the text is dropped silently, and the caller is not
    // told.
    if (CQxSharedApp* pApp = GetSharedApp())
        pApp->ShowMessageBox(strText, MB_OK | MB_ICONINFORMATION);
}
