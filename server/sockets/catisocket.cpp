/*
 * Runs the interviewer client's command connection from accept to close and keeps the contacts of
 * its calls. The command map, filled through InitCommandMap, ties each protocol word to its
 * handler, logon rule and argument counts; DispatchCommand lets the password guard hold a line
 * before the base applies that map. The greeting tells a new client the logon options, the newest
 * client program and the port of the data channel. The contact map is shared between threads under
 * its own mutex, and OnClose empties it, ending each open call or key-in before the agent's
 * session is closed.
 */
#include "server/sockets/catisocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <mutex>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/qxsharedapp.h"
#include "model/rights/restriction.h"
#include "model/settings/settings.h"
#include "model/settings/settingids.h"
#include "server/agents/agentsessions.h"
#include "server/sockets/connectionkeeper.h"
#include "model/tasks/surveytask.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "server/sockets/clientupdates.h"

CSocketCommandMap CCatiSocket::s_commandMap;

namespace {

// Per-type settings: index 0 for connection type 1, 1 for type 2.
constexpr int c_arrDataPort[] = {GS_CATI_SOCKET_1_DATA_PORT_NUMBER, GS_CATI_SOCKET_2_DATA_PORT_NUMBER};
constexpr int c_arrSelectFromList[] = {GS_CATI_SOCKET_1_SELECT_AGENT_FROM_LIST, GS_CATI_SOCKET_2_SELECT_AGENT_FROM_LIST};
constexpr int c_arrEncryption[] = {GS_CATI_SOCKET_1_ENCRYPTION, GS_CATI_SOCKET_2_ENCRYPTION};
constexpr int c_arrCompression[] = {GS_CATI_SOCKET_1_COMPRESSION, GS_CATI_SOCKET_2_COMPRESSION};
// The result of a call whose interviewer's connection closed while it ran.
constexpr SHORT CALL_RESULT_CONNECTION_LOST = 15;

}  // namespace

// The guard works through four callbacks that capture this object; as a member it is destroyed
// with the connection. The data port is read once here. Since each accepted connection is a new
// object, a changed port setting reaches the clients that connect afterwards, while existing
// connections keep the old value.
CCatiSocket::CCatiSocket(int nConnectionType)
    : CCatiSocketBase(nConnectionType == 2),
      m_nConnectionType(nConnectionType == 2 ? 2 : 1),
      m_passwordGuard({[this](const CString& strLine) { SendLine(strLine); }, [this] { DispatchHeldInput(); },
                       [this] { CloseConnection(); }, [this] { return GetPeerAddressText(); }})
{
    m_nDataPort = CSettings::GetInt(c_arrDataPort[m_nConnectionType - 1]);
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"Cati";
}

CCatiSocket::~CCatiSocket()
{
    // A connection that a newer one of its agent replaced was unbound then; the hub decides for a closed one.
    const LONG nAgentId = GetAgentId();
    // This runs when the last shared pointer is released, which can be later than OnClose. The
    // agent is therefore looked up again by its id, and nothing is reset when it no longer exists.
    if (nAgentId > 0)
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId)) serveragent::ResetRuntimeState(*pAgent);
}

void CCatiSocket::InitCommandMap()
{
    using C = CSocketCommand;
    // With check_list the braces name the permitted argument counts, with check_minimum the lowest
    // one. The flag before the rule tells whether the command needs a logon.
    constexpr auto exactly = CSocketCommand::check_list;
    constexpr auto atLeast = CSocketCommand::check_minimum;
    s_commandMap.FillOnce([&](CSocketCommandMap& map) {
        // The base commands are copied from a map that must already be filled; without this call
        // first, the copy would lack them.
        CCatiSocketBase::InitCommandMap();
        map.CopyCommands(*CCatiSocketBase::GetCommandMap());
        // word, [block length index,] logon, argument rule
        map.SetAt(u"LSTAGT", C(&CCatiSocket::ProcessCommandLSTAGT, false, exactly, {3}));
        map.SetAt(u"CHKPWD", C(&CCatiSocket::ProcessCommandCHKPWD, false, exactly, {3}));
        map.SetAt(u"CHGPWD", C(&CCatiSocket::ProcessCommandCHGPWD, false, exactly, {4}));
        map.SetAt(u"LSTLOC", C(&CCatiSocket::ProcessCommandLSTLOC, false, exactly, {2}));
        map.SetAt(u"ALOGON", C(&CCatiSocket::ProcessCommandALOGON, false, exactly, {3}));
        map.SetAt(u"ALOGOS", C(&CCatiSocket::ProcessCommandALOGOS, false, exactly, {3}));
        // The one command entered here with a minimum: two arguments or more reach the handler,
        // whereas the others accept only the counts in their list.
        map.SetAt(u"UPDATE", C(&CCatiSocket::ProcessCommandUPDATE, false, atLeast, {2}));
        // The additional number selects the argument that carries the length of the binary block
        // behind the line. Such handlers take the block and its length as well as the arguments,
        // as SNDMSG and SNDMAI do too.
        map.SetAt(u"SNDINT", C(&CCatiSocket::ProcessCommandSNDINT, 2, true, exactly, {5}));
        map.SetAt(u"REQPAU", C(&CCatiSocket::ProcessCommandREQPAU, true, exactly, {2}));
        map.SetAt(u"ENDPAU", C(&CCatiSocket::ProcessCommandENDPAU, true, exactly, {0}));
        map.SetAt(u"ENDINB", C(&CCatiSocket::ProcessCommandENDINB, true, exactly, {2}));
        map.SetAt(u"ENDOUT", C(&CCatiSocket::ProcessCommandENDOUT, true, exactly, {2}));
        map.SetAt(u"SNDMSG", C(&CCatiSocket::ProcessCommandSNDMSG, 1, true, exactly, {2}));
        map.SetAt(u"MANDIA", C(&CCatiSocket::ProcessCommandMANDIA, true, exactly, {3}));
        map.SetAt(u"TRACAL", C(&CCatiSocket::ProcessCommandTRACAL, true, exactly, {2}));
        map.SetAt(u"ONHOLD", C(&CCatiSocket::ProcessCommandONHOLD, true, exactly, {1}));
        map.SetAt(u"TAKBAC", C(&CCatiSocket::ProcessCommandTAKBAC, true, exactly, {1}));
        map.SetAt(u"RECCAL", C(&CCatiSocket::ProcessCommandRECCAL, true, exactly, {2}));
        map.SetAt(u"CONADD", C(&CCatiSocket::ProcessCommandCONADD, true, exactly, {2}));
        map.SetAt(u"CONAGP", C(&CCatiSocket::ProcessCommandCONAGP, true, exactly, {2}));
        map.SetAt(u"CONCAP", C(&CCatiSocket::ProcessCommandCONCAP, true, exactly, {3}));
        map.SetAt(u"LSTPAU", C(&CCatiSocket::ProcessCommandLSTPAU, true, exactly, {2}));
        map.SetAt(u"NEXCAL", C(&CCatiSocket::ProcessCommandNEXCAL, true, exactly, {0}));
        map.SetAt(u"REJCAL", C(&CCatiSocket::ProcessCommandREJCAL, true, exactly, {2}));
        map.SetAt(u"TAKCAL", C(&CCatiSocket::ProcessCommandTAKCAL, true, exactly, {1}));
        map.SetAt(u"VOMAIL", C(&CCatiSocket::ProcessCommandVOMAIL, true, exactly, {2}));
        map.SetAt(u"REQMAN", C(&CCatiSocket::ProcessCommandREQMAN, true, exactly, {0}));
        map.SetAt(u"CCLINF", C(&CCatiSocket::ProcessCommandCCLINF, true, exactly, {3}));
        map.SetAt(u"LSTOGR", C(&CCatiSocket::ProcessCommandLSTOGR, true, exactly, {2}));
        map.SetAt(u"JOIOGR", C(&CCatiSocket::ProcessCommandJOIOGR, true, exactly, {1}));
        map.SetAt(u"SELNUM", C(&CCatiSocket::ProcessCommandSELNUM, true, exactly, {2}));
        map.SetAt(u"REFNUM", C(&CCatiSocket::ProcessCommandREFNUM, true, exactly, {2}));
        map.SetAt(u"FNDNUM", C(&CCatiSocket::ProcessCommandFNDNUM, true, exactly, {1}));
        map.SetAt(u"FNDCON", C(&CCatiSocket::ProcessCommandFNDCON, true, exactly, {2}));
        map.SetAt(u"SINTOU", C(&CCatiSocket::ProcessCommandSINTOU, true, exactly, {1}));
        map.SetAt(u"CHANUM", C(&CCatiSocket::ProcessCommandCHANUM, true, exactly, {3}));
        map.SetAt(u"STATRG", C(&CCatiSocket::ProcessCommandSTATRG, true, exactly, {2}));
        map.SetAt(u"CANTRG", C(&CCatiSocket::ProcessCommandCANTRG, true, exactly, {2}));
        map.SetAt(u"QRESTA", C(&CCatiSocket::ProcessCommandQRESTA, true, exactly, {3}));
        map.SetAt(u"QREEND", C(&CCatiSocket::ProcessCommandQREEND, true, exactly, {2}));
        map.SetAt(u"SNDMAI", C(&CCatiSocket::ProcessCommandSNDMAI, 2, true, exactly, {3}));
        map.SetAt(u"REQTSK", C(&CCatiSocket::ProcessCommandREQTSK, true, exactly, {1}));
        map.SetAt(u"STAKYI", C(&CCatiSocket::ProcessCommandSTAKYI, true, exactly, {1}));
        map.SetAt(u"STOKYI", C(&CCatiSocket::ProcessCommandSTOKYI, true, exactly, {1}));
        map.SetAt(u"FNDKYI", C(&CCatiSocket::ProcessCommandFNDKYI, true, exactly, {2}));
        map.SetAt(u"WRCACL", C(&CCatiSocket::ProcessCommandWRCACL, true, exactly, {1}));
        map.SetAt(u"BLITRA", C(&CCatiSocket::ProcessCommandBLITRA, true, exactly, {2}));
        map.SetAt(u"STAIVR", C(&CCatiSocket::ProcessCommandSTAIVR, true, exactly, {3}));
        map.SetAt(u"TAGCAL", C(&CCatiSocket::ProcessCommandTAGCAL, true, exactly, {2}));
        map.SetAt(u"LSTMOG", C(&CCatiSocket::ProcessCommandLSTMOG, true, exactly, {0}));
        map.SetAt(u"LSTMIG", C(&CCatiSocket::ProcessCommandLSTMIG, true, exactly, {0}));
        map.SetAt(u"PLSSTA", C(&CCatiSocket::ProcessCommandPLSSTA, true, exactly, {3}));
        map.SetAt(u"PLSEND", C(&CCatiSocket::ProcessCommandPLSEND, true, exactly, {2}));
        map.SetAt(u"ENDINI", C(&CCatiSocket::ProcessCommandENDINI, true, exactly, {0}));
        // Two counts are permitted here: no argument or two, but not one.
        map.SetAt(u"TSKRES", C(&CCatiSocket::ProcessCommandTSKRES, true, exactly, {0, 2}));
        map.SetAt(u"RELNUM", C(&CCatiSocket::ProcessCommandRELNUM, true, exactly, {0}));
        map.SetAt(u"CALACK", C(&CCatiSocket::ProcessCommandCALACK, true, exactly, {1}));
        map.SetAt(u"CATDIA", C(&CCatiSocket::ProcessCommandCATDIA, true, exactly, {2}));
        map.SetAt(u"PLDTMF", C(&CCatiSocket::ProcessCommandPLDTMF, true, exactly, {2}));
        map.SetAt(u"ADDALA", C(&CCatiSocket::ProcessCommandADDALA, true, exactly, {3}));
        map.SetAt(u"RQASUD", C(&CCatiSocket::ProcessCommandRQASUD, false, exactly, {2}));
        map.SetAt(u"SAVASE", C(&CCatiSocket::ProcessCommandSAVASE, true, exactly, {3}));
        map.SetAt(u"RQASFA", C(&CCatiSocket::ProcessCommandRQASFA, true, exactly, {3}));
        // This performs a logon on behalf of an application, so it must be reachable before there
        // is one.
        map.SetAt(u"APPLGN", C(&CCatiSocket::ProcessCommandAPPLGN, false, exactly, {6}));
        map.SetAt(u"INTHBT", C(&CCatiSocket::ProcessCommandINTHBT, true, exactly, {2}));
        map.SetAt(u"CALLHY", C(&CCatiSocket::ProcessCommandCALLHY, false, exactly, {3}));
        map.SetAt(u"ALOGOF", C(&CCatiSocket::ProcessCommandALOGOF, false, exactly, {0}));
        map.SetAt(u"UPDANO", C(&CCatiSocket::ProcessCommandUPDANO, true, exactly, {5}));
        map.SetAt(u"STAMNC", C(&CCatiSocket::ProcessCommandSTAMNC, true, exactly, {3}));
    });
}

// Each line passes the guard before the base checks its arguments or runs a handler, which is why
// the agent is worked out from the raw parameters. For a command that checks no password the guard
// is given -1. Clearing bContinue stops the reading of further input, so later lines cannot
// overtake the held one; the guard's second callback starts dispatching again.
bool CCatiSocket::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                  bool& bContinue)
{
    // The line stays in the buffer and comes again once the hold ends.
    if (m_passwordGuard.HoldsLine(FindPasswordAgent(strCommand, strParameters))) {
        bContinue = false;
        return false;
    }
    return CCatiSocketBase::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
}

void CCatiSocket::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    GetLinkOptions(m_nConnectionType, bEncryption, bCompression);
}

// Static, so that a data channel can ask for the same options without having a command connection
// at hand. A type other than 2 falls to index 0, which keeps the index within the two-element
// tables. The settings are read at each call, not stored.
void CCatiSocket::GetLinkOptions(int nConnectionType, bool& bEncryption, bool& bCompression)
{
    const int nIndex = nConnectionType == 2 ? 1 : 0;
    bEncryption = CSettings::GetBool(c_arrEncryption[nIndex]);
    bCompression = CSettings::GetBool(c_arrCompression[nIndex]);
}

CString CCatiSocket::FormatGreeting()
{
    // Bit 1 says that a password is required, bit 2 that agents are not selected from a list, so
    // the second setting enters inverted. A required password with the list switched off gives 1 +
    // 2 = 3; with the list switched on it gives 1.
    int nFlags = 0;
    if (CSettings::GetBool(clientcodes::c_arrRequirePassword[m_nConnectionType - 1])) nFlags |= 1;
    if (!CSettings::GetBool(c_arrSelectFromList[m_nConnectionType - 1])) nFlags |= 2;
    CString strPath, strVersion;
    IClientUpdates* pUpdates = ServerServices().pClientUpdates.load();
    if (!pUpdates || !pUpdates->FindNewestCompatibleExecutable(CSettings::GetString(GS_SETUPS_CATI), CString(), strPath, strVersion)) {
        strVersion = u"0.0.0.0";
        strPath = u" ";
    }
    // Spaces separate the greeting's fields. A path such as "C:\My Setups\a.exe" would otherwise
    // split in two and push the data port behind it out of its place; the form feed keeps it one
    // field.
    strPath.Replace(u" ", u"\f");
    const CString strServerVersion = GetSharedApp() ? GetSharedApp()->GetVersionString() : CString();
    CString strGreeting;
    strGreeting.Format(u"STARTS %d %s %s %d %s %u\r", nFlags, strServerVersion, strVersion,
                       static_cast<int>(CSettings::GetInt(GS_AUTO_UPDATER_CATI_UPDATE_STYLE)), strPath,
                       static_cast<unsigned>(m_nDataPort));
    return strGreeting;
}

void CCatiSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    // Only an accepted connection greets; a failed handshake runs on with the defaults and greets too.
    if (IsAccepted()) SendLine(FormatGreeting());
}

void CCatiSocket::OnAccept(int nErrorCode)
{
    if (nErrorCode != 0) return;
    // The new connection takes over the listener's type and with it that type's settings. It must
    // be owned by a shared pointer for GetSelf to work; if Accept fails, this pointer is the only
    // owner and the object goes at once.
    auto pConnection = std::make_shared<CCatiSocket>(m_nConnectionType);
    // The accepted connection holds itself while it is open.
    if (!Accept(*pConnection)) return;
    // Each line is a whole message: a logon's answer and the status line behind it go out at once instead
    // of waiting for the client's delayed acknowledgement of the first.
    const int nNoDelay = 1;
    pConnection->SetSockOpt(TCP_NODELAY, &nNoDelay, sizeof nNoDelay, IPPROTO_TCP);
    KeepOnCurrentThread(pConnection);
}

// The order matters: the guard is cancelled first so that it does not act on a closing connection,
// then the open contacts are ended, the reserved ones released and the annotations forgotten. The
// agent's session is closed only after its calls have been reported, and the base's own close
// comes last.
void CCatiSocket::OnClose(int nErrorCode)
{
    m_passwordGuard.Cancel();
    if (IsLoggedOn())
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Cati connection [%s] not closed gracefully", GetPeerAddressText());
    std::vector<std::shared_ptr<CContact>> arrContacts;
    {
        // The contacts are moved out under the lock and ended after it is released. Ending one
        // while holding the mutex would deadlock if that work came back to this connection's
        // contact methods, since the mutex is not recursive. The copied shared pointers keep the
        // contacts alive once the map is empty.
        std::unique_lock lock(m_mtxContacts);
        for (auto& [nKey, pContact] : m_mapContacts)
            if (pContact) arrContacts.push_back(pContact);
        m_mapContacts.clear();
    }
    IClientRequests* pRequests = ClientRequests();
    const LONG nAgentId = GetAgentId();
    // Calls still open end as lost connections; a key-in ends in its survey.
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    // Either link may be absent. Without the survey runtime the key-ins are skipped, and without
    // the client requests the calls are; the rest of the clean-up runs all the same.
    ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
    for (const std::shared_ptr<CContact>& pContact : arrContacts) {
        // A key-in is ended through its survey and never reported as a lost call, hence the
        // continue even when the survey no longer exists.
        if (pContact->IsKeyIn()) {
            if (pSurveys && CSurveyTask::GetObject(pContact->GetTaskId()))
                pSurveys->EndKeyIn(pContact->GetTaskId(), nAgentId, *pContact, nAgentId);
            continue;
        }
        // A default COleDateTime is a valid date, 30 December 1899, so it is marked null
        // explicitly to say that no appointment time is given. The contact's appointment message,
        // importance and agent-only flag are still passed on.
        COleDateTime odtNoAppointment;
        odtNoAppointment.SetStatus(COleDateTime::null);
        if (pRequests)
            pRequests->OnEndInterview(nAgentId, nAgentId, CALL_RESULT_CONNECTION_LOST, 0, pContact->GetTaskId(), pContact,
                                      false, -1, pContact->GetAppointmentMessage(), odtNoAppointment,
                                      pContact->GetAppointmentImportance(), false, pContact->IsAppointmentForAgentOnly(),
                                      pContact->GetCallAcknowledgementMessage(), pContact->GetCurrentUTCOffset(), false,
                                      CString());
    }
    ReleaseSelectedContacts();
    {
        std::unique_lock lock(m_mtxOpenAnnotations);
        m_mapOpenAnnotations.clear();
    }
    if (pRequests && nAgentId > 0)
        pRequests->CloseCatiSession(nAgentId);
    CCatiSocketBase::OnClose(nErrorCode);
}

// The base's weak reference is locked and cast down to this class, which holds because the object
// is a CCatiSocket. The result is empty when no shared pointer owns the object, and also during
// its destruction, so callers must check it.
std::shared_ptr<CCatiSocket> CCatiSocket::GetSelf()
{
    return std::static_pointer_cast<CCatiSocket>(weak_from_this().lock());
}

// The agent and its profile are looked up at each call and not kept in the connection, so a caller
// should fetch them again for each command instead of storing the result. The returned pointer
// keeps the profile alive while it is being read.
std::shared_ptr<const CRestriction> CCatiSocket::GetRightsProfile() const
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    return pAgent ? CRestriction::GetObject(pAgent->GetRestrictionId()) : nullptr;
}

void CCatiSocket::LogRefusal(LPCTSTR pszCommand, LPCTSTR pszReason)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"%s of agent %ld [%s] refused: %s", pszCommand, GetAgentId(), GetPeerAddressText(), pszReason);
}

// Lookups take the lock shared and can run side by side; adding and removing take it exclusively.
// The returned pointer stays usable even if another thread removes the contact from the map right
// afterwards.
std::shared_ptr<CContact> CCatiSocket::FindContactByKvCallId(LONG nVocatraCallId)
{
    std::shared_lock lock(m_mtxContacts);
    auto it = m_mapContacts.find(nVocatraCallId);
    return it == m_mapContacts.end() ? nullptr : it->second;
}

// The map is ordered by the telephony call id, not by this one, so the lookup walks through the
// entries. If several contacts had the same call id, the one with the lowest telephony id would be
// returned.
std::shared_ptr<CContact> CCatiSocket::FindContactByCallId(LONG nCallId)
{
    std::shared_lock lock(m_mtxContacts);
    for (const auto& [nKey, pContact] : m_mapContacts)
        if (pContact && pContact->GetCallId() == nCallId) return pContact;
    return nullptr;
}

// The key is the contact's telephony call id at this moment, so that id must be set before the
// contact is added. A contact already held under the same id is replaced, and a null pointer is
// ignored.
void CCatiSocket::AddContact(const std::shared_ptr<CContact>& pContact)
{
    if (!pContact) return;
    std::unique_lock lock(m_mtxContacts);
    m_mapContacts[pContact->GetVocatraCallId()] = pContact;
}

// Removal goes by the id the contact has now, not by comparing pointers. The id must therefore be
// the same as when the contact was added, or its entry stays; an id that is not in the map changes
// nothing.
void CCatiSocket::RemoveContact(const std::shared_ptr<CContact>& pContact)
{
    if (!pContact) return;
    std::unique_lock lock(m_mtxContacts);
    m_mapContacts.erase(pContact->GetVocatraCallId());
}

