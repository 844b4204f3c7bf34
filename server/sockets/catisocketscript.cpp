// The scripts of inbound and outbound groups that the interviewer client runs when something happens to
// its agent in the group: placeholders in square brackets become VBScript variables declared ahead of
// the script, so that the client needs no look-ups of its own.
#include <atomic>
#include <regex>
#include <string>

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
        static const std::wregex s_reToken(LR"(\[APIToken(?:\(([^\)]*)\))?\])");
        const std::wstring strText(strScript.GetString(), strScript.GetString() + strScript.GetLength());
        LONG nMatch = 0;
        for (auto it = std::wsregex_iterator(strText.begin(), strText.end(), s_reToken); it != std::wsregex_iterator();
             ++it) {
            const std::wstring strMatch = (*it)[0].str();
            const std::wstring strModule = (*it)[1].str();
            CString strVariable;
            strVariable.Format(u"varApiToken%ld", ++nMatch);
            const CString strToken = IssueToken(agent, pProfile.get(), CString(std::u16string(strModule.begin(), strModule.end()).c_str()));
            strDeclarations += CCallbackScript::DeclareString(strVariable, -1, strToken);
            strScript.Replace(CString(std::u16string(strMatch.begin(), strMatch.end()).c_str()), strVariable);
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
