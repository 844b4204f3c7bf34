// Search conditions over the statistics and the contact lists: a tree of groups (AND, OR, NOT, or AND with
// one annotation alias per child) whose leaves compare a parameter with the user's value, compiled to the
// text of an SQL WHERE clause in the dialect of the database the search runs on. The subclasses say what
// a parameter is (its column expression and its kind of value). Every value from outside reaches the text
// as a checked number or as a literal quoted by the dialect.
#pragma once

#include <memory>
#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CDbDialect;

// Codes of the builders.
enum : int {
    FIND_IN_STATS_OK = 0,
    FIND_IN_STATS_UNKNOWN_VALUE_KIND = 101,
    FIND_IN_STATS_BAD_VALUE = 114,  // also: a group without any child
    FIND_IN_STATS_REFUSED_PARAM = 115,
};

// The context of one build: its dialect, and what the conditions note for each other and for the caller.
class CFindInStatsOption {
public:
    explicit CFindInStatsOption(const CDbDialect& dialect) : m_dialect(dialect) {}
    virtual ~CFindInStatsOption() = default;
    CFindInStatsOption(const CFindInStatsOption&) = delete;
    CFindInStatsOption& operator=(const CFindInStatsOption&) = delete;

    const CDbDialect& GetDialect() const { return m_dialect; }

    bool m_bTopLevel = true;     // cleared before a group builds its nested groups
    LONG m_nGroupOperator = -1;  // while not 0, each group built stores its operator here

private:
    const CDbDialect& m_dialect;
};

// The options of a call search over the statistics tables: which tables the text refers to (the caller
// joins them) and the numbering of the annotation aliases san1, san2 ...
class CFindCallOptions : public CFindInStatsOption {
public:
    using CFindInStatsOption::CFindInStatsOption;

    bool m_bUsesQuotaTokens = false;     // sqc (with the contact-list tables that lead to it)
    bool m_bUsesCalls = false;           // sc
    bool m_bUsesAgents = false;          // sa
    bool m_bUsesInboundGroups = false;   // sig
    bool m_bUsesOutboundGroups = false;  // sog
    bool m_bUsesRecordings = false;      // src
    bool m_bNewAnnotationAlias = false;  // the next annotation column opens a new alias
    LONG m_nAnnotationAliases = 0;       // aliases used so far
    bool m_bInNot = false;               // a NOT group is being built
    bool m_bAnnotationInNot = false;     // ... and a condition in it referred to an annotation column
};

// Value kinds of a parameter.
enum : int { FIND_VALUE_NUMBER = 1, FIND_VALUE_TEXT = 2, FIND_VALUE_DATETIME = 3, FIND_VALUE_ID_LIST = 4 };
// Relations.
enum : int {
    FIND_RELATION_EQUAL = 0,
    FIND_RELATION_LESS = 1,
    FIND_RELATION_GREATER = 2,
    FIND_RELATION_BEGINS = 3,
    FIND_RELATION_ENDS = 4,
    FIND_RELATION_CONTAINS = 5,
};

// The user's wildcards as a LIKE pattern with '\' as its escape: "*" any text, "?" one character, "\*" and
// "\?" the characters themselves, "_" and "%" literal; begins, ends and contains add the "%" they need.
CString FindValueToLikePattern(const CString& strValue, int nRelation);

// Appends the condition "column relation value" for a value of the given kind to strOut; the column is
// dialect text of the caller's own. An empty value asks for no value (NULL, or 0 or an empty text by
// kind). Numbers keep only their digits and point ("," counts as the point); dates are read as dates;
// id lists keep digits, points and commas. Returns FIND_IN_STATS_BAD_VALUE when what is left is no
// number, date or list, and FIND_IN_STATS_UNKNOWN_VALUE_KIND (strOut then holds "1=0") for another kind.
int AppendFindInStatsCriterium(const CDbDialect& dialect, const CString& strColumn, int nValueKind, int nRelation,
                               const CString& strValue, CString& strOut);

class CFindInStatsCondition : public CXmlSerializable {
public:
    CFindInStatsCondition() = default;
    CFindInStatsCondition(const CFindInStatsCondition& other);
    CFindInStatsCondition& operator=(const CFindInStatsCondition& other)
    {
        CopyFrom(other);
        return *this;
    }
    ~CFindInStatsCondition() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"FindInStatsCondition"; }

    virtual void CopyFrom(const CFindInStatsCondition& other);
    // Param, Relation and Value (letter case counts).
    virtual bool IsEqualTo(const CFindInStatsCondition& other) const;
    virtual bool Equals(const CFindInStatsCondition& other) const { return IsEqual(&other); }
    // The base comparison, also where a subclass compares more in IsEqual.
    virtual bool IsSameCondition(const CFindInStatsCondition& other) const { return IsEqualTo(other); }
    // Appends the condition's SQL to strText.
    virtual int GetDBCriterium(CString& strText, CFindInStatsOption& options) const;
    // The parameter's column expression; may change the value copy and mark the options.
    virtual int GetDBColumn(CString& strColumn, CString& strValue, CFindInStatsOption& options) const = 0;
    virtual int GetValueKind(const CFindInStatsOption& options) const = 0;

    LONG GetParam() const { return m_nParam; }
    void SetParam(LONG nParam) { m_nParam = nParam; }
    LONG GetRelation() const { return m_nRelation; }
    void SetRelation(LONG nRelation) { m_nRelation = nRelation; }
    const CString& GetValue() const { return m_strValue; }
    void SetValue(const CString& strValue) { m_strValue = strValue; }

protected:
    LONG m_nParam = 0;
    LONG m_nRelation = 0;
    CString m_strValue;
};

class CFindInStatsNestedCondition : public CXmlSerializable {
public:
    enum : LONG { OPERATOR_AND = 0, OPERATOR_OR = 1, OPERATOR_NOT = 2, OPERATOR_AND_ALIASES = 3 };

    CFindInStatsNestedCondition() = default;
    // The operator and copies of the children, made by this group's factories.
    CFindInStatsNestedCondition& operator=(const CFindInStatsNestedCondition& other);
    ~CFindInStatsNestedCondition() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"FindInStatsNestedCondition"; }

    virtual bool Equals(const CFindInStatsNestedCondition& other) const { return IsEqual(&other); }
    // Appends the group's SQL to strText; conditions come before nested groups. A condition whose value is
    // "*" is left out with its separator, and so is a group left with nothing, so that an empty text means
    // no condition.
    virtual int GetDBCriterium(CString& strText, CFindInStatsOption& options) const;
    virtual void AddCondition(std::shared_ptr<CFindInStatsCondition> pCondition);
    virtual void AddNestedCondition(std::shared_ptr<CFindInStatsNestedCondition> pGroup);
    // New empty children of the subclass's own kind.
    virtual std::shared_ptr<CFindInStatsCondition> CreateCondition() const = 0;
    virtual std::shared_ptr<CFindInStatsNestedCondition> CreateNestedCondition() const = 0;
    virtual void GetConditionsForXml(const XmlChildArgs& args) const;
    virtual void SetConditionsFromXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void GetNestedConditionsForXml(const XmlChildArgs& args) const;
    // Each element a new group of the subclass's own kind.
    virtual void SetNestedConditionsFromXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    // Replaces both child lists with copies of the source's children.
    void CopyChildren(const CFindInStatsNestedCondition& source);

    LONG GetOperator() const { return m_nOperator; }
    void SetOperator(LONG nOperator) { m_nOperator = nOperator; }
    const std::vector<std::shared_ptr<CFindInStatsCondition>>& GetConditions() const { return m_Conditions; }
    const std::vector<std::shared_ptr<CFindInStatsNestedCondition>>& GetNestedConditions() const
    {
        return m_NestedConditions;
    }

protected:
    // The operator only: the subclass's copy constructor copies the children, with its own factories.
    CFindInStatsNestedCondition(const CFindInStatsNestedCondition& other);
    static int AppendConditionCriterium(const CFindInStatsCondition& condition, CString& strText,
                                        CFindInStatsOption& options);

    LONG m_nOperator = OPERATOR_AND;
    std::vector<std::shared_ptr<CFindInStatsNestedCondition>> m_NestedConditions;
    std::vector<std::shared_ptr<CFindInStatsCondition>> m_Conditions;
};
