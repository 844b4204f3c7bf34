// CQryMessagesAttachments: the binding of [MessagesAttachments]: one row per file attached to a stored
// message. The file's content is bound only when the binding is made with the file flag.
#pragma once

#include "server/configdb/configbinding.h"

class CQryMessagesAttachments : public CConfigBinding {
public:
    CQryMessagesAttachments(CDatabase* pDatabase, bool bWithFile);
    ~CQryMessagesAttachments() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    bool m_bWithFile;
    LONG m_MessageId = 0;
    CString m_FileName;
    CLongBinary m_File;
};
