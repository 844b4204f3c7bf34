// A coding group: the agents who code the interviews of one survey, with the coding context (the survey's
// questions and their roles), the coded question and which interviews are offered. Kept in its own
// registry; all versions of a group share its run-time state.
#pragma once

#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CCodingGroup : public CQelObject,
                     public CMembershipList<CCodingMembership>,
                     public CLFObjectMapClass<CCodingGroup, CCodingGroup> {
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
    CString ToPropertyList() const override;

    LONG GetSurveyId() const { return m_nSurveyId; }
    // Another survey empties the context and the coded question, which name questions of the survey.
    void SetSurveyId(LONG nSurveyId);
    const CString& GetContext() const { return m_strContext; }
    void SetContext(const CString& strContext) { m_strContext = strContext; }
    const CString& GetCodedQuestion() const { return m_strCodedQuestion; }
    void SetCodedQuestion(const CString& strCodedQuestion) { m_strCodedQuestion = strCodedQuestion; }
    LONG GetIncludedInterviews() const { return m_nIncludedInterviews; }
    void SetIncludedInterviews(LONG nIncluded) { m_nIncludedInterviews = nIncluded; }
    const CString& GetInterviewScript() const { return m_strInterviewScript; }
    void SetInterviewScript(const CString& strScript) { m_strInterviewScript = strScript; }

private:
    void WriteMemberships(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    LONG m_nSurveyId = -1;
    CString m_strContext;
    CString m_strCodedQuestion;
    LONG m_nIncludedInterviews = COMPLETED_ONLY;
    CString m_strInterviewScript;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CCodingGroup>;
