/*
 * Runs the command channel to the telephony server, from connecting to closing, and ties each
 * command word to its handler. The first socket fills a command map shared by the class, combining
 * the table of words with the handler lists below. After the handshake the socket sends its
 * greeting; the STARTS reply either records a refusal or marks the socket as logged on and
 * started, and may open the file channel. Later lines pass through DispatchCommand, which times
 * them, to handlers that mostly hand the parsed numbers to the host. Owner and host can both be
 * null, so they are checked before use.
 */
#include "server/telephony/kvsocket.h"

#include <mutex>

#include "infra/log/applog.h"
#include "platform/lasterror.h"
#include "platform/timeutil.h"
#include "tevcmn/statictools.h"
#include "server/telephony/kvcommandtable.h"
#include "server/telephony/vocatrasocketthread.h"

// Shared by all sockets of the class, so it must hold nothing that belongs to one connection.
CSocketCommandMap CKvSocket::s_commandMap;

namespace {

// The first is reported after an accepted start that carries a warning; the others are the refusal
// texts for code 1, code 2 and codes without a case of their own.
constexpr UINT c_nIdStartsWarning = 62965;
constexpr UINT c_nIdRefused1 = 62596;
constexpr UINT c_nIdRefused2 = 62595;
constexpr UINT c_nIdRefusedOther = 61414;

// The system's English texts of the connect failures a telephony server's host can cause.
CString SocketErrorText(int nCode)
{
    // Windows socket error numbers: 10060 timed out, 10061 refused, 10065 host unreachable, 10051
    // network unreachable.
    switch (nCode) {
    case 10060:
        return u"A connection attempt failed because the connected party did not properly respond after a period "
               u"of time, or established connection failed because connected host has failed to respond.";
    case 10061:
        return u"No connection could be made because the target machine actively refused it.";
    case 10065:
        return u"A socket operation was attempted to an unreachable host.";
    case 10051:
        return u"A socket operation was attempted to an unreachable network.";
    default:
        return u"Unknown error.";
    }
}

// Ten seconds hold until the first command is dispatched. If that command finds no host, they hold
// for the rest of the process, as the flag lets the setting be read only once.
DWORD g_dwSlowWarning = 10000;
std::once_flag g_slowWarningOnce;

using PfnList = void (CKvSocket::*)(CStringArray&);
using PfnText = void (CKvSocket::*)(const CString&);
using PfnPayload = void (CKvSocket::*)(CStringArray&, UINT, bool&);

struct SListHandler {
    const char16_t* pszWord;
    PfnList pfn;
};
// Words of the table without an entry here are accepted and ignored, or still to come.
constexpr SListHandler c_arrListHandlers[] = {
    {u"STARTS", &CKvSocket::ProcessCommandSTARTS}, {u"NOSESS", &CKvSocket::ProcessCommandNOSESS},
    {u"NEWSES", &CKvSocket::ProcessCommandNEWSES}, {u"NEWCID", &CKvSocket::ProcessCommandNEWSES},
    {u"AUTDIA", &CKvSocket::ProcessCommandAUTDIA}, {u"NOTDIA", &CKvSocket::ProcessCommandAUTDIA},
    {u"PDLGNN", &CKvSocket::ProcessCommandPDLGNN}, {u"AGSTAT", &CKvSocket::ProcessCommandAGSTAT},
    {u"AGASOU", &CKvSocket::ProcessCommandAGASOU}, {u"AGASIN", &CKvSocket::ProcessCommandAGASIN},
    {u"AGASKI", &CKvSocket::ProcessCommandAGASKI}, {u"AREQOU", &CKvSocket::ProcessCommandAREQOU},
    {u"AREQKI", &CKvSocket::ProcessCommandAREQKI}, {u"ALOGON", &CKvSocket::ProcessCommandALOGON},
    {u"SULOON", &CKvSocket::ProcessCommandSULOON}, {u"ENDSES", &CKvSocket::ProcessCommandENDSES},
    {u"RELLOC", &CKvSocket::ProcessCommandRELLOC}, {u"RELAPR", &CKvSocket::ProcessCommandRELAPR},
    {u"STAINT", &CKvSocket::ProcessCommandSTAINT}, {u"MANDIA", &CKvSocket::ProcessCommandMANDIA},
    {u"DIALBR", &CKvSocket::ProcessCommandDIALBR}, {u"TRACAL", &CKvSocket::ProcessCommandTRACAL},
    {u"CALACK", &CKvSocket::ProcessCommandCALACK}, {u"PDLRES", &CKvSocket::ProcessCommandPDLRES},
    {u"LMANDI", &CKvSocket::ProcessCommandLMANDI}, {u"REJCAL", &CKvSocket::ProcessCommandREJCAL},
    {u"DISCAG", &CKvSocket::ProcessCommandDISCAG}, {u"STARES", &CKvSocket::ProcessCommandSTARES},
    {u"STALIS", &CKvSocket::ProcessCommandSTALIS}, {u"PDSTAT", &CKvSocket::ProcessCommandPDSTAT},
    {u"PDCSTA", &CKvSocket::ProcessCommandPDCSTA}, {u"ONHOLD", &CKvSocket::ProcessCommandONHOLD},
    {u"TAKBAC", &CKvSocket::ProcessCommandTAKBAC}, {u"NEXCAL", &CKvSocket::ProcessCommandNEXCAL},
    {u"TAKCAL", &CKvSocket::ProcessCommandTAKCAL}, {u"REQMAN", &CKvSocket::ProcessCommandREQMAN},
    {u"CONADD", &CKvSocket::ProcessCommandCONADD}, {u"QRESTA", &CKvSocket::ProcessCommandQRESTA},
    {u"QREEND", &CKvSocket::ProcessCommandQREEND}, {u"PLSSTA", &CKvSocket::ProcessCommandPLSSTA},
    {u"PLSEND", &CKvSocket::ProcessCommandPLSEND}, {u"BLITRA", &CKvSocket::ProcessCommandBLITRA},
    {u"CALLOU", &CKvSocket::ProcessCommandCALLOU}, {u"CATDIA", &CKvSocket::ProcessCommandCATDIA},
    {u"SUPDIA", &CKvSocket::ProcessCommandSUPDIA}, {u"LISPAR", &CKvSocket::ProcessCommandLISPAR},
    {u"LISPRI", &CKvSocket::ProcessCommandLISPRI}, {u"LISSTO", &CKvSocket::ProcessCommandLISSTO},
    {u"STAKIN", &CKvSocket::ProcessCommandSTAKIN}, {u"LISTIN", &CKvSocket::ProcessCommandLISTIN},
    {u"LISAGE", &CKvSocket::ProcessCommandLISAGE}, {u"RECLIS", &CKvSocket::ProcessCommandRECLIS},
    {u"RECCAL", &CKvSocket::ProcessCommandRECCAL}, {u"RECEND", &CKvSocket::ProcessCommandRECEND},
    {u"RECANN", &CKvSocket::ProcessCommandRECANN}, {u"STARTP", &CKvSocket::ProcessCommandSTARTP},
    {u"STORTP", &CKvSocket::ProcessCommandSTORTP}, {u"SAQURE", &CKvSocket::ProcessCommandSAQURE},
    {u"GEQURE", &CKvSocket::ProcessCommandGEQURE}, {u"CAOUEN", &CKvSocket::ProcessCommandCAOUEN},
    {u"CALLME", &CKvSocket::ProcessCommandCALLME}, {u"DELALA", &CKvSocket::ProcessCommandDELALA},
};
// These words get the ignoring handler whatever the list above says, because MakeCommand looks
// here last.
constexpr const char16_t* c_arrIgnoredLists[] = {u"PDLSTA", u"PDLSTO", u"REQPAU", u"CREQPA", u"ENDPAU",
                                                 u"SULOOF", u"RELROU", u"RELPRO", u"RELWEB", u"RELTZM"};

// Makes the map entry for one row of the table. The type of the handler pointer picks the
// constructor, so a row's kind must match the signature of its handler.
CSocketCommand MakeCommand(const SKvCommandRow& row)
{
    const CString strWord(row.pszWord);
    // Both lists are named because a conditional expression cannot take braces, and because the
    // numbers behind an initializer_list live only as long as the original list, here until the
    // function returns.
    const std::initializer_list<int> counts = {row.nCount};
    const std::initializer_list<int> none = {};
    // A row without a check holds the count -1, which must not be taken for a number to compare
    // with; such a row passes the empty list.
    const bool bCheck = row.nCheck != CSocketCommand::check_none;
    switch (row.eKind) {
    case EKvHandlerKind::text: {
        // A text word without a branch below is accepted and ignored.
        PfnText pfn = &CKvSocket::ProcessCommandIgnoredText;
        if (strWord == u"BEATRE")
            pfn = &CKvSocket::ProcessCommandBEATRE;
        else if (strWord == u"STATIS")
            pfn = &CKvSocket::ProcessCommandSTATIS;
        else if (strWord == u"ENDBRC")
            pfn = &CKvSocket::ProcessCommandENDBRC;
        else if (strWord == u"ADDALA")
            pfn = &CKvSocket::ProcessCommandADDALA;
        else if (strWord == u"NEWALA")
            pfn = &CKvSocket::ProcessCommandNEWALA;
        // The handler gets the parameters as one text, so the row's check and count are not used.
        return CSocketCommand(pfn, row.bRequiresLogon);
    }
    case EKvHandlerKind::list_payload: {
        // Every payload word other than BDSTAT goes to the DSTATI handler, so a new payload word
        // needs a branch of its own here.
        const PfnPayload pfn = strWord == u"BDSTAT" ? &CKvSocket::ProcessCommandBDSTAT : &CKvSocket::ProcessCommandDSTATI;
        return CSocketCommand(pfn, row.bRequiresLogon, row.nCheck, bCheck ? counts : none);
    }
    case EKvHandlerKind::list:
        break;
    }
    // The default accepts the line and does nothing, so a word can stand in the table before its
    // handler exists. The search does not stop at a match: if a word were listed twice, the later
    // entry would win.
    PfnList pfn = &CKvSocket::ProcessCommandPending;
    for (const SListHandler& handler : c_arrListHandlers)
        if (strWord == handler.pszWord)
            pfn = handler.pfn;
    for (const char16_t* psz : c_arrIgnoredLists)
        if (strWord == psz)
            pfn = &CKvSocket::ProcessCommandIgnored;
    return CSocketCommand(pfn, row.bRequiresLogon, row.nCheck, bCheck ? counts : none);
}

}  // namespace

DWORD GetKvSlowProcessingWarningTime() { return g_dwSlowWarning; }

CKvSocket::CKvSocket(CVocatraSocketThread* pOwner) : CAsyncSocketEx(false, false), m_pOwner(pOwner)
{
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"Vocatra";
    // The peer's text form is fixed here and again in OnConnect; both places must stay alike.
    m_nCloseMessage = WM_VOCATRA_SOCKET_CLOSE;
    // The telephony server speaks 8-bit text only.
    m_bDetectEncoding = false;
    m_bWideText = false;
    m_nCharWidth = 1;
}

CKvSocket::~CKvSocket() = default;

void CKvSocket::InitCommandMap()
{
    // Each socket may call this, but the map is filled once. The base class's commands are copied
    // first, so that a row of the table with the same word replaces the base's entry.
    s_commandMap.FillOnce([this](CSocketCommandMap& map) {
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        for (const SKvCommandRow& row : GetKvCommandTable())
            map.SetAt(row.pszWord, MakeCommand(row));
    });
}

BOOL CKvSocket::CreateSocket()
{
    // Cleared before a new attempt, so that other threads do not take an earlier start for the
    // state of this connection.
    m_bStarted = false;
    return Create(0, SOCK_STREAM, FD_ALL_EVENTS, nullptr);
}

BOOL CKvSocket::ConnectToServer()
{
    IVocatraLinkHost* pHost = m_pOwner ? m_pOwner->GetHost() : nullptr;
    // FALSE here means that no attempt was made, so no OnConnect follows, unlike the FALSE of a
    // connect still under way.
    if (!pHost)
        return FALSE;
    return Connect(pHost->GetVocatraHost(), pHost->GetVocatraPort());
}

void CKvSocket::OnConnect(int nErrorCode)
{
    CAsyncSocketEx::OnConnect(nErrorCode);
    // The base detects the text width of a connection it made; this peer's is fixed.
    m_bDetectEncoding = false;
    m_bWideText = false;
    m_nCharWidth = 1;
    // 10035 is the Windows code for an operation that would block: the connect is still pending
    // and has not failed.
    if (nErrorCode == 0 || nErrorCode == 10035)
        return;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Connection with Vocatra failed: error %ld: %s", static_cast<long>(nErrorCode),
                       SocketErrorText(nErrorCode));
}

// The greeting waits for the end of the connection-properties exchange, so that it travels with the
// layers both ends agreed on.
void CKvSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    IVocatraLinkHost* pHost = m_pOwner ? m_pOwner->GetHost() : nullptr;
    if (!pHost)
        return;
    // The identity is encoded because blanks separate the parameters. The peer can answer with
    // code 4 when the two sides do not use the same database.
    SendFormatted(u"STARTS %d %d %s %ld %ld %ld\r", static_cast<int>(pHost->GetQelId()), 10,
                  EncodeParameter(pHost->GetDatabaseIdentity()), static_cast<long>(pHost->GetMaxStatisticsCallId()),
                  static_cast<long>(pHost->GetMaxStatisticsSessionId()),
                  static_cast<long>(pHost->GetMaxStatisticsSupervisorSessionId()));
}

void CKvSocket::OnClose(int nErrorCode)
{
    // The socket holds a reference to itself until it is closed. This copy keeps the object alive
    // while the owner may let go of it and m_pSelf is reset below; without it the remaining lines
    // could run on a deleted object.
    std::shared_ptr<CKvSocket> pKeep = m_pSelf;
    if (m_pOwner)
        m_pOwner->OnSocketClosed(this);
    m_bStarted = false;
    CAsyncSocketEx::OnClose(nErrorCode);
    m_pSelf.reset();
}

bool CKvSocket::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                bool& bContinue)
{
    // The setting is read at the first command because it takes a host to ask; call_once keeps
    // sockets on several threads from reading it twice.
    std::call_once(g_slowWarningOnce, [this] {
        if (m_pOwner && m_pOwner->GetHost())
            g_dwSlowWarning = m_pOwner->GetHost()->GetSlowProcessingWarningTime();
    });
    const ULONGLONG nStart = GetTickCount64();
    const bool bResult = CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    // The time covers the whole handler, including any wait inside it. A command that takes
    // exactly the limit is not logged: with 10000, logging begins at 10001 ms.
    if (nElapsed > g_dwSlowWarning)
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Vocatra command %s takes %llu ms", strCommand, nElapsed);
    return bResult;
}

// Logs and records why the start was refused. It does not close the connection; it leaves the
// result for whoever reads the two fields.
void CKvSocket::Refuse(const CString& strText)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"Vocatra Socket error %s.", strText);
    if (m_pOwner) {
        // Flag and text change under one lock, so a thread that sees the flag also finds the
        // matching text. Without an owner there is no lock to take.
        CSingleLock lock(&m_pOwner->GetSocketLock(), TRUE);
        m_bConnectError = true;
        m_strConnectErrorText = strText;
    } else {
        m_bConnectError = true;
        m_strConnectErrorText = strText;
    }
}

// The second parameter decides: 0 accepts and any other code refuses. A refusal returns early, so
// the socket is neither logged on nor started.
void CKvSocket::ProcessCommandSTARTS(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = m_pOwner ? m_pOwner->GetHost() : nullptr;
    const long nCode = CStaticTools::ToLong(arrArgs[1]);
    // Without a host the text is empty, but the refusal is still recorded.
    auto text = [&](UINT nId) { return pHost ? pHost->GetMessageText(nId) : CString(); };
    switch (nCode) {
    case 0:
        break;
    case 1:
        Refuse(text(c_nIdRefused1));
        return;
    case 2:
        Refuse(text(c_nIdRefused2));
        return;
    case 4:
        Refuse(u"QEL and Vocatra are not connected to the same database, or the database server is not running (yet).");
        return;
    default:
        Refuse(text(c_nIdRefusedOther));
        return;
    }
    // Words whose table row requires a logon are meant to pass from here on; m_bStarted tells
    // other threads the same.
    SetLoggedOn(true);
    m_bStarted = true;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogInfo(u"Connected to Vocatra.");
    // The number of parameters decides what is read. With exactly three, a third of 1 reports the
    // warning; with four, the third is not looked at and the fourth goes to the file channel, so
    // "STARTS 1 0 0 5000" passes on 5000.
    if (arrArgs.GetSize() == 3 && CStaticTools::ToLong(arrArgs[2]) == 1 && pHost)
        pHost->ReportErrorId(c_nIdStartsWarning);
    if (arrArgs.GetSize() == 4 && m_pOwner)
        m_pOwner->StartFileChannel(static_cast<int>(CStaticTools::ToLong(arrArgs[3])));
}

void CKvSocket::ProcessCommandNOSESS(CStringArray& /*arrArgs*/)
{
    // Before the logon this notice is no surprise and is ignored. After it the two ends disagree
    // about the session, and closing the connection settles that.
    if (!IsLoggedOn())
        return;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"COMMAND NOSESS received while we should be authenticated. Disconnecting socket to Vocatra...");
    CloseConnection();
}

void CKvSocket::ProcessCommandBEATRE(const CString& /*strParameters*/)
{
    // Only the owner's current socket answers. One that has been replaced closes itself instead of
    // keeping an old connection alive with heartbeats.
    if (m_pOwner && m_pOwner->IsCurrentSocket(this))
        SendLine(u"HBEATS\r");
    else
        CloseConnection();
}

// Serves NEWSES and NEWCID, the answers to requests made through the owner. The first parameter
// names the request and the rest is its reply: "NEWSES 17 204" completes request 17 with the
// single text "204". With no further parameters the reply is empty.
void CKvSocket::ProcessCommandNEWSES(CStringArray& arrArgs)
{
    const LONG nId = CStaticTools::ToLong(arrArgs[0]);
    CStringArray arrReply;
    for (INT_PTR i = 1; i < arrArgs.GetSize(); ++i)
        arrReply.Add(arrArgs[i]);
    if (m_pOwner)
        m_pOwner->CompleteRequest(nId, arrReply);
}

IVocatraLinkHost* CKvSocket::Host() const
{
    return m_pOwner ? m_pOwner->GetHost() : nullptr;
}

// The word itself is not passed on, so the host sees AUTDIA and NOTDIA only through the four
// numbers. The last one is cut to 16 bits.
void CKvSocket::ProcessCommandAUTDIA(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost)
        return;
    pHost->OnResultDial(CStaticTools::ToLong(arrArgs[0]), CStaticTools::ToLong(arrArgs[1]),
                        CStaticTools::ToLong(arrArgs[2]), static_cast<SHORT>(CStaticTools::ToLong(arrArgs[3])));
}

void CKvSocket::ProcessCommandPDLGNN(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = m_pOwner ? m_pOwner->GetHost() : nullptr;
    // When the host declines, or there is none, the line is only noted in the log; the telephony
    // server gets no answer from here.
    if (pHost && pHost->OnPredictiveContactRequest(CStaticTools::ToLong(arrArgs[0]), CStaticTools::ToLong(arrArgs[1]),
                                                   CStaticTools::ToLong(arrArgs[2])))
        return;
    LogInput(u"Message 'PDLGNN' not processed");
}

// The empty body is intended: having a handler is what makes the word a known one, and its
// parameters are dropped.
void CKvSocket::ProcessCommandIgnored(CStringArray& /*arrArgs*/) {}

// The same for words whose parameters arrive as one text, which need this other signature.
void CKvSocket::ProcessCommandIgnoredText(const CString& /*strParameters*/) {}
