/*
 * Answers discovery datagrams: CBeaconThread opens the UDP socket on its own thread once Start has
 * let it run, and CBeaconSocket handles each request as it comes in. OnReceive reads a datagram,
 * asks Admit whether its sender may have an answer now, decodes the text, lets MakeReply build the
 * answer and sends it back to the sender's address and port. Ports and link flags are looked up in
 * the settings for every reply, through the table of listener kinds. The only state kept between
 * requests is the map of source allowances, which Admit and MakeRoomForSource change.
 */
#include "server/app/beaconthread.h"

#include <algorithm>
#include <vector>

#include "infra/log/applog.h"
#include "infra/sockets/socketsettings.h"
#include "infra/threads/threadname.h"
#include "infra/util/nttools.h"
#include "model/agents/location.h"
#include "model/settings/settings.h"
#include "platform/lasterror.h"
#include "platform/sockerr.h"
#include "platform/timeutil.h"

namespace {

// A listener kind's settings: instance 1 and 2; 0 for an option the kind does not have (it reads 0).
struct CServiceSettings {
    // Also the name a client sends to ask for this kind, so changing it changes the protocol.
    const char16_t* pszService;
    int arrPort[2];
    int arrEncrypt[2];
    int arrCompress[2];
};

// The numbers are setting ids for CSettings, not ports. Kinds may share ids: CAPI and FEXA read
// the same six settings. A kind with one listener repeats its id, so that asking for instance 2
// gives the same answer as instance 1.
constexpr CServiceSettings c_arrServices[] = {
    {u"SUPERVISOR", {110, 111}, {121, 124}, {122, 125}},
    {u"SUPERVISOR_DATA", {112, 113}, {121, 124}, {122, 125}},
    {u"CATI", {150, 151}, {156, 159}, {157, 801}},
    {u"CAPI", {160, 161}, {165, 168}, {166, 169}},
    {u"FEXA", {160, 161}, {165, 168}, {166, 169}},
    {u"WEB", {170, 171}, {177, 179}, {178, 810}},
    {u"TSP", {200, 200}, {0, 0}, {0, 0}},
    {u"API", {180, 181}, {186, 189}, {187, 820}},
    {u"REPORTING", {190, 191}, {194, 196}, {195, 197}},
    {u"AGENTMONITORSERVICE", {250, 250}, {253, 253}, {254, 254}},
    {u"EXPORTSERVICE", {210, 211}, {0, 0}, {0, 0}},
    {u"RECORDINGMANAGEMENTSERVICE", {230, 230}, {0, 0}, {0, 0}},
};

// The pointer returned leads into the constant table, so it stays valid and must not be freed; it
// is null for an unknown name, which callers check.
const CServiceSettings* FindService(const CString& strService)
{
    for (const CServiceSettings& service : c_arrServices)
        if (strService.CompareNoCase(service.pszService) == 0) return &service;
    return nullptr;
}

int Index(int nInstance)
{
    // Any instance other than 2 falls back to the first, so the array index stays within 0 and 1.
    return nInstance == 2 ? 1 : 0;
}

int FlagOf(int nSetting)
{
    // The test for 0 comes first, so that no setting is read for an option the kind lacks.
    return nSetting != 0 && CSettings::GetBool(nSetting) ? 1 : 0;
}

// Arguments are evaluated before the log is fetched, so a GetLastError passed in still holds the
// code of the call that failed. Without a log the message is dropped.
template <class... Args>
void LogDebug1(LPCTSTR pszFormat, const Args&... args)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, pszFormat, args...);
}

}  // namespace

int CBeaconSocket::GetPort(const CString& strService, int nInstance)
{
    const CServiceSettings* pService = FindService(strService);
    return pService ? static_cast<int>(CSettings::GetInt(pService->arrPort[Index(nInstance)])) : -1;
}

int CBeaconSocket::GetEncryptFlag(const CString& strService, int nInstance)
{
    const CServiceSettings* pService = FindService(strService);
    return pService ? FlagOf(pService->arrEncrypt[Index(nInstance)]) : 0;
}

int CBeaconSocket::GetCompressFlag(const CString& strService, int nInstance)
{
    const CServiceSettings* pService = FindService(strService);
    return pService ? FlagOf(pService->arrCompress[Index(nInstance)]) : 0;
}

CString CBeaconSocket::GetPortText(const CString& strService, int nInstance)
{
    CString strText;
    // For "CAPI" and instance 2 this reads settings 161, 168 and 169; an unknown name gives
    // "-1:0:0".
    strText.Format(u"%d:%d:%d", GetPort(strService, nInstance), GetEncryptFlag(strService, nInstance),
                   GetCompressFlag(strService, nInstance));
    return strText;
}

CString CBeaconSocket::ListLocations()
{
    CString strText;
    strText.Format(u"%ld", static_cast<LONG>(CLocation::GetRegistry().GetCount()));
    CLocation::Loop locations(false);
    while (locations.HasNext()) {
        const std::shared_ptr<const CLocation> pLocation = locations.GetNext();
        // An entry skipped here is still in the count at the front, so a reader of the list must
        // not expect as many entries as that number says.
        if (!pLocation) continue;
        CString strEntry;
        strEntry.Format(u"\f%ld\f%s\f%s", pLocation->GetId(), pLocation->GetName(), pLocation->GetDescription());
        strText += strEntry;
    }
    return strText;
}

CString CBeaconSocket::NetBiosName(const CString& strHostName)
{
    const int nDot = strHostName.Find(u'.');
    // Cuts at the dot first and then to 15 characters: "qel-server-frankfurt.example.com" becomes
    // "QEL-SERVER-FRAN". A name without a dot is only shortened.
    CString strName = (nDot < 0 ? strHostName : strHostName.Left(nDot)).Left(15);
    strName.MakeUpper();
    return strName;
}

CString CBeaconSocket::MakeReply(const CString& strRequest)
{
    if (strRequest == u"LSTLOC") return ListLocations();
    CString strComputer;
    if (GetWorkstationInfo(&strComputer, nullptr) && !strComputer.IsEmpty()) {
        strComputer = NetBiosName(strComputer);
    } else {
        // The word takes the place of the name, and the port texts still follow, so the reply
        // keeps its form.
        strComputer = u"ERROR";
        LogDebug1(u"CBeaconSocket::OnReceive - GetComputerName error code: %i", static_cast<int>(GetLastError()));
    }
    CString strReply;
    if (strRequest != u"TSP" && strRequest != u"AGENTMONITORSERVICE")
        strReply.Format(u"%s %s %s", strComputer, GetPortText(strRequest, 1), GetPortText(strRequest, 2));
    else
        strReply.Format(u"%s %s", strComputer, GetPortText(strRequest, 1));
    return strReply;
}

bool CBeaconSocket::Admit(const CString& strAddress)
{
    const LONG nRate = GetSocketSettings()->m_nBeaconRequestsPerSecond;
    // A rate of 0 or less turns the limit off, and no source is remembered.
    if (nRate <= 0) return true;
    const int64_t nNow = GetClockNs();
    auto it = m_mapSources.find(strAddress);
    if (it == m_mapSources.end()) {
        if (m_mapSources.size() >= MAX_SOURCES) MakeRoomForSource(nNow);
        // A new source starts with a full allowance, so its first request passes.
        it = m_mapSources.emplace(strAddress, CSource{static_cast<double>(nRate), nNow, false}).first;
    }
    CSource& source = it->second;
    // Refills by the time passed, capped at one second's worth. With a rate of 5, five requests at
    // once use up the allowance and a sixth is refused; 200 ms later 0.2 * 5 = 1 has come back and
    // one more passes. Fractions stay in the allowance, so refused requests lose none of the
    // refill.
    source.dAllowance =
        std::min<double>(nRate, source.dAllowance + static_cast<double>(nNow - source.nLastNs) * nRate / 1e9);
    source.nLastNs = nNow;
    if (source.dAllowance >= 1) {
        source.dAllowance -= 1;
        source.bReported = false;
        return true;
    }
    if (!source.bReported) {
        source.bReported = true;
        LogDebug1(u"CBeaconSocket::OnReceive - requests from %s beyond %ld a second are not answered", strAddress, nRate);
    }
    return false;
}

void CBeaconSocket::MakeRoomForSource(int64_t nNowNs)
{
    // A source not heard of for a second has its whole allowance again: forgetting it changes nothing.
    std::erase_if(m_mapSources, [&](const auto& entry) { return nNowNs - entry.second.nLastNs >= 1000000000LL; });
    if (m_mapSources.size() < MAX_SOURCES) return;
    // Reached when every remaining source was heard of within the last second. The map is full
    // here, so begin() is a real entry and one can be erased.
    auto itOldest = m_mapSources.begin();
    for (auto it = m_mapSources.begin(); it != m_mapSources.end(); ++it)
        if (it->second.nLastNs < itOldest->second.nLastNs) itOldest = it;
    m_mapSources.erase(itOldest);
}

void CBeaconSocket::OnReceive(int nErrorCode)
{
    CAsyncSocket::OnReceive(nErrorCode);
    if (nErrorCode != 0) {
        LogDebug1(u"CBeaconSocket::OnReceive - OnReceive nErrorCode: %i", nErrorCode);
        return;
    }
    // Zero-filled and two bytes longer than the longest read, so that the decoding loop finds a
    // zero high byte after a datagram of odd length: with 3 bytes read it takes bytes 2 and 3 as
    // the last character.
    std::vector<BYTE> arrBuffer(MAX_REQUEST_BYTES + 2, 0);
    CString strAddress;
    UINT nPort = 0;
    // MSG_TRUNC tells the datagram's whole length, so that one too long for the buffer is refused rather
    // than read in part.
    int nRead = ReceiveFrom(arrBuffer.data(), MAX_REQUEST_BYTES, strAddress, nPort, MSG_TRUNC);
    if (nRead > MAX_REQUEST_BYTES) {
        // Sets the code that the log line below reports, since the read itself did not fail.
        SetLastError(WSAEMSGSIZE);
        nRead = SOCKET_ERROR;
    }
    if (nRead <= 0) {
        LogDebug1(u"CBeaconSocket::OnReceive - ReceiveFrom error code: %u", static_cast<unsigned>(GetLastError()));
        return;
    }
    // The sender is known only after the read, so a refused datagram has already been taken off
    // the socket; it gets no reply at all.
    if (!Admit(strAddress)) return;
    CString strRequest;
    for (int i = 0; i < nRead; i += 2) {
        // The low byte comes first, whatever the byte order of the machine. A zero character ends
        // the text early, so a request may come with or without a terminator.
        const char16_t ch = static_cast<char16_t>(arrBuffer[static_cast<size_t>(i)] |
                                                  (arrBuffer[static_cast<size_t>(i) + 1] << 8));
        if (ch == 0) break;
        strRequest += ch;
    }
    const CString strReply = MakeReply(strRequest);
    std::vector<BYTE> arrReply;
    // Two bytes for each character and two for the closing zero: a reply of 20 characters takes 42
    // bytes.
    arrReply.reserve(static_cast<size_t>(strReply.GetLength()) * 2 + 2);
    for (int i = 0; i < strReply.GetLength(); ++i) {
        arrReply.push_back(static_cast<BYTE>(strReply[i] & 0xFF));
        arrReply.push_back(static_cast<BYTE>(strReply[i] >> 8));
    }
    arrReply.push_back(0);
    arrReply.push_back(0);
    SendTo(arrReply.data(), static_cast<int>(arrReply.size()), nPort, strAddress);
}

CBeaconThread::CBeaconThread(UINT nPort) : m_nPort(nPort)
{
    if (!CreateThread(CREATE_SUSPENDED)) m_nThreadID = 0;
}

DWORD CBeaconThread::Start()
{
    const DWORD nThreadId = m_nThreadID;
    ResumeThread();
    return nThreadId;
}

CBeaconThread::~CBeaconThread() = default;

BOOL CBeaconThread::InitInstance()
{
    SetThreadName(GetCurrentThreadId(), u"Beacon thread");
    if (!m_socket.Create(m_nPort, SOCK_DGRAM, FD_ALL_EVENTS)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error creating Beacon Socket: %u", static_cast<unsigned>(GetLastError()));
        // Returning FALSE ends the thread without its message loop having run.
        return FALSE;
    }
    const DWORD dwTimeoutMs = 3000;
    // Only whole seconds are carried over: 3000 ms gives 3 s, and 3500 would give 3 s too.
    const timeval timeout{static_cast<time_t>(dwTimeoutMs / 1000), 0};
    m_socket.SetSockOpt(SO_RCVTIMEO, &timeout, sizeof timeout);
    return TRUE;
}

int CBeaconThread::ExitInstance()
{
    SetThreadName(GetCurrentThreadId(), u"");
    // Closed on the thread that created it, before the base class finishes the thread.
    m_socket.Close();
    return CWinThread::ExitInstance();
}
