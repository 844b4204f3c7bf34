// What the telephony server's events ask of the application: the command socket reads and checks each
// line on the link's thread and hands it on here; the application acts on it. Every operation has a
// neutral default (unknown agent, nothing done), so that the link runs without the application in tests.
#pragma once

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CAnnotation;
class CPropertyList;
class ICallStatHandler;
struct CPredictiveStat;

class IVocatraEventHost {
public:
    virtual ~IVocatraEventHost() = default;

    // ---- Agents ----
    // "AGSTAT": the detail comes first when the line carries one and the agent exists.
    virtual void SetAgentStatusDetail(LONG /*nAgentId*/, LONG /*nDetail*/) {}
    virtual void OnAgentStatus(LONG /*nAgentId*/, LONG /*nStatus*/) {}
    virtual void OnAgentAssignedOutbound(LONG /*nAgentId*/) {}
    virtual void OnAgentAssignedInbound(LONG /*nAgentId*/) {}
    virtual void OnAgentAssignedKeyIn(LONG /*nAgentId*/, bool /*bKeyIn*/) {}
    // The run-time request flags; unknown agents change nothing.
    virtual void SetAgentOutboundRequested(LONG /*nAgentId*/, bool /*bRequested*/) {}
    virtual void SetAgentKeyInRequested(LONG /*nAgentId*/, bool /*bRequested*/) {}
    // False for an unknown agent.
    virtual bool IsAgentAvailableForKeyIn(LONG /*nAgentId*/) { return false; }
    virtual bool IsAgentKeyInLeaveDeferred(LONG /*nAgentId*/) { return false; }
    virtual void RequestAgentKeyIn(LONG /*nAgentId*/, bool /*bKeyIn*/) {}
    // Logon answers: results 0 and 9 accept.
    virtual void OnResultAgentLogon(LONG /*nAgentId*/, LONG /*nLocationId*/, LONG /*nUtcOffset*/, SHORT /*nResult*/,
                                    const CString& /*strText*/, LONG /*nSessionId*/)
    {
    }
    virtual void OnResultSupervisorLogon(LONG /*nAgentId*/, LONG /*nLocationId*/, LONG /*nUtcOffset*/,
                                         SHORT /*nResult*/, const CString& /*strText*/, LONG /*nSessionId*/)
    {
    }
    // "DISCAG": the agent's connections are closed on the server's behalf; false for an unknown agent.
    virtual bool DisconnectAgent(LONG /*nAgentId*/) { return false; }

    // ---- Relays to one person's client ----
    // The finished line to the agent's interviewer connection; dropped without one.
    virtual void RelayToAgent(LONG /*nAgentId*/, const CString& /*strLine*/) {}
    // The finished line to the supervisor's console; with bSupervisorView only to a member of the
    // supervisor view.
    virtual void RelayToSupervisor(LONG /*nSupervisorId*/, const CString& /*strLine*/, bool /*bSupervisorView*/) {}
    // The administration window's listen-in dialog: its participation or private state.
    virtual void SetListenInDialogState(bool /*bPrivate*/, bool /*bOn*/) {}
    // The key-in of the interview starts on the agent's client; false for an unknown agent.
    virtual bool StartAgentKeyIn(LONG /*nAgentId*/, LONG /*nTaskId*/, LONG /*nInterviewId*/, LONG /*nVocatraCallId*/)
    {
        return false;
    }

    // ---- Listen-in and recordings ----
    // The listen-in result (LISAGE: bAgent) for the console or API client of the source.
    virtual void OnListenInResult(bool /*bAgent*/, LONG /*nSupervisorId*/, LONG /*nSourceId*/, LONG /*nCallId*/,
                                  LONG /*nFirstId*/, LONG /*nSecondId*/, LONG /*nCode*/)
    {
    }
    // The administration window's own listen-in: its dialog, and message boxes (in the log without a window).
    virtual void OpenListenInDialog(LONG /*nAgentId*/, LONG /*nSecondId*/) {}
    virtual void HideListenInDialog() {}
    virtual void ShowAdministrationMessage(const CString& /*strText*/, bool /*bError*/) {}
    virtual void OnRecordListenResult(LONG /*nSupervisorId*/, LONG /*nObjectId*/, LONG /*nCode*/) {}
    virtual void OnRecordCallResult(LONG /*nCallId*/, LONG /*nAgentId*/, LONG /*nSupervisorId*/, int /*nState*/) {}
    virtual void OnRecordingEnded(LONG /*nVocatraCallId*/, LONG /*nAgentId*/, const CString& /*strFilePath*/,
                                  const COleDateTime& /*odtTime*/, LONG /*nInboundGroupId*/, LONG /*nOutboundGroupId*/,
                                  const CString& /*strDID*/, SHORT /*nChannels*/)
    {
    }
    // A mark of a server-side recording, for the statistics writer.
    virtual void QueueRecordingAnnotation(const CAnnotation& /*annotation*/) {}
    // Real-time audio streams of the call for speech analytics.
    virtual void OnStartRtpStream(LONG /*nVocatraCallId*/, LONG /*nTaskId*/, SHORT /*nValue*/) {}
    virtual void OnStopRtpStream(LONG /*nVocatraCallId*/) {}

    // ---- Survey-task queries, call-me requests and alarms ----
    // A script's response for the interview of the survey task: 1 no such survey task, 0 stored, 2 refused.
    virtual SHORT SaveInterviewResponse(LONG /*nTaskId*/, const CString& /*strGuid*/, const CString& /*strQuestion*/,
                                        const CString& /*strValue*/)
    {
        return 1;
    }
    // True with exactly one value.
    virtual bool GetInterviewResponse(LONG /*nTaskId*/, const CString& /*strGuid*/, const CString& /*strQuestion*/,
                                      CString& /*strValue*/)
    {
        return false;
    }
    virtual SHORT SetInterviewCompleted(LONG /*nTaskId*/, const CString& /*strGuid*/) { return 1; }
    // A web call-me request becomes a contact of the list, whose worker answers with the prefix and its
    // result; false for an unknown list. arrTrace: lines for the socket trace.
    virtual bool AddCallMeContact(LONG /*nListId*/, const CString& /*strPhone*/, const COleDateTime& /*odtAppointment*/,
                                  const CPropertyList& /*fields*/, const CString& /*strReplyPrefix*/,
                                  CStringArray& /*arrTrace*/)
    {
        return false;
    }
    virtual void OnVocatraAlarmEvent(LONG /*nType*/, const CString& /*strText*/) {}
    virtual void OnNewVocatraAlarm(const CString& /*strAlarmId*/, LONG /*nLevel*/, const CString& /*strText*/) {}
    virtual void OnDeleteVocatraAlarm(const CString& /*strAlarmId*/) {}

    // ---- The application ----
    // "ENDSES": true lets a stop go on.
    virtual void SetStopRequested(bool /*bStop*/) {}
    virtual void ReloadLocations() {}
    virtual void ReloadProjects(LONG /*nSupervisorId*/) {}

    // ---- Calls ----
    // "AUTDIA" or "NOTDIA": server call id, telephony call id, a value the application does not read.
    virtual void OnResultDial(LONG /*nCallId*/, LONG /*nVocatraCallId*/, LONG /*nValue*/, SHORT /*nResult*/) {}
    virtual void OnResultManualDial(LONG /*nCallId*/, LONG /*nVocatraCallId*/, LONG /*nAgentId*/, SHORT /*nResult*/)
    {
    }
    virtual void OnResultDialBroadcast(LONG /*nCallId*/, LONG /*nVocatraCallId*/, SHORT /*nResult*/) {}
    virtual void OnEndBroadcast(LONG /*nVocatraCallId*/, SHORT /*nEndCode*/, const CPropertyList& /*properties*/) {}
    virtual void OnTransferCall(LONG /*nVocatraCallId*/, LONG /*nSecondCallId*/, LONG /*nAgentId*/, LONG /*nValue*/) {}
    virtual void OnCallAcknowledged(LONG /*nCallId*/, LONG /*nVocatraCallId*/, LONG /*nAgentId*/) {}
    // "STAINT" for an inbound interview: 0 started, 1 no agent, 2 no task, 3 agent logged off, -1 queued
    // to the task (answered later).
    virtual SHORT OnStartInterview(LONG /*nVocatraCallId*/, LONG /*nAgentId*/, LONG /*nTaskId*/,
                                   const CPropertyList& /*properties*/)
    {
        return 1;
    }
    // Whether the agent's outbound group starts a task for a call the agent dialled by hand.
    virtual bool IsManualDialTaskTrigger(LONG /*nAgentId*/) { return false; }
    virtual bool OnStartOutboundCall(LONG /*nVocatraCallId*/, LONG /*nAgentId*/, LONG /*nTaskId*/) { return false; }
    // "PDLGNN": the telephony server asks for a batch of the group's contacts for the agent; false when
    // the request was not taken.
    virtual bool OnPredictiveContactRequest(LONG /*nGroupId*/, LONG /*nAgentId*/, LONG /*nCount*/) { return false; }
    virtual void OnPredictiveDialResult(LONG /*nCallId*/, LONG /*nVocatraCallId*/, SHORT /*nResult*/, LONG /*nValue*/)
    {
    }
    // "LMANDI": to the TSP connections of the location.
    virtual void SendManualDialToTsp(LONG /*nLocationId*/, LONG /*nCallId*/, LONG /*nValue*/) {}
    // The receiver of call-statistics records; null: none (a record is then taken over with result 0).
    virtual ICallStatHandler* GetCallStatHandler() { return nullptr; }

    // ---- Statistics and predictive dialling ----
    // Hands a message to the statistics writer, which owns a heap payload once this returned true.
    virtual bool PostToStatisticsWriter(UINT /*nMessage*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
    // The supervisor's current supervisor-session id (-1 none) and the UTC offset of its console logon;
    // false for an unknown supervisor.
    virtual bool GetSupervisorListenInInfo(LONG /*nSupervisorId*/, LONG& /*nSessionId*/, LONG& /*nUtcOffset*/)
    {
        return false;
    }
    // The UTC offset of the agent's logon; false for an unknown agent.
    virtual bool GetAgentUtcOffset(LONG /*nAgentId*/, LONG& /*nUtcOffset*/) { return false; }
    virtual bool OutboundGroupExists(LONG /*nGroupId*/) { return false; }
    // The group keeps the sample as its latest, with the current figures.
    virtual void SetPredictiveStatistics(LONG /*nGroupId*/, const CPredictiveStat& /*sample*/, double /*dIntensity*/,
                                         SHORT /*nValue1*/, SHORT /*nValue2*/)
    {
    }
    virtual void SetPredictiveCounters(LONG /*nGroupId*/, double /*dIntensity*/, SHORT /*nValue1*/, SHORT /*nValue2*/)
    {
    }
};
