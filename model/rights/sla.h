// A service-level agreement: the stored procedure of the statistics database that measures it, and the
// values that procedure returned last (key 0 for the whole centre, else an inbound group's Id). The values
// are no configuration: copies start without them, equality and the XML and property-list forms ignore
// them. Kept in its own registry; no run-time state object.
#pragma once

#include <map>
#include <mutex>

#include "model/core/qelobject.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CSLA : public CQelObject, public CLFObjectMapClass<CSLA, CSLA> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CSLA, CSLA>::GetName;

    CSLA();
    // The values are not copied.
    CSLA(const CSLA& other);
    // Leaves the target's values as they are.
    CSLA& operator=(const CSLA& other);
    ~CSLA() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Sla"; }
    bool IsEqualTo(const CQelObject& other) const;
    void FromPropertyList(const CString& strText) override;
    CString ToPropertyList() const override;

    const CString& GetStoredProcedure() const { return m_strStoredProcedure; }
    void SetStoredProcedure(const CString& strStoredProcedure) { m_strStoredProcedure = strStoredProcedure; }

    // 100 for a group without a value.
    LONG GetSlaValue(LONG nGroupId) const;
    // A value outside 0 to 100 is dropped.
    void SetSlaValue(LONG nGroupId, LONG nValue);
    // A property list: the group Id in decimal, the value.
    CString GetSlaValuesText() const;
    // Adds the text's values to those held; out-of-range values are dropped.
    void SetSlaValuesText(const CString& strText);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strStoredProcedure;
    // The SLA thread sets values on the stored version while supervisors' texts read them.
    mutable std::mutex m_mutexValues;
    std::map<LONG, LONG> m_mapValues;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CSLA>;
extern template class CLFObjectMapAccess<CSLA>;
extern template class CLFObjectLoop<CSLA>;
extern template class CLFObjectEdit<CSLA>;
extern template class CLFObjectMapClassBase<CSLA, CSLA>;
extern template class CLFObjectMapClass<CSLA, CSLA>;
