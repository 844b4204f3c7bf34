/*
 * Serves the connections of agent-monitoring services and chooses one of them when an agent's
 * screen is to be viewed. A peer passes the address check in OnAccept, is greeted with STARTS and
 * becomes selectable once its CONFIG puts it in a process-wide list. OpenRepeater then records a
 * viewing under a new id; REPSTA and REPSTO set its start and stop by that id, and a stopped
 * viewing goes to the statistics. Closing the connection takes it off the list and ends the
 * viewings still open. Where both locks are held, the list's is taken before a connection's
 * m_mtxRepeaters.
 */
#include "server/sockets/agentmonitorsocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/core/qxhubupdater.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/agents/agentstate.h"
#include "server/sockets/connectionkeeper.h"
#include "server/base/inifile.h"
#include "server/base/serverplaceholders.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/sockets/clientrequests.h"
#include "server/sockets/clientupdates.h"
#include "server/sockets/servedfile.h"
#include "server/stats/statseein.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

CSocketCommandMap CAgentMonitorSocket::s_commandMap;

namespace {

constexpr LONG ALARM_UPDATE_LOOP = 95;
constexpr LONG BUILT_IN_USER = -3;
// Both ends are included in the draw, so each repeater id has eight digits.
constexpr DWORD FIRST_REPEATER_ID = 10000000;
constexpr DWORD LAST_REPEATER_ID = 99999999;
// The largest size_t, so the test "cursor below count" fails for it and a selection starts at
// entry 0.
constexpr size_t NO_CURSOR = static_cast<size_t>(-1);

// The services that announced their configuration, and the entry after the last choice.
struct CConfiguredList {
    // Guards both the entries and the cursor; it is not recursive, so code that holds it must not
    // call a method that takes it again.
    std::mutex mtx;
    // Strong references: a listed service stays alive until RemoveFromConfiguredList drops its
    // entry.
    std::vector<std::shared_ptr<CAgentMonitorSocket>> arrServices;
    size_t nCursor = NO_CURSOR;
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
// other statics are set up.
CConfiguredList& Configured()
{
    static CConfiguredList s_list;
    return s_list;
}

// Update requests per listening port: a service that asks again within a minute is likely failing to
// install what it got.
CQxhubUpdateCounter& UpdateRequests(LONG nPort)
{
    static std::mutex s_mtx;
    static std::map<LONG, std::unique_ptr<CQxhubUpdateCounter>> s_mapCounters;
    std::lock_guard<std::mutex> lock(s_mtx);
    // The lock covers the lookup only. The reference stays valid after it because each counter is
    // a heap object of its own and no entry is ever erased.
    std::unique_ptr<CQxhubUpdateCounter>& pCounter = s_mapCounters[nPort];
    if (!pCounter) pCounter = std::make_unique<CQxhubUpdateCounter>();
    return *pCounter;
}

// The IPv4 addresses of an entry: the entry itself when it is one, else what its host name resolves to.
std::vector<CString> AddressesOf(const CString& strEntry)
{
    in_addr address{};
    if (inet_pton(AF_INET, strEntry.ToUtf8().c_str(), &address) == 1) return {strEntry};
    std::vector<CString> arrAddresses;
    addrinfo hints{};
    // IPv4 only, which is what makes the cast to sockaddr_in below valid. No socket type is given,
    // so an address may come back more than once; that does no harm to a caller that only looks
    // for a match.
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    // An unresolvable name gives an empty list, so the entry matches nobody. The lookup can block
    // the calling thread.
    if (getaddrinfo(strEntry.ToUtf8().c_str(), nullptr, &hints, &pResult) != 0) return arrAddresses;
    for (const addrinfo* p = pResult; p; p = p->ai_next) {
        char szAddress[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr, szAddress, sizeof szAddress))
            arrAddresses.push_back(CString::FromUtf8(szAddress));
    }
    freeaddrinfo(pResult);
    return arrAddresses;
}

}  // namespace

// Decides whether a peer may act as a monitoring service, by comparing address texts with each
// entry of the configured list. Host names are resolved anew at each call, so a changed DNS record
// takes effect without a restart.
bool CAgentMonitorSocket::IsAllowedServiceAddress(const CString& strPeerAddress)
{
    CString strList = CIniFile::GetText(CIniFile::AgentMonitoringServiceAddresses);
    strList.Trim();
    // The loopback exception and the remote host setting count only while no list is configured;
    // with a list, a service on this machine must be named in it too.
    if (strList.IsEmpty()) {
        // A service on this machine, or on the telephony server's.
        if (strPeerAddress.Left(4) == u"127.") return true;
        strList = CSettings::GetString(GS_VOCATRA_REMOTE_HOST);
    }
    // Commas and semicolons become blanks so that one split handles all three separators; the
    // empty pieces that "a, b" then yields are skipped in the loop.
    strList.Replace(u',', u' ');
    strList.Replace(u';', u' ');
    CStringArray arrEntries;
    CStaticTools::LireChaineSeparateurString(strList, u' ', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CString strEntry = arrEntries[i];
        strEntry.Trim();
        if (strEntry.IsEmpty()) continue;
        for (const CString& strAddress : AddressesOf(strEntry))
            if (strAddress == strPeerAddress) return true;
    }
    return false;
}

CAgentMonitorSocket::CAgentMonitorSocket(int nListenerInstance)
    : CAsyncSocketEx(false, false), m_nListenerInstance(nListenerInstance)
{
    m_nCloseMessage = WM_SOCKET_CLOSE;
    // Services speak 16-bit text from their first byte.
    m_bDetectEncoding = false;
    // Stands until OnAccept knows the peer and puts its address and port in place of the question
    // marks.
    m_strLogLineFormat = u"??? : %s : %s\r\n";
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"AgentMonitor";
    SetInputLogFile(CSettings::GetPath(GS_AGENT_MONITORING_SERVICE_INPUT_TRACE_PATH, true, true, false));
    SetOutputLogFile(CSettings::GetPath(GS_AGENT_MONITORING_SERVICE_OUTPUT_TRACE_PATH, true, true, false));
}

CAgentMonitorSocket::~CAgentMonitorSocket() = default;

// Registers the base class's commands and the five of this protocol, once for all connections. The
// handlers index arrArgs without checking its size, so the argument counts given here must cover
// what they read: CONFIG, for one, reads up to arrArgs[6] and is registered with 7.
void CAgentMonitorSocket::InitCommandMap()
{
    using C = CSocketCommand;
    constexpr auto exactly = CSocketCommand::check_list;
    s_commandMap.FillOnce([&](CSocketCommandMap& map) {
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        map.SetAt(u"UPDATE", C(&CAgentMonitorSocket::ProcessCommandUPDATE, false, exactly, {2}));
        map.SetAt(u"CONFIG", C(&CAgentMonitorSocket::ProcessCommandCONFIG, false, exactly, {7}));
        map.SetAt(u"ERRORM", C(&CAgentMonitorSocket::ProcessCommandERRORM, false, exactly, {1}));
        map.SetAt(u"REPSTA", C(&CAgentMonitorSocket::ProcessCommandREPSTA, false, exactly, {2}));
        map.SetAt(u"REPSTO", C(&CAgentMonitorSocket::ProcessCommandREPSTO, false, exactly, {2}));
    });
}

void CAgentMonitorSocket::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    bEncryption = CSettings::GetBool(GS_AGENT_MONITORING_SERVICE_SOCKET_1_ENCRYPTION);
    bCompression = CSettings::GetBool(GS_AGENT_MONITORING_SERVICE_SOCKET_1_COMPRESSION);
}

// Runs on the listening socket and creates the object for the new connection. It must be a
// shared_ptr from the start, since AddToConfiguredList later gets its own reference through
// weak_from_this.
void CAgentMonitorSocket::OnAccept(int nErrorCode)
{
    if (nErrorCode != 0) return;
    auto pConnection = std::make_shared<CAgentMonitorSocket>(m_nListenerInstance);
    if (!Accept(*pConnection)) return;
    CString strAddress;
    UINT nPort = 0;
    if (!pConnection->GetPeerName(strAddress, nPort)) {
        // An unknown peer gets a text that no IPv4 address can equal, so the check below refuses
        // it.
        strAddress = u"???";
        nPort = 0;
    }
    pConnection->m_strPeerAddress = strAddress;
    pConnection->m_nPeerPort = nPort;
    pConnection->m_strLogLineFormat.Format(u"%%s : [%s:%u] : %%s\r\n", strAddress, nPort);
    // A service chosen for an agent's screen must be one of the installation's own.
    if (!IsAllowedServiceAddress(strAddress)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"Agent-monitoring service connection from %s:%u refused: the address is not among the "
                             u"allowed service addresses",
                             strAddress, nPort);
        // A refused connection never reaches KeepOnCurrentThread.
        pConnection->CloseConnection();
        return;
    }
    KeepOnCurrentThread(pConnection);
}

// Greets an accepted connection with the server's version and the newest service setup found. Does
// nothing on a socket that was not accepted, and does not look at whether the handshake was
// complete.
void CAgentMonitorSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    if (!IsAccepted()) return;
    CString strPath, strVersion;
    IClientUpdates* pUpdates = ServerServices().pClientUpdates.load();
    if (!pUpdates || !pUpdates->FindNewestCompatibleExecutable(CSettings::GetPath(GS_SETUPS_AGENT_MONITORING_SERVICE, false, true, false),
                                                               CString(), strPath, strVersion)) {
        // Without a setup to offer, STARTS still carries its three parameters, with a zero version
        // and a blank path.
        strVersion = u"0.0.0.0";
        strPath = u" ";
    }
    const CString strServerVersion = GetSharedApp() ? GetSharedApp()->GetVersionString() : CString();
    SendFormatted(u"STARTS %s %s %s\r", EncodeParameter(strServerVersion), EncodeParameter(strVersion),
                  EncodeParameter(strPath));
}

// Ends everything the connection took part in. It leaves the list first, so that no new selection
// can return it while its viewings are being closed.
void CAgentMonitorSocket::OnClose(int nErrorCode)
{
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    RemoveFromConfiguredList();
    std::map<DWORD, std::unique_ptr<Repeater>> mapOpen;
    {
        std::lock_guard<std::mutex> lock(m_mtxRepeaters);
        // The swap empties the map under the lock, and the statistics are posted after it. A
        // second call would find no repeater left and so post nothing twice.
        mapOpen.swap(m_mapRepeaters);
        m_nRepeaterCount = 0;
    }
    for (auto& [nId, pRepeater] : mapOpen) {
        // All viewings cut off by the close share one stop time. Those never started are posted as
        // well, with their Start still null, unlike the ones PurgeUnstartedRepeaters drops.
        pRepeater->Stop = odtNow;
        PostSeeInStatistics(*pRepeater);
    }
    CAsyncSocketEx::OnClose(nErrorCode);
}

void CAgentMonitorSocket::ProcessCommandUPDATE(CStringArray& arrArgs)
{
    const LONG nPort = CSettings::GetInt(GS_AGENT_MONITORING_SERVICE_SOCKET_1_PORT_NUMBER);
    // The key has the address without the port, so a service that reconnects from another port is
    // still recognised as the same one.
    const CString strKey = CString(u"Agentmonitoring Service:") + CAsyncSocketEx::GetPeerAddress();
    IClientRequests* pRequests = ClientRequests();
    // Served all the same: the alarm tells the administrator.
    if (UpdateRequests(nPort).IsRepeatedUpdate(strKey) && pRequests)
        pRequests->RaiseAgentMonitoringServiceAlarm(ALARM_UPDATE_LOOP, strKey, 0);
    CString strOptions = CSettings::GetString(GS_AUTO_UPDATER_AGENT_MONITORING_SERVICE_UPDATE_ARGUMENTS);
    ExpandServerPlaceholders(strOptions, PLACEHOLDER_AGENT_MONITORING);
    servedfile::SendFile(*this, u"UPDATE", CSettings::GetPath(GS_SETUPS_AGENT_MONITORING_SERVICE, false, true, false),
                         arrArgs[1], strOptions);
}

// Stores what the service says of itself and makes it selectable. The texts and ports are set
// before the connection enters the list, so a selection never finds a service that has not been
// configured. A later CONFIG overwrites the values and leaves the list entry as it is.
void CAgentMonitorSocket::ProcessCommandCONFIG(CStringArray& arrArgs)
{
    {
        // This mutex guards the three texts as well as the repeaters, since GetHost and
        // GetAddressPrefix read them under it. It is released before AddToConfiguredList takes the
        // list's lock: SelectForAgent takes the two in the opposite order, and holding both here
        // could deadlock.
        std::lock_guard<std::mutex> lock(m_mtxRepeaters);
        m_strServiceText = arrArgs[0];
        m_strHost = arrArgs[1];
        m_strAddressPrefix = arrArgs[6];
    }
    m_nViewerPort = CStaticTools::ToInt(arrArgs[2]);
    m_nAgentPort = CStaticTools::ToInt(arrArgs[3]);
    m_nFourthNumber = CStaticTools::ToInt(arrArgs[4]);
    m_nSecureViewerPort = CStaticTools::ToInt(arrArgs[5]);
    AddToConfiguredList();
    // The service has announced itself: what the socket base allows a peer before its logon no longer
    // bounds it.
    SetLoggedOn(true);
}

// The command is known and its one argument is accepted, but nothing is done with it.
void CAgentMonitorSocket::ProcessCommandERRORM(CStringArray& /*arrArgs*/) {}

// Marks a viewing as begun, with the time the service sends. From then on PurgeUnstartedRepeaters
// leaves it alone, however old it is. An id no longer in the map is ignored.
void CAgentMonitorSocket::ProcessCommandREPSTA(CStringArray& arrArgs)
{
    const COleDateTime odtStart = CStaticTools::ToDateTime(arrArgs[0]);
    const DWORD nId = CStaticTools::ToDWORD(arrArgs[1]);
    std::lock_guard<std::mutex> lock(m_mtxRepeaters);
    const auto it = m_mapRepeaters.find(nId);
    if (it != m_mapRepeaters.end()) it->second->Start = odtStart;
}

// Ends one viewing and posts its statistics. The repeater is taken out of the map under the lock,
// so this and OnClose cannot both post it; a repeated or unknown id returns without effect.
void CAgentMonitorSocket::ProcessCommandREPSTO(CStringArray& arrArgs)
{
    const COleDateTime odtStop = CStaticTools::ToDateTime(arrArgs[0]);
    const DWORD nId = CStaticTools::ToDWORD(arrArgs[1]);
    std::unique_ptr<Repeater> pRepeater;
    {
        std::lock_guard<std::mutex> lock(m_mtxRepeaters);
        const auto it = m_mapRepeaters.find(nId);
        if (it == m_mapRepeaters.end()) return;
        pRepeater = std::move(it->second);
        m_mapRepeaters.erase(it);
        // The count is brought in line with the map under the same lock at each change.
        m_nRepeaterCount = static_cast<int>(m_mapRepeaters.size());
    }
    pRepeater->Stop = odtStop;
    PostSeeInStatistics(*pRepeater);
}

// Returns a copy made under the lock, because a new CONFIG may replace the text at any moment.
CString CAgentMonitorSocket::GetHost() const
{
    std::lock_guard<std::mutex> lock(m_mtxRepeaters);
    return m_strHost;
}

CString CAgentMonitorSocket::GetAddressPrefix() const
{
    std::lock_guard<std::mutex> lock(m_mtxRepeaters);
    return m_strAddressPrefix;
}

// Copies the repeater out, so the caller keeps a consistent snapshot even if it is stopped or
// purged right after. When false is returned, the output is untouched.
bool CAgentMonitorSocket::GetRepeater(DWORD nId, Repeater& repeater)
{
    std::lock_guard<std::mutex> lock(m_mtxRepeaters);
    const auto it = m_mapRepeaters.find(nId);
    if (it == m_mapRepeaters.end()) return false;
    repeater = *it->second;
    return true;
}

void CAgentMonitorSocket::AddToConfiguredList()
{
    // Null when no shared_ptr owns this object, in which case it is not listed.
    std::shared_ptr<CAgentMonitorSocket> pSelf = std::static_pointer_cast<CAgentMonitorSocket>(weak_from_this().lock());
    if (!pSelf) return;
    CConfiguredList& list = Configured();
    std::lock_guard<std::mutex> lock(list.mtx);
    // A service that sends CONFIG again keeps its single entry, and the cursor stays where it is.
    for (const auto& p : list.arrServices)
        if (p.get() == this) return;
    list.arrServices.push_back(std::move(pSelf));
    list.nCursor = NO_CURSOR;
}

// Safe to call for a service that was never listed: nothing is erased, but the cursor is reset all
// the same. Any removal shifts the later entries, so an old cursor would point to a different
// service.
void CAgentMonitorSocket::RemoveFromConfiguredList()
{
    CConfiguredList& list = Configured();
    std::shared_ptr<CAgentMonitorSocket> pRemoved;  // freed after the lock
    std::lock_guard<std::mutex> lock(list.mtx);
    for (auto it = list.arrServices.begin(); it != list.arrServices.end(); ++it) {
        if (it->get() != this) continue;
        pRemoved = std::move(*it);
        list.arrServices.erase(it);
        break;
    }
    list.nCursor = NO_CURSOR;
}

size_t CAgentMonitorSocket::GetConfiguredCount()
{
    CConfiguredList& list = Configured();
    std::lock_guard<std::mutex> lock(list.mtx);
    return list.arrServices.size();
}

// Picks a service by load, going round the list from the cursor so that equally loaded services
// take turns. For example, with loads 2, 1, 1 and the cursor at 0, entry 1 is chosen and the
// cursor moves to 2; if entry 1 now also has load 2, the next call starts at entry 2 and takes it.
// The returned shared_ptr keeps the service alive after the lock is gone.
std::shared_ptr<CAgentMonitorSocket> CAgentMonitorSocket::SelectForAgent(const CString& strAgentAddress, bool bSecure)
{
    CConfiguredList& list = Configured();
    std::lock_guard<std::mutex> lock(list.mtx);
    const size_t nCount = list.arrServices.size();
    if (nCount == 0) return nullptr;
    const size_t nStart = list.nCursor < nCount ? list.nCursor : 0;
    int nMinimum = INT_MAX;
    bool bPrefixFound = false;
    size_t nChosen = NO_CURSOR;
    for (size_t k = 0; k < nCount; ++k) {
        const size_t i = (nStart + k) % nCount;
        const std::shared_ptr<CAgentMonitorSocket>& p = list.arrServices[i];
        // For a secure viewing, a service that announced 0 as its secure viewer port is passed
        // over.
        if (!p || (bSecure && p->GetSecureViewerPort() == 0)) continue;
        const int nLoad = p->GetRepeaterCount();
        const CString strPrefix = p->GetAddressPrefix();
        // An empty prefix matches any agent address, since the leftmost 0 characters are empty
        // too.
        const bool bMatch = strAgentAddress.Left(strPrefix.GetLength()) == strPrefix;
        // Equal loads never replace: the first visited stays.
        if (bMatch && nLoad < nMinimum) {
            nChosen = i;
            nMinimum = nLoad;
            bPrefixFound = true;
        } else if (!bPrefixFound && nLoad < nMinimum) {
            nChosen = i;
            nMinimum = nLoad;
        }
    }
    // Services exist, but none qualified, for example when a secure viewing is asked for and no
    // service has a secure port.
    if (nChosen == NO_CURSOR) {
        list.nCursor = NO_CURSOR;
        return nullptr;
    }
    // The modulo wraps the cursor: after entry 2 of 3 is chosen, the next search starts at 0.
    list.nCursor = (nChosen + 1) % nCount;
    return list.arrServices[nChosen];
}

// Records a viewing before the service reports its start, and returns the id by which REPSTA and
// REPSTO refer to it. The session ids and UTC offsets are copied now, so the statistics posted at
// the end do not depend on who is still logged on then. A requester or agent that is not found, or
// has no state, leaves the defaults in place.
DWORD CAgentMonitorSocket::OpenRepeater(LONG nRequesterId, LONG nAgentId, LONG nApiSessionId)
{
    auto pRepeater = std::make_unique<Repeater>();
    pRepeater->Created = CTimeTools::GetCurrentTimeUTC();
    pRepeater->SupervisorId = nRequesterId;
    pRepeater->AgentId = nAgentId;
    // The built-in user is not looked up as an agent; its offset comes from CStaticTools and its
    // supervisor session id keeps the default.
    if (nRequesterId == BUILT_IN_USER) {
        pRepeater->UTCOffsetSupervisor = CStaticTools::GetTimeShiftUTC();
    } else if (const std::shared_ptr<const CAgent> pRequester = CAgent::GetObject(nRequesterId)) {
        if (CAgentState* pState = pRequester->GetServerState().get()) {
            pRepeater->SessionIdSupervisor = pState->GetSupervisorSessionId();
            pRepeater->UTCOffsetSupervisor = pState->GetSupervisorUTCOffset();
        }
    }
    pRepeater->SessionIdAPI = nApiSessionId;
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        if (CAgentState* pState = pAgent->GetServerState().get()) {
            pRepeater->SessionIdAgent = pState->GetSessionId();
            pRepeater->UTCOffsetAgent = pState->GetUTCOffset();
        }
    DWORD nId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtxRepeaters);
        // Seeded afresh for every opening: the ids of a connection follow one fixed sequence.
        std::mt19937 generator(5489u);
        std::uniform_int_distribution<DWORD> distribution(FIRST_REPEATER_ID, LAST_REPEATER_ID);
        // Draws again while the id is taken. It needs to be unique in this connection's map only,
        // since that is where the commands look it up.
        do {
            nId = distribution(generator);
        } while (m_mapRepeaters.count(nId));
        pRepeater->Id = nId;
        m_mapRepeaters[nId] = std::move(pRepeater);
        m_nRepeaterCount = static_cast<int>(m_mapRepeaters.size());
    }
    // Must come after the block above has released m_mtxRepeaters, which the purge locks itself; a
    // std::mutex cannot be locked twice by one thread.
    PurgeUnstartedRepeaters();
    return nId;
}

// Drops viewings that were opened but not started within the limit, without posting statistics. It
// runs at each opening, so on an idle connection they stay until the next one or the close.
void CAgentMonitorSocket::PurgeUnstartedRepeaters()
{
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    std::lock_guard<std::mutex> lock(m_mtxRepeaters);
    for (auto it = m_mapRepeaters.begin(); it != m_mapRepeaters.end();) {
        // Times are in days, hence the factor 86400: a difference of 0.00694444 days gives
        // 599.9996, which rounds to 600 seconds and so counts as a full ten minutes.
        const Repeater& r = *it->second;
        // Counted in whole seconds: the day fractions of two times differ by a rounding error.
        const LONGLONG nSeconds = std::llround((static_cast<double>(odtNow) - static_cast<double>(r.Created)) * 86400.0);
        // An age of exactly the limit is already enough for removal.
        if (r.Start.GetStatus() == COleDateTime::null && nSeconds >= UNSTARTED_LIMIT_MINUTES * 60)
            it = m_mapRepeaters.erase(it);
        else
            ++it;
    }
    m_nRepeaterCount = static_cast<int>(m_mapRepeaters.size());
}

// Hands the viewing's data to the statistics thread as two heap objects in one message. They are
// copies, so the repeater may be destroyed as soon as this returns.
void CAgentMonitorSocket::PostSeeInStatistics(const Repeater& repeater)
{
    auto pIds = std::make_unique<CStatSeeInIds>();
    pIds->SupervisorId = repeater.SupervisorId;
    pIds->SessionIdSupervisor = repeater.SessionIdSupervisor;
    pIds->SessionIdAPI = repeater.SessionIdAPI;
    pIds->AgentId = repeater.AgentId;
    pIds->SessionIdAgent = repeater.SessionIdAgent;
    auto pTimes = std::make_unique<CStatSeeInTimes>();
    pTimes->Start = repeater.Start;
    pTimes->Stop = repeater.Stop;
    pTimes->UTCOffsetSupervisor = repeater.UTCOffsetSupervisor;
    pTimes->UTCOffsetAgent = repeater.UTCOffsetAgent;
    IStatisticsSink* pStatistics = ServerServices().pStatistics.load();
    if (pStatistics && pStatistics->PostToStatDbThread(WM_STAT_SAVE_SEE_IN_STAT, reinterpret_cast<WPARAM>(pIds.get()),
                                                       reinterpret_cast<LPARAM>(pTimes.get()))) {
        // Ownership passes to the receiver only when the message was accepted. Without a sink, or
        // when the post fails, the unique_ptrs still own both objects and free them here.
        pIds.release();
        pTimes.release();
    }
}

// Switches the trace files of the configured services only; a connection that has not yet sent
// CONFIG keeps the paths from its constructor.
void CAgentMonitorSocket::SetTraceFilesAll(const CString& strInputPath, const CString& strOutputPath)
{
    CConfiguredList& list = Configured();
    std::lock_guard<std::mutex> lock(list.mtx);
    for (const auto& p : list.arrServices) {
        if (!p) continue;
        p->SetInputLogFile(strInputPath);
        p->SetOutputLogFile(strOutputPath);
    }
}

void CAgentMonitorSocket::SendTimeSyncAll()
{
    CConfiguredList& list = Configured();
    // Held while sending, so no service can leave the list during the loop. Nothing called from
    // here may add or remove a list entry on this thread, as that would lock the same mutex again.
    std::lock_guard<std::mutex> lock(list.mtx);
    for (const auto& p : list.arrServices)
        if (p) p->SendTimeSync();
}
