// The call search over the statistics tables: conditions on 41 call properties (call id, times, agent,
// list, groups, recording, annotations ...) and their groups. The WHERE text they build refers to the
// aliases sc (Statistic_Call), sa (Statistic_Agent), sig and sog (the group tables), src (the recordings),
// sqc (the survey quota categories) and san1, san2 ... (Statistic_Annotation, one per alias); the
// CFindCallOptions of the build say which of them the caller must join.
#pragma once

#include "model/contacts/findinstatsconditions.h"

class CFindCallCondition : public CFindInStatsCondition {
public:
    // How the condition combines in the flat form of a call search.
    enum : LONG { ACTION_ONLY = 0, ACTION_INCLUDE = 1, ACTION_EXCLUDE = 2 };
    enum : LONG { PARAM_FIRST = 1, PARAM_LAST = 41 };

    CFindCallCondition() = default;
    CFindCallCondition(const CFindCallCondition& other) : CFindInStatsCondition(other), m_nAction(other.m_nAction) {}
    CFindCallCondition& operator=(const CFindCallCondition& other);
    ~CFindCallCondition() override = default;

    // The base comparison and the Action.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"FindCallCondition"; }
    int GetDBColumn(CString& strColumn, CString& strValue, CFindInStatsOption& options) const override;
    int GetValueKind(const CFindInStatsOption& options) const override;
    virtual CString GetParamName() const;

    // The value kind of a parameter (0 for an unknown one) and its name in the flat form (empty for the
    // annotation parameters and an unknown one).
    static int GetParamValueKind(LONG nParam);
    static CString GetParamNameText(LONG nParam);

    LONG GetAction() const { return m_nAction; }
    void SetAction(LONG nAction) { m_nAction = nAction; }

private:
    LONG m_nAction = ACTION_ONLY;
};

class CFindCallNestedCondition : public CFindInStatsNestedCondition {
public:
    CFindCallNestedCondition() = default;
    CFindCallNestedCondition(const CFindCallNestedCondition& other);
    CFindCallNestedCondition& operator=(const CFindCallNestedCondition& other);
    ~CFindCallNestedCondition() override = default;

    CString GetXmlClassName() const override { return u"FindCallNestedCondition"; }
    std::shared_ptr<CFindInStatsCondition> CreateCondition() const override;
    std::shared_ptr<CFindInStatsNestedCondition> CreateNestedCondition() const override;
    virtual void CopyChildrenFrom(const CFindCallNestedCondition& source) { CopyChildren(source); }
};
