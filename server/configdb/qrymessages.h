// CQryMessages: the binding of [Messages]: one row per stored message that still has recipients who have
// not received it. MessageTime (the sender's local time) is an optional column of older databases: the
// first Open of a binding object looks whether the table has it and binds it as a seventh column if so.
#pragma once

#include "server/configdb/configbinding.h"

class CQryMessages : public CConfigBinding {
public:
    explicit CQryMessages(CDatabase* pDatabase);
    ~CQryMessages() override;

    BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, const char16_t* pszSql = nullptr, DWORD dwOptions = none) override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    bool HasMessageTime() const { return m_bHasMessageTime; }

    bool m_bMessageTimeChecked = false;
    bool m_bHasMessageTime = false;
    LONG m_MessageId = 0;
    LONG m_StatMessageId = 0;
    CString m_MessageText;
    COleDateTime m_MessageTimeUTC;
    LONG m_MessageTimeUTCOffset = 0;
    LONG m_SenderId = 0;
    COleDateTime m_MessageTime;
};
