// An inbound number: a dialled number (DID) through which calls reach the centre, with its route, its
// voice task, its priority and overflow depth, its recording, its skill requirements, its time-zone
// matching sets and its alarms. Kept in its own registry; all versions of a stored number share its
// run-time state (open alarms, maximum overflow reached).
#pragma once

#include <memory>
#include <vector>

#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/objectskillsetting.h"
#include "model/core/qelobject.h"
#include "model/groups/entrypointalarms.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CInboundNumberSharedState;

namespace propertyfields {
struct SField;
}

class CInboundNumber : public CQelObject,
                       public CLFObjectMapClass<CInboundNumber, CInboundNumber>,
                       public CAlarmSettingsOwner {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CInboundNumber, CInboundNumber>::GetName;

    // The alarm codes: talking, clerical, parked, ringing and queue time (thresholds in seconds), and
    // the maximum overflow reached (a switch only).
    enum : LONG { ALARM_401 = 401, ALARM_402 = 402, ALARM_403 = 403, ALARM_404 = 404, ALARM_410 = 410, ALARM_OVERFLOW = 413 };

    CInboundNumber();
    // The change flags are not carried over.
    CInboundNumber(const CInboundNumber& other);
    CInboundNumber& operator=(const CInboundNumber& other);
    ~CInboundNumber() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"InboundNumber"; }
    // A stored number (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
    // "RouteId" and "SurveyId" default to 0, "SkillValues" and "Alarms" to empty; other absent keys keep
    // their fields.
    void FromPropertyList(const CString& strText) override;
    // The stored values, not the dates or the change flags; the time-zone sets in any order.
    bool IsEqualTo(const CInboundNumber& other) const;
    bool operator==(const CInboundNumber& other) const { return IsEqualTo(other); }

    const CString& GetDID() const { return m_strDID; }
    void SetDID(const CString& str) { m_strDID = str; }
    const CString& GetInternalNumber() const { return m_strInternalNumber; }
    void SetInternalNumber(const CString& str) { m_strInternalNumber = str; }
    LONG GetPriority() const { return m_nPriority; }
    void SetPriority(LONG n) { m_nPriority = n; }
    // -1 none; -2 an Id was read that names no route.
    LONG GetRouteId() const { return m_nRouteId; }
    void SetRouteId(LONG n) { m_nRouteId = n; }
    // -1 none; -2 an Id was read that names no task.
    LONG GetVoiceTaskId() const { return m_nVoiceTaskId; }
    void SetVoiceTaskId(LONG n) { m_nVoiceTaskId = n; }
    // The route, respectively the voice task, was set in this edit: only then does an update replace the
    // stored one.
    bool IsRouteChanged() const { return m_bRouteChanged; }
    void SetRouteChanged(bool b) { m_bRouteChanged = b; }
    bool IsSurveyChanged() const { return m_bSurveyChanged; }
    void SetSurveyChanged(bool b) { m_bSurveyChanged = b; }
    LONG GetMaxOverflowDepth() const { return m_nMaxOverflowDepth; }
    void SetMaxOverflowDepth(LONG n) { m_nMaxOverflowDepth = n; }
    // A time zone of the platform's table; -1 none.
    LONG GetDefaultTimezone() const { return m_nDefaultTimezone; }
    void SetDefaultTimezone(LONG n) { m_nDefaultTimezone = n; }
    bool GetRecordAllCalls() const { return m_bRecordAllCalls; }
    void SetRecordAllCalls(bool b) { m_bRecordAllCalls = b; }
    bool GetRecordAllCallsInStereo() const { return m_bRecordAllCallsInStereo; }
    void SetRecordAllCallsInStereo(bool b) { m_bRecordAllCallsInStereo = b; }
    // Tried in list order.
    const std::vector<LONG>& GetTimezoneMatchingSetIds() const { return m_vecTimezoneMatchingSetIds; }
    void SetTimezoneMatchingSetIds(const std::vector<LONG>& vecIds) { m_vecTimezoneMatchingSetIds = vecIds; }

    const CObjectSkillSetting& GetObjectSkillSettings() const { return m_skillSettings; }
    CObjectSkillSetting& GetObjectSkillSettings() { return m_skillSettings; }
    void SetObjectSkillSettings(const CObjectSkillSetting& settings) { m_skillSettings = settings; }
    // 0 for a skill without a requirement.
    LONG GetSkillMinimum(LONG nSkillId) const { return m_skillSettings.GetMinimum(nSkillId); }
    LONG GetSkillWeight(LONG nSkillId) const { return m_skillSettings.GetWeight(nSkillId); }
    void SetSkillMinimum(LONG nSkillId, LONG nValue) { m_skillSettings.SetMinimum(nSkillId, nValue); }
    void SetSkillWeight(LONG nSkillId, LONG nValue) { m_skillSettings.SetWeight(nSkillId, nValue); }
    // Every skill of the registry that is not dynamic gets its default minimum and weight.
    void ApplySkillDefaults();

    const CEntryPointAlarms& GetAlarms() const { return m_alarms; }
    CEntryPointAlarms& GetAlarms() { return m_alarms; }
    CString GetAlarmsString() const { return m_alarms.GetAlarmsString(); }
    // A switched-off overflow alarm also clears a reached overflow.
    void SetAlarmsFromString(const CString& strText);

    // CAlarmSettingsOwner: the "AlarmSettings" block.
    bool GetAlarmEnabled(LONG nKind) const override { return m_alarms.IsOn(nKind); }
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override;
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override;
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override;
    bool IsAlarmOverflowReached() const override;
    void ClearAlarmOverflowReached() override { SetAlarmOverflowReached(false); }

    // The run-time state; without it false or nothing.
    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) const;
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) const;
    void RemoveOpenAlarmId(LONG nAlarmType) const;
    void SetAlarmOverflowReached(bool b) const;

    // An update keeps the stored route and voice task unless it set them, and keeps the stored skill
    // values the acting agent may not change or left open (-1).
    void MergeUpdate(const CInboundNumber& stored, LONG nActingAgentId);
    // The lowest Id whose DID is the text, deleted numbers included; nId untouched without a match.
    static bool FindByDID(const CString& strDID, LONG& nId);

    // Custom XML entries.
    void WriteTimezoneMatchingSetIdsXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void ReadTimezoneMatchingSetIdsXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    void WriteObjectStateXml(const XmlChildArgs& args) const;
    void WriteObjectSkillSettingsXml(const XmlChildArgs& args) const;
    void ReadObjectSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void CopyValues(const CInboundNumber& other);
    std::shared_ptr<CInboundNumberSharedState> GetNumberState() const;

    CString m_strDID;
    CString m_strInternalNumber;
    LONG m_nVoiceTaskId = -1;
    LONG m_nRouteId = -1;
    LONG m_nPriority = 1;
    LONG m_nMaxOverflowDepth = 5;
    CObjectSkillSetting m_skillSettings;
    bool m_bSurveyChanged = false;
    bool m_bRouteChanged = false;
    bool m_bRecordAllCalls = false;
    bool m_bRecordAllCallsInStereo = false;
    CEntryPointAlarms m_alarms{{ALARM_401, ALARM_402, ALARM_403, ALARM_404, ALARM_410, ALARM_OVERFLOW}, {ALARM_OVERFLOW}};
    std::vector<LONG> m_vecTimezoneMatchingSetIds;
    LONG m_nDefaultTimezone = -1;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CInboundNumber>;
extern template class CLFObjectMapAccess<CInboundNumber>;
extern template class CLFObjectLoop<CInboundNumber>;
extern template class CLFObjectEdit<CInboundNumber>;
extern template class CLFObjectMapClassBase<CInboundNumber, CInboundNumber>;
extern template class CLFObjectMapClass<CInboundNumber, CInboundNumber>;
