// Locations: the working positions (workstations) at which users log on as interviewers or supervisors.
// Kept in the location registry; all versions of a location share its run-time state, which records
// who works there at the moment.
#pragma once

#include <atomic>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

// Who is logged on at a location now. Set from socket threads and the main thread without a lock, hence
// atomic; written as the location's "ObjectState", never read from XML.
class CLocationSharedState : public CQelObjectState {
public:
    explicit CLocationSharedState(LONG nLocationId) : CQelObjectState(nLocationId) {}
    ~CLocationSharedState() override = default;

    // Two location states are never compared: a debug assertion, and false.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;

    LONG GetCurrentAgentId() const { return m_nCurrentAgentId.load(); }
    void SetCurrentAgentId(LONG nAgentId) { m_nCurrentAgentId.store(nAgentId); }
    LONG GetCurrentSupervisorId() const { return m_nCurrentSupervisorId.load(); }
    void SetCurrentSupervisorId(LONG nAgentId) { m_nCurrentSupervisorId.store(nAgentId); }

private:
    std::atomic<LONG> m_nCurrentAgentId{-1};
    std::atomic<LONG> m_nCurrentSupervisorId{-1};
};

class CLocation : public CQelObject, public CLFObjectMapClass<CLocation, CLocation> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CLocation, CLocation>::GetName;

    // Kinds of position.
    enum : SHORT { TYPE_PHONE = 0, TYPE_HEADSET = 1, TYPE_EXTERNAL_NUMBER = 2 };

    CLocation();
    CLocation(const CLocation& other) = default;
    CLocation& operator=(const CLocation& other) = default;
    ~CLocation() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Location"; }
    // The run-time state as the "ObjectState" child; nothing without a location state.
    virtual void WriteObjectStateXml(const XmlChildArgs& args) const;

    const CString& GetComputerName() const { return m_strComputerName; }
    void SetComputerName(const CString& strComputerName) { m_strComputerName = strComputerName; }
    SHORT GetType() const { return m_nType; }
    void SetType(SHORT nType) { m_nType = nType; }
    const CString& GetPhoneNumber() const { return m_strPhoneNumber; }
    void SetPhoneNumber(const CString& strPhoneNumber) { m_strPhoneNumber = strPhoneNumber; }
    LONG GetRestrictionId() const { return m_nRestrictionId; }
    void SetRestrictionId(LONG nRestrictionId) { m_nRestrictionId = nRestrictionId; }
    bool IsAllowForCati() const { return m_bAllowForCati; }
    void SetAllowForCati(bool bAllow) { m_bAllowForCati = bAllow; }
    bool IsAllowForSupervisor() const { return m_bAllowForSupervisor; }
    void SetAllowForSupervisor(bool bAllow) { m_bAllowForSupervisor = bAllow; }

    // Through the shared run-time state, so every version sees the same values: -1 without a location
    // state, and the setters then do nothing.
    LONG GetCurrentAgentId() const;
    void SetCurrentAgentId(LONG nAgentId) const;
    LONG GetCurrentSupervisorId() const;
    void SetCurrentSupervisorId(LONG nAgentId) const;

    // A location gets its run-time state with the token, which every later version keeps.
    void Lock() override;
    // The run-time state is not compared.
    bool IsEqualTo(const CQelObject& other) const;
    CString ToPropertyList() const override;

private:
    std::shared_ptr<CLocationSharedState> GetLocationState() const;

    CString m_strComputerName;
    SHORT m_nType = TYPE_PHONE;
    CString m_strPhoneNumber;
    LONG m_nRestrictionId = -1;
    bool m_bAllowForCati = true;
    bool m_bAllowForSupervisor = true;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CLocation>;
extern template class CLFObjectMapAccess<CLocation>;
extern template class CLFObjectLoop<CLocation>;
extern template class CLFObjectEdit<CLocation>;
extern template class CLFObjectMapClassBase<CLocation, CLocation>;
extern template class CLFObjectMapClass<CLocation, CLocation>;
