// CQryListsMailAttachments: the binding of [ListsMailAttachments]: the attachments of a contact list's mails,
// by reminder number (0 for the invitation).
#pragma once

#include "server/configdb/configbinding.h"

class CQryListsMailAttachments : public CConfigBinding {
public:
    explicit CQryListsMailAttachments(CDatabase* pDatabase);
    ~CQryListsMailAttachments() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ListID] = %ld AND [ReminderNumber]=%ld"
    BOOL FilterByListIdAndReminderNumber(LONG nListId, LONG nReminderNumber);

    LONG m_ListId = 0;
    BOOL m_Dynamic = FALSE;
    LONG m_ReminderNumber = 0;
    CString m_Path;
};
