// CAppointmentSettings: the rules for appointments (agreed callback times) of a task, which a contact
// list uses unless it overrides them. Held by shared pointer and never changed once shared: a change is
// made on a copy that replaces the held one.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

namespace propertyfields {
struct SField;
}

class CAppointmentSettings : public CXmlSerializable {
public:
    CAppointmentSettings();
    CAppointmentSettings(const CAppointmentSettings& other) = default;
    CAppointmentSettings& operator=(const CAppointmentSettings& other) = default;
    ~CAppointmentSettings() override = default;

    // Every field equal; the dates and the span by the date-time library's equality.
    bool IsEqual(const CAppointmentSettings& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"AppointmentSettings"; }
    virtual bool Equals(const CAppointmentSettings& other) const { return IsEqual(&other); }
    virtual bool Compare(const CAppointmentSettings& first, const CAppointmentSettings& second) const
    {
        return first.IsEqual(second);
    }

    // The short-key property-list text: "ApRl" (whole minutes) only while the release time is set, and
    // reading a text without it clears the release time.
    CString GetPropertyString() const;
    void SetPropertyString(const CString& strText);

    bool GetAllowAppointments() const { return m_bAllowAppointments; }
    void SetAllowAppointments(bool b) { m_bAllowAppointments = b; }
    // 0 always the same agent, 1 the same agent if logged on and on the same task, 2 the same agent if
    // logged on, 3 any agent.
    int GetCallbackType() const { return m_nCallbackType; }
    void SetCallbackType(int n) { m_nCallbackType = n; }
    // -1 switches each rule off.
    SHORT GetIgnoreQuotaImportanceMin() const { return m_nIgnoreQuotaImportanceMin; }
    void SetIgnoreQuotaImportanceMin(SHORT n) { m_nIgnoreQuotaImportanceMin = n; }
    SHORT GetIncludeInQuotaImportanceMin() const { return m_nIncludeInQuotaImportanceMin; }
    void SetIncludeInQuotaImportanceMin(SHORT n) { m_nIncludeInQuotaImportanceMin = n; }
    bool GetIgnoreSkillsOnCallback() const { return m_bIgnoreSkillsOnCallback; }
    void SetIgnoreSkillsOnCallback(bool b) { m_bIgnoreSkillsOnCallback = b; }
    bool GetBlankOutAppointments() const { return m_bBlankOutAppointments; }
    void SetBlankOutAppointments(bool b) { m_bBlankOutAppointments = b; }
    bool GetAllowForAgentOnly() const { return m_bAllowForAgentOnly; }
    void SetAllowForAgentOnly(bool b) { m_bAllowForAgentOnly = b; }
    bool GetAllowCallAcknowledgement() const { return m_bAllowCallAcknowledgement; }
    void SetAllowCallAcknowledgement(bool b) { m_bAllowCallAcknowledgement = b; }
    double GetCallbackDecrease() const { return m_dCallbackDecrease; }
    void SetCallbackDecrease(double d) { m_dCallbackDecrease = d; }
    const COleDateTime& GetMaxDate() const { return m_odtMaxDate; }
    void SetMaxDate(const COleDateTime& odt) { m_odtMaxDate = odt; }
    const COleDateTimeSpan& GetReleaseTime() const { return m_odtsReleaseTime; }
    // Kept only when valid and at least one whole minute (counted after adding half a second); else null.
    void SetReleaseTime(const COleDateTimeSpan& odts);
    // The whole minutes of a span, counted after adding half a second away from zero.
    static LONG WholeMinutes(const COleDateTimeSpan& odts);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    bool m_bAllowAppointments = true;
    int m_nCallbackType = 1;
    SHORT m_nIgnoreQuotaImportanceMin = -1;
    SHORT m_nIncludeInQuotaImportanceMin = -1;
    bool m_bIgnoreSkillsOnCallback = false;
    bool m_bBlankOutAppointments = false;
    bool m_bAllowForAgentOnly = false;
    bool m_bAllowCallAcknowledgement = false;
    double m_dCallbackDecrease = 0;
    COleDateTime m_odtMaxDate;
    COleDateTimeSpan m_odtsReleaseTime;
};
