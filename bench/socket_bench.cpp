// Lines per second through one loopback connection on one thread: the client sends a batch of lines
// one send each, the receiving end frames and dispatches every line and answers the batch's last one.
// CAsyncSocketEx plain, CAsyncSocketEx with compression and encryption, and a bare epoll pair that
// moves the same bytes (one send per line, the receiver scanning for terminators). Then the receive
// path alone on large compressed bursts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "loopback.h"
#include "platform/msgloop.h"
#include "platform/zstream.h"
#include "tevcmn/statictools.h"

namespace {

const char16_t g_szLine[] = u"BENCHL 42 some\fargument\ftext 00000000010000000002\r";

class CBenchSocket : public CAsyncSocketEx {
public:
    CBenchSocket(bool bEncryption, bool bCompression)
        : CAsyncSocketEx(bEncryption, bCompression), m_bEncryption(bEncryption), m_bCompression(bCompression)
    {
    }
    CSocketCommandMap* GetCommandMap() override { return &s_map; }
    void InitCommandMap() override
    {
        s_map.FillOnce([this](CSocketCommandMap& map) {
            CAsyncSocketEx::InitCommandMap();
            map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
            map.SetAt(u"BENCHL", CSocketCommand(&CBenchSocket::ProcessCommandBENCHL, false, CSocketCommand::check_minimum, {1}));
            map.SetAt(u"BENCHA", CSocketCommand(&CBenchSocket::ProcessCommandBENCHA, false, CSocketCommand::check_none, {}));
            map.SetAt(u"BENCHP", CSocketCommand(&CBenchSocket::ProcessCommandBENCHP, false, CSocketCommand::check_minimum, {1}));
        });
    }
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override
    {
        bEncryption = m_bEncryption;
        bCompression = m_bCompression;
    }
    void OnHandshakeEnd(bool) override { m_bReady = true; }
    void ProcessCommandBENCHL(CStringArray&)
    {
        if (++m_nLines == m_nBatch) {
            m_nLines = 0;
            SendLine(u"BENCHA\r");
        }
    }
    void ProcessCommandBENCHA(CStringArray&) { ++m_nAcks; }
    // A payload of as many bytes as the first argument says follows the line.
    void ProcessCommandBENCHP(CStringArray& arrArgs, UINT nLineLength, bool& bWait)
    {
        const int nPayload = CStaticTools::ToInt(arrArgs[0]);
        if (GetReceivedFill() - static_cast<int>(nLineLength) - 2 < nPayload) {
            bWait = true;
            return;
        }
        RemoveReceivedBytes(static_cast<int>(nLineLength) + nPayload);
        ++m_nLines;
    }

    bool m_bEncryption, m_bCompression;
    bool m_bReady = false;
    int m_nBatch = 0;
    int m_nLines = 0;
    int m_nAcks = 0;
    std::shared_ptr<CBenchSocket> m_pAccepted;

protected:
    void OnAccept(int) override
    {
        m_pAccepted = std::make_shared<CBenchSocket>(m_bEncryption, m_bCompression);
        Accept(*m_pAccepted);
    }

private:
    static CSocketCommandMap s_map;
};
CSocketCommandMap CBenchSocket::s_map;

void RunSocketEx(benchmark::State& state, bool bLayers)
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    const int nBatch = static_cast<int>(state.range(0));
    auto pListener = std::make_shared<CBenchSocket>(bLayers, bLayers);
    pListener->Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1");
    pListener->Listen();
    CString strAddress;
    UINT nPort = 0;
    pListener->GetSockName(strAddress, nPort);
    auto pClient = std::make_shared<CBenchSocket>(true, false);
    pClient->Create();
    int nOne = 1;
    pClient->SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    pClient->Connect(u"127.0.0.1", nPort);
    PumpUntil(pLoop, [&] { return pClient->m_bReady && pListener->m_pAccepted && pListener->m_pAccepted->m_bReady; });
    auto pServer = pListener->m_pAccepted;
    pServer->SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    pServer->m_nBatch = nBatch;
    const CString strLine(g_szLine);
    for (auto _ : state) {
        const int nTarget = pClient->m_nAcks + 1;
        for (int i = 0; i < nBatch; ++i)
            pClient->SendLine(strLine);
        PumpUntil(pLoop, [&] { return pClient->m_nAcks >= nTarget; });
    }
    state.SetItemsProcessed(state.iterations() * nBatch);
    state.counters["compressed"] = pClient->IsCompression() ? 1 : 0;
    pClient->CloseConnection();
    pServer->CloseConnection();
    pListener->Close();
}

void BM_SocketExPlain(benchmark::State& state) { RunSocketEx(state, false); }
void BM_SocketExCompressedEncrypted(benchmark::State& state) { RunSocketEx(state, true); }
BENCHMARK(BM_SocketExPlain)->Arg(1)->Arg(100);
BENCHMARK(BM_SocketExCompressedEncrypted)->Arg(1)->Arg(100);

void BM_BareEpollLines(benchmark::State& state)
{
    const int nBatch = static_cast<int>(state.range(0));
    CBareLoopbackPair pair(true);
    const int hClient = pair.hClient, hServer = pair.hServer, hEpoll = pair.hEpoll;
    const std::string strLine(reinterpret_cast<const char*>(g_szLine), (sizeof g_szLine / 2 - 1) * 2);
    const std::string strAck("B\0E\0N\0C\0H\0A\0\r\0", 14);
    int nLines = 0;
    size_t nOffset = 0;     // bytes the server has read
    bool bCarriage = false;  // the last byte read was a 0D at an even offset
    char buf[65536];
    for (auto _ : state) {
        for (int i = 0; i < nBatch; ++i)
            send(hClient, strLine.data(), strLine.size(), MSG_NOSIGNAL);
        size_t nAck = 0;
        while (nAck < strAck.size()) {
            epoll_event arrEvents[4];
            int nReady = epoll_wait(hEpoll, arrEvents, 4, 100);
            for (int k = 0; k < nReady; ++k) {
                ssize_t n = recv(arrEvents[k].data.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                if (arrEvents[k].data.fd == hClient) {
                    nAck += static_cast<size_t>(n);
                    continue;
                }
                // Count the wide terminators (0D 00 at an even offset), reads split anywhere.
                for (ssize_t j = 0; j < n; ++j, ++nOffset) {
                    if ((nOffset & 1) == 0) {
                        bCarriage = buf[j] == 0x0D;
                        continue;
                    }
                    if (bCarriage && buf[j] == 0 && ++nLines == nBatch) {
                        nLines = 0;
                        send(hServer, strAck.data(), strAck.size(), MSG_NOSIGNAL);
                    }
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * nBatch);
}
BENCHMARK(BM_BareEpollLines)->Arg(1)->Arg(100);

// One compressed burst through the receive path, as a fast peer's data arrives: one line of N bytes,
// or N bytes of short lines. The time per byte must not grow with N.
void BM_SocketExReceiveBurst(benchmark::State& state, bool bOneLine)
{
    const size_t nBytes = static_cast<size_t>(state.range(0));
    std::u16string strPlain;
    if (bOneLine) {
        strPlain = u"BENCHL " + std::u16string(nBytes / 2 - 8, u'x') + u"\r";
    } else {
        while (strPlain.size() * 2 < nBytes)
            strPlain += g_szLine;
    }
    CDeflateStream deflate;
    deflate.Init();
    std::vector<BYTE> arrPacked;
    deflate.Compress(strPlain.data(), strPlain.size() * 2, arrPacked);
    int nLines = 0;
    for (auto _ : state) {
        CBenchSocket socket(false, true);
        socket.InitCommandMap();
        socket.InjectReceivedBytes(arrPacked.data(), static_cast<int>(arrPacked.size()));
        nLines = socket.m_nLines;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strPlain.size() * 2));
    state.SetComplexityN(static_cast<int64_t>(nBytes));
    state.counters["lines"] = nLines;
}
// A line of N bytes whose handler waits for its 64 KiB payload, which arrives in pieces of 256 bytes:
// each piece dispatches the line again, which must not cost the line's length each time.
void BM_SocketExWaitingLine(benchmark::State& state)
{
    const size_t nBytes = static_cast<size_t>(state.range(0));
    const int nPayload = 64 * 1024;
    const std::u16string strLine = u"BENCHP " + std::u16string(CStaticTools::ToString(nPayload).view()) + u" " +
                                   std::u16string(nBytes / 2, u'x') + u"\r";
    std::string strWire(reinterpret_cast<const char*>(strLine.data()), strLine.size() * 2);
    strWire.append(static_cast<size_t>(nPayload), 'p');
    for (auto _ : state) {
        CBenchSocket socket(false, false);
        socket.InitCommandMap();
        for (size_t nDone = 0; nDone < strWire.size(); nDone += 256) {
            const size_t n = std::min<size_t>(256, strWire.size() - nDone);
            socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(strWire.data() + nDone), static_cast<int>(n));
        }
        benchmark::DoNotOptimize(socket.m_nLines);
    }
    state.SetComplexityN(static_cast<int64_t>(nBytes));
}
BENCHMARK(BM_SocketExWaitingLine)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::oN);

BENCHMARK_CAPTURE(BM_SocketExReceiveBurst, OneLine, true)->RangeMultiplier(4)->Range(256 << 10, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_SocketExReceiveBurst, ShortLines, false)->RangeMultiplier(4)->Range(256 << 10, 16 << 20)->Complexity(benchmark::oN);

}  // namespace
