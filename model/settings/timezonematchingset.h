// Time-zone matching sets: named lists of rules that give a telephone number its time zone. A rule maps
// a digit prefix to a time-zone id (CTimeTools); the number takes the rule of its longest matching
// prefix, else the rule with the empty prefix (the default), else -1. Only the leading digits of a
// number count: "+3245" matches no prefix.
#pragma once

#include <map>

#include "infra/util/digitprefixtree.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CTimezoneMatchingSetBase : public CQelObject {
public:
    static constexpr SHORT kObjectType = static_cast<SHORT>(EObjectType::TimezoneMatchingSet);
    using RuleMap = std::map<CString, LONGLONG>;

    CTimezoneMatchingSetBase();
    CTimezoneMatchingSetBase(const CTimezoneMatchingSetBase& other);
    CTimezoneMatchingSetBase& operator=(const CTimezoneMatchingSetBase& other);
    ~CTimezoneMatchingSetBase() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TimezoneMatchingSet"; }
    CQelObject& CopyFrom(const CQelObject& other) override;
    CQelObject* Clone() const override { return new CTimezoneMatchingSetBase(*this); }
    void AssignFrom(const CQelObject& other) override { CopyFrom(other); }
    // "Id", "Name", "Desc", "Deleted", "RC", then "RK%ld"/"RV%ld" per rule in prefix order.
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;

    virtual void WriteRules(const XmlChildArgs& args) const;
    virtual void ReadRules(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteRulesDelta(const XmlChildArgs& args) const;

    bool IsEqualTo(const CTimezoneMatchingSetBase& other) const { return IsEqual(&other); }

    // False, nothing changed, for an invalid time-zone id or a prefix with anything but 0 to 9. The
    // empty prefix sets the default.
    bool AddRule(const CString& strPrefix, LONGLONG nTimezoneId);
    // The empty prefix removes the default.
    void RemoveRule(const CString& strPrefix);
    // Every rule, the default under the empty prefix.
    void GetRules(RuleMap& mapRules) const;
    // Replaces every rule, the default included: a map without the empty prefix leaves no default.
    void SetRules(const RuleMap& mapRules);
    // The rule tree: Lookup gives a number's time-zone id, -1 when no rule and no default applies.
    const CDigitPrefixTree& GetPrefixTree() const { return m_tree; }

private:
    CDigitPrefixTree m_tree;
};

class CTimezoneMatchingSet : public CTimezoneMatchingSetBase,
                             public CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet>::GetName;

    CTimezoneMatchingSet() = default;
    CTimezoneMatchingSet(const CTimezoneMatchingSet& other)
        : CTimezoneMatchingSetBase(other), CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet>(other)
    {
    }
    CTimezoneMatchingSet& operator=(const CTimezoneMatchingSet& other)
    {
        CTimezoneMatchingSetBase::operator=(other);
        return *this;
    }
    ~CTimezoneMatchingSet() override = default;

    CQelObject* Clone() const override { return new CTimezoneMatchingSet(*this); }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CTimezoneMatchingSet>;
extern template class CLFObjectMapAccess<CTimezoneMatchingSet>;
extern template class CLFObjectLoop<CTimezoneMatchingSet>;
extern template class CLFObjectEdit<CTimezoneMatchingSet>;
extern template class CLFObjectMapClassBase<CTimezoneMatchingSet, CTimezoneMatchingSet>;
extern template class CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet>;
