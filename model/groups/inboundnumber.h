// An inbound number: a dialled number (DID) through which calls reach the centre, with its route, its
// voice task, its skill requirements, its time-zone matching sets and its alarms. Kept in its own registry.
#pragma once

#include <vector>

#include "model/blocks/objectskillsetting.h"
#include "model/core/qelobject.h"
#include "model/groups/entrypointalarms.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CInboundNumber : public CQelObject, public CLFObjectMapClass<CInboundNumber, CInboundNumber> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CInboundNumber, CInboundNumber>::GetName;

    // The alarm codes: the four waiting-time thresholds and the overflow-depth threshold (seconds), and
    // the overflow flag.
    enum : LONG { ALARM_401 = 401, ALARM_402 = 402, ALARM_403 = 403, ALARM_404 = 404, ALARM_410 = 410, ALARM_OVERFLOW = 413 };

    CInboundNumber();
    CInboundNumber(const CInboundNumber& other) = default;
    ~CInboundNumber() override = default;

    CString ToPropertyList() const override;
    // The stored values (not the dates).
    bool IsEqualTo(const CInboundNumber& other) const;

    const CString& GetDID() const { return m_strDID; }
    void SetDID(const CString& str) { m_strDID = str; }
    const CString& GetInternalNumber() const { return m_strInternalNumber; }
    void SetInternalNumber(const CString& str) { m_strInternalNumber = str; }
    LONG GetPriority() const { return m_nPriority; }
    void SetPriority(LONG n) { m_nPriority = n; }
    LONG GetRouteId() const { return m_nRouteId; }
    void SetRouteId(LONG n) { m_nRouteId = n; }
    LONG GetVoiceTaskId() const { return m_nVoiceTaskId; }
    void SetVoiceTaskId(LONG n) { m_nVoiceTaskId = n; }
    LONG GetMaxOverflowDepth() const { return m_nMaxOverflowDepth; }
    void SetMaxOverflowDepth(LONG n) { m_nMaxOverflowDepth = n; }
    LONG GetDefaultTimezone() const { return m_nDefaultTimezone; }
    void SetDefaultTimezone(LONG n) { m_nDefaultTimezone = n; }
    bool GetRecordAllCalls() const { return m_bRecordAllCalls; }
    void SetRecordAllCalls(bool b) { m_bRecordAllCalls = b; }
    bool GetRecordAllCallsInStereo() const { return m_bRecordAllCallsInStereo; }
    void SetRecordAllCallsInStereo(bool b) { m_bRecordAllCallsInStereo = b; }
    const std::vector<LONG>& GetTimezoneMatchingSetIds() const { return m_vecTimezoneMatchingSetIds; }
    void SetTimezoneMatchingSetIds(const std::vector<LONG>& vecIds) { m_vecTimezoneMatchingSetIds = vecIds; }
    const CObjectSkillSetting& GetObjectSkillSettings() const { return m_skillSettings; }
    CObjectSkillSetting& GetObjectSkillSettings() { return m_skillSettings; }
    void SetObjectSkillSettings(const CObjectSkillSetting& settings) { m_skillSettings = settings; }
    const CEntryPointAlarms& GetAlarms() const { return m_alarms; }
    CEntryPointAlarms& GetAlarms() { return m_alarms; }

private:
    CString m_strDID;
    CString m_strInternalNumber;
    LONG m_nPriority = 0;
    LONG m_nRouteId = -1;
    LONG m_nVoiceTaskId = -1;
    LONG m_nMaxOverflowDepth = 0;
    LONG m_nDefaultTimezone = -1;
    bool m_bRecordAllCalls = false;
    bool m_bRecordAllCallsInStereo = false;
    std::vector<LONG> m_vecTimezoneMatchingSetIds;
    CObjectSkillSetting m_skillSettings;
    CEntryPointAlarms m_alarms{{ALARM_401, ALARM_402, ALARM_403, ALARM_404, ALARM_410, ALARM_OVERFLOW}, {ALARM_OVERFLOW}};
};
