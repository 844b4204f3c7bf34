// A field type of the report definitions. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CReportFieldType : public CQelObject, public CLFObjectMapClass<CReportFieldType, CReportFieldType> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CReportFieldType, CReportFieldType>::GetName;

    CReportFieldType();
    CReportFieldType(const CReportFieldType& other) = default;
    ~CReportFieldType() override = default;

    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CReportFieldType> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CReportFieldType>;
