// The lines the server itself formats for an agent's interviewer client: key-in availability, call
// acknowledgement, alarm options, queue status, stored recordings, the relayed telephony answers and the
// key-in search. Each goes through the agent's hub and answers what the hub answered: false (nothing sent)
// without a hub or without an interviewer connection.
#pragma once

#include <vector>

#include "model/agents/agent.h"
#include "platform/cstring.h"

class CAlarmOptionBase;
class CPropertyList;

namespace serveragent {

// "AGASKI": the key-in availability the server has just recorded.
bool SendKeyInAvailability(const CAgent& agent, bool bAvailable);
// "CALACK": the agent is to acknowledge the call; the message is the contact's own.
bool SendCallAcknowledgement(const CAgent& agent, int nTelephonyCallId, const CString& strMessage);
// "CALRAC": 1 when the acknowledged call failed, 0 when it started.
bool SendCallAckResult(const CAgent& agent, int nTelephonyCallId, int nFailed);
// "UPDALO": the general alarm options in their text form.
bool SendAlarmOptions(const CAgent& agent, const CAlarmOptionBase& options);
// "STAQUE": one inbound group's queue; the group name goes out as it is.
bool SendQueueStatus(const CAgent& agent, int nWaiting, int nLongestWait, int nAgents, const CString& strGroupName);
// "SNDSRE" of kind 0: the recording the client sent is stored in the task's folder.
bool SendRecordingStored(const CAgent& agent, int nTaskId, const CString& strFileName);

// The telephony server's answers to the client's requests, copied field by field.
bool SendRecordCallAnswer(const CAgent& agent, int a, int nResult);  // "RECCAL"
bool SendHoldAnswer(const CAgent& agent, int nValue);                // "ONHOLD"
bool SendTakeBackAnswer(const CAgent& agent, int nValue);            // "TAKBAC"
bool SendNextCallAnswer(const CAgent& agent, int nValue);            // "NEXCAL"
bool SendTakeCallAnswer(const CAgent& agent, int nValue);            // "TAKCAL"
bool SendManualRequestAnswer(const CAgent& agent, int nValue);       // "REQMAN"
bool SendConferenceAddAnswer(const CAgent& agent, int a, int b, int c);           // "CONADD"
bool SendQuestionRecordingStartAnswer(const CAgent& agent, int a, int b, int c);  // "QRESTA"
bool SendQuestionRecordingEndAnswer(const CAgent& agent, int a, int b, int c);    // "QREEND"
bool SendBlindTransferAnswer(const CAgent& agent, int a, int b);                  // "BLITRA"
bool SendTransferAnswer(const CAgent& agent, int nValue);                         // "TRACAL"
bool SendPlaybackStartAnswer(const CAgent& agent, int a, int b, int c);           // "PLSSTA"
bool SendPlaybackEndAnswer(const CAgent& agent, int a, int b, int c);             // "PLSEND"

// "KYIINT": one interview the key-in search found; every answer ends with SendKeyInInterviewEnd.
bool SendKeyInInterview(const CAgent& agent, int nTaskId, int nInterviewId, const CPropertyList& list);
bool SendKeyInInterviewEnd(const CAgent& agent);

// The interviewer client's call ends its interview.
bool SendEndOfInterview(const CAgent& agent, LONG nCallId);
// "SNDINT" ahead of the outbound start: the call's resumed interview (none: null).
bool SendInterviewToClient(const CAgent& agent, LONG nSurveyId, LONG nCallId, const std::vector<BYTE>* pBytes);
// "SNDINT %ld %ld %ld %lu\r" and the bytes, on the supervisor console.
bool SendInterviewToSupervisor(const CAgent& agent, LONG nSurveyId, LONG nInterviewId, LONG nSeed,
                               const std::vector<BYTE>& arrBytes);

}  // namespace serveragent
