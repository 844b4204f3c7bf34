// The scripts of inbound and outbound groups that the interviewer client runs when something happens to
// its agent in the group: placeholders in square brackets become VBScript variables declared ahead of
// the script, so that the client needs no look-ups of its own.
#include <atomic>
#include <string_view>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/contacts/callbackscript.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "server/sockets/catisocket.h"

namespace {

std::atomic<CCatiSocket::PFNISSUEAPITOKEN> g_pfnIssueApiToken{nullptr};

struct CPlaceholder {
    const char16_t* pszPlaceholder;
    const char16_t* pszVariable;
    bool bNumber;
};

// In the order they are declared.
constexpr CPlaceholder c_arrPlaceholders[] = {
    {u"[Agent.ID]", u"varAgentID", true},
    {u"[Agent.Name]", u"varAgentName", false},
    {u"[Location.ID]", u"varLocationID", true},
    {u"[Location.Name]", u"varLocationName", false},
    {u"[Group.ID]", u"varGroupID", true},
    {u"[Group.Name]", u"varGroupName", false},
    {u"[Group.Type]", u"varGroupType", false},
    {u"[Event.Name]", u"varEventName", false},
    {u"[ComputerName]", u"varComputerName", false},
};

// The text of the token placeholder's n-th match; empty when the agent may not have one for the module.
CString IssueToken(const CAgent& agent, const CRestriction* pProfile, const CString& strModule)
{
    const std::shared_ptr<const CModule> pModule = CModule::GetObjectByName(strModule);
    if (!pModule || !pProfile || !pProfile->IsModuleAllowed(pModule->GetId())) return CString();
    CCatiSocket::PFNISSUEAPITOKEN pfnIssue = g_pfnIssueApiToken.load();
    CString strToken;
    if (!pfnIssue || !pfnIssue(agent.GetId(), pModule->GetId(), pModule->GetAllowMultipleSessions(), strToken))
        return CString();
    return strToken;
}

// One "[APIToken]" or "[APIToken(<module>)]" of a script, with its module's name (empty for the first form).
struct CApiTokenMatch {
    CString strMatch;
    CString strModule;
};

// The token placeholders in text order, each found once, in one pass over the script: the module's name
// runs to the first ")", which a "]" must follow.
std::vector<CApiTokenMatch> FindApiTokens(const CString& strScript)
{
    static constexpr std::u16string_view c_svStart = u"[APIToken";
    const std::u16string_view sv = strScript.view();
    std::vector<CApiTokenMatch> arrMatches;
    size_t nClose = 0;  // the first ")" at or after the last position asked, or npos
    bool bCloseKnown = false;
    for (size_t nAt = sv.find(c_svStart); nAt != std::u16string_view::npos; nAt = sv.find(c_svStart, nAt + 1)) {
        const size_t nBehind = nAt + c_svStart.size();
        if (nBehind < sv.size() && sv[nBehind] == u']') {
            arrMatches.push_back({CString(sv.substr(nAt, nBehind + 1 - nAt)), CString()});
            nAt = nBehind;
            continue;
        }
        if (nBehind >= sv.size() || sv[nBehind] != u'(') continue;
        if (!bCloseKnown || (nClose != std::u16string_view::npos && nClose <= nBehind)) {
            nClose = sv.find(u')', nBehind + 1);
            bCloseKnown = true;
        }
        if (nClose == std::u16string_view::npos) break;  // no later start can close either
        if (nClose + 1 >= sv.size() || sv[nClose + 1] != u']') continue;
        arrMatches.push_back({CString(sv.substr(nAt, nClose + 2 - nAt)), CString(sv.substr(nBehind + 1, nClose - nBehind - 1))});
        nAt = nClose + 1;
    }
    return arrMatches;
}

}  // namespace

void CCatiSocket::SetApiTokenIssuer(PFNISSUEAPITOKEN pfnIssue)
{
    g_pfnIssueApiToken = pfnIssue;
}

void CCatiSocket::SendGroupScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<const CQelObject> pGroup)
{
    CString strScript;
    CString strGroupType;
    if (const auto* pOutbound = dynamic_cast<const COutboundGroup*>(pGroup.get())) {
        strScript = pOutbound->GetScript();
        strGroupType = u"Outbound";
    } else if (const auto* pInbound = dynamic_cast<const CInboundGroup*>(pGroup.get())) {
        strScript = pInbound->GetScript();
        strGroupType = u"Inbound";
    }
    strScript.Trim();
    if (strScript.IsEmpty()) return;

    const std::shared_ptr<const CLocation> pLocation = CLocation::GetObject(agent.GetLocationId());
    CString strDeclarations;
    for (const CPlaceholder& placeholder : c_arrPlaceholders) {
        if (strScript.Find(placeholder.pszPlaceholder) < 0) continue;
        const CString strPlaceholder(placeholder.pszPlaceholder);
        if (strPlaceholder.Left(10) == u"[Location." && !pLocation) continue;
        LONG nValue = 0;
        CString strValue;
        if (strPlaceholder == u"[Agent.ID]") nValue = agent.GetId();
        else if (strPlaceholder == u"[Agent.Name]") strValue = agent.GetName();
        else if (strPlaceholder == u"[Location.ID]") nValue = pLocation->GetId();
        else if (strPlaceholder == u"[Location.Name]") strValue = pLocation->GetName();
        else if (strPlaceholder == u"[Group.ID]") nValue = pGroup->GetId();
        else if (strPlaceholder == u"[Group.Name]") strValue = pGroup->GetName();
        else if (strPlaceholder == u"[Group.Type]") strValue = strGroupType;
        else if (strPlaceholder == u"[Event.Name]") strValue = strEventName;
        else strValue = GetPeerHostName();
        strDeclarations += placeholder.bNumber ? CCallbackScript::DeclareLong(placeholder.pszVariable, -1, nValue)
                                               : CCallbackScript::DeclareString(placeholder.pszVariable, -1, strValue);
        strScript.Replace(placeholder.pszPlaceholder, placeholder.pszVariable);
    }

    if (strScript.Find(u"[APIToken") >= 0) {
        const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(agent.GetRestrictionId());
        // Matched on the text as it stands now; each match is replaced in the script as it goes.
        const std::vector<CApiTokenMatch> arrMatches = FindApiTokens(strScript);
        LONG nMatch = 0;
        for (const CApiTokenMatch& match : arrMatches) {
            CString strVariable;
            strVariable.Format(u"varApiToken%ld", ++nMatch);
            const CString strToken = IssueToken(agent, pProfile.get(), match.strModule);
            strDeclarations += CCallbackScript::DeclareString(strVariable, -1, strToken);
            strScript.Replace(match.strMatch, strVariable);
        }
    }

    const CString strText = strDeclarations + u"\n" + strScript;
    std::u16string strBytes(strText.GetString(), static_cast<size_t>(strText.GetLength()));
    CString strLine;
    strLine.Format(u"EXESCR %lu\r", static_cast<ULONG>(strBytes.size() * 2));
    std::string strData;
    strData.reserve(strBytes.size() * 2);
    for (char16_t ch : strBytes) {
        strData.push_back(static_cast<char>(ch & 0xFF));
        strData.push_back(static_cast<char>(ch >> 8));
    }
    SendLineAndBytes(strLine, strData.data(), static_cast<int>(strData.size()));
}
