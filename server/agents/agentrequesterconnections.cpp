// The application's answers to supervisors over the agents' hubs.
#include "server/agents/agentrequesterconnections.h"

#include <functional>
#include <memory>

#include "model/agents/agent.h"
#include "model/messages/message.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/consolesenders.h"
#include "server/agents/supervisorconsole.h"

namespace {

// Runs the given sender on the agent if the registry knows the id and the agent has a hub;
// otherwise the request is dropped silently, since there is no result to return. The local shared
// pointer keeps the agent alive during the send. The sender runs before this returns, which is why
// the lambdas below may capture their arguments by reference.
void WithAgent(LONG nAgentId, const std::function<void(const CAgent&)>& send)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    if (pAgent && pAgent->GetSockets())
        send(*pAgent);
}

}  // namespace

void CAgentRequesterConnections::SendSurveyModel(LONG nAgentId, int nSurveyId, bool bFlag)
{
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendSurveyMonitorState(agent, nSurveyId, bFlag); });
}

// Calls the hub directly instead of a console sender. The lambda uses GetSockets() without a test
// of its own and relies on the one WithAgent has just made.
void CAgentRequesterConnections::SendSurveyModelToClient(LONG nAgentId, int nSurveyId)
{
    // The survey's quota trees and its semi-open list ("UPDSMO").
    WithAgent(nAgentId, [&](const CAgent& agent) { agent.GetSockets()->SendTaskInfo(nSurveyId); });
}

void CAgentRequesterConnections::SendAlarmList(LONG, const CAlarmList&) {}

void CAgentRequesterConnections::SendRecordingList(LONG, const CRecordingList&) {}

void CAgentRequesterConnections::SendMessageList(LONG nAgentId, LONG nValue, const CMessageList& list)
{
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendMessageList(agent, nValue, list); });
}

void CAgentRequesterConnections::SendMessage(LONG nAgentId, const std::shared_ptr<CMessage>& pMessage, LONG nValue,
                                             const std::vector<LONG>& arrRecipients)
{
    // The lambda dereferences the message, so a null one has to be turned away before the agent is
    // looked up.
    if (!pMessage)
        return;
    WithAgent(nAgentId, [&](const CAgent& agent) {
        // The console sender takes an int here, hence the cast; the recipients are passed on
        // unchanged.
        serveragent::SendMessage(agent, *pMessage, static_cast<int>(nValue), arrRecipients);
    });
}

void CAgentRequesterConnections::SendMessageState(LONG nAgentId, LONG nMessageId, bool bFlag)
{
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendMessageState(agent, nMessageId, bFlag); });
}

void CAgentRequesterConnections::SendSlaValues(LONG nAgentId, LONG nSlaId, const CString& strValues)
{
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendSlaValues(agent, nSlaId, strValues); });
}

void CAgentRequesterConnections::SendToSupervisor(LONG nAgentId, const CString& strLine)
{
    // The finished line is given as the argument of "%s" and not as the format, so percent signs
    // in it stay text: "100% done" goes out as it stands instead of being read as a format
    // specifier.
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendToSupervisor(agent, u"%s", strLine); });
}

void CAgentRequesterConnections::SendSurveyData(LONG, LONG, LONG, LONG, const std::vector<LONG>&) {}

void CAgentRequesterConnections::SendListExportResult(LONG nAgentId, LONG nListId, bool bFailed, const CString& strText,
                                                      const CString& strPath)
{
    WithAgent(nAgentId, [&](const CAgent& agent) {
        // The failure flag goes to the console sender as a number: 1 for a failed export, 0 for a
        // successful one. Text and path are passed along in both cases.
        serveragent::SendListExportResult(agent, nListId, bFailed ? 1 : 0, strText, strPath);
    });
}

void CAgentRequesterConnections::SendReportResult(LONG nAgentId, LONG nReportId, const CString& strResultFile,
                                                  const CString& strTargetFile)
{
    WithAgent(nAgentId, [&](const CAgent& agent) {
        // This sender carries the two file names of a run that produced a result. A failed run
        // goes through SendReportError, which has a code and a text instead; the caller chooses
        // between them.
        serveragent::SendReportRunResult(agent, nReportId, strResultFile, strTargetFile);
    });
}

void CAgentRequesterConnections::SendReportError(LONG nAgentId, LONG nReportId, LONG nErrorCode,
                                                 const CString& strErrorText)
{
    WithAgent(nAgentId, [&](const CAgent& agent) {
        serveragent::SendReportRunError(agent, nReportId, nErrorCode, strErrorText);
    });
}

void CAgentRequesterConnections::SendMailingOptions(LONG nAgentId, const CMailingOptions& options)
{
    WithAgent(nAgentId, [&](const CAgent& agent) { serveragent::SendMailingOptions(agent, options); });
}

void CAgentRequesterConnections::SendTimeSync(LONG nAgentId)
{
    // The sender needs nothing but the agent, so this lambda captures nothing.
    WithAgent(nAgentId, [](const CAgent& agent) { serveragent::SendTimeSync(agent); });
}
