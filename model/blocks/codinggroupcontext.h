// The context questions of a coding group as the "CodingGroupContext" block: one "CGCQuestion" element
// per question with its Id, Shortcut and Type (role: 0 source, 1 target, 2 context). Copy style: the
// coding group fills the questions before writing and takes them after loading through the owner
// interface below (three parallel lists, in order).
#pragma once

#include <vector>

#include "model/xml/xmlchildcustomserializerbase.h"
#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/types.h"

// What the block needs of its owner; the coding group implements it.
class CCodingGroupContextOwner {
public:
    virtual ~CCodingGroupContextOwner() = default;
    virtual void GetContextQuestions(CArray<LONG, LONG>& arrIds, CStringArray& arrShortcuts,
                                     CArray<LONG, LONG>& arrRoles) const = 0;
    virtual void SetContextQuestions(const CArray<LONG, LONG>& arrIds, const CStringArray& arrShortcuts,
                                     const CArray<LONG, LONG>& arrRoles) = 0;
};

class CodingGroupContext : public CXmlChildCustomSerializerBase {
public:
    class Question : public CXmlSerializable {
    public:
        Question() = default;
        Question(LONG nId, const CString& strShortcut, LONG nType) : m_nId(nId), m_strShortcut(strShortcut), m_nType(nType) {}
        Question(const Question& other) = default;
        Question& operator=(const Question& other) = default;
        ~Question() override = default;

        bool IsEqual(const CXmlSerializable* pOther) const override;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"CGCQuestion"; }
        virtual bool Equals(const Question& other) const { return IsEqual(&other); }

        LONG m_nId = 0;
        CString m_strShortcut;
        LONG m_nType = 0;
    };

    CodingGroupContext() = default;
    ~CodingGroupContext() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CodingGroupContext"; }
    // An owner that is not a coding group leaves the block untouched in both directions.
    void PrepareWrite(CXmlSerializable* pOwner) override;
    void FinishLoad(CXmlSerializable* pOwner) override;
    virtual bool Equals(const CodingGroupContext& other) const { return IsEqual(&other); }

    virtual void CollectQuestions(const XmlChildArgs& args) const;
    virtual void LoadQuestion(const _tagXMLNode* pNode, UINT_PTR nContext);

    std::vector<Question> m_arrQuestions;
};
