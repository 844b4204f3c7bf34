// What an agent offers: per skill a value. A value part of the agent, in four forms: this map, the XML
// element "ObjectSkillValue", the compact text "id:value;..." and object-skills table rows.
#pragma once

#include "model/blocks/objectskillsetting.h"
#include "model/xml/xmlserializable.h"
#include "platform/clist.h"
#include "platform/cmap.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CObjectSkillValue : public CXmlSerializable {
public:
    class SkillValue : public CXmlSerializable {
    public:
        SkillValue() = default;
        SkillValue(LONG nSkillId, LONG nValue) : m_nSkillId(nSkillId), m_nValue(nValue) {}
        SkillValue(const SkillValue& other) = default;
        SkillValue& operator=(const SkillValue& other) = default;
        ~SkillValue() override = default;

        bool IsEqualTo(const SkillValue& other) const { return m_nSkillId == other.m_nSkillId && m_nValue == other.m_nValue; }
        bool IsEqual(const CXmlSerializable* pOther) const override;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"SkillValue"; }
        virtual bool Equals(const SkillValue& other) const { return IsEqual(&other); }

        LONG m_nSkillId = 0;
        LONG m_nValue = 0;
    };

    CObjectSkillValue() = default;
    CObjectSkillValue(const CObjectSkillValue& other);
    CObjectSkillValue& operator=(const CObjectSkillValue& other);
    ~CObjectSkillValue() override = default;

    bool IsEqualTo(const CObjectSkillValue& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectSkillValue"; }
    virtual bool Equals(const CObjectSkillValue& other) const { return IsEqual(&other); }
    // List writer of the "SkillValues" child: values of skills that exist and are not deleted.
    virtual void CollectSkillValues(const XmlChildArgs& args) const;
    // List reader of the "SkillValues" child: replaces every value.
    virtual void LoadSkillValues(const _tagXMLNode* pNode, UINT_PTR nContext);

    bool HasSkillValues() const { return !m_mapValues.IsEmpty(); }
    void RemoveAll() { m_mapValues.RemoveAll(); }
    const SkillValue& SetValue(LONG nSkillId, LONG nValue);
    LONG GetValue(LONG nSkillId) const;
    bool Lookup(LONG nSkillId, SkillValue& value) const;
    void GetSkillIds(CList<LONG, LONG>& listIds) const;
    CString ToString() const;
    void FromString(const CString& strText);

private:
    CMap<LONG, LONG, SkillValue, const SkillValue&> m_mapValues;
};
