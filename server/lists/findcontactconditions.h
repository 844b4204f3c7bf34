// The contact search's criteria as a tree of conditions, the form API clients send as XML: groups (AND, OR,
// NOT) whose leaves compare one of 33 contact properties with the user's value. The tree compiles to the
// condition of the list database's contact search over its derived table; values reach the statement bound
// or as checked numbers and quoted literals, names of list fields only after the field was found.
#pragma once

#include <memory>

#include "model/contacts/findinstatsconditions.h"
#include "server/lists/contactlistfind.h"

class CContactListField;

// The context of one build: the search's context (list, database, encrypted-field conditions) and the
// statement whose values the conditions bind, in the order of their markers in the text.
class CFindContactOptions : public CFindInStatsOption {
public:
    CFindContactOptions(const CDbDialect& dialect, CContactListFindTypes::SFindContext& context, CBoundStatement& values)
        : CFindInStatsOption(dialect), m_context(context), m_values(values)
    {
    }

    LONG GetListId() const { return m_context.nListId; }
    CContactListDB* GetDb() const { return m_context.pDb; }
    CContactListFindTypes::SFindContext& GetContext() { return m_context; }
    CBoundStatement& GetValues() { return m_values; }

private:
    CContactListFindTypes::SFindContext& m_context;
    CBoundStatement& m_values;
};

class CFindContactCondition : public CFindInStatsCondition {
public:
    enum : LONG {
        PARAM_CONTACT_ID = 1,
        PARAM_LIST = 2,
        PARAM_STATE = 3,
        PARAM_NONE = 4,
        PARAM_MODE = 5,
        PARAM_ANY_PHONE = 7,
        PARAM_CALL_HISTORY = 13,
        PARAM_TELEPHONY_STATE = 16,
        PARAM_MAIL_STATE = 17,
        PARAM_APPOINTMENT = 22,
        PARAM_QUOTA_TOKENS = 30,
        PARAM_TIME_ZONE = 32,
        PARAM_FIELD = 33,
        PARAM_LAST = 33,
    };

    CFindContactCondition() = default;
    CFindContactCondition(const CFindContactCondition& other) : CFindInStatsCondition(other), m_strFieldName(other.m_strFieldName) {}
    CFindContactCondition& operator=(const CFindContactCondition& other)
    {
        CopyFrom(other);
        return *this;
    }
    ~CFindContactCondition() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"FindContactCondition"; }
    // Type, relation and value, and the field name of a contact condition.
    void CopyFrom(const CFindInStatsCondition& other) override;
    int GetDBCriterium(CString& strText, CFindInStatsOption& options) const override;
    int GetDBColumn(CString& strColumn, CString& strValue, CFindInStatsOption& options) const override;
    int GetValueKind(const CFindInStatsOption& options) const override;

    const CString& GetFieldName() const { return m_strFieldName; }
    void SetFieldName(const CString& strName) { m_strFieldName = strName; }

private:
    // The criterion of a type that builds its own; an empty text leaves it to the generic builder.
    int GetOwnCriterium(CString& strText, CFindContactOptions& options) const;
    // The list field of a type-33 condition; false when the list or the field is not there.
    bool FindField(const CFindContactOptions& options, CContactListField& field) const;

    CString m_strFieldName;
};

class CFindContactNestedCondition : public CFindInStatsNestedCondition, public CContactListFindTypes::IFindCriteria {
public:
    CFindContactNestedCondition() = default;
    CFindContactNestedCondition(const CFindContactNestedCondition& other);
    CFindContactNestedCondition& operator=(const CFindContactNestedCondition& other);
    ~CFindContactNestedCondition() override = default;

    CString GetXmlClassName() const override { return u"FindContactNestedCondition"; }
    std::shared_ptr<CFindInStatsCondition> CreateCondition() const override;
    std::shared_ptr<CFindInStatsNestedCondition> CreateNestedCondition() const override;
    // The tree as the search's condition; the root's operator goes into the context.
    int BuildCondition(CString& strWhere, CContactListFindTypes::SFindContext& context, CBoundStatement& st) const override;

    // The criteria of an XML text whose root is a "FindContactNestedCondition" element; null when the text
    // does not parse or holds something else (an API client is answered 107).
    static std::shared_ptr<CFindContactNestedCondition> FromXmlText(const CString& strXml);
};
