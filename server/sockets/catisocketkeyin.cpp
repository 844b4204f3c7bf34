// Key-in: the interviewer types into its outbound group's survey the answers of an interview collected
// elsewhere (on paper). The key-in's contact lives in the contact map like a call's, under a telephony
// call id: one the telephony server gives ("STAKIN"), or -1 without a telephony server. Also the end of
// the current interview that an API client asks for.
#include <vector>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentmessages.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientrequests.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// These codes go out as the first number of the STAKYI answer, where 0 stands for a key-in that
// has started. Clients read them, so a changed value breaks the exchange.
constexpr int KEYIN_NO_SURVEY = -1;
constexpr int KEYIN_NOT_A_KEYIN_GROUP = -2;
constexpr int KEYIN_DATA_UNREADABLE = -3;

// Missing links and a missing survey runtime both give null, so callers need one test.
ISurveyRuntime* SurveyRuntime()
{
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    return pLinks ? pLinks->GetSurveyRuntime() : nullptr;
}

}  // namespace

// Checks the survey and the group first, then either starts the key-in at once or leaves a record
// that lets the start go on when the survey has loaded.
void CCatiSocket::ProcessCommandSTAKYI(CStringArray& arrArgs)
{
    const LONG nKeyInValue = CStaticTools::ToLong(arrArgs[0]);
    const LONG nSurveyId = GetOutboundGroupTaskId();
    // The refusal repeats the client's value and has -1 in place of a telephony call id: value 25
    // in a group without key-in gives "STAKYI -2 -1 25" and an encoded empty text.
    const auto Refuse = [&](int nCode) {
        SendFormatted(u"STAKYI %d %d %d %s\r", nCode, -1, static_cast<int>(nKeyInValue), EncodeParameter(CString()));
    };
    if (!CSurveyTask::GetObject(nSurveyId)) {
        Refuse(KEYIN_NO_SURVEY);
        return;
    }
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    const std::shared_ptr<const COutboundGroup> pGroup =
        pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    if (!pGroup || !pGroup->IsKeyIn()) {
        Refuse(KEYIN_NOT_A_KEYIN_GROUP);
        return;
    }
    IClientRequests* pRequests = ClientRequests();
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    if (!pRequests || !pLinks) return;
    ISurveyRuntime* pSurveys = pLinks->GetSurveyRuntime();
    if (pSurveys && pSurveys->IsLoaded(nSurveyId)) {
        pRequests->StartKeyInForAgent(GetAgentId(), nSurveyId, nKeyInValue);
        return;
    }
    // The record is passed on as a raw pointer to one of two takers: the message of SetReady if
    // the request is accepted, or OnKeyInState if not. This method must therefore not delete it.
    auto* pRecord = new CKeyInStateRecord;
    pRecord->nAgentId = GetAgentId();
    pRecord->nTaskId = nSurveyId;
    pRecord->nKeyInValue = nKeyInValue;
    pRecord->nVocatraCallId = -1;
    // A survey that cannot be asked to load ends as one that failed to load.
    if (!pSurveys || !pSurveys->SetReady(nSurveyId, WM_MAIN_KEYIN_STATE, reinterpret_cast<LPARAM>(pRecord)))
        pRequests->OnKeyInState(0, reinterpret_cast<LPARAM>(pRecord));
}

void CCatiSocket::ProcessCommandFNDKYI(CStringArray& arrArgs)
{
    CPropertyList search;
    search.SetString(arrArgs[0]);
    CStringArray arrSplit;
    CStaticTools::ReadStringSeparatorString(arrArgs[1], u';', arrSplit);
    std::vector<CString> arrTexts;
    for (INT_PTR i = 0; i < arrSplit.GetSize(); ++i) arrTexts.push_back(arrSplit[i]);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    if (!pAgent) return;
    const LONG nSurveyId = GetOutboundGroupTaskId();
    ISurveyRuntime* pSurveys = SurveyRuntime();
    // Without a survey state to search, the client still gets its answer: nothing found.
    if (CSurveyTask::GetObject(nSurveyId) && pSurveys &&
        pSurveys->FindKeyInInterviews(nSurveyId, GetAgentId(), search, arrTexts))
        return;
    // This is reached if the survey or its run-time state is missing or the search returns false.
    // When the search returns true, the method has already left and sends no end of its own.
    serveragent::SendKeyInInterviewEnd(*pAgent);
}

void CCatiSocket::ProcessCommandSTOKYI(CStringArray& arrArgs)
{
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(CStaticTools::ToLong(arrArgs[0]));
    if (!pContact) return;
    // The contact leaves the map before the key-in ends, so a repeated command no longer finds it.
    // The shared_ptr keeps it usable for EndKeyIn.
    RemoveContact(pContact);
    ISurveyRuntime* pSurveys = SurveyRuntime();
    if (pSurveys && CSurveyTask::GetObject(pContact->GetTaskId()))
        pSurveys->EndKeyIn(pContact->GetTaskId(), GetAgentId(), *pContact, GetAgentId());
}

// Opens the key-in in the survey state, sends the stored answers if there are some, puts a contact
// into the map and then reports to the client.
void CCatiSocket::StartKeyIn(LONG nTaskId, LONG nInterviewId, LONG nTelephonyCallId)
{
    IClientRequests* pRequests = ClientRequests();
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    ITelephonyLink* pLink = pLinks ? pLinks->GetTelephonyLink() : nullptr;
    ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
    if (!pRequests || !pSurvey || !pSurveys || !pSurveys->IsLoaded(nTaskId)) {
        SendFormatted(u"STAKYI %d %ld %ld %s\r", KEYIN_NO_SURVEY, nTelephonyCallId, nInterviewId,
                      EncodeParameter(CString()));
        // The telephony server may already hold a call for this key-in, which has to be stopped
        // because no contact will exist to end it later. Ids of 0 and below name no such call.
        if (pLink && nTelephonyCallId > 0) pLink->SendKeyInStop(nTelephonyCallId, GetAgentId());
        return;
    }
    const LONG nCallId = pRequests->GetNextCallId();
    if (nTelephonyCallId == 0) {
        ASSERT(!pLink);
        if (pLink) return;
        // Without a telephony server the server's own call id serves as both ids: if the next call
        // id is 812, the contact is stored and reported under 812.
        nTelephonyCallId = nCallId;
    }
    pSurveys->StartKeyIn(nTaskId, nInterviewId, GetAgentId(), nTelephonyCallId);

    int nResult = 0;
    LONG nSeed = -1;
    LONG nLastAgentId = -1;
    // An interview id of 0 or below has no stored answers to fetch; the seed then stays -1 and the
    // result 0.
    if (nInterviewId > 0) {
        std::vector<BYTE> arrData;
        LONG nReadSeed = -1;
        if (pSurveys->GetInterviewData(nTaskId, nInterviewId, arrData, nReadSeed, nLastAgentId)) {
            nSeed = nReadSeed;
            // The stored answers go out before the STAKYI line, so the client has them when it
            // learns that the key-in has started.
            SendInterviewData(nTaskId, 0, nCallId, nTelephonyCallId, arrData.data(), static_cast<UINT>(arrData.size()));
        } else {
            nResult = KEYIN_DATA_UNREADABLE;
            // The failed call may already have written to this variable, so it is reset and no
            // previous agent is reported.
            nLastAgentId = -1;
        }
    }
    auto pContact = std::make_shared<CContact>();
    pContact->SetAgentId(GetAgentId());
    pContact->SetCallId(nCallId);
    pContact->SetVocatraCallId(nTelephonyCallId);
    pContact->SetTaskId(nTaskId);
    pContact->SetSurveyInterviewId(nInterviewId);
    pContact->SetInterviewSeed(nSeed);
    pContact->SetKeyIn(true);
    // The contact is added even if the answers could not be read, so that STOKYI can still find
    // and end the key-in.
    AddContact(pContact);

    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    CPropertyList list;
    list.SetProperty(u"qelTaskId", static_cast<int32_t>(pSurvey->GetId()));
    list.SetProperty(u"qelTaskName", pSurvey->GetName());
    list.SetProperty(u"qelAgentId", static_cast<int32_t>(GetAgentId()));
    list.SetProperty(u"qelAgent", pAgent ? pAgent->GetFullName() : CString());
    // The previous agent is named only when it is someone else and still exists; -1 stands for no
    // known agent.
    if (nLastAgentId != GetAgentId())
        if (const std::shared_ptr<const CAgent> pPrevious = CAgent::GetObject(nLastAgentId))
            list.SetProperty(u"qelPreviousAgent", pPrevious->GetFullName());
    SendFormatted(u"STAKYI %d %ld %ld %s\r", nResult, nTelephonyCallId, nInterviewId, EncodeParameter(list.GetString()));
}

void CCatiSocket::EndInterviewForApi(LONG nVocatraCallId, SHORT nResult, SHORT nSecondaryCode,
                                     const CString& strProperties)
{
    CPropertyList list;
    list.SetString(strProperties);
    // Both values are set after the text is loaded, so the parameters win over properties of the
    // same name in it. The call then ends on the same path as one ended by the client.
    list.SetProperty(u"KvCallId", static_cast<int32_t>(nVocatraCallId));
    list.SetProperty(u"TevSecondaryCode", static_cast<int32_t>(nSecondaryCode));
    EndInterview(nResult, list.GetString(), false);
}
