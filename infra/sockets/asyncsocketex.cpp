// Connection life, handshake and line framing of CAsyncSocketEx.
#include "infra/sockets/asyncsocketex.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstring>
#include <exception>

#include "infra/log/applog.h"
#include "infra/log/logfile.h"
#include "infra/sockets/socketsettings.h"
#include "platform/codepage.h"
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
    m_arrReceiveWork.resize(c_nWorkBuffer);
    m_arrSendWork.reserve(c_nWorkBuffer);
    CreateKeys(GetSocketSettings()->m_strPassPhrase);
    InitCompression(-1);
}

CAsyncSocketEx::~CAsyncSocketEx()
{
    try {
        KillHandshakeTimer();
        ClearSendQueue();
        DestroyKeys();
        EndCompression();
    } catch (...) {
        if (CAppLog* pLog = GetAppLog())
            pLog->ReportCaughtError(__FILE__, __LINE__);
    }
}

void CAsyncSocketEx::ResetState()
{
    m_nFill = 0;
    m_bLoggedOn = false;
    if (m_bDetectEncoding) {
        m_bEncodingDetected = false;
        m_bWideText = true;
        m_nCharWidth = 2;
    }
    m_bAccepted = false;
    m_eHandshake = handshake_none;
    m_bHandshakeEnded = false;
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_bEncryption = m_bDefaultEncryption;
        m_bCompression = m_bDefaultCompression;
    }
    m_pBlock.reset();
    m_nBlockExpected = 0;
    m_nBlockReceived = 0;
    m_bOverflow = false;
}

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
    m_pSelf = weak_from_this().lock();
    m_bAccepted = false;
    m_bDetectEncoding = true;
    m_bEncodingDetected = false;
    CreateKeys(GetSocketSettings()->m_strPassPhrase);
    InitCompression(-1);
    OpenLogFiles();
    {
        CSingleLock lock(&m_csSend, TRUE);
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

BOOL CAsyncSocketEx::Accept(CAsyncSocket& rConnectedSocket, sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    auto* pNew = dynamic_cast<CAsyncSocketEx*>(&rConnectedSocket);
    if (!pNew)
        return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
    pNew->InitCommandMap();
    pNew->ResetState();
    pNew->m_bAccepted = true;
    pNew->m_nHoldCount.fetch_add(1);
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
    if (!bAccepted) {
        CString strLine;
        strLine.Format(u"SOCKET ACCEPT FAILED with error %d - IP Address: %s, Port: %hu", static_cast<int>(GetLastError()),
                       strAddress, nPort);
        pNew->LogInput(strLine);
        pNew->LogOutput(strLine);
        pNew->m_eHandshake = handshake_none;
        pNew->m_nHoldCount.fetch_sub(1);
        return FALSE;
    }
    CString strLine;
    strLine.Format(u"SOCKET ACCEPTED - IP Address: %s, Port: %hu", strAddress, nPort);
    pNew->LogInput(strLine);
    pNew->LogOutput(strLine);
    pNew->m_pSelf = pNew->weak_from_this().lock();
    pNew->StartHandshakeTimer(GetSocketSettings()->m_dwAcceptHandshakeMs);
    pNew->m_nHoldCount.fetch_sub(1);
    return TRUE;
}

void CAsyncSocketEx::ProcessCommandCNPROP(CStringArray& arrArgs)
{
    const INT_PTR nCount = arrArgs.GetSize();
    if (m_bAccepted) {
        if (nCount == 0) {
            if (m_eHandshake != handshake_failed) {
                m_eHandshake = handshake_complete;
                EndHandshake(true);
            }
            if (m_bTimeSyncSender)
                SendTimeSync();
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
        if (nCount >= 2 && GetMachineIdentity(strIdentity))
            SendFormatted(u"CNPROP %s %d %d %s\r", FormatCurrentTime(), bEncryption ? 1 : 0, bCompression ? 1 : 0,
                          EncodeParameter(strIdentity));
        else
            SendFormatted(u"CNPROP %s %d %d\r", FormatCurrentTime(), bEncryption ? 1 : 0, bCompression ? 1 : 0);
        m_bEncryption = bEncryption;
        m_bCompression = bCompression;
        return;
    }
    if (nCount < 3)
        return;
    SetPeerTime(arrArgs[0]);
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_bEncryption = CStaticTools::ToBool(arrArgs[1]);
        m_bCompression = CStaticTools::ToBool(arrArgs[2]);
    }
    if (nCount >= 4)
        m_strPeerIdentity = arrArgs[3];
    else
        m_strPeerIdentity.Empty();
    SendLine(u"CNPROP\r");
    m_eHandshake = handshake_complete;
    if (!m_bTimeSyncSender)
        SendTimeSync();
    EndHandshake(true);
}

void CAsyncSocketEx::StartHandshakeTimer(DWORD dwMilliseconds)
{
    KillHandshakeTimer();
    int nFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (nFd < 0)
        return;
    itimerspec spec{};
    spec.it_value.tv_sec = dwMilliseconds / 1000;
    spec.it_value.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;  // NOLINT: timespec field
    if (dwMilliseconds == 0)
        spec.it_value.tv_nsec = 1;
    timerfd_settime(nFd, 0, &spec, nullptr);
    if (!GetCurrentEventLoop()->RegisterFd(nFd, EPOLLIN, [this](int, uint32_t) { OnHandshakeTimer(); })) {
        close(nFd);
        return;
    }
    m_nHandshakeTimer = nFd;
    m_dwTimerThread = GetCurrentThreadId();
}

void CAsyncSocketEx::KillHandshakeTimer()
{
    if (m_nHandshakeTimer < 0)
        return;
    int nFd = m_nHandshakeTimer;
    m_nHandshakeTimer = -1;
    CallWithThreadEventLoop(m_dwTimerThread, [nFd](CEventLoop& loop) { loop.UnregisterFd(nFd); });
    close(nFd);
}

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
        m_nFill = 0;
        sockaddr_in addr{};
        int nLen = sizeof addr;
        GetPeerName(reinterpret_cast<sockaddr*>(&addr), &nLen);
        CString strLine;
        strLine.Format(u"SOCKET handshake failed; reverted back to default settings - IP Address: %s, Port: %hu",
                       IPv4AddressText(addr), static_cast<USHORT>(ntohs(addr.sin_port)));
        LogInput(strLine);
        LogOutput(strLine);
    }
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
    EndHandshake(false);
}

void CAsyncSocketEx::EndHandshake(bool bComplete)
{
    KillHandshakeTimer();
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
    if (lpBuf || nBufLen != 0 || nFlags != 0)
        return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    return ReceiveIntoBuffer();
}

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
    while (m_nInjected > 0 && !m_bProtocolClosed)
        ReadAndDispatch(0);
    m_pInjected = nullptr;
    m_nInjected = 0;
}

bool CAsyncSocketEx::EnsureReceiveRoom(int nMore, bool bReport)
{
    const auto pSettings = GetSocketSettings();
    // A line, or a line with the payload a handler waits for, never needs more than this.
    const LONGLONG nLimit = static_cast<LONGLONG>(pSettings->m_nMaxLineLength) + 2 +
                            (m_bWaitingForData ? pSettings->m_nMaxBlockLength : 0);
    LONGLONG nNew = static_cast<LONGLONG>(m_nCapacity) + nMore;
    if (m_nCapacity >= nLimit || nNew > 0x7FFFFFF0) {
        if (bReport && !m_bOverflow) {
            m_bOverflow = true;
            m_strOverflowReason.Format(u"ERROR - LINE TOO LONG (%d bytes without terminator, maximum %ld)", m_nFill,
                                       pSettings->m_nMaxLineLength);
        }
        return false;
    }
    if (nNew > nLimit)
        nNew = nLimit;
    std::unique_ptr<BYTE[]> pNew(new BYTE[static_cast<size_t>(nNew)]);
    if (m_nFill > 0)
        std::memcpy(pNew.get(), m_pReceive.get(), static_cast<size_t>(m_nFill));
    m_pReceive = std::move(pNew);
    m_nCapacity = static_cast<int>(nNew);
    return true;
}

int CAsyncSocketEx::ReadAndDispatch(int /*nErrorCode*/)
{
    int nResult = Receive(nullptr, 0, 0);
    if (nResult <= 0) {
        if (m_bOverflow)
            CloseForProtocolError(m_strOverflowReason);
        return nResult;
    }
    m_nBytesReceived += static_cast<ULONGLONG>(nResult);
    if (m_bDetectEncoding && !m_bEncodingDetected) {
        if (m_nFill < 2 && !IsBlockPending())
            return nResult;  // one byte tells nothing yet
        m_bWideText = m_nFill >= 2 && m_pReceive[1] == 0;
        m_nCharWidth = m_bWideText ? 2 : 1;
        m_bEncodingDetected = true;
    }
    bool bContinue = true;
    while (bContinue) {
        if (IsBlockPending())
            break;
        const BYTE* pBuf = m_pReceive.get();
        int nLine = -1;
        if (m_bWideText) {
            // Characters start at even offsets: a 0D byte inside another character is no terminator.
            for (int i = 0; i + 1 < m_nFill; i += 2) {
                if (pBuf[i] == 0x0D && pBuf[i + 1] == 0) {
                    nLine = i;
                    break;
                }
            }
        } else {
            const void* p = std::memchr(pBuf, 0x0D, static_cast<size_t>(m_nFill));
            if (p)
                nLine = static_cast<int>(static_cast<const BYTE*>(p) - pBuf);
        }
        if (nLine < 0) {
            const LONG nMax = GetSocketSettings()->m_nMaxLineLength;
            if (!m_bWaitingForData && m_nFill > nMax && !m_bOverflow) {
                m_bOverflow = true;
                m_strOverflowReason.Format(u"ERROR - LINE TOO LONG (%d bytes without terminator, maximum %ld)",
                                           m_nFill, nMax);
            }
            break;
        }
        CString strLine;
        if (m_bWideText) {
            std::u16string& str = strLine.str();
            str.resize(static_cast<size_t>(nLine / 2));
            std::memcpy(str.data(), pBuf, static_cast<size_t>(nLine / 2) * 2);
        } else {
            strLine = CString(AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(pBuf), static_cast<size_t>(nLine))));
        }
        CString strCommand = strLine;
        CString strParameters;
        int nBlank = strLine.Find(u' ');
        if (nBlank > 0) {
            strCommand = strLine.Left(nBlank);
            strParameters = strLine.Mid(nBlank + 1);
        }
        if (!m_bWaitingForData && m_eHandshake == handshake_complete)
            LogInput(strLine);
        bContinue = true;
        m_nDispatchDepth.fetch_add(1);
        try {
            DispatchCommand(static_cast<UINT>(nLine), strCommand, strParameters, bContinue);
        } catch (const std::exception& e) {
            OnCommandException(strCommand, strParameters, CString::FromUtf8(e.what()));
            m_nFill = 0;
        } catch (...) {
            OnCommandException(strCommand, strParameters, CString());
            m_nFill = 0;
            m_nDispatchDepth.fetch_sub(1);
            DeleteIfPending();
            return nResult;
        }
        m_nDispatchDepth.fetch_sub(1);
        if (m_bOverflow)
            break;
    }
    if (m_bOverflow)
        CloseForProtocolError(m_strOverflowReason);
    DeleteIfPending();
    return nResult;
}

int CAsyncSocketEx::RemoveReceivedBytes(int nLineLength)
{
    LONGLONG nCount = static_cast<LONGLONG>(nLineLength) + m_nCharWidth;
    if (nLineLength < 0 || nCount > m_nFill) {
        CString strText;
        strText.Format(u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove %ld/%ld bytes). Resetting socket data ...",
                       static_cast<LONG>(nCount), static_cast<LONG>(m_nFill));
        LogInput(strText);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Socket %s: %s", GetEndpointDescription(), strText);
        m_nFill = 0;
        return 0;
    }
    const int nRemove = static_cast<int>(nCount);
    std::memmove(m_pReceive.get(), m_pReceive.get() + nRemove, static_cast<size_t>(m_nFill - nRemove));
    m_nFill -= nRemove;
    return m_nFill;
}

void CAsyncSocketEx::CloseForProtocolError(const CString& strReason)
{
    m_bOverflow = false;
    m_bProtocolClosed = true;
    LogInputFormatted(u"%s. Closing connection.", strReason);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"Socket %s: %s. Closing connection.", GetEndpointDescription(), strReason);
    m_nDispatchDepth.fetch_add(1);
    Close();
    OnClose(0);
    m_nDispatchDepth.fetch_sub(1);
}

void CAsyncSocketEx::DeleteIfPending()
{
    if (!m_bAutoDelete || !m_bDeletePending || m_nDispatchDepth.load() >= 1 || m_nHoldCount.load() >= 1)
        return;
    m_bDeletePending = false;
    delete this;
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
    std::shared_ptr<CAsyncSocketEx> pSelf = std::move(m_pSelf);
    if (m_bAutoDelete) {
        if (m_nDispatchDepth.load() > 0 || m_nHoldCount.load() > 0)
            m_bDeletePending = true;
        else
            delete this;
    }
}

void CAsyncSocketEx::CloseConnection()
{
    if (m_nCloseMessage != 0 && GetOwnerThreadId() != 0 && GetCurrentThreadId() != GetOwnerThreadId()) {
        if (PostThreadMessage(GetOwnerThreadId(), m_nCloseMessage, static_cast<WPARAM>(GetSerial()), 0))
            return;
    }
    std::shared_ptr<CAsyncSocketEx> pKeep = m_pSelf;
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
    if (m_eHandshake == handshake_complete)
        LogOutput(strText);
    if (m_bWideText) {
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
