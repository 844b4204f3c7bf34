// A contact of a contact list on its way to a call: what the list gave it (target, phone number, the
// list's prefix, the call-acknowledgement message, the CLI field's text, its time zone's offset) and what
// the server adds once it has been picked for an agent (agent, call ids, dial flags). Shared between
// threads by reference count (CSmartPtr): the outbound-group thread, the main thread's call map and the
// telephony answers each hold their own reference.
//
// Only the values the hand-over of picked contacts reads and writes are here; the rest of the contact
// (fields, appointments, call history) comes with the contact-list runtime.
#pragma once

#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactBase : public CSmartObject {
public:
    static constexpr LONG TARGET_TASK = 0;
    static constexpr LONG MODE_TELEPHONY = 1;

    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nListId) { m_nListId = nListId; }
    void SetTarget(LONG nType, LONG nId)
    {
        m_nTargetType = nType;
        m_nTargetId = nId;
    }
    // The target id when the target is a task, else -1.
    LONG GetTaskId() const { return m_nTargetType == TARGET_TASK ? m_nTargetId : -1; }

    void SetPhoneNumber(const CString& strNumber, const CString& strListPrefix)
    {
        m_strPhoneNumber = strNumber;
        m_strPhoneNumberPrefix = strListPrefix;
    }
    CString GetPhoneNumberWithPrefix() const { return m_strPhoneNumberPrefix + m_strPhoneNumber; }
    // Empty when the list asks for no acknowledgement.
    const CString& GetCallAcknowledgementMessage() const { return m_strCallAckMessage; }
    void SetCallAcknowledgementMessage(const CString& strMessage) { m_strCallAckMessage = strMessage; }
    // Empty when the list has no field with the CLI role.
    const CString& GetCliText() const { return m_strCliText; }
    void SetCliText(const CString& strCli) { m_strCliText = strCli; }
    // Minutes east of UTC at the contact's place, now.
    LONG GetCurrentUTCOffset() const { return m_nUtcOffset; }
    void SetCurrentUTCOffset(LONG nOffset) { m_nUtcOffset = nOffset; }
    LONG GetMode() const { return m_nMode; }
    void SetMode(LONG nMode) { m_nMode = nMode; }
    // How logs name the contact.
    const CString& GetLogText() const { return m_strLogText; }
    void SetLogText(const CString& strText) { m_strLogText = strText; }

private:
    LONG m_nListId = -1;
    LONG m_nTargetType = TARGET_TASK;
    LONG m_nTargetId = -1;
    LONG m_nUtcOffset = 0;
    LONG m_nMode = 0;
    CString m_strPhoneNumber;
    CString m_strPhoneNumberPrefix;
    CString m_strCallAckMessage;
    CString m_strCliText;
    CString m_strLogText;
};

class CContact : public CContactBase {
public:
    // The agent the outbound group picked the contact for.
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    LONG GetVocatraCallId() const { return m_nVocatraCallId; }
    void SetVocatraCallId(LONG nCallId) { m_nVocatraCallId = nCallId; }
    // Copied from the dialling settings' brief mode by whoever picked the contact.
    bool IsBrief() const { return m_bBrief; }
    void SetBrief(bool bBrief) { m_bBrief = bBrief; }
    bool IsAutomaticDial() const { return m_bAutomaticDial; }
    void SetAutomaticDial(bool bAutomatic) { m_bAutomaticDial = bAutomatic; }
    // The interview of this contact is filtered out: its call writes no statistics event of its own.
    bool IsInterviewFiltered() const { return m_bInterviewFiltered; }
    void SetInterviewFiltered(bool bFiltered) { m_bInterviewFiltered = bFiltered; }

private:
    LONG m_nAgentId = -1;
    LONG m_nCallId = 0;
    LONG m_nVocatraCallId = 0;
    bool m_bBrief = false;
    bool m_bAutomaticDial = false;
    bool m_bInterviewFiltered = false;
};
