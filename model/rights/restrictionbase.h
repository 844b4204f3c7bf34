// CRestrictionBase: a rights profile (object type 4), what the agents and supervisors who hold it may do:
// the client modules they may use, and the interviewer (CATI), face-to-face (CAPI), management and coding
// parts. It travels as the XML element "Restriction" and, to and from supervisor consoles, as a property
// list. A profile has no run-time state; a change is made on an edit copy and stored as the next version.
#pragma once

#include <set>
#include <vector>

#include "model/core/qelobject.h"
#include "model/rights/restrictioncapi.h"
#include "model/rights/restrictioncati.h"
#include "model/rights/restrictioncoding.h"
#include "model/rights/restrictionmanagement.h"
#include "platform/cstring.h"

class CPropertyList;

class CRestrictionBase : public CQelObject {
public:
    // Module ids the server tests by number.
    enum : LONG { MODULE_CATI = 1, MODULE_CAPI = 2, MODULE_SUPERVISOR = 4 };

    CRestrictionBase();
    CRestrictionBase(const CRestrictionBase& other);
    CRestrictionBase& operator=(const CRestrictionBase& other);
    ~CRestrictionBase() override = default;

    // The module set and the four parts; the root values stay.
    void CopyValuesFrom(const CRestrictionBase& other);
    // Modules, parts and the root comparison (not the dates).
    bool IsEqualTo(const CRestrictionBase& other) const;
    bool operator==(const CRestrictionBase& other) const { return this == &other || IsEqualTo(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool Equals(const CQelObject& other) const override;

    bool IsModuleAllowed(LONG nModuleId) const { return m_setAllowedModuleIds.count(nModuleId) != 0; }
    const std::set<LONG>& GetAllowedModules() const { return m_setAllowedModuleIds; }
    void SetAllowedModules(const std::set<LONG>& setModuleIds) { m_setAllowedModuleIds = setModuleIds; }

    const CRestrictionCati& GetCati() const { return m_cati; }
    CRestrictionCati& GetCati() { return m_cati; }
    const CRestrictionManagement& GetManagement() const { return m_management; }
    CRestrictionManagement& GetManagement() { return m_management; }
    const CRestrictionCapi& GetCapiRights() const { return m_capi; }
    CRestrictionCapi& GetCapiRights() { return m_capi; }
    const CRestrictionCoding& GetCoding() const { return m_coding; }
    CRestrictionCoding& GetCoding() { return m_coding; }

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Restriction"; }

    // The property list the supervisor protocol carries; absent keys keep their fields, except the module
    // set, the mode and the lists and tables, which are rebuilt. A text that is no property list changes
    // nothing.
    void FromPropertyList(const CString& strText) override;
    // Profiles have only the form with a flag (which changes nothing).
    using CQelObject::ToPropertyList;
    virtual CString ToPropertyList(bool bFlag) const;
    virtual void ReadManagementXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteManagementXml(const XmlChildArgs& args) const;
    virtual void ReadCatiXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteCatiXml(const XmlChildArgs& args) const;
    virtual void ReadCapiXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteCapiXml(const XmlChildArgs& args) const;
    virtual void ReadCodingXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteCodingXml(const XmlChildArgs& args) const;

    // One entry of a rights table in the property-list form ("Object%ld", "AgtObj%ld").
    static CString EncodeObjectSettings(SHORT nType, const CRestrictionObjectSettings::ObjectSettings& settings);
    // Stores the decoded entry under its type, replacing an entry there; an entry without a type code is
    // skipped.
    static void DecodeObjectSettings(const CString& strValue, CRestrictionObjectSettings& table);

protected:
    void ReadPropertyList(const CPropertyList& list);

private:
    struct CPropertyKey;
    // The plain keys of the property list, in the order they are written and read.
    static const std::vector<CPropertyKey>& PropertyKeys();

protected:

    CRestrictionCati m_cati;
    CRestrictionCapi m_capi;
    CRestrictionManagement m_management;
    CRestrictionCoding m_coding;
    std::set<LONG> m_setAllowedModuleIds;
};
