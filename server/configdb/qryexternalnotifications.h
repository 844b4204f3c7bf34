// CQryExternalNotifications: the binding of [ExternalNotifications]: the notifications other programs leave for the server; the server only takes them out.
#pragma once

#include "server/configdb/configbinding.h"

class CQryExternalNotifications : public CConfigBinding {
public:
    explicit CQryExternalNotifications(CDatabase* pDatabase);
    ~CQryExternalNotifications() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    CString m_Source;
    LONG m_Type = 0;
    CString m_Message;
    COleDateTime m_Time;
};
