// CQryGeneralSettings: the binding of [GeneralSettings]: the values of the general settings that differ from their defaults, one row per setting.
#pragma once

#include "server/configdb/configbinding.h"

class CQryGeneralSettings : public CConfigBinding {
public:
    explicit CQryGeneralSettings(CDatabase* pDatabase);
    ~CQryGeneralSettings() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ID] = %d"
    BOOL FilterByID(int nId);

    LONG m_ID = 0;
    CString m_Description;
    LONG m_Value = 0;
    CString m_StringValue;
    COleDateTime m_DateTimeValue;
};
