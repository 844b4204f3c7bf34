// CContactListMailSenderBase: base of the server's contact-list mail sender, with the rules around list
// mailings that the sender and the list pages share: a mail's display name, the check that a mailing's
// dynamic filter names only dynamic fields of the list, and the notice of a test mail's result.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CContactListBase;

class CContactListMailSenderBase {
public:
    virtual ~CContactListMailSenderBase() = default;

    // Type 0 the invitation, type 1 the reminder nNumber (from 1); any other type: empty.
    static CString GetMailName(int nType, INT_PTR nNumber);
    // A number above 0 names that reminder, any other the invitation.
    static CString GetMailName(INT_PTR nNumber);

    // True when the list uses no dynamic fields or every [name] of the mailing's dynamic filter is a
    // dynamic field of the list (letter case ignored); otherwise false with the text of the fault.
    static bool CheckDynamicFilterFields(const CContactListBase& list, int nType, INT_PTR nNumber, CString& strError);

    // The result of a test mail for the local user (a supervisor client gets it over its connection).
    static void ShowTestMailResult(int nType, INT_PTR nNumber, bool bSuccess, const CString& strAddress,
                                   const CString& strRemark);
};
