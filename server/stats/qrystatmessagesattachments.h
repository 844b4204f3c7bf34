// CQryStatMessagesAttachments: the binding of [Statistic_MessagesAttachments], one row per attachment file of a
// message; the file's bytes are bound only with the file flag.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatMessagesAttachments : public CStatBinding {
public:
    CQryStatMessagesAttachments(CDatabase* pDatabase, bool bWithFile);

    bool m_bWithFile;
    LONG m_MessageId = 0;
    CString m_FileName;
    CLongBinary m_File;

protected:
    void BindColumns(CStatExchange& x) override;
};
