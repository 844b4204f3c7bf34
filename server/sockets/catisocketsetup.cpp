// What an interviewer client fetches and saves around its logon: its rights as a bit set, its personal
// settings, the alarm thresholds and its soft-phone trace; the outbound groups it may join; the logon on
// behalf of another application and the goodbye; the end of its initialisation.
#include <memory>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "model/settings/agentsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/alarms/alarmoption.h"
#include "server/agents/serveragent.h"
#include "server/base/serverservices.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/qeldb.h"
#include "server/configdb/qeldbthread.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Handles the requests an interviewer client sends around its logon and writes the answers as
// short text lines ended by a carriage return. Handlers read their values from the argument array
// by position, look up shared model objects that may be missing, and answer through the send
// methods. A logon first settles which agent is meant and whether its password holds, and only
// then asks for a session. The setup request sends several lines in a row and closes with an end
// marker. The logged-on flag ties logon and logoff together: while it is set, a further logon is
// refused.
constexpr int LOGON_UNKNOWN_AGENT = 1;
constexpr int LOGON_WRONG_PASSWORD = 100;
constexpr int SETUP_SETTING_KIND = 2;

// A deleted agent counts as unknown, and an id of zero or below gives null without a lookup, so
// callers need only one null test.
std::shared_ptr<const CAgent> LiveAgent(LONG nAgentId)
{
    std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    return pAgent && !pAgent->IsDeleted() ? pAgent : nullptr;
}

// Null when no database source is registered. The source pointer is loaded once, so the pointer
// tested is the one used.
std::shared_ptr<IQelDb> OpenDb()
{
    IConfigDbSource* pSource = ServerServices().pConfigDb.load();
    return pSource ? pSource->OpenConfigDb() : nullptr;
}

}  // namespace

// Exactly one of 0x004, 0x008 and 0x010 is set, as any location mode other than 1 and 2 falls to
// 0x008. With the toolbar, messages, location mode 2 and full screen, the result is 0x001 + 0x002
// + 0x010 + 0x020 = 0x033, which goes out as decimal 51.
int CCatiSocket::GetPermissionBits(const CRestriction& profile)
{
    const CRestrictionCati& cati = profile.GetCati();
    int nBits = 0;
    if (cati.GetShowCatiToolbar()) nBits |= 0x001;
    if (cati.GetAllowSendMessage()) nBits |= 0x002;
    switch (cati.GetLocationSelectionMode()) {
    case 1: nBits |= 0x004; break;
    case 2: nBits |= 0x010; break;
    default: nBits |= 0x008; break;
    }
    if (cati.GetClientFullScreen()) nBits |= 0x020;
    if (cati.GetClientHidesCati()) nBits |= 0x040;
    if (cati.GetAllowManualAnonymization()) nBits |= 0x080;
    // This bit comes from the global settings, not from the profile, so it is the same for all
    // profiles.
    if (CSettings::GetBool(GS_VOCATRA_CONNECT_TO_VOCATRA)) nBits |= 0x100;
    if (cati.GetAllowStartRecording()) nBits |= 0x200;
    return nBits;
}

// Sends nothing when the profile doesn't exist; a caller whose client waits for an answer has to
// cover that case.
void CCatiSocket::SendPermissions(LONG nRightsProfileId)
{
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nRightsProfileId);
    if (pProfile) SendFormatted(u"SETPER %d\r", GetPermissionBits(*pProfile));
}

void CCatiSocket::SendNoRight()
{
    SendFormatted(u"NORIGT\r");
}

// Filters the groups by the profile but doesn't test whether the agent may change group at all;
// that is up to the caller. Both numbers go back to the client unchanged.
void CCatiSocket::SendOutboundGroupList(LONG nA, LONG nB)
{
    std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    // A default profile stands in for a missing one, so the loop below still has rights to ask.
    if (!pProfile) pProfile = std::make_shared<const CRestriction>();
    const CRestrictionCati& cati = pProfile->GetCati();
    CPropertyList list;
    COutboundGroup::Loop groups(false);
    while (groups.HasNext()) {
        const std::shared_ptr<const COutboundGroup> pGroup = groups.GetNext();
        if (!pGroup || !cati.MayChangeToOutboundGroup(pGroup->GetId())) continue;
        CString strKey;
        strKey.Format(u"%d", static_cast<int>(pGroup->GetId()));
        list.SetProperty(strKey, pGroup->GetName());
    }
    // Choosing no group is a right of its own, asked with the id -1 and listed under that key.
    if (cati.MayChangeToOutboundGroup(-1)) list.SetProperty(u"-1", LoadStringText(IDS_NO_OUTBOUND_GROUP));
    SendFormatted(u"LSTOGR %ld %ld %s\r", nA, nB, EncodeParameter(list.GetString()));
}

void CCatiSocket::SendUpdateSetting(int nKind, const CQelObject& object)
{
    SendFormatted(u"UPDASE %d %s\r", nKind, EncodeParameter(object.ToPropertyList()));
}

void CCatiSocket::ProcessCommandLSTOGR(CStringArray& arrArgs)
{
    const LONG nA = CStaticTools::ToLong(arrArgs[0]);
    const LONG nB = CStaticTools::ToLong(arrArgs[1]);
    const std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    if (pProfile && pProfile->GetCati().GetAllowChangeOutboundGroup())
        SendOutboundGroupList(nA, nB);
    else
        SendNoRight();
}

// An unknown or deleted agent gets no line at all, not even the closing "ASUFIN".
void CCatiSocket::ProcessCommandRQASUD(CStringArray& arrArgs)
{
    const std::shared_ptr<const CAgent> pAgent = LiveAgent(CCatiSocket::ResolveAgentKey(arrArgs[0], 1, arrArgs[1]));
    if (!pAgent) return;
    // SendPermissions is silent without a profile, so the zero is sent here and the client gets a
    // "SETPER" in both cases.
    if (CRestriction::Exists(pAgent->GetRestrictionId()))
        SendPermissions(pAgent->GetRestrictionId());
    else
        SendFormatted(u"SETPER %d\r", 0);
    std::vector<std::shared_ptr<CAgentSetting>> arrSettings;
    // Without a database the list stays empty and the rest of the setup still goes out.
    if (const std::shared_ptr<IQelDb> pDb = OpenDb())
        pDb->GetAgentSettingList(pAgent->GetId(), arrSettings, SETUP_SETTING_KIND);
    for (const std::shared_ptr<CAgentSetting>& pSetting : arrSettings)
        if (pSetting) SendUpdateSetting(SETUP_SETTING_KIND, *pSetting);
    IClientRequests* pRequests = ClientRequests();
    const CString strAlarms = pRequests ? pRequests->GetAlarmOptionsText() : CString();
    SendFormatted(u"UPDALO %s\r", EncodeParameter(strAlarms));
    // The agent's flag is only the default: the global trace mode can force it on (1) or off (2).
    SendSoftphoneTrace(pAgent->IsSoftPhoneTraceEnabled());
    // Has to stay last, as it marks the end of the setup lines.
    SendFormatted(u"ASUFIN\r");
}

// The setting is stored under the connection's own agent id, not one taken from the arguments.
void CCatiSocket::ProcessCommandSAVASE(CStringArray& arrArgs)
{
    const LONG nKind = CStaticTools::ToLong(arrArgs[0]);
    CAgentSetting setting;
    setting.FromPropertyList(arrArgs[2]);
    if (const std::shared_ptr<IQelDb> pDb = OpenDb()) pDb->SaveAgentSetting(GetAgentId(), setting, nKind);
}

void CCatiSocket::ProcessCommandRQASFA(CStringArray& arrArgs)
{
    const LONG nAgentId = CStaticTools::ToLong(arrArgs[0]);
    const int nKind = static_cast<int>(CStaticTools::ToLong(arrArgs[1]));
    std::vector<std::shared_ptr<CAgentSetting>> arrSettings;
    // Another agent's settings only for a supervisor who may see that agent; otherwise the answer is empty.
    const std::shared_ptr<const CAgent> pOwn = LiveAgent(GetAgentId());
    const std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    // The agent's own id passes at once, even without a profile. For another id, pOwn must be
    // tested before HasRight, which dereferences it.
    const bool bAllowed = nAgentId == GetAgentId() ||
                          (pOwn && pProfile && pProfile->IsModuleAllowed(CRestrictionBase::MODULE_SUPERVISOR) &&
                           serveragent::HasRight(*pOwn, clientcodes::RIGHT_VIEW, static_cast<SHORT>(EObjectType::Agent), nAgentId));
    if (!bAllowed)
        LogRefusal(u"RQASFA", u"the settings are another agent's");
    else if (const std::shared_ptr<IQelDb> pDb = OpenDb())
        pDb->GetAgentSettingList(nAgentId, arrSettings, nKind);
    for (const std::shared_ptr<CAgentSetting>& pSetting : arrSettings)
        if (pSetting) SendUpdateSetting(nKind, *pSetting);
    // Kind 0 with an empty text closes the list when the client asked for it. It follows a refusal
    // too, so the client isn't left waiting.
    if (CStaticTools::ToBool(arrArgs[2])) SendFormatted(u"UPDASE %d %s\r", 0, EncodeParameter(CString()));
}

void CCatiSocket::ProcessCommandAPPLGN(CStringArray& arrArgs)
{
    const CString strEmpty = EncodeParameter(CString());
    // Tested before the password fields are reset, so a repeated logon leaves the running
    // session's values alone.
    if (IsLoggedOn()) {
        LogOutputFormatted(u"ERROR - Agent %ld already logged in\n", GetAgentId());
        SendFormatted(u"ALOGON %d -1 %s %s\r", clientcodes::LOGON_ALREADY, strEmpty, strEmpty);
        return;
    }
    // Cleared before the checks, so a failed attempt can't leave an earlier agent's result
    // standing.
    m_nPasswordChecked = 0;
    m_nCheckedAgentId = -1;
    const std::shared_ptr<const CAgent> pAgent = LiveAgent(CCatiSocket::ResolveAgentKey(arrArgs[0], 2, arrArgs[1]));
    CString strRefusal;
    if (!pAgent) {
        strRefusal.Format(u"ALOGON %d -1 %s %s\r", LOGON_UNKNOWN_AGENT, strEmpty, strEmpty);
        // The refusal line is handed to the password guard instead of being sent here; -1 says
        // that no agent was found.
        m_passwordGuard.OnFailure(-1, strRefusal, u"APPLGN");
        return;
    }
    // Connection types count from 1 and the array from 0, so the type must be set before this
    // point.
    if (CSettings::GetBool(clientcodes::c_arrRequirePassword[GetConnectionType() - 1])) {
        if (!CPasswordGuard::IsSamePassword(arrArgs[4], pAgent->GetEncryptedPassword())) {
            strRefusal.Format(u"ALOGON %d -1 %s %s\r", LOGON_WRONG_PASSWORD, strEmpty, strEmpty);
            m_passwordGuard.OnFailure(pAgent->GetId(), strRefusal, u"APPLGN");
            return;
        }
        m_passwordGuard.OnSuccess(pAgent->GetId());
    }
    // Also reached when this connection type requires no password, so 1 means checked or not
    // required.
    m_nPasswordChecked = 1;
    m_nCheckedAgentId = pAgent->GetId();
    const LONG nLocationId = CStaticTools::ToLong(arrArgs[2]);
    const LONG nOption = CStaticTools::ToLong(arrArgs[3]);
    IClientRequests* pRequests = ClientRequests();
    // Without the request interface the result is a positive code, so the client still gets a
    // refusal below.
    const SHORT nResult =
        pRequests ? pRequests->CreateCatiSession(GetSelf(), pAgent->GetId(), nLocationId, nOption) : SHORT(LOGON_UNKNOWN_AGENT);
    // Only 0 sets the flag here; -1 leaves it as it is.
    if (nResult == 0) SetLoggedOn(true);
    // 0 and -1 are answered by the logon's completion.
    if (nResult > 0)
        SendFormatted(u"ALOGON %d %ld %s %s\r", static_cast<int>(nResult), nLocationId, strEmpty, strEmpty);
}

// Logging off without being logged on is only logged; the flag is cleared either way and no answer
// is sent.
void CCatiSocket::ProcessCommandALOGOF(CStringArray& /*arrArgs*/)
{
    if (!IsLoggedOn())
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Receiving ALOGOF for cati socket [%s] which isn't logged in", GetPeerAddressText());
    // The agent's session ends with the connection.
    SetLoggedOn(false);
}

void CCatiSocket::ProcessCommandENDINI(CStringArray& /*arrArgs*/)
{
    const LONG nAgentId = GetAgentId();
    // Posted to the database thread before the agent is looked up, so the messages are requested
    // even if that lookup fails.
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->PostToQelDbThread(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, CQelDbThread::CLIENT_CATI, nAgentId);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    CInboundGroup::Loop inboundGroups(false);
    while (inboundGroups.HasNext()) {
        const std::shared_ptr<const CInboundGroup> pGroup = inboundGroups.GetNext();
        // Trimmed on a copy, so a script of blanks counts as none. An agent in several inbound
        // groups gets one script for each that has one.
        if (pGroup && pGroup->IsMember(nAgentId) && !CString(pGroup->GetScript()).Trim().IsEmpty())
            SendGroupScript(*pAgent, u"login", pGroup);
    }
    const std::shared_ptr<const COutboundGroup> pOutbound = COutboundGroup::GetObject(pAgent->GetOutboundGroupId());
    // No trimming is needed here, because SendGroupScript trims the script itself and sends
    // nothing when it is empty.
    if (pOutbound && !pOutbound->IsDeleted() && !pOutbound->GetScript().IsEmpty())
        SendGroupScript(*pAgent, u"login", pOutbound);
}
