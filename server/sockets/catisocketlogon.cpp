// What an interviewer client may ask before it is logged on: the agents and free locations of its logon
// screen, the check of a password, the logon by operating-system account and the client setup program.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/core/objecttype.h"
#include "model/registry/lfobjectedit.h"
#include "model/xml/xmlserializable.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/qeldb.h"
#include "server/sockets/clientrequests.h"
#include "server/supervisor/supervisoractionsource.h"
#include "model/core/storedpassword.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/rights/restriction.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/base/serverplaceholders.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/servedfile.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

constexpr LONG MODULE_INTERVIEWING = 1;
// Together with the two codes below, this goes out as the first number of the ALOGON answer, so
// the values are part of the exchange with the client.
constexpr int LOGON_UNREADABLE = -1;
constexpr int LOGON_PASSWORD_NEEDED = 100;
constexpr int LOGON_NO_ACCOUNT = 102;
// The key must hold one %d: "ID%d" with 3 gives "ID3".
CString Numbered(LPCTSTR pszKey, int n)
{
    CString str;
    str.Format(pszKey, n);
    return str;
}

// The agent's profile exists and lets its holder use the module.
bool AllowsModule(const CAgent& agent, LONG nModuleId)
{
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(agent.GetRestrictionId());
    // An agent whose profile cannot be found is refused the module.
    return pProfile && pProfile->IsModuleAllowed(nModuleId);
}

bool IsSupervisorConnected(const CAgent& agent)
{
    return agent.GetSockets() && agent.GetSockets()->IsSupervisorConnected(false);
}

// CHKPWD sends the same 6 as a plain number for this case, so the two must be changed together.
constexpr int CHANGE_ELSEWHERE = 6;

// The agent a password command names: by id when by is 1, else by display name.
std::shared_ptr<const CAgent> FindNamedAgent(const CString& strBy, const CString& strAgent)
{
    const LONG nAgentId = CCatiSocket::ResolveAgentKey(strBy, 1, strAgent);
    std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    // A deleted agent counts as unknown, so callers answer it exactly like a name that does not
    // exist.
    return pAgent && !pAgent->IsDeleted() ? pAgent : nullptr;
}

// Builds the answer in advance, because the password guard takes the finished line along with the
// failure. The format must take a long and then an int.
CString Line(LPCTSTR pszFormat, LONG nAgentId, int nCode)
{
    CString strLine;
    strLine.Format(pszFormat, nAgentId, nCode);
    return strLine;
}

}  // namespace

// The number that marks an id differs between commands, so the caller passes it in. With nIdKind
// 1, kind "1" and key "42" give agent 42, while kind "0" makes the method search for an agent
// displayed as "42".
LONG CCatiSocket::ResolveAgentKey(const CString& strKind, SHORT nIdKind, const CString& strKey)
{
    return static_cast<SHORT>(CStaticTools::ToInt(strKind)) == nIdKind ? CStaticTools::ToLong(strKey)
                                                                        : serveragent::FindIdByDisplayName(strKey);
}

// Tells which agent a still undecoded password command is about. The result is -1 for other
// commands, for fewer than two arguments and for an agent that cannot be resolved, so callers have
// one value to test.
LONG CCatiSocket::FindPasswordAgent(const CString& strCommand, const CString& strParameters)
{
    SHORT nIdKind = 0;
    // The kind numbers must agree with the handlers: FindNamedAgent, which serves CHKPWD and
    // CHGPWD, also takes 1 as the mark of an id.
    if (strCommand == u"CHKPWD" || strCommand == u"CHGPWD")
        nIdKind = 1;
    else if (strCommand == u"APPLGN")
        nIdKind = 2;
    else
        return -1;
    CStringArray arrArgs;
    CStaticTools::LireChaineSeparateurString(strParameters, u' ', arrArgs);
    if (arrArgs.GetSize() < 2) return -1;
    // Splitting comes before decoding, so a space inside a decoded name cannot cut it in two. Just
    // the kind and the key are decoded; the other arguments, such as the password, are left as
    // they came.
    for (INT_PTR i = 0; i < 2; ++i) DecodeParameter(arrArgs.ElementAt(i));
    const LONG nAgentId = ResolveAgentKey(arrArgs[0], nIdKind, arrArgs[1]);
    return nAgentId > 0 ? nAgentId : -1;
}

bool CCatiSocket::IsListedAgent(const CAgent& agent, SHORT nMode) const
{
    // Modes 0 and 1 divide the agents allowed to interview by status, 0 or other, and mode 4 takes
    // both. Modes 2 and 3 list supervisors, mode 2 only connected ones. An unknown mode lists
    // nobody.
    switch (nMode) {
    case 0: return agent.GetStatusId() == 0 && AllowsModule(agent, MODULE_INTERVIEWING);
    case 1: return agent.GetStatusId() != 0 && AllowsModule(agent, MODULE_INTERVIEWING);
    case 2:
    case 3:
        // The view right is tested for the listed agent, with this connection's own agent as the
        // object. A supervisor without that right over the asking interviewer is left out.
        return (nMode == 3 || IsSupervisorConnected(agent)) && AllowsModule(agent, CRestrictionBase::MODULE_SUPERVISOR) &&
               serveragent::HasRight(agent, clientcodes::RIGHT_VIEW, static_cast<SHORT>(EObjectType::Agent), GetAgentId());
    case 4: return AllowsModule(agent, MODULE_INTERVIEWING);
    default: return false;
    }
}

void CCatiSocket::ProcessCommandLSTAGT(CStringArray& arrArgs)
{
    const LONG nA = CStaticTools::ToLong(arrArgs[0]);
    const LONG nB = CStaticTools::ToLong(arrArgs[1]);
    const SHORT nMode = static_cast<SHORT>(CStaticTools::ToInt(arrArgs[2]));
    CPropertyList list;
    // The number is raised after an agent has been listed, so the keys run without gaps: two
    // matches give ID0 to UN0, ID1 to UN1 and a Count of 2.
    int nCount = 0;
    CLFObjectLoop<CAgent> loop(CAgent::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent || !IsListedAgent(*pAgent, nMode)) continue;
        list.SetProperty(Numbered(u"ID%d", nCount), static_cast<int32_t>(pAgent->GetId()));
        list.SetProperty(Numbered(u"LN%d", nCount), pAgent->GetLastName());
        list.SetProperty(Numbered(u"FN%d", nCount), pAgent->GetFirstName());
        list.SetProperty(Numbered(u"UN%d", nCount), pAgent->GetDisplayName());
        ++nCount;
    }
    // Count is set even if nobody matches, so the client can tell an empty list from a missing
    // one.
    list.SetProperty(u"Count", static_cast<int32_t>(nCount));
    SendFormatted(u"LSTAGT %ld %d %d %s\r", nA, static_cast<int>(nB), static_cast<int>(nMode),
                  EncodeParameter(list.GetString()));
}

void CCatiSocket::ProcessCommandLSTLOC(CStringArray& arrArgs)
{
    const LONG nA = CStaticTools::ToLong(arrArgs[0]);
    const LONG nB = CStaticTools::ToLong(arrArgs[1]);
    CPropertyList list;
    int nCount = 0;
    CLFObjectLoop<CLocation> loop(CLocation::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CLocation> pLocation = loop.GetNext();
        // A location is free when neither an agent nor a supervisor holds it; ids of 1 and above
        // mean that someone does.
        if (!pLocation || pLocation->GetCurrentAgentId() >= 1 || pLocation->GetCurrentSupervisorId() >= 1 ||
            !pLocation->IsAllowForCati())
            continue;
        list.SetProperty(Numbered(u"ID%d", nCount), static_cast<int32_t>(pLocation->GetId()));
        list.SetProperty(Numbered(u"NM%d", nCount), pLocation->GetName());
        list.SetProperty(Numbered(u"CNM%d", nCount), pLocation->GetComputerName());
        ++nCount;
    }
    list.SetProperty(u"Count", static_cast<int32_t>(nCount));
    SendFormatted(u"LSTLOC %ld %ld %s\r", nA, nB, EncodeParameter(list.GetString()));
}

// Answers with 1 for an unknown agent, 6 for one whose client is on another connection, 100 for a
// wrong password and 0 for the right one. A correct check is remembered for the ALOGON that
// follows.
void CCatiSocket::ProcessCommandCHKPWD(CStringArray& arrArgs)
{
    const std::shared_ptr<const CAgent> pAgent = FindNamedAgent(arrArgs[0], arrArgs[1]);
    if (!pAgent) {
        // There is no agent to charge the failure to, so the guard gets -1 in place of an id.
        m_passwordGuard.OnFailure(-1, Line(u"CHKPWD %ld %d\r", -1, 1), u"CHKPWD");
        return;
    }
    const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets();
    // The test comes before the password is compared, so a try for an agent in use elsewhere does
    // not reach the guard. The agent's own connection is exempt and may check again.
    if (pSockets && pSockets->HasCatiSocket(false) && !pSockets->IsCatiConnection(GetSelf())) {
        SendFormatted(u"CHKPWD %ld %d\r", static_cast<LONG>(-1), 6);
        return;
    }
    if (!CPasswordGuard::IsSamePassword(arrArgs[2], pAgent->GetEncryptedPassword())) {
        m_passwordGuard.OnFailure(pAgent->GetId(), Line(u"CHKPWD %ld %d\r", pAgent->GetId(), 100), u"CHKPWD");
        return;
    }
    m_passwordGuard.OnSuccess(pAgent->GetId());
    m_nPasswordChecked = 1;
    // The flag and the id belong together: ALOGON tests both, so a password checked for agent 5
    // does not let agent 6 log on.
    m_nCheckedAgentId = pAgent->GetId();
    SendFormatted(u"CHKPWD %ld %d\r", pAgent->GetId(), 0);
}

// Works in a fixed order: the old password is verified, the new one saved to the database, then to
// the registry, and after that the change is logged and announced. Each early return leaves the
// later steps undone.
void CCatiSocket::ProcessCommandCHGPWD(CStringArray& arrArgs)
{
    const std::shared_ptr<const CAgent> pStored = FindNamedAgent(arrArgs[0], arrArgs[1]);
    if (!pStored) {
        m_passwordGuard.OnFailure(-1, Line(u"CHGPWD %ld %d\r", -1, 1), u"CHGPWD");
        return;
    }
    const LONG nAgentId = pStored->GetId();
    // Not for an agent whose client is logged on elsewhere: answered as the password check answers it.
    const std::shared_ptr<CAgentSockets>& pSockets = pStored->GetSockets();
    // This is stricter than CHKPWD, since a CAPI socket of the agent also blocks the change.
    if (pSockets && ((pSockets->HasCatiSocket(false) && !pSockets->IsCatiConnection(GetSelf())) || pSockets->HasCapiSocket())) {
        SendFormatted(u"CHGPWD %ld %d\r", static_cast<LONG>(-1), CHANGE_ELSEWHERE);
        return;
    }
    // The change is made through the edit, while pStored is kept as the state before it, which the
    // delta further down needs.
    CLFObjectEdit<CAgent> edit(pStored);
    if (!CPasswordGuard::IsSamePassword(arrArgs[2], edit->GetEncryptedPassword())) {
        // Code 2 stands for a wrong old password, where CHKPWD uses 100. The failure is counted
        // for the agent that was named.
        m_passwordGuard.OnFailure(nAgentId, Line(u"CHGPWD %ld %d\r", nAgentId, 2), u"CHGPWD");
        return;
    }
    m_passwordGuard.OnSuccess(nAgentId);
    const CString& strNew = arrArgs[3];
    edit->SetEncryptedPassword(strNew);
    // The registry changes only after the database has the new password.
    IConfigDbSource* pSource = ServerServices().pConfigDb.load();
    const std::shared_ptr<IQelDb> pDb = pSource ? pSource->OpenConfigDb() : nullptr;
    if (!pDb || !pDb->SaveAgent(*edit)) {
        // The old password is put back into the edit before leaving, so it does not hold a change
        // that the database refused.
        edit->SetEncryptedPassword(arrArgs[2]);
        SendFormatted(u"CHGPWD %ld 3\r", nAgentId);
        return;
    }
    // If a save does not succeed, the new password is set again before the next try, so that the
    // attempt which succeeds carries it.
    while (!edit.Save(false))
        edit->SetEncryptedPassword(strNew);
    const std::shared_ptr<const CAgent> pNew = CAgent::GetObject(nAgentId);
    // The delta compares the agent as now registered with the one read at the start. If the agent
    // can no longer be found, the notification goes out with an empty delta.
    const CString strDelta = pNew ? CXmlSerializable::WriteDeltaXml(pNew.get(), pStored.get()) : CString();
    const SHORT nAgentType = static_cast<SHORT>(EObjectType::Agent);
    if (ISupervisorActionLog* pLog = ServerServices().pActionLog.load())
        pLog->LogSupervisorAction(GetAgentId(), CSupervisorActionSource::SOURCE_INTERVIEWER, -1, nAgentType, nAgentId,
                                  ISupervisorActionLog::ACTION_PASSWORD_CHANGED, CString());
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->NotifyObjectChanged(GetAgentId(), nAgentType, nAgentId, strDelta, true, true, true);
    // The old password was verified above, so a successful change counts as a check and ALOGON can
    // follow without a CHKPWD.
    m_nPasswordChecked = 1;
    m_nCheckedAgentId = nAgentId;
    SendFormatted(u"CHGPWD %ld 0\r", nAgentId);
}

void CCatiSocket::ProcessCommandALOGON(CStringArray& arrArgs)
{
    const CString strEmpty = EncodeParameter(CString());
    // A second logon on the same connection is refused with a code of its own, and the existing
    // session stays as it is.
    if (IsLoggedOn()) {
        LogOutputFormatted(u"ERROR - Agent %ld already logged in\n", GetAgentId());
        SendFormatted(u"ALOGON %d -1 %s %s\r", clientcodes::LOGON_ALREADY, strEmpty, strEmpty);
        return;
    }
    const LONG nAgentId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nLocationId = CStaticTools::ToLong(arrArgs[1]);
    const LONG nOption = CStaticTools::ToLong(arrArgs[2]);
    // Connection types count from 1 and the table from 0, so type 1 reads the first entry. If the
    // setting for the type is off, the logon goes on without a checked password.
    if (CSettings::GetBool(clientcodes::c_arrRequirePassword[GetConnectionType() - 1]) &&
        (m_nPasswordChecked == 0 || m_nCheckedAgentId != nAgentId)) {
        SetLoggedOn(false);
        // Counted for this connection only: no password was tried, so the agent's count stays.
        CString strLine;
        strLine.Format(u"ALOGON %d %ld %s %s\r", LOGON_PASSWORD_NEEDED, nLocationId, strEmpty, strEmpty);
        m_passwordGuard.OnFailure(-1, strLine, u"ALOGON");
        return;
    }
    IClientRequests* pRequests = ClientRequests();
    // Without the request service the result is 1, a positive code, so the client is still
    // answered below.
    const SHORT nResult = pRequests ? pRequests->CreateCatiSession(GetSelf(), nAgentId, nLocationId, nOption) : SHORT(1);
    // A result of -1 leaves the connection not logged on at this point; the flag is set here for 0
    // only.
    if (nResult == 0) SetLoggedOn(true);
    // 0 and -1 are answered by the logon's completion.
    if (nResult > 0)
        SendFormatted(u"ALOGON %d %ld %s %s\r", static_cast<int>(nResult), nLocationId, strEmpty, strEmpty);
}

void CCatiSocket::ProcessCommandALOGOS(CStringArray& arrArgs)
{
    CString strComputer, strAccount;
    // The two texts are decrypted just to tell an unreadable request, answered with -1, from a
    // readable one, answered with 102.
    if (!DecryptString(arrArgs[0], strComputer) || !DecryptString(arrArgs[1], strAccount)) {
        SendFormatted(u"ALOGON %d -1 %s %s\r", LOGON_UNREADABLE, EncodeParameter(CString()), EncodeParameter(CString()));
        return;
    }
    // The account names an operating-system security identifier, which this platform cannot resolve:
    // the command always ends here and no agent logs on by account.
    SendFormatted(u"ALOGON %d -1 %s %s\r", LOGON_NO_ACCOUNT, EncodeParameter(CString()), EncodeParameter(CString()));
}

void CCatiSocket::ProcessCommandUPDATE(CStringArray& arrArgs)
{
    CString strOptions = CSettings::GetString(GS_AUTO_UPDATER_CATI_UPDATE_ARGUMENTS);
    // The placeholders are replaced in a local copy, so the stored setting keeps them for the next
    // request.
    ExpandServerPlaceholders(strOptions, PLACEHOLDER_CATI);
    // The setup path comes from the server's settings and not from the client, whose second
    // argument is merely passed along.
    servedfile::SendFile(*this, u"UPDATE", CSettings::GetString(GS_SETUPS_CATI), arrArgs[1], strOptions);
}
