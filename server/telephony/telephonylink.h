// What the main thread's dialling needs of the telephony-server link: one operation per command line.
// The link formats and sends the line; without a connected command socket it sends nothing. The
// application holds no link while no telephony server is used. Every operation defaults to sending
// nothing, so that a stand-in names only the lines it looks at.
#pragma once

#include <vector>

#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContact;
class CPropertyList;

// One contact of a predictive batch as the telephony server receives it.
struct CPredictiveContactEntry {
    LONG nCallId = 0;
    CString strPhoneNumber;  // with the list's prefix
    SHORT nLastResult = 0;   // the contact's last telephony result
    LONG nNumber = 0;        // the agent the list assigned the contact to, 0 none
    // ";" for an appointment the list marks, else the survey's text for the contact's skill category.
    CString strCategoryText;
    CString strRecordFile;
    LONG nListId = 0;
    bool bAcknowledge = false;
    CString strRoleText;
    LONG nUtcOffset = 0;
};

class ITelephonyLink {
public:
    virtual ~ITelephonyLink() = default;
    // "AUTDIA": the telephony server dials the number itself.
    virtual void SendAutoDial(LONG /*nCallId*/, LONG /*nAgentId*/, const CString& /*strPhoneNumber*/,
                              const CString& /*strRecordFile*/, LONG /*nTaskId*/, LONG /*nListId*/,
                              bool /*bSelectedByAgent*/, bool /*bAcknowledge*/, const CString& /*strCli*/,
                              LONG /*nUtcOffset*/)
    {
    }
    // "NOTDIA": the agent dials, or the call is brief.
    virtual void SendNotifyDial(LONG /*nCallId*/, LONG /*nAgentId*/, bool /*bHandDial*/, bool /*bAcknowledge*/,
                                bool /*bSelectedByAgent*/, LONG /*nTaskId*/, LONG /*nListId*/)
    {
    }
    // "AGSSEL": the agent is choosing among previewed contacts.
    virtual void SendAgentSelection(LONG /*nAgentId*/) {}
    // "DIALBR": a broadcast call without an agent; the property list stays the caller's.
    virtual void SendDialBroadcast(const CContact& /*contact*/, const CPropertyList& /*properties*/, LONG /*nUtcOffset*/) {}
    // "CALACK": the agent acknowledged the call; the telephony server connects it.
    virtual void SendCallAcknowledgement(LONG /*nVocatraCallId*/, LONG /*nAgentId*/) {}
    // "PDLSTA" and "PDLSTO": predictive dialling of the outbound group starts (the link records the group
    // as started) or stops.
    virtual void SendPredictiveStart(LONG /*nGroupId*/) {}
    virtual void SendPredictiveStop(LONG /*nGroupId*/) {}
    // "PDLGNN": the answer to the telephony server's batch request of the group for the agent (-1 none),
    // one contact per entry with the agent its list assigned it to (0 none); also when empty.
    virtual void SendPredictiveContacts(LONG /*nGroupId*/, LONG /*nAgentId*/, const std::vector<LONG>& /*vecAgentIds*/,
                                        const std::vector<CSmartPtr<CContact>>& /*arrContacts*/)
    {
    }
    // "LOGOFF": the agent is logged off; the telephony server answers with its status change.
    virtual void SendLogoff(LONG /*nAgentId*/) {}
    // "ALOGON": the agent logs on at the location (-1: the telephony server chooses) from the address with
    // its extension; the telephony server's answer completes the logon.
    virtual void SendAgentLogon(LONG /*nAgentId*/, LONG /*nLocationId*/, const CString& /*strAddress*/,
                                LONG /*nExtension*/)
    {
    }
    // "SULOON": the same for a supervisor's console.
    virtual void SendSupervisorLogon(LONG /*nAgentId*/, LONG /*nLocationId*/, const CString& /*strAddress*/,
                                     LONG /*nExtension*/)
    {
    }
    // "MANDIA": the agent's client dials the number by hand under the server call id.
    virtual void SendManualDial(LONG /*nCallId*/, LONG /*nAgentId*/, const CString& /*strNumber*/,
                                const CString& /*strText*/)
    {
    }
    // "STAINT": the answer to a start of an interview that had to wait for its task.
    virtual void SendStartInterviewResult(LONG /*nVocatraCallId*/, LONG /*nAgentId*/, LONG /*nTaskId*/,
                                          SHORT /*nResult*/)
    {
    }
    // "AREQOU" and "AREQKI": the agent's outbound or key-in availability asked for.
    virtual void SendOutboundRequest(LONG /*nAgentId*/) {}
    virtual void SendKeyInRequest(LONG /*nAgentId*/, bool /*bKeyIn*/) {}
    // "PDTRIG" (bStart) or "PDCTRI": the next predictive call at this point of the interview, or not.
    virtual void SendDiallingTrigger(bool /*bStart*/, LONG /*nVocatraCallId*/, LONG /*nAgentId*/, LONG /*nTaskId*/,
                                     LONG /*nValue*/)
    {
    }
    // "QRESTA" and "QREEND": the answer to a question recorded into the file, and the end of it.
    virtual void SendQuestionRecording(LONG /*nQuestion*/, LONG /*nVocatraCallId*/, LONG /*nAgentId*/,
                                       const CString& /*strFilePath*/)
    {
    }
    virtual void SendQuestionRecordingEnd(LONG /*nQuestion*/, LONG /*nVocatraCallId*/, LONG /*nAgentId*/) {}
    // A line another part of the server finished itself (the answer to a call-me request, ...).
    virtual void SendLine(const CString& /*strLine*/) {}
    // "STARTP" and "STORTP": the answers to the telephony server's requests for real-time audio streams.
    virtual void SendStreamStartAnswer(LONG /*nVocatraCallId*/, SHORT /*nStatus*/, const CString& /*strAudioServer*/,
                                       const CString& /*strStreamIds*/)
    {
    }
    virtual void SendStreamStopAnswer(LONG /*nVocatraCallId*/, SHORT /*nStatus*/) {}
    // "ENDINT": the call's interview ended; an unknown task goes as -1, which the checked form also traces.
    virtual void SendEndInterview(LONG /*nVocatraCallId*/, LONG /*nAgentId*/, LONG /*nTaskId*/, bool /*bTaskExists*/,
                                  bool /*bChecked*/, SHORT /*nResult*/, SHORT /*nSubResult*/, LONG /*nUtcOffset*/)
    {
    }
    // "ENDBRF": a brief call ended.
    virtual void SendEndBrief(LONG /*nVocatraCallId*/, LONG /*nAgentId*/) {}
    // "REQPAU" (mode 0) and "CREQPA": the agent's pause after the call is asked for, or cancelled.
    virtual void SendRequestPause(LONG /*nAgentId*/, LONG /*nPauseId*/) {}
    virtual void SendCancelRequestPause(LONG /*nAgentId*/) {}
    // "STAKIN" and "STOKIN": a call for the agent's key-in of the task, and its refusal on the call.
    virtual void SendKeyInStart(LONG /*nAgentId*/, LONG /*nTaskId*/, LONG /*nKeyInValue*/) {}
    virtual void SendKeyInStop(LONG /*nVocatraCallId*/, LONG /*nAgentId*/) {}
    // "CALINF": the call now belongs to the list (an inbound call switched to one of its contacts).
    virtual void SendCallList(LONG /*nVocatraCallId*/, LONG /*nListId*/) {}

    // The command channel is up and the telephony server accepted the server.
    virtual bool IsConnected() { return true; }
};
