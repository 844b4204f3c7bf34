// Send queue, compression and encryption layers of CAsyncSocketEx.
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "platform/cryptkey.h"
#include "platform/debug.h"
#include "platform/msgloop.h"

namespace {
// Reads are split at this size; the stream layers do not care, and one read stays bounded.
constexpr size_t c_nMaxReceiveWork = 256 * 1024;

// The bytes waiting in all send queues, and the connections that ever queued some, for the budget.
// Senders may hold their send lock when they list themselves, so no send lock is taken under the list's.
std::atomic<LONGLONG> g_nQueuedOfAll{0};
std::mutex g_mtxQueuing;
std::vector<std::weak_ptr<CAsyncSocketEx>> g_arrQueuing;
std::atomic<bool> g_bEnforcing{false};  // one sender at a time picks the connection to close
}  // namespace

LONGLONG CAsyncSocketEx::GetQueuedBytesOfAll()
{
    return g_nQueuedOfAll.load();
}

void CAsyncSocketEx::AddQueued(LONGLONG nDelta)
{
    m_nQueued += nDelta;
    g_nQueuedOfAll += nDelta;
}

bool CAsyncSocketEx::CreateKeys(const CStringA& strPassPhrase)
{
    DestroyKeys();
    if (strPassPhrase.IsEmpty())
        return false;
    {
        CSingleLock lock(&m_csSend, TRUE);
        InitRc4FromPassPhrase(m_rc4Send, strPassPhrase.GetString(), static_cast<size_t>(strPassPhrase.GetLength()));
        m_bSendKey = true;
    }
    InitRc4FromPassPhrase(m_rc4Receive, strPassPhrase.GetString(), static_cast<size_t>(strPassPhrase.GetLength()));
    m_bReceiveKey = true;
    return true;
}

void CAsyncSocketEx::DestroyKeys()
{
    CSingleLock lock(&m_csSend, TRUE);
    m_bSendKey = false;
    m_bReceiveKey = false;
}

bool CAsyncSocketEx::InitCompression(int nLevel)
{
    // Fresh streams, opened when compression first carries bytes: most connections never compress, and
    // a deflate stream costs a few hundred kilobytes. Opened then or now, they give the same bytes.
    CSingleLock lock(&m_csSend, TRUE);
    m_bInflatePending = false;
    m_deflate.End();
    m_inflate.End();
    m_nCompressionLevel = nLevel;
    m_bCompressionReady = true;
    return true;
}

void CAsyncSocketEx::EndCompression()
{
    CSingleLock lock(&m_csSend, TRUE);
    m_bInflatePending = false;
    m_bCompressionReady = false;
    m_deflate.End();
    m_inflate.End();
}

void CAsyncSocketEx::ClearSendQueue()
{
    CSingleLock lock(&m_csSend, TRUE);
    m_queue.clear();
    m_pSource.reset();
    m_arrBehind.clear();
    m_nBehind = 0;
    AddQueued(-m_nQueued.load());
}

void CAsyncSocketEx::SendLineAndSource(const CString& strLine, LONGLONG nTotal, std::function<int(BYTE*, int)> fnRead)
{
    {
        // The line and its bytes keep together: what other threads send meanwhile waits for both.
        CSingleLock lock(&m_csSend, TRUE);
        SendLine(strLine);
        if (nTotal > 0 && !m_bSendFailed) {
            auto pSource = std::make_unique<CSendSource>(CSendSource{nTotal, std::move(fnRead)});
            if (!m_pSource && m_arrBehind.empty())
                m_pSource = std::move(pSource);
            else
                m_arrBehind.push_back({{}, std::move(pSource)});
        }
    }
    PullSource();
}

void CAsyncSocketEx::PullSource()
{
    const DWORD dwSelf = GetCurrentThreadId();
    for (;;) {
        std::vector<BYTE> arrBytes;
        bool bFailed = false;
        {
            CSingleLock lock(&m_csSend, TRUE);
            if (m_dwPuller != 0 || m_bSendFailed)
                return;
            if (!m_pSource && !m_arrBehind.empty() && m_arrBehind.front().pSource) {
                m_pSource = std::move(m_arrBehind.front().pSource);
                m_arrBehind.pop_front();
            }
            if (m_pSource) {
                // The peer takes what is queued first: one piece at a time waits for it.
                if (m_nQueued - m_nBehind >= c_nSourcePiece)
                    return;
                arrBytes.resize(static_cast<size_t>(std::min<LONGLONG>(m_pSource->nLeft, c_nSourcePiece)));
                const int nRead = m_pSource->fnRead(arrBytes.data(), static_cast<int>(arrBytes.size()));
                if (nRead <= 0) {
                    bFailed = true;
                } else {
                    arrBytes.resize(static_cast<size_t>(nRead));
                    m_pSource->nLeft -= nRead;
                    if (m_pSource->nLeft <= 0)
                        m_pSource.reset();
                }
            } else if (!m_arrBehind.empty()) {
                arrBytes = std::move(m_arrBehind.front().arrBytes);
                m_arrBehind.pop_front();
                m_nBehind -= static_cast<LONGLONG>(arrBytes.size());
                AddQueued(-static_cast<LONGLONG>(arrBytes.size()));
            } else {
                return;
            }
            if (!bFailed)
                m_dwPuller = dwSelf;
        }
        if (bFailed) {
            // Fewer bytes than the line announced: the peer could no longer be kept in step.
            CloseConnection();
            return;
        }
        SendBytes(arrBytes.data(), static_cast<int>(arrBytes.size()));
        CSingleLock lock(&m_csSend, TRUE);
        m_dwPuller = 0;
    }
}

void CAsyncSocketEx::SendBytes(const void* pData, int nLength)
{
    if (!pData || nLength <= 0)
        return;
    LONGLONG nQueued = 0;
    bool bNewlyQueuing = false;
    {
        CSingleLock lock(&m_csSend, TRUE);
        if (m_bSendFailed)
            return;  // the connection is being closed; its streams already lack what was dropped
        const BYTE* pBytes = static_cast<const BYTE*>(pData);
        if ((m_pSource || !m_arrBehind.empty()) && m_dwPuller != GetCurrentThreadId()) {
            // Behind the bytes of a source that the peer has not taken yet; they count as queued.
            m_arrBehind.push_back({std::vector<BYTE>(pBytes, pBytes + nLength), nullptr});
            m_nBehind += nLength;
            AddQueued(nLength);
            nLength = 0;
        }
        if (nLength > 0)
            m_nBytesSent += static_cast<ULONGLONG>(nLength);
        if (nLength > 0 && m_bCompression) {
            if (!m_deflate.IsOpen() && (!m_bCompressionReady || !m_deflate.Init(m_nCompressionLevel)))
                return;
            m_arrSendWork.clear();
            if (!m_deflate.Compress(pData, static_cast<size_t>(nLength), m_arrSendWork))
                return;
            pBytes = m_arrSendWork.data();
            nLength = static_cast<int>(m_arrSendWork.size());
        }
        if (nLength > 0 && m_bEncryption) {
            if (!m_bSendKey)
                return;
            if (!m_bCompression)
                m_arrSendWork.assign(pBytes, pBytes + nLength);
            m_rc4Send.Process(m_arrSendWork.data(), static_cast<size_t>(nLength));
            pBytes = m_arrSendWork.data();
        }
        if (nLength == 0) {
        } else if (!m_queue.empty()) {
            m_queue.push_back(std::make_unique<CSocketSendBuffer>(pBytes, nLength));
            AddQueued(nLength);
            FlushSendQueue();
        } else {
            int nSent = CAsyncSocket::Send(pBytes, nLength);
            if (nSent == SOCKET_ERROR)
                nSent = 0;
            if (nSent < nLength) {
                m_queue.push_back(std::make_unique<CSocketSendBuffer>(pBytes + nSent, nLength - nSent));
                AddQueued(nLength - nSent);
            }
        }
        if (m_nQueued == 0)
            return;
        bNewlyQueuing = !m_bBudgetListed.exchange(true);
        if (m_nQueued > GetSocketSettings()->m_nMaxSendQueueLength) {
            // A peer that does not read would make the queue grow without end.
            nQueued = m_nQueued;
            m_bSendFailed = true;
            ClearSendQueue();
        }
    }
    // Outside the send lock: the budget's list, the log and the owner thread's close run code of their own.
    if (bNewlyQueuing) {
        std::lock_guard lock(g_mtxQueuing);
        std::erase_if(g_arrQueuing, [](const std::weak_ptr<CAsyncSocketEx>& p) { return p.expired(); });
        g_arrQueuing.push_back(weak_from_this());
    }
    if (nQueued > 0) {
        CString strReason;
        strReason.Format(u"ERROR - PEER NOT READING (%I64d bytes waiting to be sent, maximum %I64d)", nQueued,
                         GetSocketSettings()->m_nMaxSendQueueLength);
        DisconnectSlowReader(strReason);
        return;
    }
    const LONGLONG nBudget = GetSocketSettings()->m_nSendQueueBudget;
    if (nBudget > 0 && g_nQueuedOfAll > nBudget)
        EnforceSendQueueBudget();
}

void CAsyncSocketEx::EnforceSendQueueBudget()
{
    if (g_bEnforcing.exchange(true))
        return;  // another sender is closing one already
    std::vector<std::shared_ptr<CAsyncSocketEx>> arrQueuing;
    {
        std::lock_guard lock(g_mtxQueuing);
        for (const auto& pWeak : g_arrQueuing)
            if (std::shared_ptr<CAsyncSocketEx> p = pWeak.lock())
                arrQueuing.push_back(std::move(p));
    }
    const LONGLONG nBudget = GetSocketSettings()->m_nSendQueueBudget;
    const LONGLONG nAll = g_nQueuedOfAll;
    std::shared_ptr<CAsyncSocketEx> pSlowest;
    for (auto& p : arrQueuing)
        if (!p->m_bSendFailed && (!pSlowest || p->m_nQueued > pSlowest->m_nQueued))
            pSlowest = p;
    // Another sender may have made room meanwhile.
    if (nBudget <= 0 || nAll <= nBudget || !pSlowest || pSlowest->m_nQueued == 0) {
        g_bEnforcing = false;
        return;
    }
    CString strReason;
    strReason.Format(u"ERROR - SEND QUEUES OVER BUDGET (%I64d bytes waiting to be sent on all connections, maximum %I64d; "
                     u"%I64d of them on this one, the most)",
                     nAll, nBudget, pSlowest->m_nQueued.load());
    pSlowest->DisconnectSlowReader(strReason);
    g_bEnforcing = false;
}

void CAsyncSocketEx::DisconnectSlowReader(const CString& strReason)
{
    {
        CSingleLock lock(&m_csSend, TRUE);
        m_bSendFailed = true;  // its streams lack what goes now: nothing more is sent
        ClearSendQueue();
    }
    LogOutputFormatted(u"%s. Closing connection.", strReason);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"Socket %s: %s. Closing connection.", GetEndpointDescription(), strReason);
    // Closing belongs to the owner thread: shutting the receiving side makes the socket readable there,
    // and its next read closes the connection.
    m_bCloseRequested = true;
    ShutDown(receives);
}

void CAsyncSocketEx::FlushSendQueue()
{
    CSingleLock lock(&m_csSend, TRUE);
    while (!m_queue.empty()) {
        CSocketSendBuffer& buffer = *m_queue.front();
        const int nRest = buffer.m_nLength - buffer.m_nSent;
        int nSent = CAsyncSocket::Send(buffer.m_pData.get() + buffer.m_nSent, nRest);
        if (nSent == nRest) {
            AddQueued(-nRest);
            m_queue.pop_front();
            continue;
        }
        if (nSent > 0) {
            buffer.m_nSent += nSent;
            AddQueued(-nSent);
        }
        break;
    }
}

void CAsyncSocketEx::OnSend(int nErrorCode)
{
    FlushSendQueue();
    PullSource();  // the peer took bytes: a source's next piece may follow
    CAsyncSocket::OnSend(nErrorCode);
}

int CAsyncSocketEx::ReceiveIntoBuffer()
{
    if (!m_bCompression) {
        const bool bBlock = IsBlockPending();
        if (!bBlock && GetReceiveRoom() == 0 && !EnsureReceiveRoom(c_nReceiveGrowth))
            return -1;
        BYTE* pTarget = bBlock ? m_pBlock.get() + m_nBlockReceived : GetReceiveEnd();
        const int nRoom = bBlock ? m_nBlockExpected - m_nBlockReceived : GetReceiveRoom();
        const int nRead = ReadPlatform(pTarget, std::min(nRoom, c_nMaxRead));
        if (nRead <= 0)
            return nRead;
        if (m_bEncryption) {
            if (!m_bReceiveKey)
                return -1;
            m_rc4Receive.Process(pTarget, static_cast<size_t>(nRead));
        }
        if (bBlock) {
            m_nBlockReceived += nRead;
            return nRead;
        }
        m_nFill += nRead;
        if (nRead == nRoom) {
            DWORD dwWaiting = 0;
            if (!m_pInjected)
                IOCtl(FIONREAD_CMD, &dwWaiting);
            EnsureReceiveRoom(std::max<int>(c_nReceiveGrowth, static_cast<int>(std::min<DWORD>(dwWaiting, 0x10000000))), false);
        }
        return nRead;
    }

    if (!m_inflate.IsOpen() && (!m_bCompressionReady || !m_inflate.Init()))
        return -1;
    // zlib may still read from the work buffer only inside one ReadAndDispatch, which drains it.
    ASSERT(!m_bInflatePending);
    if (m_bInflatePending) {
        const int nAdded = InflateReceived(nullptr, 0, false);
        return nAdded > 0 ? nAdded : -1;
    }
    const int nWork = static_cast<int>(m_arrReceiveWork.size());
    const int nRead = ReadPlatform(m_arrReceiveWork.data(), nWork);
    if (nRead <= 0)
        return nRead;
    if (m_bEncryption) {
        if (!m_bReceiveKey)
            return -1;
        m_rc4Receive.Process(m_arrReceiveWork.data(), static_cast<size_t>(nRead));
    }
    const int nAdded = InflateReceived(m_arrReceiveWork.data(), nRead, false);
    if (nAdded < 0)
        return -1;
    // While zlib still reads from the work buffer it stays as it is.
    if (nRead == nWork && m_arrReceiveWork.size() < c_nMaxReceiveWork && !m_bInflatePending) {
        DWORD dwWaiting = 0;
        if (!m_pInjected)
            IOCtl(FIONREAD_CMD, &dwWaiting);
        size_t nNew = m_arrReceiveWork.size() + 1024 + (dwWaiting > 32768 ? dwWaiting : 0);
        m_arrReceiveWork.resize(std::min(nNew, c_nMaxReceiveWork));
    }
    // Bytes that only fed the stream (a header, a flush marker) still count as a successful read.
    return nAdded > 0 ? nAdded : -1;
}

int CAsyncSocketEx::InflateReceived(const BYTE* pInput, int nInput, bool bReport)
{
    m_bInflatePending = false;
    int nAdded = 0;
    for (;;) {
        const bool bBlock = IsBlockPending();
        // What this call inflated is not dispatched yet: a buffer it filled is no long line.
        if (!bBlock && GetReceiveRoom() == 0 &&
            !EnsureReceiveRoom(std::max<int>(c_nReceiveGrowth, static_cast<int>(m_arrReceiveWork.size())),
                               bReport && nAdded == 0)) {
            // Full at its limit: the rest stays in zlib until the lines buffered now are dispatched.
            m_bInflatePending = !m_bProtocolError;
            break;
        }
        BYTE* pTarget = bBlock ? m_pBlock.get() + m_nBlockReceived : GetReceiveEnd();
        const int nRoom = bBlock ? m_nBlockExpected - m_nBlockReceived : GetReceiveRoom();
        const int nOut = m_inflate.Inflate(pInput, nInput, pTarget, nRoom);
        pInput = nullptr;
        nInput = 0;
        if (nOut < 0) {
            if (m_inflate.IsBroken())
                return -1;
            break;  // nothing more pending
        }
        if (bBlock)
            m_nBlockReceived += nOut;
        else
            m_nFill += nOut;
        nAdded += nOut;
        if (nOut < nRoom)
            break;
    }
    return nAdded;
}

ULONGLONG CAsyncSocketEx::GetSentBytes(bool bCompressed)
{
    CSingleLock lock(&m_csSend, TRUE);
    if (!m_bCompression || !m_deflate.IsOpen())
        return m_nBytesSent;
    return bCompressed ? m_deflate.GetTotalOut() : m_deflate.GetTotalIn();
}

ULONGLONG CAsyncSocketEx::GetReceivedBytes(bool bCompressed)
{
    if (!m_bCompression || !m_inflate.IsOpen())
        return m_nBytesReceived;
    return bCompressed ? m_inflate.GetTotalIn() : m_inflate.GetTotalOut();
}

double CAsyncSocketEx::GetSendCompressionRatio()
{
    CSingleLock lock(&m_csSend, TRUE);
    if (!m_deflate.IsOpen() || m_deflate.GetTotalOut() == 0)
        return 0;
    return static_cast<double>(m_deflate.GetTotalIn()) / static_cast<double>(m_deflate.GetTotalOut());
}

double CAsyncSocketEx::GetReceiveCompressionRatio()
{
    if (!m_inflate.IsOpen() || m_inflate.GetTotalIn() == 0)
        return 0;
    return static_cast<double>(m_inflate.GetTotalOut()) / static_cast<double>(m_inflate.GetTotalIn());
}
