// CQryPredefinedMessage: the binding of [PredefinedMessages]: one row per predefined message text.
#pragma once

#include "server/configdb/configbinding.h"

class CQryPredefinedMessage : public CConfigBinding {
public:
    explicit CQryPredefinedMessage(CDatabase* pDatabase);
    ~CQryPredefinedMessage() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[MessageID] = %ld"
    BOOL FilterByMessageID(LONG nMessageId);

    LONG m_MessageID = 0;
    CString m_Name;
    CString m_Text;
    BOOL m_Deleted = FALSE;
};
