// The agent-client lines the server formats itself.
#include "server/agents/agentmessages.h"

#include "infra/sockets/asyncsocketex.h"
#include "model/alarms/alarmoptionbase.h"
#include "platform/debug.h"
#include "server/agents/agentsockets.h"
#include "tevcmn/propertylist.h"

namespace {

// Formats one line and hands it to the agent's hub; the hub's answer becomes the answer of the
// sender that called. The built senders below differ just in keyword, field order and escaping.
// ASSERT flags an agent without a hub, and the return tests the pointer again, so where the
// assertion lets execution go on the result is false and no null hub is used.
template <class... Args>
bool SendLine(const CAgent& agent, LPCTSTR pszFormat, const Args&... args)
{
    const std::shared_ptr<CAgentSockets>& pSockets = agent.GetSockets();
    ASSERT(pSockets);
    return pSockets && pSockets->SendToCati(pszFormat, args...);
}

// SendLine passes text on unencoded, so a sender whose text has to be escaped calls this on the
// argument itself. Numeric fields do not need it.
CString Escape(const CString& strText)
{
    return CAsyncSocketEx::EncodeParameter(strText);
}

}  // namespace

namespace serveragent {

bool SendKeyInAvailability(const CAgent& agent, bool bAvailable)
{
    // The bool becomes an explicit 1 or 0 to match %d: an available agent gets "AGASKI 1".
    return SendLine(agent, u"AGASKI %d\r", bAvailable ? 1 : 0);
}

bool SendCallAcknowledgement(const CAgent& agent, int nTelephonyCallId, const CString& strMessage)
{
    // Callers must have a text to show; a call without an acknowledgement message does not belong
    // here.
    ASSERT(!strMessage.IsEmpty());
    return SendLine(agent, u"CALACK %ld %s\r", nTelephonyCallId, Escape(strMessage));
}

bool SendCallAckResult(const CAgent& agent, int nTelephonyCallId, int nFailed)
{
    return SendLine(agent, u"CALRAC %ld %ld\r", nTelephonyCallId, nFailed);
}

bool SendAlarmOptions(const CAgent& agent, const CAlarmOptionBase& options)
{
    // The options are first flattened to one string and then escaped as a whole, so the line
    // carries them as a single parameter.
    return SendLine(agent, u"UPDALO %s\r", Escape(options.GetString()));
}

// Three waiting calls, a longest wait of 45, two agents and the group Sales give "STAQUE
// 3:45:2:Sales". The name is the last field, after the three numbers.
bool SendQueueStatus(const CAgent& agent, int nWaiting, int nLongestWait, int nAgents, const CString& strGroupName)
{
    // The client splits this line at the colons, so the name goes out unescaped.
    return SendLine(agent, u"STAQUE %d:%d:%d:%s\r", nWaiting, nLongestWait, nAgents, strGroupName);
}

bool SendRecordingStored(const CAgent& agent, int nTaskId, const CString& strFileName)
{
    // The leading 0 is the fixed kind, not a result; the task id follows it. Task 12 gives "SNDSRE
    // 0 12 " and then the escaped file name.
    return SendLine(agent, u"SNDSRE %ld %ld %s\r", 0, nTaskId, Escape(strFileName));
}

bool SendRecordCallAnswer(const CAgent& agent, int a, int nResult)
{
    return SendLine(agent, u"RECCAL %ld %d\r", a, nResult);
}

bool SendHoldAnswer(const CAgent& agent, int nValue) { return SendLine(agent, u"ONHOLD %d\r", nValue); }
bool SendTakeBackAnswer(const CAgent& agent, int nValue) { return SendLine(agent, u"TAKBAC %d\r", nValue); }
bool SendNextCallAnswer(const CAgent& agent, int nValue) { return SendLine(agent, u"NEXCAL %d\r", nValue); }
bool SendTakeCallAnswer(const CAgent& agent, int nValue) { return SendLine(agent, u"TAKCAL %d\r", nValue); }
bool SendManualRequestAnswer(const CAgent& agent, int nValue) { return SendLine(agent, u"REQMAN %d\r", nValue); }

bool SendConferenceAddAnswer(const CAgent& agent, int a, int b, int c)
{
    // The three values are told apart by position alone, so their order here must match the order
    // in which the answer arrived.
    return SendLine(agent, u"CONADD %d %d %d\r", a, b, c);
}

bool SendQuestionRecordingStartAnswer(const CAgent& agent, int a, int b, int c)
{
    return SendLine(agent, u"QRESTA %ld %ld %d\r", a, b, c);
}

bool SendQuestionRecordingEndAnswer(const CAgent& agent, int a, int b, int c)
{
    return SendLine(agent, u"QREEND %ld %ld %d\r", a, b, c);
}

bool SendBlindTransferAnswer(const CAgent& agent, int a, int b)
{
    return SendLine(agent, u"BLITRA %ld %d\r", a, b);
}

bool SendTransferAnswer(const CAgent& agent, int nValue)
{
    return SendLine(agent, u"TRACAL %d\r", nValue);
}

bool SendPlaybackStartAnswer(const CAgent& agent, int a, int b, int c)
{
    return SendLine(agent, u"PLSSTA %ld %ld %d\r", a, b, c);
}

bool SendPlaybackEndAnswer(const CAgent& agent, int a, int b, int c)
{
    return SendLine(agent, u"PLSEND %ld %ld %d\r", a, b, c);
}

bool SendKeyInInterview(const CAgent& agent, int nTaskId, int nInterviewId, const CPropertyList& list)
{
    // The property list travels as one escaped string after the two ids, one line for one
    // interview found.
    return SendLine(agent, u"KYIINT %ld %ld %s\r", nTaskId, nInterviewId, Escape(list.GetString()));
}

bool SendKeyInInterviewEnd(const CAgent& agent)
{
    // The end marker reuses the keyword and the three-field shape of a found interview, with -1
    // for both ids and an escaped empty text. A search that finds nothing is answered by this line
    // alone.
    return SendLine(agent, u"KYIINT %ld -1 %s\r", -1, Escape(CString()));
}

// Not built yet: nothing is sent.
bool SendEndOfInterview(const CAgent& /*agent*/, LONG /*nCallId*/)
{
    return false;
}

bool SendInterviewToClient(const CAgent& /*agent*/, LONG /*nSurveyId*/, LONG /*nCallId*/,
                           const std::vector<BYTE>* /*pBytes*/)
{
    return false;
}

bool SendInterviewToSupervisor(const CAgent& /*agent*/, LONG /*nSurveyId*/, LONG /*nInterviewId*/, LONG /*nSeed*/,
                               const std::vector<BYTE>& /*arrBytes*/)
{
    return false;
}

}  // namespace serveragent
