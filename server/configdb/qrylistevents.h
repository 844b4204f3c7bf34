// CQryListEvents: the binding of [ListsEvents]: one row per event script of a contact list (the list's ten
// event slots).
#pragma once

#include "server/configdb/configbinding.h"

class CQryListEvents : public CConfigBinding {
public:
    explicit CQryListEvents(CDatabase* pDatabase);
    ~CQryListEvents() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_ListID = 0;
    LONG m_EventID = 0;
    CString m_DSN;
    CString m_ActionDescription;
    CString m_ActionCode;
};
