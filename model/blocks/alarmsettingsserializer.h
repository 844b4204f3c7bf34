// The alarm block of an owner's XML ("AlarmSettings", or "PauseAlarmSettings" for an agent's pauses): one
// "AlarmSetting" element per alarm kind with its Id (the alarm type code), Threshold and Enabled switch.
// Copy style: the per-kind subclasses fill the entries from their owner in PrepareWrite and apply them to
// it in FinishLoad (ApplyAlarms); this class only carries the entries.
#pragma once

#include <memory>
#include <vector>

#include "model/xml/xmlchildcustomserializerbase.h"
#include "platform/debug.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CAlarmSettingsSerializer : public CXmlChildCustomSerializerBase {
public:
    class CAlarmSerializer : public CXmlSerializable {
    public:
        CAlarmSerializer() = default;
        ~CAlarmSerializer() override = default;

        bool IsEqual(const CXmlSerializable* pOther) const override;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"AlarmSetting"; }
        virtual bool Equals(const CAlarmSerializer& other) const { return IsEqual(&other); }

        void SetId(LONG nId) { m_nId = nId; m_bHasId = true; }
        void SetThreshold(LONG nThreshold) { m_nThreshold = nThreshold; m_bHasThreshold = true; }
        void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; m_bHasEnabled = true; }
        // Each copies the value out only when it is set.
        bool GetId(LONG& nId) const;
        bool GetThreshold(LONG& nThreshold) const;
        bool GetEnabled(bool& bEnabled) const;
        // The Id as held, set or not (0 after construction): the id filter matches on it.
        LONG GetStoredId() const { return m_nId; }

    private:
        LONG m_nId = 0;
        LONG m_nThreshold = 0;
        bool m_bEnabled = false;
        bool m_bHasId = false;
        bool m_bHasThreshold = false;
        bool m_bHasEnabled = false;
    };
    using CAlarmSerializerPtr = std::shared_ptr<CAlarmSerializer>;

    CAlarmSettingsSerializer() = default;
    ~CAlarmSettingsSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"AlarmSettings"; }
    virtual bool Equals(const CAlarmSettingsSerializer& other) const { return IsEqual(&other); }
    // Every entry in order; with an id list, per listed id (each time it is listed) the last entry of that Id.
    virtual void CollectAlarmSettings(const XmlChildArgs& args) const;
    virtual void ReadAlarmSetting(const _tagXMLNode* pNode, UINT_PTR nContext);

    const std::vector<CAlarmSerializerPtr>& GetEntries() const { return m_arrEntries; }

    // Writing helpers of the subclasses: one entry per kind, in the order written. A span threshold is
    // written as whole seconds, rounded to the nearest second.
    CAlarmSerializer& AddAlarm(LONG nKind, bool bEnabled);
    void AddAlarm(LONG nKind, bool bEnabled, LONG nCount);
    void AddAlarm(LONG nKind, bool bEnabled, const COleDateTimeSpan& spanThreshold);
    static LONG SpanToSeconds(const COleDateTimeSpan& span);
    static COleDateTimeSpan SecondsToSpan(LONG nSeconds);

protected:
    // Loading helper: calls pfnApply(kind, entry) for each entry in order; an entry without an Id, or
    // whose Id the owner does not know (pfnApply answers false), is skipped with a debug assertion.
    template <class F>
    void ApplyAlarms(F pfnApply) const
    {
        for (const auto& pEntry : m_arrEntries) {
            LONG nKind = 0;
            if (!pEntry->GetId(nKind)) {
                ASSERT(!"alarm setting without an Id");
                continue;
            }
            if (!pfnApply(nKind, *pEntry)) ASSERT(!"alarm setting of an unknown kind");
        }
    }

private:
    std::vector<CAlarmSerializerPtr> m_arrEntries;
};
