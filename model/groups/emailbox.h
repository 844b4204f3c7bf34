// An e-mail box: a mailbox whose mails are routed to agents, with its route, its task, its skill
// requirements, its automatic reply and its alarms. Kept in its own registry.
#pragma once

#include "model/blocks/objectskillsetting.h"
#include "model/core/qelobject.h"
#include "model/groups/entrypointalarms.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CEmailBox : public CQelObject, public CLFObjectMapClass<CEmailBox, CEmailBox> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CEmailBox, CEmailBox>::GetName;

    // The alarm codes: two thresholds (seconds) and one flag.
    enum : LONG { ALARM_501 = 501, ALARM_502 = 502, ALARM_503 = 503 };

    CEmailBox();
    CEmailBox(const CEmailBox& other) = default;
    ~CEmailBox() override = default;

    CString ToPropertyList() const override;
    // The stored values (not the dates).
    bool IsEqualTo(const CEmailBox& other) const;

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
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    LONG GetRouteId() const { return m_nRouteId; }
    void SetRouteId(LONG n) { m_nRouteId = n; }
    LONG GetPriority() const { return m_nPriority; }
    void SetPriority(LONG n) { m_nPriority = n; }
    LONG GetMaxOverflowDepth() const { return m_nMaxOverflowDepth; }
    void SetMaxOverflowDepth(LONG n) { m_nMaxOverflowDepth = n; }
    LONG GetCheckOrder() const { return m_nCheckOrder; }
    void SetCheckOrder(LONG n) { m_nCheckOrder = n; }
    bool GetAutoReply() const { return m_bAutoReply; }
    void SetAutoReply(bool b) { m_bAutoReply = b; }
    bool GetOriginalMessage() const { return m_bOriginalMessage; }
    void SetOriginalMessage(bool b) { m_bOriginalMessage = b; }
    const CObjectSkillSetting& GetObjectSkillSettings() const { return m_skillSettings; }
    CObjectSkillSetting& GetObjectSkillSettings() { return m_skillSettings; }
    void SetObjectSkillSettings(const CObjectSkillSetting& settings) { m_skillSettings = settings; }
    const CEntryPointAlarms& GetAlarms() const { return m_alarms; }
    CEntryPointAlarms& GetAlarms() { return m_alarms; }

private:
    CString m_strEmailAddress;
    CString m_strSender;
    CString m_strSubject;
    CString m_strAutoReplyMessage;
    CString m_strAutoReplySubject;
    LONG m_nTaskId = -1;
    LONG m_nRouteId = -1;
    LONG m_nPriority = 0;
    LONG m_nMaxOverflowDepth = 0;
    LONG m_nCheckOrder = 0;
    bool m_bAutoReply = false;
    bool m_bOriginalMessage = false;
    CObjectSkillSetting m_skillSettings;
    CEntryPointAlarms m_alarms{{ALARM_501, ALARM_502, ALARM_503}, {ALARM_503}};
};
