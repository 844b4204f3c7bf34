// An inbound route: where an incoming contact goes (an inbound group, a location, an agent, a project or an
// external number) and which route takes over when that target cannot take it. Kept in its own registry;
// no run-time state. A target or route Id below 1 means none: -1 none chosen, -2 an object a peer named
// that the registry does not hold, -3 (written to peers only) a target that is missing or deleted.
#pragma once

#include <memory>
#include <vector>

#include "model/core/qelobject.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/tasks/projectparametervalue.h"
#include "platform/cstring.h"

class CRoute : public CQelObject, public CLFObjectMapClass<CRoute, CRoute> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CRoute, CRoute>::GetName;

    static constexpr LONG UNKNOWN_REFERENCE = -2;
    static constexpr LONG MISSING_TARGET = -3;

    CRoute();
    // The parameter values are copied one by one: two routes never share a value. The changed flags of
    // the targets are not copied.
    CRoute(const CRoute& other);
    CRoute& operator=(const CRoute& other);
    ~CRoute() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The attributes and the "ProjectParameterValues" wrapper, written also when empty.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Route"; }
    // The parameter values match in any order.
    bool IsEqualTo(const CQelObject& other) const;
    // A peer's text: keys that are absent leave Id, name, description, type and the deleted flag as they
    // were, and give 0 (none) for a target or fall-back and no parameter values. An Id above 0 that its
    // kind's registry does not hold at all (deleted objects count) becomes UNKNOWN_REFERENCE.
    void FromPropertyList(const CString& strText) override;
    // Never names what is not there: a missing or deleted target goes out as MISSING_TARGET, a missing
    // or deleted fall-back as -1. The changed flags are not written.
    CString ToPropertyList() const override;
    // After a peer's edit has been read: takes the stored route's target where the edit names none it can
    // use or does not say it changed it, and the stored fall-back where the edit names an unknown route.
    void MergeReferencesFrom(const CRoute& stored);

    SHORT GetType() const { return m_nType; }
    void SetType(SHORT nType) { m_nType = nType; }
    LONG GetInboundGroupId() const { return m_nInboundGroupId; }
    void SetInboundGroupId(LONG nId) { m_nInboundGroupId = nId; }
    LONG GetLocationId() const { return m_nLocationId; }
    void SetLocationId(LONG nId) { m_nLocationId = nId; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nId) { m_nAgentId = nId; }
    LONG GetProjectId() const { return m_nProjectId; }
    void SetProjectId(LONG nId) { m_nProjectId = nId; }
    const CString& GetExternalPhoneNumber() const { return m_strExternalPhoneNumber; }
    void SetExternalPhoneNumber(const CString& str) { m_strExternalPhoneNumber = str; }
    const CString& GetExternalRingingMessagePath() const { return m_strExternalRingingMessagePath; }
    void SetExternalRingingMessagePath(const CString& str) { m_strExternalRingingMessagePath = str; }
    LONG GetQueueFullRouteId() const { return m_nQueueFullRouteId; }
    void SetQueueFullRouteId(LONG nId) { m_nQueueFullRouteId = nId; }
    LONG GetNoMembersRouteId() const { return m_nNoMembersRouteId; }
    void SetNoMembersRouteId(LONG nId) { m_nNoMembersRouteId = nId; }
    LONG GetNoQualifiedMemberRouteId() const { return m_nNoQualifiedMemberRouteId; }
    void SetNoQualifiedMemberRouteId(LONG nId) { m_nNoQualifiedMemberRouteId = nId; }
    LONG GetBusyRouteId() const { return m_nBusyRouteId; }
    void SetBusyRouteId(LONG nId) { m_nBusyRouteId = nId; }
    LONG GetNoAnswerRouteId() const { return m_nNoAnswerRouteId; }
    void SetNoAnswerRouteId(LONG nId) { m_nNoAnswerRouteId = nId; }
    LONG GetAgentInPauseRouteId() const { return m_nAgentInPauseRouteId; }
    void SetAgentInPauseRouteId(LONG nId) { m_nAgentInPauseRouteId = nId; }
    LONG GetNextRouteId() const { return m_nNextRouteId; }
    void SetNextRouteId(LONG nId) { m_nNextRouteId = nId; }
    // Set only by the property-list reader: which targets the peer says it changed.
    bool IsInboundGroupChanged() const { return m_bInboundGroupChanged; }
    bool IsLocationChanged() const { return m_bLocationChanged; }
    bool IsAgentChanged() const { return m_bAgentChanged; }
    bool IsProjectChanged() const { return m_bProjectChanged; }

    INT_PTR GetParameterValueCount() const { return static_cast<INT_PTR>(m_vecParameterValues.size()); }
    // An index outside the list throws std::out_of_range.
    std::shared_ptr<const CProjectParameterValue> GetParameterValue(INT_PTR nIndex) const;
    std::shared_ptr<CProjectParameterValue> GetParameterValueForEdit(INT_PTR nIndex);
    void AddParameterValue(std::shared_ptr<CProjectParameterValue> pValue);
    void RemoveAllParameterValues() { m_vecParameterValues.clear(); }

    // Reading replaces the values by those of the wrapper, in document order.
    virtual void ReadParameterValuesXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteParameterValuesXml(const XmlChildArgs& args) const;

private:
    friend struct CRouteFields;
    void CopyValues(const CRoute& other);
    bool AreParameterValuesEqual(const CRoute& other) const;

    SHORT m_nType = 0;
    LONG m_nInboundGroupId = -1;
    LONG m_nLocationId = -1;
    LONG m_nAgentId = -1;
    LONG m_nProjectId = -1;
    CString m_strExternalPhoneNumber;
    CString m_strExternalRingingMessagePath;
    LONG m_nQueueFullRouteId = -1;
    LONG m_nNoMembersRouteId = -1;
    LONG m_nNoQualifiedMemberRouteId = -1;
    LONG m_nBusyRouteId = -1;
    LONG m_nNoAnswerRouteId = -1;
    LONG m_nAgentInPauseRouteId = -1;
    LONG m_nNextRouteId = -1;
    std::vector<std::shared_ptr<CProjectParameterValue>> m_vecParameterValues;
    bool m_bInboundGroupChanged = false;
    bool m_bLocationChanged = false;
    bool m_bAgentChanged = false;
    bool m_bProjectChanged = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CRoute>;
extern template class CLFObjectMapAccess<CRoute>;
extern template class CLFObjectLoop<CRoute>;
extern template class CLFObjectEdit<CRoute>;
extern template class CLFObjectMapClassBase<CRoute, CRoute>;
extern template class CLFObjectMapClass<CRoute, CRoute>;
