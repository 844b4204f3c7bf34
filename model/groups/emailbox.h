// An e-mail box: a mailbox whose mails are routed to agents, with its route, its task, its skill
// requirements, its automatic reply and its alarms. Kept in its own registry; a box has no shared
// run-time state, its one run-time value (maximum overflow reached) is a field of the version.
#pragma once

#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/objectskillsetting.h"
#include "model/core/qelobject.h"
#include "model/groups/entrypointalarms.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CEmailBox : public CQelObject, public CLFObjectMapClass<CEmailBox, CEmailBox>, public CAlarmSettingsOwner {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CEmailBox, CEmailBox>::GetName;

    // Wait time and processing time (thresholds in seconds), and the maximum overflow reached (a switch).
    enum : LONG { ALARM_501 = 501, ALARM_502 = 502, ALARM_503 = 503 };

    CEmailBox();
    // The change flags and the overflow-reached flag are not carried over.
    CEmailBox(const CEmailBox& other);
    CEmailBox& operator=(const CEmailBox& other);
    ~CEmailBox() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"EmailBox"; }
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    CString ToPropertyList() const override;
    // "SurveyId" and "RouteId" default to 0, "SkillValues" and "Alarms" to empty; other absent keys keep
    // their fields.
    void FromPropertyList(const CString& strText) override;
    // The stored values and the change flags, not the dates or the overflow-reached flag.
    bool IsEqualTo(const CEmailBox& other) const;
    bool operator==(const CEmailBox& other) const { return IsEqualTo(other); }

    const CString& GetEmailAddress() const { return m_strEmailAddress; }
    void SetEmailAddress(const CString& str) { m_strEmailAddress = str; }
    const CString& GetSender() const { return m_strSender; }
    void SetSender(const CString& str) { m_strSender = str; }
    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& str) { m_strSubject = str; }
    const CString& GetAutoReplyMessage() const { return m_strAutoReplyMessage; }
    void SetAutoReplyMessage(const CString& str) { m_strAutoReplyMessage = str; }
    const CString& GetAutoReplySubject() const { return m_strAutoReplySubject; }
    void SetAutoReplySubject(const CString& str) { m_strAutoReplySubject = str; }
    // -1 none; -2 a property list named a task, respectively a route, that does not exist.
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    LONG GetRouteId() const { return m_nRouteId; }
    void SetRouteId(LONG n) { m_nRouteId = n; }
    LONG GetPriority() const { return m_nPriority; }
    void SetPriority(LONG n) { m_nPriority = n; }
    LONG GetMaxOverflowDepth() const { return m_nMaxOverflowDepth; }
    void SetMaxOverflowDepth(LONG n) { m_nMaxOverflowDepth = n; }
    // 1 is checked first; -1 not placed. Kept by the server's move operations, not by editors.
    LONG GetCheckOrder() const { return m_nCheckOrder; }
    void SetCheckOrder(LONG n) { m_nCheckOrder = n; }
    bool GetAutoReply() const { return m_bAutoReply; }
    void SetAutoReply(bool b) { m_bAutoReply = b; }
    bool GetOriginalMessage() const { return m_bOriginalMessage; }
    void SetOriginalMessage(bool b) { m_bOriginalMessage = b; }
    // The task, respectively the route, was set by the sender of this version: only then does an update
    // replace the stored one.
    bool IsSurveyChanged() const { return m_bSurveyChange; }
    void SetSurveyChanged(bool b) { m_bSurveyChange = b; }
    bool IsRouteChanged() const { return m_bRouteChange; }
    void SetRouteChanged(bool b) { m_bRouteChange = b; }

    const CObjectSkillSetting& GetObjectSkillSettings() const { return m_skillSettings; }
    CObjectSkillSetting& GetObjectSkillSettings() { return m_skillSettings; }
    const CObjectSkillSetting& GetSkillSettings() const { return m_skillSettings; }
    void SetSkillSettings(const CObjectSkillSetting& settings) { m_skillSettings = settings; }
    void SetObjectSkillSettings(const CObjectSkillSetting& settings) { m_skillSettings = settings; }
    // 0 for a skill without a requirement.
    LONG GetSkillMinimum(LONG nSkillId) const { return m_skillSettings.GetMinimum(nSkillId); }
    LONG GetSkillWeight(LONG nSkillId) const { return m_skillSettings.GetWeight(nSkillId); }
    void SetSkillMinimum(LONG nSkillId, LONG nValue) { m_skillSettings.SetMinimum(nSkillId, nValue); }
    void SetSkillWeight(LONG nSkillId, LONG nValue) { m_skillSettings.SetWeight(nSkillId, nValue); }
    // Every skill of the registry that is neither deleted nor dynamic gets its default minimum and weight.
    void AddDefaultSkills();

    const CEntryPointAlarms& GetAlarms() const { return m_alarms; }
    CEntryPointAlarms& GetAlarms() { return m_alarms; }
    // The compact text "501:s;502:s;503:0;" of the alarms that are on; the configuration database keeps it.
    CString GetAlarmsText() const { return m_alarms.GetAlarmsString(); }
    // A text without 503 also clears a reached overflow.
    void SetAlarmsText(const CString& strText);
    bool GetMaxOverflowAlarm() const { return m_alarms.IsOn(ALARM_503); }
    // Switching it off clears a reached overflow.
    void SetMaxOverflowAlarm(bool b);
    bool IsAlarmMaxOverflowReached() const { return m_bAlarmMaxOverflowReached; }
    void SetAlarmMaxOverflowReached(bool b) { m_bAlarmMaxOverflowReached = b; }

    // CAlarmSettingsOwner: the "AlarmSettings" block; 503 takes the switch alone.
    bool GetAlarmEnabled(LONG nKind) const override { return m_alarms.IsOn(nKind); }
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override;
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override;
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override;

    // The "ObjectSkillSettings" child.
    void WriteSkillSettingsXml(const XmlChildArgs& args) const;
    void ReadSkillSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void CopyValues(const CEmailBox& other);

    CString m_strEmailAddress;
    CString m_strSender;
    CString m_strSubject;
    LONG m_nTaskId = -1;
    LONG m_nRouteId = -1;
    LONG m_nPriority = 1;
    LONG m_nMaxOverflowDepth = 5;
    LONG m_nCheckOrder = -1;
    bool m_bSurveyChange = false;
    bool m_bRouteChange = false;
    CObjectSkillSetting m_skillSettings;
    CEntryPointAlarms m_alarms{{ALARM_501, ALARM_502, ALARM_503}, {ALARM_503}};
    bool m_bAlarmMaxOverflowReached = false;
    bool m_bAutoReply = false;
    bool m_bOriginalMessage = true;
    CString m_strAutoReplySubject;
    CString m_strAutoReplyMessage;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CEmailBox>;
extern template class CLFObjectMapAccess<CEmailBox>;
extern template class CLFObjectLoop<CEmailBox>;
extern template class CLFObjectEdit<CEmailBox>;
extern template class CLFObjectMapClassBase<CEmailBox, CEmailBox>;
extern template class CLFObjectMapClass<CEmailBox, CEmailBox>;
