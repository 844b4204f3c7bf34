// CQryProfile: the binding of [Profiles]: the window layouts of older data, read only to make presets of them.
#pragma once

#include "server/configdb/configbinding.h"

class CQryProfile : public CConfigBinding {
public:
    explicit CQryProfile(CDatabase* pDatabase);
    ~CQryProfile() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_ProfileID = 0;
    CString m_ProfileName;
    LONG m_RefWidth = 0;
    LONG m_RefHeight = 0;
};
