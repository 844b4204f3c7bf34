// CRestrictionCapi: what the client of a face-to-face interviewer may do. A value inside its rights
// profile; the client learns the three flags in the answer to its rights request.
#pragma once

#include "model/xml/xmlserializable.h"

class CRestrictionCapi : public CXmlSerializable {
    friend class CRestrictionBase;

public:
    CRestrictionCapi() = default;
    CRestrictionCapi(const CRestrictionCapi& other) : CXmlSerializable(other) { CopyValuesFrom(other); }
    CRestrictionCapi& operator=(const CRestrictionCapi& other);
    ~CRestrictionCapi() override = default;

    void CopyValuesFrom(const CRestrictionCapi& other);
    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool operator==(const CRestrictionCapi& other) const { return IsEqual(&other); }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionCapi"; }

    bool GetAllowChangeSettings() const { return m_bAllowChangeSettings; }
    void SetAllowChangeSettings(bool b) { m_bAllowChangeSettings = b; }
    bool GetAllowModifyInterview() const { return m_bAllowModifyInterview; }
    void SetAllowModifyInterview(bool b) { m_bAllowModifyInterview = b; }
    bool GetAllowSeeDesktop() const { return m_bAllowSeeDesktop; }
    void SetAllowSeeDesktop(bool b) { m_bAllowSeeDesktop = b; }

private:
    bool m_bAllowChangeSettings = false;
    bool m_bAllowModifyInterview = false;
    bool m_bAllowSeeDesktop = false;
};
