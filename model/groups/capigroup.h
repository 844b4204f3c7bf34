// A CAPI group: the interviewers who interview in person with the CAPI client, tied to one survey task.
// Kept in its own registry; all versions of a group share its run-time state. A CAPI group has no alarms.
#pragma once

#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

// The run-time state of a CAPI group: no values beyond the owner's Id. It exists so that every version
// of a group shares one state, as for every kind with run-time state. Comparing states is not supported.
class CCapiGroupSharedState : public CQelObjectState {
public:
    explicit CCapiGroupSharedState(LONG nGroupId) : CQelObjectState(nGroupId) {}
    ~CCapiGroupSharedState() override = default;

    using CQelObjectState::IsEqual;
    // Asserts and answers false.
    virtual bool IsEqual(const CCapiGroupSharedState& other) const;
    virtual bool Equals(const CCapiGroupSharedState& other) const { return IsEqual(other); }
};

// The state the server attaches to every stored CAPI group.
class CCapiGroupState : public CCapiGroupSharedState {
public:
    explicit CCapiGroupState(LONG nGroupId) : CCapiGroupSharedState(nGroupId) {}
    ~CCapiGroupState() override = default;

    using CCapiGroupSharedState::Equals;
    using CCapiGroupSharedState::IsEqual;
    // Asserts and answers false.
    virtual bool IsEqual(const CCapiGroupState& other) const;
    virtual bool Equals(const CCapiGroupState& other) const { return IsEqual(other); }
};

namespace propertyfields {
struct SField;
}

class CCapiGroup : public CQelObject,
                   public CMembershipList<CCapiMembership>,
                   public CLFObjectMapClass<CCapiGroup, CCapiGroup> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CCapiGroup, CCapiGroup>::GetName;

    CCapiGroup();
    CCapiGroup(const CCapiGroup& other) = default;
    CCapiGroup& operator=(const CCapiGroup& other) = default;
    ~CCapiGroup() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The object's attributes and the "CapiMemberships" child (write-only here).
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CapiGroup"; }
    // The memberships match in any order.
    bool IsEqualTo(const CQelObject& other) const;
    // A group with an Id above 0 gets its run-time state here, on the registry's lock with state creation.
    void Lock() override;
    // "Id", "Name", "Desc", "SurveyId" (-1 unless it names a live survey task), "Members", "Deleted".
    CString ToPropertyList() const override;
    // A key that is absent leaves its field, except "Members": the memberships are always rebuilt.
    void FromPropertyList(const CString& strText) override;
    // After a supervisor's property-list change to an edit copy, before the update: nothing to add.
    static void OnChangedBySupervisor(CCapiGroup& /*copy*/, const CCapiGroup& /*original*/, LONG /*nSupervisorId*/) {}

    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG nSurveyId) { m_nSurveyId = nSurveyId; }

    // The members text of the property list and the configuration database.
    CString GetMembersText() const { return GetMembershipsString(); }
    void SetMembersText(const CString& strText) { SetMembershipsFromString(strText); }
    void ClearMemberships() { RemoveAllMemberships(); }
    void GetAgentIds(std::vector<LONG>& vecIds, bool bOnlyActive, bool bSkipDeleted) const
    {
        GetMemberAgentIds(vecIds, bOnlyActive, bSkipDeleted);
    }

    // The alarm column of the group's row is read and written through these: always empty.
    CString GetAlarmsText() const { return CString(); }
    void SetAlarmsText(const CString& /*strText*/) {}

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void WriteMemberships(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    void ReadMemberships(const _tagXMLNode* pNode, UINT_PTR nContext) { LoadMembershipsFromXml(pNode, nContext); }
    LONG m_nSurveyId = 0;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CCapiGroup>;
extern template class CLFObjectMapAccess<CCapiGroup>;
extern template class CLFObjectLoop<CCapiGroup>;
extern template class CLFObjectEdit<CCapiGroup>;
extern template class CLFObjectMapClassBase<CCapiGroup, CCapiGroup>;
extern template class CLFObjectMapClass<CCapiGroup, CCapiGroup>;
