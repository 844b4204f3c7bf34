// A CAPI group: the interviewers who interview in person with the CAPI client, tied to one survey task.
// Kept in its own registry; all versions of a group share its run-time state. A CAPI group has no alarms.
#pragma once

#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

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
    void Lock() override;
    CString ToPropertyList() const override;

    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG nSurveyId) { m_nSurveyId = nSurveyId; }

    // The alarm column of the group's row is read and written through these: always empty.
    CString GetAlarmsText() const { return CString(); }
    void SetAlarmsText(const CString& /*strText*/) {}

private:
    void WriteMemberships(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    LONG m_nSurveyId = 0;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CCapiGroup>;
