// A service-level agreement: the stored procedure that computes its values. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CSLA : public CQelObject, public CLFObjectMapClass<CSLA, CSLA> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CSLA, CSLA>::GetName;

    CSLA();
    CSLA(const CSLA& other) = default;
    ~CSLA() override = default;

    bool IsEqualTo(const CQelObject& other) const;
    CString ToPropertyList() const override;

    const CString& GetStoredProcedure() const { return m_strStoredProcedure; }
    void SetStoredProcedure(const CString& strStoredProcedure) { m_strStoredProcedure = strStoredProcedure; }

private:
    CString m_strStoredProcedure;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CSLA>;
