// Locations: the working positions (workstations) at which users log on as interviewers or supervisors.
// Kept in the location registry; all versions of a location share its run-time state, which records
// who works there at the moment.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CLocation : public CQelObject, public CLFObjectMapClass<CLocation, CLocation> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CLocation, CLocation>::GetName;

    CLocation();
    CLocation(const CLocation& other) = default;
    ~CLocation() override = default;

    CString GetXmlClassName() const override { return u"Location"; }

    const CString& GetComputerName() const { return m_strComputerName; }
    void SetComputerName(const CString& strComputerName) { m_strComputerName = strComputerName; }
    bool IsAllowForCati() const { return m_bAllowForCati; }
    void SetAllowForCati(bool bAllow) { m_bAllowForCati = bAllow; }
    bool IsAllowForSupervisor() const { return m_bAllowForSupervisor; }
    void SetAllowForSupervisor(bool bAllow) { m_bAllowForSupervisor = bAllow; }

    // A location gets its run-time state with the token, which every later version keeps.
    void Lock() override;
    // The run-time state is not compared.
    bool IsEqualTo(const CQelObject& other) const;
    CString ToPropertyList() const override;

private:
    CString m_strComputerName;
    bool m_bAllowForCati = true;
    bool m_bAllowForSupervisor = true;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CLocation>;
