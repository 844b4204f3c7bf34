// Calls the telephony server starts itself ("STAINT"): an interview on a call that came from no contact
// list, and a call the agent dialled by hand through the telephony server. Both make the server-side
// contact of the call and hand it to the agent's interviewer client; the call then runs and ends like
// any other.
#include <memory>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/tasks/task.h"
#include "server/agents/agentsessions.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/propertylist.h"

namespace {

constexpr SHORT c_nStarted = 0;
constexpr SHORT c_nNoAgent = 1;
constexpr SHORT c_nNoTask = 2;
constexpr SHORT c_nAgentLoggedOff = 3;
constexpr SHORT c_nTaskLoading = -1;

// Kept while the task loads; the message that carries it owns it.
struct CStartInterviewRequest {
    LONG nVocatraCallId;
    LONG nAgentId;
    LONG nTaskId;
    std::unique_ptr<CPropertyList> pProperties;
};

}  // namespace

SHORT CQelApp::OnStartInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent || pAgent->IsDeleted()) return c_nNoAgent;
    if (pAgent->GetStatusId() == 0) return c_nAgentLoggedOff;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask || pTask->IsDeleted()) return c_nNoTask;

    // Only a survey has to be in memory first; without the surveys' run-time there is nothing to wait for.
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    if (pTask->IsSurveyTask() && pSurveys && !pSurveys->IsLoaded(nTaskId)) {
        auto* pRequest = new CStartInterviewRequest{nVocatraCallId, nAgentId, nTaskId,
                                                    std::make_unique<CPropertyList>(properties)};
        if (pSurveys->SetReady(nTaskId, WM_MAIN_NOTIFY_STAINT, reinterpret_cast<LPARAM>(pRequest))) return c_nTaskLoading;
        // A survey that cannot even be asked to load would leave the telephony server waiting for good.
        delete pRequest;
        return c_nNoTask;
    }

    auto pContact = std::make_shared<CContact>();
    pContact->SetCallId(GetNextCallId());
    pContact->SetVocatraCallId(nVocatraCallId);
    pContact->SetAgentId(nAgentId);
    pContact->SetTaskId(nTaskId);
    pContact->SetListId(-1);
    pContact->SetAdHoc(true);
    pContact->SetProperties(properties);
    serveragent::StartInboundCall(*pAgent, nTaskId, std::move(pContact));
    return c_nStarted;
}

void CQelApp::OnNotifyStaInt(WPARAM wParam, LPARAM lParam)
{
    std::unique_ptr<CStartInterviewRequest> pRequest(reinterpret_cast<CStartInterviewRequest*>(lParam));
    if (!pRequest || !wParam) return;
    const SHORT nResult = OnStartInterview(pRequest->nVocatraCallId, pRequest->nAgentId, pRequest->nTaskId,
                                           *pRequest->pProperties);
    // Loading again (the survey went out of memory meanwhile) answers once it is loaded.
    if (nResult != c_nTaskLoading && m_pTelephonyLink)
        m_pTelephonyLink->SendStartInterviewResult(pRequest->nVocatraCallId, pRequest->nAgentId, pRequest->nTaskId,
                                                   nResult);
}

bool CQelApp::OnStartOutboundCall(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<const COutboundGroup> pGroup = pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    if (!pTask || !pAgent || !pGroup) {
        ASSERT(FALSE);
        return false;
    }
    auto pContact = std::make_shared<CContact>();
    pContact->SetManualCall(true);
    pContact->SetCallId(GetNextCallId());
    pContact->SetVocatraCallId(nVocatraCallId);
    pContact->SetAgentId(nAgentId);
    pContact->SetTaskId(nTaskId);
    const std::shared_ptr<const CDiallingProperties> pSettings = pGroup->GetDialingSettings();
    pContact->SetBrief(pSettings && pSettings->GetBrief());
    if (!pContact->IsBrief() && pTask->IsSurveyTask()) PrepareSurveyContact(nTaskId, *pContact);
    if (GetDebugLevel() > 3) {
        CString strText;
        LogDebug(4, u"Call started for contact (manual call) - Call ID: %ld, Agent ID: %ld, %s", nVocatraCallId,
                 pContact->GetAgentId(), pContact->FormatForLog(strText, 1).GetString());
    }
    serveragent::StartOutboundCall(*pAgent, nTaskId, std::move(pContact));
    return true;
}
