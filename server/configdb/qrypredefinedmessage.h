// CQryPredefinedMessage: the binding of [PredefinedMessages]: the texts that can be picked when a message
// is sent.
#pragma once

#include "server/configdb/configbinding.h"

class CQryPredefinedMessage : public CConfigBinding {
public:
    explicit CQryPredefinedMessage(CDatabase* pDatabase);
    ~CQryPredefinedMessage() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_MessageID = 0;
    CString m_Name;
    CString m_Text;
    BOOL m_Deleted = FALSE;
};
