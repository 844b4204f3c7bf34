// Connection life, handshake and line framing of CAsyncSocketEx.
#include "infra/sockets/asyncsocketex.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "infra/log/applog.h"
#include "infra/log/logfile.h"
#include "infra/sockets/heldposts.h"
#include "infra/sockets/listenerconnections.h"
#include "infra/sockets/socketsettings.h"
#include "platform/codepage.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "platform/sockerr.h"
#include "tevcmn/statictools.h"

namespace {
constexpr int c_nWorkBuffer = 1024;
}  // namespace

CAsyncSocketEx::CAsyncSocketEx(bool bDefaultEncryption, bool bDefaultCompression)
    : m_bDefaultEncryption(bDefaultEncryption), m_bDefaultCompression(bDefaultCompression)
{
    ResetState();
    m_pReceive.reset(new BYTE[c_nReceiveGrowth]);
    m_nCapacity = c_nReceiveGrowth;
    // The receive work buffer gets its full size because it is written into as raw memory, while
    // the send buffer only reserves room and starts empty.
    m_arrReceiveWork.resize(c_nWorkBuffer);
    m_arrSendWork.reserve(c_nWorkBuffer);
    CreateKeys(GetSocketSettings()->m_strPassPhrase);
    InitCompression(-1);
}

// The timer goes first because its callback holds a bare pointer to this object. An exception that
// left a destructor would end the process, so it is reported here and goes no further.
CAsyncSocketEx::~CAsyncSocketEx()
{
    try {
        KillHandshakeTimer();
        ReleaseListenerCount();
        ClearSendQueue();
        DestroyKeys();
        EndCompression();
    } catch (...) {
        if (CAppLog* pLog = GetAppLog())
            pLog->ReportCaughtError(__FILE__, __LINE__);
    }
}

// Brings the object back to its state before any handshake, so that one object can serve several
// connections in turn. The receive buffer keeps its capacity; only its contents are dropped.
void CAsyncSocketEx::ResetState()
{
    DropReceivedBytes();
    FreeForgottenLine();
    m_bLoggedOn = false;
    // With detection on, text counts as 16-bit until the first bytes arrive. With detection off,
    // the character width set earlier stays as it is.
    if (m_bDetectEncoding) {
        m_bEncodingDetected = false;
        m_bWideText = true;
        m_nCharWidth = 2;
    }
    m_bAccepted = false;
    m_bDialled = false;
    m_eHandshake = handshake_none;
    m_bHandshakeEnded = false;
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_bEncryption = m_bDefaultEncryption;
        m_bCompression = m_bDefaultCompression;
        m_bSendFailed = false;
    }
    m_bCloseRequested = false;
    m_pBlock.reset();
    m_nBlockExpected = 0;
    m_nBlockReceived = 0;
    m_bProtocolError = false;
    m_nRefusedLines = 0;
    m_nRefusedInRow = 0;
    m_bDispatchPending = false;
}

// The layers that an accepted connection announces in its CNPROP reply and uses from then on: by
// default encryption without compression.
void CAsyncSocketEx::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    bEncryption = true;
    bCompression = false;
}

BOOL CAsyncSocketEx::Create(UINT nSocketPort, int nSocketType, LONG lEvent, LPCTSTR lpszSocketAddress)
{
    InitCommandMap();
    ClearSendQueue();
    ResetState();
    if (!CAsyncSocket::Create(nSocketPort, nSocketType, lEvent, lpszSocketAddress))
        return FALSE;
    SetKeepAlive(60000, 1000);
    return TRUE;
}

// ---- handshake -------------------------------------------------------------------------------------

void CAsyncSocketEx::OnConnect(int nErrorCode)
{
    CAsyncSocket::OnConnect(nErrorCode);
    if (nErrorCode != 0)
        return;
    // The object holds a reference to itself while it is connected, so it lives on even when its
    // owner lets go. OnClose gives this reference up.
    m_pSelf = weak_from_this().lock();
    ASSERT(m_pSelf);  // a connection is owned through a shared pointer
    m_bAccepted = false;
    m_bDialled = true;
    m_bDetectEncoding = true;
    m_bEncodingDetected = false;
    CreateKeys(GetSocketSettings()->m_strPassPhrase);
    InitCompression(-1);
    OpenLogFiles();
    {
        CSingleLock lock(&m_csSend, TRUE);
        // Both ends begin with encryption on and compression off whatever their defaults are,
        // since neither knows the other's wishes before CNPROP has been exchanged.
        m_bEncryption = true;
        m_bCompression = false;
    }
    m_bHandshakeEnded = false;
    m_eHandshake = handshake_running;
    CString strIdentity;
    if (GetMachineIdentity(strIdentity))
        SendFormatted(u"CNPROP %s %s\r", FormatCurrentTime(), EncodeParameter(strIdentity));
    else
        SendFormatted(u"CNPROP %s\r", FormatCurrentTime());
    StartHandshakeTimer(GetSocketSettings()->m_dwConnectHandshakeMs);
}

// Prepares the new connection for the accepting side of the handshake, takes the platform's
// connection into it, then counts it against the listener's limits. On refusal or failure it
// returns FALSE with the handshake state back at none, and no self reference or timer has been set
// up.
BOOL CAsyncSocketEx::Accept(CAsyncSocket& rConnectedSocket, sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    auto* pNew = dynamic_cast<CAsyncSocketEx*>(&rConnectedSocket);
    if (!pNew)
        return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
    ASSERT(!pNew->weak_from_this().expired());  // a connection is owned through a shared pointer
    pNew->InitCommandMap();
    // Must come before the assignments below: ResetState clears m_bAccepted and puts the layers
    // back to the defaults.
    pNew->ResetState();
    pNew->m_bAccepted = true;
    pNew->OpenLogFiles();
    {
        CSingleLock lock(&pNew->m_csSend, TRUE);
        pNew->m_bEncryption = true;
        pNew->m_bCompression = false;
    }
    pNew->m_eHandshake = handshake_running;
    sockaddr_in addr{};
    int nAddrLen = sizeof addr;
    BOOL bAccepted = CAsyncSocket::Accept(*pNew, reinterpret_cast<sockaddr*>(&addr), &nAddrLen);
    if (lpSockAddr && bAccepted)
        std::memcpy(lpSockAddr, &addr, sizeof addr);
    CString strAddress = IPv4AddressText(addr);
    USHORT nPort = ntohs(addr.sin_port);
    if (bAccepted) {
        // Each connection costs memory and a share of the thread: a listener keeps a bounded number.
        if (!m_pListenerConnections)
            m_pListenerConnections = std::make_shared<CListenerConnections>();
        const auto pSettings = GetSocketSettings();
        CString strRefusal;
        // The connection is already accepted when it is counted, because the peer's address is
        // known only then; a refused one is closed at once. An empty refusal text means that this
        // refusal is not to be logged.
        if (!m_pListenerConnections->TryAdd(addr.sin_addr.s_addr, pSettings->m_nMaxConnectionsPerListener,
                                            pSettings->m_nMaxConnectionsPerAddress, strRefusal)) {
            pNew->Close();
            pNew->m_eHandshake = handshake_none;
            if (!strRefusal.IsEmpty())
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogWarning(u"Socket %s: connection from %s:%hu refused: %s", GetEndpointDescription(),
                                     strAddress, nPort, strRefusal);
            return FALSE;
        }
        // Sharing the counter object lets a connection hand back its share even after the listener
        // is gone. The two flags are separate because the share under the address can be returned
        // earlier, at logon, than the share of the listener's total.
        pNew->m_pCountedBy = m_pListenerConnections;
        pNew->m_nCountedAddress = addr.sin_addr.s_addr;
        pNew->m_bCounted = true;
        pNew->m_bCountedUnderAddress = true;
    }
    if (!bAccepted) {
        CString strLine;
        strLine.Format(u"SOCKET ACCEPT FAILED with error %d - IP Address: %s, Port: %hu", static_cast<int>(GetLastError()),
                       strAddress, nPort);
        pNew->LogInput(strLine);
        pNew->LogOutput(strLine);
        pNew->m_eHandshake = handshake_none;
        return FALSE;
    }
    CString strLine;
    strLine.Format(u"SOCKET ACCEPTED - IP Address: %s, Port: %hu", strAddress, nPort);
    pNew->LogInput(strLine);
    pNew->LogOutput(strLine);
    pNew->m_pSelf = pNew->weak_from_this().lock();
    pNew->StartHandshakeTimer(GetSocketSettings()->m_dwAcceptHandshakeMs);
    return TRUE;
}

// Handles every step of the handshake. The dialling side sends its time and perhaps its identity;
// the accepting side answers with time, encryption and compression, such as "CNPROP <time> 1 0";
// the dialling side acknowledges with a bare CNPROP. The argument count and m_bAccepted tell which
// step has arrived.
void CAsyncSocketEx::ProcessCommandCNPROP(CStringArray& arrArgs)
{
    const INT_PTR nCount = arrArgs.GetSize();
    if (m_bAccepted) {
        if (nCount == 0) {
            // After a time-out the state stays failed: the end of the handshake has already been
            // reported once as a failure, so a late acknowledgement does not report success.
            const bool bComplete = m_eHandshake != handshake_failed;
            if (bComplete)
                m_eHandshake = handshake_complete;
            // The time sync comes right after the acknowledgement, before a subclass's greeting.
            if (m_bTimeSyncSender)
                SendTimeSync();
            if (bComplete)
                EndHandshake(true);
            return;
        }
        SetPeerTime(arrArgs[0]);
        if (nCount >= 2)
            m_strPeerIdentity = arrArgs[1];
        else
            m_strPeerIdentity.Empty();
        bool bEncryption = true, bCompression = false;
        GetConnectionProperties(bEncryption, bCompression);
        // The reply still travels with the handshake's layers; everything after it uses the announced
        // ones, so no other thread's line may come between the reply and the switch.
        CSingleLock lock(&m_csSend, TRUE);
        CString strIdentity;
        // The identity is sent only to a peer that gave its own; any other peer gets the reply
        // with just three arguments.
        if (nCount >= 2 && GetMachineIdentity(strIdentity))
            SendFormatted(u"CNPROP %s %d %d %s\r", FormatCurrentTime(), bEncryption ? 1 : 0, bCompression ? 1 : 0,
                          EncodeParameter(strIdentity));
        else
            SendFormatted(u"CNPROP %s %d %d\r", FormatCurrentTime(), bEncryption ? 1 : 0, bCompression ? 1 : 0);
        m_bEncryption = bEncryption;
        m_bCompression = bCompression;
        return;
    }
    // A reply that is too short changes nothing: the handshake stays open until a full reply or
    // the timer ends it.
    if (nCount < 3)
        return;
    SetPeerTime(arrArgs[0]);
    {
        // The switch must come before the acknowledgement below, because the accepting side
        // changed its layers right after its reply and already expects the announced ones.
        CSingleLock lock(&m_csSend, TRUE);
        m_bEncryption = CStaticTools::ToBool(arrArgs[1]);
        m_bCompression = CStaticTools::ToBool(arrArgs[2]);
    }
    if (nCount >= 4)
        m_strPeerIdentity = arrArgs[3];
    else
        m_strPeerIdentity.Empty();
    // Sent before the state becomes complete, so SendLine leaves the acknowledgement out of the
    // output log like the other handshake lines.
    SendLine(u"CNPROP\r");
    m_eHandshake = handshake_complete;
    if (!m_bTimeSyncSender)
        SendTimeSync();
    EndHandshake(true);
}

void CAsyncSocketEx::StartHandshakeTimer(DWORD dwMilliseconds)
{
    KillHandshakeTimer();
    // On the process clock, so that a test clock runs the handshake's time-out.
    auto pTimer = std::make_unique<CClockTimerFd>();
    if (pTimer->GetFd() < 0)
        return;
    // The deadline is in nanoseconds. The cast comes before the multiplication because 5000 ms
    // already make 5,000,000,000, more than 32 bits hold.
    pTimer->SetDeadline(GetClockNs() + static_cast<int64_t>(dwMilliseconds) * 1000000);
    if (!GetCurrentEventLoop()->RegisterFd(pTimer->GetFd(), EPOLLIN, [this](int, uint32_t) { OnHandshakeTimer(); }))
        return;
    // Stored only once it is registered, so KillHandshakeTimer never unregisters a descriptor that
    // no loop knows. The thread is kept as well, since the descriptor must be removed from that
    // thread's loop.
    m_pHandshakeTimer = std::move(pTimer);
    m_dwTimerThread = GetCurrentThreadId();
}

void CAsyncSocketEx::KillHandshakeTimer()
{
    if (!m_pHandshakeTimer)
        return;
    // Taking the timer out of the member first makes a nested call return at once. The local keeps
    // the descriptor open until it is unregistered; closed earlier, its number could be reused and
    // the wrong registration removed.
    std::unique_ptr<CClockTimerFd> pTimer = std::move(m_pHandshakeTimer);
    const int nFd = pTimer->GetFd();
    CallWithThreadEventLoop(m_dwTimerThread, [nFd](CEventLoop& loop) { loop.UnregisterFd(nFd); });
}

// Ends a handshake that took too long without closing the connection: both layers go back to the
// defaults, as for a peer that does not speak CNPROP, and the end is reported as a failure.
void CAsyncSocketEx::OnHandshakeTimer()
{
    KillHandshakeTimer();
    if (m_eHandshake != handshake_running)
        return;
    m_eHandshake = handshake_failed;
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_bEncryption = m_bDefaultEncryption;
        m_bCompression = m_bDefaultCompression;
    }
    if (m_bAccepted) {
        DropReceivedBytes();
        sockaddr_in addr{};
        int nLen = sizeof addr;
        GetPeerName(reinterpret_cast<sockaddr*>(&addr), &nLen);
        CString strLine;
        strLine.Format(u"SOCKET handshake failed; reverted back to default settings - IP Address: %s, Port: %hu",
                       IPv4AddressText(addr), static_cast<USHORT>(ntohs(addr.sin_port)));
        LogInput(strLine);
        LogOutput(strLine);
    }
    // The handler behind EndHandshake may close the connection, and OnClose drops the self
    // reference; this copy keeps the object alive until the callback is done.
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    EndHandshake(false);
}

void CAsyncSocketEx::EndHandshake(bool bComplete)
{
    KillHandshakeTimer();
    // The flag is set before the handler runs, so OnHandshakeEnd is called at most once per
    // handshake, even when the handler itself leads back here.
    if (m_bHandshakeEnded)
        return;
    m_bHandshakeEnded = true;
    OnHandshakeEnd(bComplete);
}

// ---- receiving -------------------------------------------------------------------------------------

void CAsyncSocketEx::OnReceive(int nErrorCode)
{
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    ReadAndDispatch(nErrorCode);
}

int CAsyncSocketEx::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    // Called with no buffer, zero length and no flags, it fills the connection's own receive
    // buffer; that is how ReadAndDispatch calls it. Any other call goes straight to the platform.
    if (lpBuf || nBufLen != 0 || nFlags != 0)
        return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    return ReceiveIntoBuffer();
}

// Returns the number of bytes read, -1 when there is nothing to read at present, and 0 when the
// stream has ended or failed. Injected bytes, while set, take the place of the socket.
int CAsyncSocketEx::ReadPlatform(BYTE* pTarget, int nCapacity)
{
    if (m_pInjected) {
        if (m_nInjected <= 0)
            return -1;
        int n = std::min(nCapacity, m_nInjected);
        std::memcpy(pTarget, m_pInjected, static_cast<size_t>(n));
        m_pInjected += n;
        m_nInjected -= n;
        return n;
    }
    int n = CAsyncSocket::Receive(pTarget, nCapacity);
    if (n > 0)
        return n;
    if (n == SOCKET_ERROR && GetLastError() == WSAEWOULDBLOCK)
        return -1;
    return 0;
}

void CAsyncSocketEx::InjectReceivedBytes(const BYTE* pData, int nLength)
{
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    m_pInjected = pData;
    m_nInjected = nLength;
    m_bProtocolClosed = false;
    while (m_nInjected > 0 && !m_bProtocolClosed && !m_bPostsHeld) {
        const int nBefore = m_nInjected;
        ReadAndDispatch(0);
        // A connection that takes nothing more (closed before, or with no stream to read through) would
        // be asked again for ever; a real one gets no further readiness then.
        if (m_nInjected == nBefore)
            break;
    }
    m_pInjected = nullptr;
    m_nInjected = 0;
}

// Makes room behind the unread bytes by moving them to the front or by growing the buffer. True
// means that there is some room, not necessarily nMore bytes. With bReport set, a full buffer at
// the limit becomes a protocol error.
bool CAsyncSocketEx::EnsureReceiveRoom(int nMore, bool bReport)
{
    if (GetReceiveRoom() >= nMore)
        return true;
    const auto pSettings = GetSocketSettings();
    // A line, or a line with the payload a handler waits for, never needs more than this.
    const LONGLONG nLimit = std::min<LONGLONG>(static_cast<LONGLONG>(GetMaxLineLength()) + 2 +
                                                   (m_bWaitingForData && IsPeerTrusted() ? pSettings->m_nMaxBlockLength : 0),
                                               0x7FFFFFF0);
    const bool bMayGrow = m_nCapacity < nLimit;
    // Moving the fill to the front costs no more than the bytes consumed since the last move, so the
    // moves stay linear in the input; at the limit it is the only way left.
    if (m_nStart > 0 && (m_nStart >= m_nFill || !bMayGrow)) {
        std::memmove(m_pReceive.get(), m_pReceive.get() + m_nStart, static_cast<size_t>(m_nFill));
        m_nStart = 0;
        if (GetReceiveRoom() >= nMore || !bMayGrow)
            return GetReceiveRoom() > 0;
    }
    if (!bMayGrow) {
        // A buffer made larger than the limit (the first one is) still takes what fits.
        if (GetReceiveRoom() > 0)
            return true;
        if (bReport && !m_bProtocolError) {
            CString strReason;
            strReason.Format(u"ERROR - LINE TOO LONG (%d bytes without terminator, maximum %ld)", m_nFill,
                             GetMaxLineLength());
            SetProtocolError(strReason);
        }
        return false;
    }
    // Doubling: a long line costs a bounded number of copies per byte, however it arrives.
    LONGLONG nNew = std::max<LONGLONG>(static_cast<LONGLONG>(m_nCapacity) * 2, static_cast<LONGLONG>(m_nFill) + nMore);
    // A capacity of 8192 with a limit of 10002 grows to 10002, not to 16384. Only the unread bytes
    // are copied, so the new buffer starts at offset 0.
    nNew = std::min(nNew, nLimit);
    std::unique_ptr<BYTE[]> pNew(new BYTE[static_cast<size_t>(nNew)]);
    if (m_nFill > 0)
        std::memcpy(pNew.get(), m_pReceive.get() + m_nStart, static_cast<size_t>(m_nFill));
    m_pReceive = std::move(pNew);
    m_nCapacity = static_cast<int>(nNew);
    m_nStart = 0;
    return GetReceiveRoom() > 0;
}

void CAsyncSocketEx::DropReceivedBytes()
{
    m_nStart = 0;
    m_nFill = 0;
    m_nScanned = 0;
    ForgetWaitingLine();
}

// Marks the remembered line as gone but leaves its texts in place, because the handler that
// removes the line may still be reading them through references. FreeForgottenLine empties them
// after the handler has returned. The removal count tells DispatchBufferedLines that the buffer
// changed under a handler.
void CAsyncSocketEx::ForgetWaitingLine()
{
    ++m_nRemovals;
    m_waiting.nLine = -1;
    m_waiting.bText = false;
    m_waiting.bArgs = false;
}

// Does nothing while a line is still remembered or when no texts are held, so it can be called
// after every dispatch.
void CAsyncSocketEx::FreeForgottenLine()
{
    if (m_waiting.nLine >= 0 || !m_waiting.bHeld)
        return;
    m_waiting.bHeld = false;
    m_waiting.strCommand.Empty();
    m_waiting.strParameters.Empty();
    m_waiting.arrArgs.RemoveAll();
    m_waiting.pCopies.reset();
}

void CAsyncSocketEx::DiscardReceivedBytes()
{
    // Of 16-bit text a read may end inside a character; its first byte stays, else every later line
    // of the peer would start at an odd offset.
    bool bHalf = false;
    BYTE chLast = 0;
    for (;;) {
        if (m_nFill > 0) {
            // Keeps the parity of all bytes dropped, over several rounds of inflating. Dropping 3
            // and then 4 bytes leaves half a character, and the last byte stays; 3 and then 5 make
            // 8, and nothing stays.
            bHalf = bHalf != ((m_nFill & 1) != 0);
            chLast = GetReceivedData()[m_nFill - 1];
        }
        DropReceivedBytes();
        if (!m_bInflatePending || InflateReceived(nullptr, 0, false) <= 0)
            break;
    }
    if (bHalf && m_bWideText) {
        m_pReceive[0] = chLast;
        m_nFill = 1;
    }
}

namespace {
// UTF-16LE bytes, which need not be aligned for char16_t, into the text.
void AssignWide(CString& str, const BYTE* pBytes, int nBytes)
{
    std::u16string& s = str.str();
    // An odd last byte is left out: 7 bytes give 3 characters, and 6 bytes are copied.
    s.resize(static_cast<size_t>(nBytes / 2));
    std::memcpy(s.data(), pBytes, static_cast<size_t>(nBytes / 2) * 2);
}
}  // namespace

// Returns true when there are both a word and parameters; otherwise strParameters is left
// untouched. In 16-bit text "PING abc" is 16 bytes with the blank at offset 8, so the parameters
// are the 6 bytes from offset 10.
bool CAsyncSocketEx::SplitLine(const BYTE* pBuf, int nLine, CString& strCommand, CString& strParameters) const
{
    // The command word ends at the first blank; a blank in front makes the whole text the word.
    if (m_bWideText) {
        int nBlank = 0;
        // Reading the byte after nBlank stays inside the line because FindTerminator returns only
        // even offsets for 16-bit text.
        while (nBlank < nLine && (pBuf[nBlank] != ' ' || pBuf[nBlank + 1] != 0))
            nBlank += 2;
        const bool bSplit = nBlank > 0 && nBlank < nLine;
        AssignWide(strCommand, pBuf, bSplit ? nBlank : nLine);
        if (bSplit)
            AssignWide(strParameters, pBuf + nBlank + 2, nLine - nBlank - 2);
        return bSplit;
    }
    strCommand = CString(AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(nLine))));
    const int nBlank = strCommand.Find(u' ');
    if (nBlank <= 0)
        return false;
    // The parameters are copied out before the word is cut, since both come from the same string.
    strParameters = strCommand.Mid(nBlank + 1);
    strCommand.Truncate(nBlank);
    return true;
}

// Returns the byte offset of the next terminator from the start of the unread bytes, or -1.
// m_nScanned remembers how far the search got, so a long line arriving in small reads is not
// searched from its beginning each time.
int CAsyncSocketEx::FindTerminator()
{
    const BYTE* pBuf = GetReceivedData();
    int nFrom = std::min(m_nScanned, m_nFill);
    if (!m_bWideText) {
        const void* p = std::memchr(pBuf + nFrom, 0x0D, static_cast<size_t>(m_nFill - nFrom));
        if (!p) {
            m_nScanned = m_nFill;
            return -1;
        }
        m_nScanned = static_cast<int>(static_cast<const BYTE*>(p) - pBuf);
        return m_nScanned;
    }
    // Characters start at even offsets: a 0D byte inside another character is no terminator.
    nFrom &= ~1;
    while (nFrom < m_nFill) {
        const void* p = std::memchr(pBuf + nFrom, 0x0D, static_cast<size_t>(m_nFill - nFrom));
        if (!p)
            break;
        const int i = static_cast<int>(static_cast<const BYTE*>(p) - pBuf);
        // In the bytes 41 0D 0D 00 the 0D at offset 1 is the high half of a character and is
        // passed over; the one at offset 2, followed by 00, ends the line.
        if ((i & 1) == 0) {
            if (i + 1 >= m_nFill) {  // the 00 of the terminator may come with the next read
                m_nScanned = i;
                return -1;
            }
            if (pBuf[i + 1] == 0) {
                m_nScanned = i;
                return i;
            }
        }
        nFrom = i + 1;
    }
    // Rounded down so that a character of which only the first byte has arrived is looked at
    // again: with 5 bytes the next search starts at 4.
    m_nScanned = m_nFill & ~1;
    return -1;
}

LONG CAsyncSocketEx::GetMaxLineLength() const
{
    const auto pSettings = GetSocketSettings();
    // Until the peer is trusted the smaller of the two limits holds, so the limit before logon can
    // tighten the general one but never widen it.
    return IsPeerTrusted() ? pSettings->m_nMaxLineLength
                           : std::min(pSettings->m_nMaxLineLength, pSettings->m_nMaxLineLengthBeforeLogon);
}

// One round of reading: finish what was left over, read once, settle the encoding, dispatch the
// lines, and close if that brought up a fault. Faults are only noted during dispatch and acted on
// here, so that no handler has the connection closed beneath it by its own error. Returns the
// bytes read, 0 for an ended connection, or -1 when nothing was read.
int CAsyncSocketEx::ReadAndDispatch(int /*nErrorCode*/)
{
    if (m_bCloseRequested) {  // a sender gave up on the peer; closing is the owner's business
        CloseForFault();
        return 0;
    }
    if (m_bPostsHeld)
        return -1;  // the peer's bytes wait in the system until the held posts went through
    CHeldPosts::CHandlerScope scope(*this);
    if (m_bDispatchPending) {
        // Lines that stayed in the buffer while reading was held go first.
        m_bDispatchPending = false;
        if (!DispatchReceived() || m_bPostsHeld)
            return -1;
        if (m_bProtocolError || m_bCloseRequested) {
            CloseForFault();
            return 0;
        }
    }
    int nResult = Receive(nullptr, 0, 0);
    if (nResult <= 0) {
        // The read itself can raise the error, when the buffer is full at its limit and still
        // holds no terminator.
        if (m_bProtocolError)
            CloseForFault();
        return nResult;
    }
    m_nBytesReceived += static_cast<ULONGLONG>(nResult);
    if (m_bDetectEncoding && !m_bEncodingDetected) {
        if (m_nFill < 2 && !IsBlockPending())
            return nResult;  // one byte tells nothing yet
        // Commands begin with plain letters, so a zero second byte means 16-bit text: 43 00 is a
        // wide C, while 43 4E is CN in single bytes. The decision holds for the rest of the
        // connection.
        m_bWideText = m_nFill >= 2 && GetReceivedData()[1] == 0;
        m_nCharWidth = m_bWideText ? 2 : 1;
        m_bEncodingDetected = true;
    }
    if (!DispatchReceived())
        return nResult;  // after an exception of no known kind, as fast as possible
    if (m_bProtocolError || m_bCloseRequested)
        CloseForFault();
    return nResult;
}

// Dispatches what is already in the buffer without reading from the socket, and closes on a fault
// as ReadAndDispatch does.
void CAsyncSocketEx::DispatchHeldInput()
{
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    if (!DispatchReceived())
        return;
    if (m_bProtocolError || m_bCloseRequested)
        CloseForFault();
}

// Alternates between dispatching lines and inflating more input until neither yields anything, or
// a fault or a held post stops it. False comes only from an exception of unknown kind; faults are
// left in their flags for the caller.
bool CAsyncSocketEx::DispatchReceived()
{
    for (;;) {
        if (!DispatchBufferedLines())
            return false;
        if (!m_bInflatePending || m_bProtocolError || m_bCloseRequested || m_bPostsHeld)
            return true;
        // The lines just dispatched made room for what zlib still holds.
        const int nMore = InflateReceived(nullptr, 0, true);
        if (nMore <= 0)
            return true;
    }
}

void CAsyncSocketEx::HoldReading()
{
    if (m_bPostsHeld)
        return;
    m_bPostsHeld = true;
    if (m_hSocket != INVALID_SOCKET)
        PauseReceive();
}

void CAsyncSocketEx::ResumeReading()
{
    if (!m_bPostsHeld)
        return;
    // Cleared first, because ReadAndDispatch returns at once while it is set. The direct call is
    // needed for lines already in the buffer, for which the socket would signal no new readiness.
    m_bPostsHeld = false;
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    if (m_hSocket != INVALID_SOCKET)
        ResumeReceive();
    ReadAndDispatch(0);
}

// Hands each complete line to DispatchCommand while its bytes are still in the buffer. When a
// handler waits for more data the line stays there and is dispatched again later. Stops at a
// pending block, a missing terminator, a fault, a held post, or when the handler clears bContinue.
bool CAsyncSocketEx::DispatchBufferedLines()
{
    bool bContinue = true;
    while (bContinue) {
        if (IsBlockPending())
            break;
        const int nLine = FindTerminator();
        const BYTE* pBuf = GetReceivedData();
        if (nLine < 0) {
            if (m_bWaitingForData)
                break;
            const LONG nMax = GetMaxLineLength();
            if (m_nFill > nMax) {
                CString strReason;
                strReason.Format(u"ERROR - LINE TOO LONG (%d bytes without terminator, maximum %ld)", m_nFill, nMax);
                SetProtocolError(strReason);
            } else if (m_bWideText && (m_nFill & 1) && m_nFill >= 3 && pBuf[m_nFill - 2] == 0x0D && pBuf[m_nFill - 1] == 0) {
                // What arrived ends with a terminator at an odd offset: a 16-bit line of odd length,
                // which no removal can take as a whole number of characters. The buffer starts afresh;
                // like any refused line it is reported within the connection's budget.
                int nOdd = 1;
                // The search must end, since the condition above found a terminator at m_nFill -
                // 2, which is odd here. For 41 0D 00 nOdd stays 1, and 1 plus a character width of
                // 2 gives the 3 bytes reported.
                while (pBuf[nOdd] != 0x0D || pBuf[nOdd + 1] != 0)
                    nOdd += 2;
                if (NoteRefusedLine())
                    ResetForBadRemoval(static_cast<LONGLONG>(nOdd) + m_nCharWidth);
                else
                    DropReceivedBytes();
            }
            break;
        }
        CString strCommand;
        CString strParameters;
        bool bSplit = false;
        // A line dispatched again while its handler waits for data reuses the texts split the
        // first time, so a large payload arriving in many reads does not cost a conversion per
        // read.
        const bool bKept = m_bWaitingForData && m_waiting.bText && m_waiting.nLine == nLine;
        if (!bKept)
            bSplit = SplitLine(pBuf, nLine, strCommand, strParameters);
        // Past the budget a plainly refused line leaves no trace but its count.
        if (!m_bWaitingForData && m_eHandshake == handshake_complete && IsLogFileNameActive(m_strInputLogName) &&
            (m_nRefusedLines < static_cast<ULONG>(std::max<LONG>(0, GetSocketSettings()->m_nLoggedRefusedLines)) ||
             !IsWordRefused(strCommand)))
            LogInput(bSplit ? strCommand + u" " + MakeLoggableParameters(strCommand, strParameters, true) : strCommand);
        const CString& strWord = bKept ? m_waiting.strCommand : strCommand;
        const CString& strText = bKept ? m_waiting.strParameters : strParameters;
        const ULONG nRemovals = m_nRemovals;
        bContinue = true;
        try {
            DispatchCommand(static_cast<UINT>(nLine), strWord, strText, bContinue);
        } catch (const std::exception& e) {
            if (NoteRefusedLine())
                OnCommandException(strWord, MakeLoggableParameters(strWord, strText, true), CString::FromUtf8(e.what()));
            // After an exception it is unknown how much of its input the handler had taken, so
            // everything received goes rather than a payload being read as commands.
            DiscardReceivedBytes();
        } catch (...) {
            if (NoteRefusedLine())
                OnCommandException(strWord, MakeLoggableParameters(strWord, strText, true), CString());
            DiscardReceivedBytes();
            FreeForgottenLine();
            return false;
        }
        // The texts are kept only if the handler removed nothing. After a removal the same offset
        // could belong to a different line, and the old texts would be taken for it.
        if (m_bWaitingForData && !bKept && nRemovals == m_nRemovals) {
            m_waiting.nLine = nLine;
            m_waiting.strCommand = std::move(strCommand);
            m_waiting.strParameters = std::move(strParameters);
            m_waiting.bText = true;
            m_waiting.bHeld = true;
        }
        FreeForgottenLine();
        if (m_bProtocolError || m_bCloseRequested)
            break;
        if (m_bPostsHeld) {
            // A post waits for room: the rest of the buffer waits with it.
            m_bDispatchPending = true;
            break;
        }
    }
    return true;
}

void CAsyncSocketEx::ResetForBadRemoval(LONGLONG nCount)
{
    CString strText;
    strText.Format(u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove %ld/%ld bytes). Resetting socket data ...",
                   static_cast<LONG>(nCount), static_cast<LONG>(m_nFill));
    LogInput(strText);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Socket %s: %s", GetEndpointDescription(), strText);
    DropReceivedBytes();
}

// Takes a line and its terminator off the front and returns the number of bytes left. A line of 10
// bytes removes 12 in 16-bit text and 11 in single-byte text. A count beyond the buffer empties it
// instead. The sum is 64-bit so that a huge length cannot wrap.
int CAsyncSocketEx::RemoveReceivedBytes(int nLineLength)
{
    LONGLONG nCount = static_cast<LONGLONG>(nLineLength) + m_nCharWidth;
    if (nLineLength < 0 || nCount > m_nFill) {
        ResetForBadRemoval(nCount);
        return 0;
    }
    m_nStart += static_cast<int>(nCount);
    m_nFill -= static_cast<int>(nCount);
    // The scan position and the remembered line are offsets from the old start and mean nothing
    // after the move.
    m_nScanned = 0;
    ForgetWaitingLine();
    if (m_nFill == 0)
        m_nStart = 0;
    return m_nFill;
}

// Only the first reason is kept, since later errors tend to follow from it. Closing is left to the
// caller of the dispatch.
void CAsyncSocketEx::SetProtocolError(const CString& strReason)
{
    if (m_bProtocolError)
        return;
    m_bProtocolError = true;
    m_strProtocolError = strReason;
}

void CAsyncSocketEx::CloseForFault()
{
    if (m_bProtocolError) {
        m_bProtocolError = false;
        LogInputFormatted(u"%s. Closing connection.", m_strProtocolError);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"Socket %s: %s. Closing connection.", GetEndpointDescription(), m_strProtocolError);
    }
    m_bCloseRequested = false;
    // Tells InjectReceivedBytes to stop feeding a connection that was closed for a fault.
    m_bProtocolClosed = true;
    ReportUnloggedRefusals();  // while the endpoint can still be named
    Close();
    // Called directly so that a close from this side goes through the same clean-up as one by the
    // peer.
    OnClose(0);
}

// ---- closing ---------------------------------------------------------------------------------------

void CAsyncSocketEx::OnClose(int nErrorCode)
{
    KillHandshakeTimer();
    if (m_bCompression) {
        double dIn = GetReceiveCompressionRatio();
        double dOut = GetSendCompressionRatio();
        LogInputFormatted(u"SOCKET CLOSED (error %d) - Received (uncompressed): %s, Received (compressed): %s, Compression ratio: %ld:1",
                          nErrorCode, CStaticTools::FormatBytes(GetReceivedBytes(false)),
                          CStaticTools::FormatBytes(GetReceivedBytes(true)), static_cast<LONG>(dIn));
        LogOutputFormatted(u"SOCKET CLOSED (error %d) - Sent (uncompressed): %s, Sent (compressed): %s, Compression ratio: %ld:1",
                           nErrorCode, CStaticTools::FormatBytes(GetSentBytes(false)),
                           CStaticTools::FormatBytes(GetSentBytes(true)), static_cast<LONG>(dOut));
    } else {
        LogInputFormatted(u"SOCKET CLOSED (error %d) - Received: %s", nErrorCode,
                          CStaticTools::FormatBytes(GetReceivedBytes(false)));
        LogOutputFormatted(u"SOCKET CLOSED (error %d) - Sent: %s", nErrorCode,
                           CStaticTools::FormatBytes(GetSentBytes(false)));
    }
    ReportUnloggedRefusals();
    ReleaseListenerCount();
    m_bPostsHeld = false;
    m_bDispatchPending = false;
    m_bLoggedOn = false;
    m_eHandshake = handshake_none;
    m_nBytesReceived = 0;
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_nBytesSent = 0;
    }
    ClearSendQueue();
    DestroyKeys();
    EndCompression();
    if (m_pInputLog)
        m_pInputLog->Flush();
    if (m_pOutputLog)
        m_pOutputLog->Flush();
    CAsyncSocket::OnClose(nErrorCode);
    // Released when this returns: when nobody else holds the object, that frees it.
    std::shared_ptr<CAsyncSocketEx> pSelf = std::move(m_pSelf);
}

void CAsyncSocketEx::ReportUnloggedRefusals()
{
    const ULONG nLogged = static_cast<ULONG>(std::max<LONG>(0, GetSocketSettings()->m_nLoggedRefusedLines));
    if (m_nRefusedLines > nLogged) {
        CString strText;
        strText.Format(u"ERROR - %lu FURTHER REFUSED LINES NOT LOGGED", m_nRefusedLines - nLogged);
        LogInput(strText);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Socket %s: %s", GetEndpointDescription(), strText);
    }
    // Zeroing the counts makes a second call silent: closing paths report before Close, and
    // OnClose calls this again. With 25 refused lines and 20 logged, the first call reports 5.
    m_nRefusedLines = 0;
    m_nRefusedInRow = 0;
}

void CAsyncSocketEx::ReleaseListenerCount()
{
    // The exchange lets only one caller see true, so each share is returned once, even if logon
    // and closing happen at the same time. m_pCountedBy is used only when a flag was set, that is,
    // after it was assigned.
    if (m_bCountedUnderAddress.exchange(false))
        m_pCountedBy->RemoveFromAddress(m_nCountedAddress);
    if (m_bCounted.exchange(false))
        m_pCountedBy->Remove();
}

void CAsyncSocketEx::SetLoggedOn(bool bLoggedOn)
{
    m_bLoggedOn = bLoggedOn;
    // A logged-on connection no longer counts towards its address's limit but still counts towards
    // the listener's total. Logging off does not count it under the address again.
    if (bLoggedOn && m_bCountedUnderAddress.exchange(false))
        m_pCountedBy->RemoveFromAddress(m_nCountedAddress);
}

void CAsyncSocketEx::CloseConnection()
{
    if (m_nCloseMessage != 0 && GetOwnerThreadId() != 0 && GetCurrentThreadId() != GetOwnerThreadId()) {
        // The message carries the serial instead of a pointer: if the connection is gone by the
        // time the owner thread handles it, CloseSocketBySerial finds nothing and does nothing.
        if (PostThreadMessage(GetOwnerThreadId(), m_nCloseMessage, static_cast<WPARAM>(GetSerial()), 0))
            return;
    }
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    ReportUnloggedRefusals();
    Close();
    OnClose(0);
}

void CAsyncSocketEx::CloseSocketBySerial(ULONGLONG nSerial)
{
    auto* pSocket = dynamic_cast<CAsyncSocketEx*>(CAsyncSocket::LookupSerial(nSerial));
    if (pSocket)
        pSocket->CloseConnection();
}

// ---- sending text ----------------------------------------------------------------------------------

void CAsyncSocketEx::SendLine(const CString& strText)
{
    if (m_eHandshake == handshake_complete && IsLogFileNameActive(m_strOutputLogName)) {
        const int nBlank = strText.Find(u' ');
        if (nBlank > 0)
            LogOutput(strText.Left(nBlank + 1) +
                      MakeLoggableParameters(strText.Left(nBlank), strText.Mid(nBlank + 1), false));
        else
            LogOutput(strText);
    }
    if (m_bWideText) {
        // SendBytes takes bytes, and each UTF-16 unit is two of them.
        SendBytes(strText.GetString(), strText.GetLength() * 2);
        return;
    }
    std::string strBytes = Utf16ToAnsi(strText.view());
    SendBytes(strBytes.data(), static_cast<int>(strBytes.size()));
}

void CAsyncSocketEx::SendFormattedV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strText;
    strText.FormatV(pszFormat, args);
    SendLine(strText);
}
