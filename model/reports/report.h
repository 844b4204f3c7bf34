// A report definition. Kept in its own registry; all versions of a report share its run-time state.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CReport : public CQelObject, public CLFObjectMapClass<CReport, CReport> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CReport, CReport>::GetName;

    CReport();
    CReport(const CReport& other) = default;
    ~CReport() override = default;

    // Every report whose Id is not the lock-keep id (0) gets a new run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CReport>;
