// CQryListsMails: the binding of [ListsMails]: the mails of a contact list's mail campaign, the invitation
// (type 0) and the numbered reminders (type 1).
#pragma once

#include "server/configdb/configbinding.h"

class CQryListsMails : public CConfigBinding {
public:
    explicit CQryListsMails(CDatabase* pDatabase);
    ~CQryListsMails() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ListID] = %ld"
    BOOL FilterByListID(LONG nListId);

    LONG m_ListID = 0;
    LONG m_Type = 0;
    LONG m_Number = 0;
    CString m_TemplatePath;
    CString m_Subject;
    CString m_DynamicFilterCode;
};
