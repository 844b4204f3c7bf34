// The membership, location and run-time state texts of the API clients: each object written through a
// request template that selects its Id and one child element.
#include <iterator>
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "server/app/qelapp.h"
#include "server/update/apisessions.h"
#include "server/update/membershipxml.h"

namespace {

constexpr LONG RELOAD_MEMBERSHIPS = 10;  // "RELMEM %d\r"
// Whoever made the change, the API clients learn it from the server's built-in user.
constexpr LONG ORIGINATOR_SERVER = -3;

// Element, selected child and wrapper of each request template, in the order of ERequestTemplate.
struct CRequestTemplate {
    LPCTSTR pszElement;
    LPCTSTR pszChild;
    LPCTSTR pszWrapper;  // null: none
};
// The enum value is the row index, so rows and enumerators must keep the same order.
// SurveyTaskState is 6 and picks the row Task, ObjectState, SurveyTasks. The three Task rows
// differ only in their wrapper, so two swapped rows would still give valid text, but under the
// wrong wrapper.
constexpr CRequestTemplate REQUEST_TEMPLATES[] = {
    {u"Agent", u"Memberships", nullptr},
    {u"InboundGroup", u"InboundMemberships", nullptr},
    {u"CapiGroup", u"CapiMemberships", nullptr},
    {u"CodingGroup", u"CodingMemberships", nullptr},
    {u"Location", u"ObjectState", u"Locations"},
    {u"Agent", u"ObjectState", u"Agents"},
    {u"Task", u"ObjectState", u"SurveyTasks"},
    {u"Task", u"ObjectState", u"VBScriptTasks"},
    {u"Task", u"ObjectState", u"VxScriptTasks"},
    {u"List", u"ObjectState", u"Lists"},
    {u"WebConnection", u"ObjectState", u"WebConnections"},
};
// WebConnectionState is 10, so eleven rows are required. The check compares the count only: it
// cannot notice rows in the wrong order, and a new last enumerator has to be named here too.
static_assert(std::size(REQUEST_TEMPLATES) == static_cast<size_t>(ERequestTemplate::WebConnectionState) + 1);

// nAgentId chooses whose memberships go out with the group's: -1 stands for the members of the
// group, 0 for no agent, and another value for that one agent. The sender runs in each case, even
// with an empty list, because the group's own text has to go out as well.
template <class TGroup>
void SendGroupMembershipUpdate(CQelApp& app, LONG nGroupId, LONG nAgentId,
                               void (CQelApp::*pfnSend)(LONG, const std::vector<LONG>&))
{
    std::vector<LONG> vecAgents;
    if (nAgentId == -1) {
        // A group that is not found leaves the list empty and does not stop the call, so for an
        // inbound group the reload is still scheduled.
        if (std::shared_ptr<const TGroup> pGroup = TGroup::GetObject(nGroupId, false))
            pGroup->GetMemberAgentIds(vecAgents, false, true);
    } else if (nAgentId != 0) {
        vecAgents.push_back(nAgentId);
    }
    (app.*pfnSend)(nGroupId, vecAgents);
}

// Sends the group's member list first and then the membership text of each agent given. A group
// that is not found, or one that yields an empty text, skips only the first part; the agents are
// still sent.
template <class TGroup>
void SendGroupMembershipsToApi(CQelApp& app, ERequestTemplate nTemplate, LONG nGroupId,
                               const std::vector<LONG>& vecAgentIds)
{
    const std::vector<std::shared_ptr<IApiConnection>> vecClients = app.GetApiSockets();
    // Leaving here saves building XML that nobody would receive.
    if (vecClients.empty())
        return;
    if (std::shared_ptr<const TGroup> pGroup = TGroup::GetObject(nGroupId, false)) {
        // The text is the same for each client, so it is built once, outside the loop.
        const CString strText = ObjectToXmlWithRequestTemplate(nTemplate, pGroup);
        if (!strText.IsEmpty()) {
            for (const auto& pClient : vecClients)
                pClient->SendObjectUpdate(ORIGINATOR_SERVER, strText);
        }
    }
    // The call fetches the connections anew, so the agents' texts may reach a slightly different
    // set of clients than the group's text did.
    if (!vecAgentIds.empty())
        app.SendAgentMembershipsToApi(vecAgentIds);
}

}  // namespace

// Builds only the selection part. InboundGroup gives an InboundGroup element with id -1 around an
// empty InboundMemberships element. The wrapper is not included; ObjectToXmlWithRequestTemplate
// passes it separately.
CString GetRequestTemplate(ERequestTemplate nTemplate)
{
    // The index is not range checked, so callers must pass one of the enumerators.
    const CRequestTemplate& entry = REQUEST_TEMPLATES[static_cast<int>(nTemplate)];
    CString strTemplate;
    // The element name is needed twice, for the opening and for the closing tag.
    strTemplate.Format(u"<%s id=\"-1\"><%s /></%s>", entry.pszElement, entry.pszChild, entry.pszElement);
    return strTemplate;
}

CString ObjectToXmlWithRequestTemplate(ERequestTemplate nTemplate, std::shared_ptr<const CXmlSerializable> pObject)
{
    const CRequestTemplate& entry = REQUEST_TEMPLATES[static_cast<int>(nTemplate)];
    const CString strWrapper = entry.pszWrapper ? CString(entry.pszWrapper) : CString();
    // A null pointer, not an empty string, says that there is no wrapper. The string is a named
    // local because its address is passed and must stay valid during the call.
    return CXmlSerializable::ObjectsToXmlWithTemplate(GetRequestTemplate(nTemplate), {std::move(pObject)},
                                                      entry.pszWrapper ? &strWrapper : nullptr);
}

std::vector<std::shared_ptr<IApiConnection>> CQelApp::GetApiSockets()
{
    // Loaded once into a local, so that the null test and the call use the same pointer even if
    // the member changes in between. Without sessions the result is an empty list, which the
    // senders treat as having no clients.
    IApiSessions* pSessions = m_pApiSessions.load();
    return pSessions ? pSessions->GetApiSockets() : std::vector<std::shared_ptr<IApiConnection>>();
}

void CQelApp::SendAgentMembershipToApi(LONG nAgentId)
{
    SendAgentMembershipsToApi({nAgentId});
}

// Builds one text per agent and sends it to each client before turning to the next agent. An agent
// that is not found or gives an empty text is passed over, and the rest of the list still goes
// out.
void CQelApp::SendAgentMembershipsToApi(const std::vector<LONG>& vecAgentIds)
{
    const std::vector<std::shared_ptr<IApiConnection>> vecClients = GetApiSockets();
    if (vecClients.empty())
        return;
    for (LONG nAgentId : vecAgentIds) {
        std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
        if (!pAgent)
            continue;
        const CString strText = ObjectToXmlWithRequestTemplate(ERequestTemplate::Agent, pAgent);
        if (strText.IsEmpty())
            continue;
        for (const auto& pClient : vecClients)
            pClient->SendObjectUpdate(ORIGINATOR_SERVER, strText);
    }
}

void CQelApp::SendInboundGroupMembershipUpdate(LONG nGroupId, LONG nAgentId)
{
    SendGroupMembershipUpdate<CInboundGroup>(*this, nGroupId, nAgentId, &CQelApp::SendInboundGroupMembershipsToApi);
}

void CQelApp::SendCapiGroupMembershipUpdate(LONG nGroupId, LONG nAgentId)
{
    SendGroupMembershipUpdate<CCapiGroup>(*this, nGroupId, nAgentId, &CQelApp::SendCapiGroupMembershipsToApi);
}

void CQelApp::SendCodingGroupMembershipUpdate(LONG nGroupId, LONG nAgentId)
{
    SendGroupMembershipUpdate<CCodingGroup>(*this, nGroupId, nAgentId, &CQelApp::SendCodingGroupMembershipsToApi);
}

// The reload depends neither on the agent list nor on the group being found. The early return for
// a missing client sits in the shared template function, so the scheduling has to stay outside it.
void CQelApp::SendInboundGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds)
{
    // The telephony server reloads the memberships whether or not an API client listens.
    ScheduleDelayedMessage(RELOAD_MEMBERSHIPS, nGroupId);
    SendGroupMembershipsToApi<CInboundGroup>(*this, ERequestTemplate::InboundGroup, nGroupId, vecAgentIds);
}

void CQelApp::SendCapiGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds)
{
    SendGroupMembershipsToApi<CCapiGroup>(*this, ERequestTemplate::CapiGroup, nGroupId, vecAgentIds);
}

void CQelApp::SendCodingGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds)
{
    SendGroupMembershipsToApi<CCodingGroup>(*this, ERequestTemplate::CodingGroup, nGroupId, vecAgentIds);
}
