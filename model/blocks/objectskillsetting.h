// What an entry point asks of the agents who serve it: per skill a minimum value and a weight. A value
// part of its owner (e-mail box, inbound number, web entry point), in four forms: this map, the XML
// element "ObjectSkillSettings", the compact text "id:min:weight;..." and object-skills table rows.
#pragma once

#include "platform/clist.h"
#include "platform/cmap.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "model/xml/xmlserializable.h"

// Whether a skill exists and is not deleted; the skill registry installs its check. Until then every
// skill counts as existing, so nothing is left out of the XML.
using SkillExistsCheck = bool (*)(LONG nSkillId);
void SetSkillExistsCheck(SkillExistsCheck pfnCheck);
bool SkillExistsNotDeleted(LONG nSkillId);

class CObjectSkillSetting : public CXmlSerializable {
public:
    class SkillSetting : public CXmlSerializable {
    public:
        SkillSetting() = default;
        SkillSetting(LONG nSkillId, LONG nMinimum, LONG nWeight) : m_nSkillId(nSkillId), m_nMinimum(nMinimum), m_nWeight(nWeight) {}
        SkillSetting(const SkillSetting& other) = default;
        SkillSetting& operator=(const SkillSetting& other) = default;
        ~SkillSetting() override = default;

        bool IsEqualTo(const SkillSetting& other) const;
        bool IsEqual(const CXmlSerializable* pOther) const override;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"SkillSetting"; }
        virtual bool Equals(const SkillSetting& other) const { return IsEqual(&other); }

        LONG m_nSkillId = 0;
        LONG m_nMinimum = 0;
        LONG m_nWeight = 0;
    };

    CObjectSkillSetting() = default;
    CObjectSkillSetting(const CObjectSkillSetting& other);
    CObjectSkillSetting& operator=(const CObjectSkillSetting& other);
    ~CObjectSkillSetting() override = default;

    bool IsEqualTo(const CObjectSkillSetting& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectSkillSettings"; }
    virtual bool Equals(const CObjectSkillSetting& other) const { return IsEqual(&other); }
    // List writer of the "SkillSettings" child: requirements of skills that exist and are not deleted.
    virtual void CollectSkillSettings(const XmlChildArgs& args) const;
    // List reader of the "SkillSettings" child: replaces every requirement.
    virtual void LoadSkillSettings(const _tagXMLNode* pNode, UINT_PTR nContext);

    bool HasSkillSettings() const { return !m_mapSettings.IsEmpty(); }
    void RemoveAll() { m_mapSettings.RemoveAll(); }
    const SkillSetting& SetSkillSetting(LONG nSkillId, LONG nMinimum, LONG nWeight);
    void SetMinimum(LONG nSkillId, LONG nMinimum);
    void SetWeight(LONG nSkillId, LONG nWeight);
    LONG GetMinimum(LONG nSkillId) const;
    LONG GetWeight(LONG nSkillId) const;
    bool Lookup(LONG nSkillId, SkillSetting& setting) const;
    void GetSkillIds(CList<LONG, LONG>& listIds) const;
    CString ToString() const;
    void FromString(const CString& strText);

private:
    CMap<LONG, LONG, SkillSetting, const SkillSetting&> m_mapSettings;
};
