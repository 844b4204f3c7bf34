// A coding group: the agents who code the interviews of one survey, with the coding context (the survey's
// questions and their roles), the coded question and which interviews are offered. Kept in its own
// registry; all versions of a group share its run-time state.
#pragma once

#include "model/blocks/codinggroupcontext.h"
#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

// The run-time state every version of a stored coding group shares. Comparing states is not supported.
class CCodingGroupSharedState : public CQelObjectState {
public:
    explicit CCodingGroupSharedState(LONG nGroupId) : CQelObjectState(nGroupId) {}
    ~CCodingGroupSharedState() override = default;

    using CQelObjectState::IsEqual;
    // Asserts and answers false.
    virtual bool IsEqual(const CCodingGroupSharedState& other) const;
    virtual bool Equals(const CCodingGroupSharedState& other) const { return IsEqual(other); }
};

namespace propertyfields {
struct SField;
}

class CCodingGroup : public CQelObject,
                     public CMembershipList<CCodingMembership>,
                     public CLFObjectMapClass<CCodingGroup, CCodingGroup>,
                     public CCodingGroupContextOwner {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CCodingGroup, CCodingGroup>::GetName;

    // Which interviews are offered for coding.
    enum EIncludedInterviews : LONG { COMPLETED_ONLY = 0, INCOMPLETE_ONLY = 1, ALL_INTERVIEWS = 2 };

    CCodingGroup();
    CCodingGroup(const CCodingGroup& other) = default;
    CCodingGroup& operator=(const CCodingGroup& other) = default;
    ~CCodingGroup() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The object's attributes and the "CodingMemberships" child (write-only here).
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CodingGroup"; }
    // The memberships match in any order.
    bool IsEqualTo(const CQelObject& other) const;
    void Lock() override;
    // "Id", "Name", "Desc", "SurveyId" (-1 unless 0 or less or a live survey task), "Members", "Deleted",
    // "Context", "CodedQuestion", "Which", "Script".
    CString ToPropertyList() const override;
    // "SurveyId" falls back to 0 and names of surveys never seen become -2; "Which" and the other keys
    // leave their field when absent; "Members" is always rebuilt.
    void FromPropertyList(const CString& strText) override;

    LONG GetSurveyId() const { return m_nSurveyId; }
    // Another survey empties the context and the coded question, which name questions of the survey.
    void SetSurveyId(LONG nSurveyId);
    const CString& GetContext() const { return m_strContext; }
    void SetContext(const CString& strContext) { m_strContext = strContext; }
    const CString& GetCodedQuestion() const { return m_strCodedQuestion; }
    void SetCodedQuestion(const CString& strCodedQuestion) { m_strCodedQuestion = strCodedQuestion; }
    // The context as parallel lists, appended to: question Id, shortcut and role (0 source, 1 target,
    // 2 context). A role text that is none of the three reads as source.
    void GetContextQuestions(CArray<LONG, LONG>& arrIds, CStringArray& arrShortcuts,
                             CArray<LONG, LONG>& arrRoles) const override;
    // Replaces the context; a role code other than 0 and 1 is written as a context question.
    void SetContextQuestions(const CArray<LONG, LONG>& arrIds, const CStringArray& arrShortcuts,
                             const CArray<LONG, LONG>& arrRoles) override;
    // Forwarded to the group's state; nothing without one.
    void InterviewChanged(LONG nInterviewId) const;
    // The coder's API session ended.
    void ReleaseInterviews(LONG nSessionApiId) const;
    // After an update of the group and after its survey is loaded.
    void ResetInterviewCache() const;
    LONG GetIncludedInterviews() const { return m_nIncludedInterviews; }
    void SetIncludedInterviews(LONG nIncluded) { m_nIncludedInterviews = nIncluded; }
    const CString& GetInterviewScript() const { return m_strInterviewScript; }
    void SetInterviewScript(const CString& strScript) { m_strInterviewScript = strScript; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void WriteMemberships(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    void ReadMemberships(const _tagXMLNode* pNode, UINT_PTR nContext) { LoadMembershipsFromXml(pNode, nContext); }
    LONG m_nSurveyId = -1;
    CString m_strContext;
    CString m_strCodedQuestion;
    LONG m_nIncludedInterviews = COMPLETED_ONLY;
    CString m_strInterviewScript;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CCodingGroup>;
extern template class CLFObjectMapAccess<CCodingGroup>;
extern template class CLFObjectLoop<CCodingGroup>;
extern template class CLFObjectEdit<CCodingGroup>;
extern template class CLFObjectMapClassBase<CCodingGroup, CCodingGroup>;
extern template class CLFObjectMapClass<CCodingGroup, CCodingGroup>;
