// CRestrictionCoding: whether the holder of a rights profile codes as a supervisor by default. A value
// inside its profile.
#pragma once

#include "model/xml/xmlserializable.h"

class CRestrictionCoding : public CXmlSerializable {
    friend class CRestrictionBase;

public:
    CRestrictionCoding() = default;
    CRestrictionCoding(const CRestrictionCoding& other)
        : CXmlSerializable(other), m_bSupervisorByDefault(other.m_bSupervisorByDefault)
    {
    }
    CRestrictionCoding& operator=(const CRestrictionCoding& other);
    ~CRestrictionCoding() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Runs through the virtual IsEqual, so a derived class that overrides it also changes what ==
    // means.
    bool operator==(const CRestrictionCoding& other) const { return IsEqual(&other); }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionCoding"; }

    bool GetSupervisorByDefault() const { return m_bSupervisorByDefault; }
    void SetSupervisorByDefault(bool b) { m_bSupervisorByDefault = b; }

private:
    // A field added next to this one must also go into the copy constructor, operator=, IsEqual
    // and DefineXmlEntries, or copies, comparisons and the XML leave it out.
    bool m_bSupervisorByDefault = false;
};
