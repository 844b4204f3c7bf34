// What the socket base's tests share: a connection end that records what reaches its handlers, a
// listener that makes them, a raw peer that speaks the wire by hand, and a fixture with a listener on a
// loopback port. The calling thread's loop is pumped while waiting.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/heldposts.h"
#include "infra/sockets/socketsettings.h"
#include "platform/cryptkey.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/zstream.h"
#include "testsupport/logcapture.h"
#include "tevcmn/statictools.h"

namespace sockettest {
using namespace std::chrono_literals;

// A connection end that records what reaches its handlers.
class CTestSocket : public CAsyncSocketEx {
public:
    explicit CTestSocket(bool bEncryption = true, bool bCompression = false) : CAsyncSocketEx(bEncryption, bCompression)
    {
        m_strLocalParty = u"Qel";
        m_strPeerParty = u"Peer";
    }

    CSocketCommandMap* GetCommandMap() override { return &s_map; }
    void InitCommandMap() override
    {
        // The map is static and shared by all the test sockets, listeners included, so it is
        // filled once however many of them are made.
        s_map.FillOnce([this](CSocketCommandMap& map) {
            CAsyncSocketEx::InitCommandMap();
            // The qualified call fetches the base's own map; an unqualified one would return s_map
            // and copy the map onto itself. The commands set below are added to the base's.
            map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
            map.SetAt(u"TSTLIN", CSocketCommand(&CTestSocket::ProcessCommandTSTLIN, false, CSocketCommand::check_none, {}));
            map.SetAt(u"SECRET", CSocketCommand(&CTestSocket::ProcessCommandTSTLIN, true, CSocketCommand::check_none, {}));
            // The handler reads arrArgs[1], which is why the list asks for two arguments.
            map.SetAt(u"SNDBLK", CSocketCommand(&CTestSocket::ProcessCommandSNDBLK, 0, false, CSocketCommand::check_list, {2}));
            map.SetAt(u"PAYLOD", CSocketCommand(&CTestSocket::ProcessCommandPAYLOD, false, CSocketCommand::check_list, {1}));
            map.SetAt(u"THROWS", CSocketCommand(&CTestSocket::ProcessCommandTHROWS, false));
            map.SetAt(u"CLOSIT", CSocketCommand(&CTestSocket::ProcessCommandCLOSIT, false, CSocketCommand::check_none, {}));
            // The interviewer protocol's form: by, agent, password.
            map.SetAt(u"CHKPWD", CSocketCommand(&CTestSocket::ProcessCommandTSTLIN, false, CSocketCommand::check_list, {3}));
            map.SetAt(u"POSTIT", CSocketCommand(&CTestSocket::ProcessCommandPOSTIT, false, CSocketCommand::check_list, {1}));
        });
    }
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override
    {
        bEncryption = m_bAnnounceEncryption;
        bCompression = m_bAnnounceCompression;
    }
    void OnHandshakeEnd(bool bComplete) override
    {
        // One number tells both outcomes apart: 1 is a single completed handshake, 100 a single
        // failed one, 2 a completed one reported twice. ConnectPair waits for anything but zero,
        // so a failure ends its wait too.
        m_nHandshakeEnds += bComplete ? 1 : 100;
        if (!m_strGreeting.IsEmpty())
            SendLine(m_strGreeting);
    }
    void OnHeartbeatDelay(UINT nMs) override
    {
        m_arrDelays.push_back(nMs);
        CAsyncSocketEx::OnHeartbeatDelay(nMs);
    }
    void OnClose(int nErrorCode) override
    {
        // The flag and the thread id are stored before the base's OnClose runs, so they are set
        // whatever that call goes on to do.
        m_bClosed = true;
        m_dwCloseThread = GetCurrentThreadId();
        CAsyncSocketEx::OnClose(nErrorCode);
    }

    void ProcessCommandTSTLIN(CStringArray& arrArgs)
    {
        // The lock lets a test on another thread read the lines through Lines or LineCount while
        // handlers run. It covers m_arrLines alone; the other records are plain members.
        std::lock_guard lock(m_mtx);
        std::vector<CString> arr;
        for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i)
            arr.push_back(arrArgs[i]);
        m_arrLines.push_back(arr);
    }
    void ProcessCommandSNDBLK(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
    {
        // The string is built from pointer and length, so zero bytes inside a block are kept. The
        // second argument becomes the first half of the pair.
        m_arrBlocks.emplace_back(arrArgs[1].ToUtf8(), std::string(reinterpret_cast<char*>(pBlock), static_cast<size_t>(nLength)));
    }
    // The payload follows the line; its length is the argument.
    void ProcessCommandPAYLOD(CStringArray& arrArgs, UINT nLineLength, bool& bWait)
    {
        const int nPayload = CStaticTools::ToInt(arrArgs[0]);
        // Calls that end in waiting are counted as well, so a payload arriving in pieces can be
        // told from one that came whole.
        ++m_nPayloadCalls;
        m_arrPayloadArgs.push_back(arrArgs[0]);
        const int nWidth = IsWideText() ? 2 : 1;
        // The payload starts after the line and its one-character terminator. With wide text, a
        // line of 20 bytes and a payload of 10, it starts at offset 22 and needs 32 bytes in the
        // buffer; with 27 received only 5 are there, and the handler asks to wait.
        const BYTE* pAfter = GetReceivedData() + nLineLength + nWidth;
        if (GetReceivedFill() - static_cast<int>(nLineLength) - nWidth < nPayload) {
            // Nothing has been removed from the buffer at this point, so the line and the part of
            // the payload already received are still there for the next attempt.
            bWait = true;
            return;
        }
        m_arrBlocks.emplace_back("payload", std::string(reinterpret_cast<const char*>(pAfter), static_cast<size_t>(nPayload)));
        RemoveReceivedBytes(static_cast<int>(nLineLength) + nPayload);
    }
    void ProcessCommandTHROWS(const CString&) { throw std::runtime_error("handler failed"); }
    // Closes from inside its own handler; the object must still be there afterwards.
    void ProcessCommandCLOSIT(CStringArray&)
    {
        CloseConnection();
        m_bClosedInHandler = true;  // a use of the object after the close
        // Being static, the count can still be read after the socket object has gone.
        ++s_nClosedInHandler;
    }
    static inline int s_nClosedInHandler = 0;
    // Posts its argument to the thread m_dwPostTarget as a handler posts to the main thread.
    void ProcessCommandPOSTIT(CStringArray& arrArgs)
    {
        // The number travels in the WPARAM. Only a refusal is counted here; other results of Post
        // leave no trace. m_dwPostTarget starts at 0, so a test sets it before sending the
        // command.
        if (CHeldPosts::Post(m_dwPostTarget, WM_USER + 1, static_cast<WPARAM>(CStaticTools::ToInt(arrArgs[0])), 0) ==
            CHeldPosts::refused)
            ++m_nPostsRefused;
    }
    DWORD m_dwPostTarget = 0;
    int m_nPostsRefused = 0;

    // Returns a copy made under the lock, so the caller can walk through it while more lines
    // arrive.
    std::vector<std::vector<CString>> Lines()
    {
        std::lock_guard lock(m_mtx);
        return m_arrLines;
    }
    size_t LineCount()
    {
        std::lock_guard lock(m_mtx);
        return m_arrLines.size();
    }
    void SetLogs(const CString& strIn, const CString& strOut)
    {
        SetInputLogFile(strIn);
        SetOutputLogFile(strOut);
    }
    void SetCloseMessage(UINT nMessage) { m_nCloseMessage = nMessage; }
    void Use8Bit()
    {
        // The three settings belong together: with detection left on, incoming bytes could change
        // the width again, and a width of 1 has to agree with text that isn't wide.
        m_bDetectEncoding = false;
        m_bWideText = false;
        m_nCharWidth = 1;
    }

    bool m_bAnnounceEncryption = true;
    bool m_bAnnounceCompression = false;
    CString m_strGreeting;  // sent when the handshake ends, as a subclass greets its peer
    int m_nHandshakeEnds = 0;
    int m_nPayloadCalls = 0;
    std::vector<CString> m_arrPayloadArgs;
    bool m_bClosedInHandler = false;
    bool m_bClosed = false;
    DWORD m_dwCloseThread = 0;
    std::vector<UINT> m_arrDelays;
    std::vector<std::pair<std::string, std::string>> m_arrBlocks;

private:
    static inline CSocketCommandMap s_map;
    std::mutex m_mtx;
    std::vector<std::vector<CString>> m_arrLines;
};

class CTestListener : public CTestSocket {
public:
    std::function<std::shared_ptr<CTestSocket>()> m_fnMake;
    std::shared_ptr<CTestSocket> m_pAccepted;

protected:
    void OnAccept(int) override
    {
        // Each accept replaces m_pAccepted, so only the latest connection is held here. Without a
        // factory a plain CTestSocket is made; the object has to exist before Accept can attach
        // the connection to it.
        m_pAccepted = m_fnMake ? m_fnMake() : std::make_shared<CTestSocket>();
        Accept(*m_pAccepted);
    }
};

// Runs the calling thread's messages until fnDone returns true, or returns false at the time
// limit. The condition is evaluated on every round, and CRawPeer uses that to do its sending and
// receiving inside it.
template <class F>
bool PumpUntil(F fnDone, std::chrono::milliseconds timeout = 5000ms)
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    auto tEnd = std::chrono::steady_clock::now() + timeout;
    MSG msg;
    while (!fnDone()) {
        // Checked on every round, so a steady flow of messages cannot hold the loop past its
        // limit.
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            // What a socket thread's message map does with the close message.
            if (msg.message == WM_SOCKET_CLOSE)
                CAsyncSocketEx::CloseSocketBySerial(static_cast<ULONGLONG>(msg.wParam));
            else
                DispatchMessage(&msg);
            // Goes back to the condition after each message and empties the queue before any
            // waiting.
            continue;
        }
        if (pLoop->PrepareWait()) {
            pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
            // Waits 10 ms at most, so a condition changed by another thread without a message is
            // still noticed soon.
            poll(&pfd, 1, 10);
        }
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds duration)
{
    auto tEnd = std::chrono::steady_clock::now() + duration;
    // The extra second keeps the time limit of PumpUntil behind the condition: for 200 ms the
    // condition turns true just after 200, while the limit lies at 1200.
    PumpUntil([&] { return std::chrono::steady_clock::now() > tEnd; }, duration + 1000ms);
}

// A raw peer on a non-blocking descriptor that speaks the wire by hand.
class CRawPeer {
public:
    ~CRawPeer()
    {
        if (m_hSocket >= 0)
            close(m_hSocket);
    }
    void Connect(UINT nPort)
    {
        // Non-blocking, because the listener may be served by this same thread: a blocking call
        // would stop the loop that has to answer it.
        m_hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // Takes its own copy and cuts off what the system has accepted: if 4 of 10 bytes go out, the
    // next round sends the remaining 6. A failed send is simply tried again until the limit of
    // PumpUntil. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
    // signal that would end the process.
    void Send(std::string str)
    {
        PumpUntil([&] {
            ssize_t n = send(m_hSocket, str.data(), str.size(), MSG_NOSIGNAL);
            if (n > 0)
                str.erase(0, static_cast<size_t>(n));
            return str.empty();
        });
    }
    // Everything that arrives while pumping until fnDone says the text is complete.
    std::string ReceiveUntil(const std::function<bool(const std::string&)>& fnDone)
    {
        std::string str;
        PumpUntil([&] {
            char buf[4096];
            // A closed connection or an empty buffer adds nothing, and fnDone is asked again all
            // the same. After three seconds the text received so far is returned, so the caller
            // must check that it is complete.
            ssize_t n = recv(m_hSocket, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                str.append(buf, static_cast<size_t>(n));
            return fnDone(str);
        }, 3000ms);
        return str;
    }
    int m_hSocket = -1;
};

inline std::string Wide(const std::u16string& str)
{
    // Gives the bytes as they lie in memory, two for each character: "AB" becomes four bytes.
    return std::string(reinterpret_cast<const char*>(str.data()), str.size() * 2);
}

// The cipher comes by reference because its key stream moves on with every byte; calls must follow
// the order of the bytes on the wire. The same call encrypts and decrypts.
inline std::string Rc4(CRc4& rc4, std::string str)
{
    rc4.Process(reinterpret_cast<BYTE*>(str.data()), str.size());
    return str;
}

// A listener on a loopback port, with pairs of connected ends on demand.
class CLoopbackSocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        CSocketSettings settings;
        // Both handshake limits lie far below the 5000 ms default of PumpUntil, so a handshake
        // that never completes can run out within a single wait.
        settings.m_dwAcceptHandshakeMs = 400;
        settings.m_dwConnectHandshakeMs = 600;
        SetSocketSettings(settings);
        m_pListener = std::make_shared<CTestListener>();
        // Port 0 lets the system choose a free port, which GetSockName reads back into m_nPort for
        // the connecting side.
        ASSERT_TRUE(m_pListener->Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1"));
        ASSERT_TRUE(m_pListener->Listen());
        CString strAddress;
        m_pListener->GetSockName(strAddress, m_nPort);
    }
    void TearDown() override
    {
        // Open connections hold themselves; close what a test left open.
        for (auto& p : m_arrOpen)
            if (p->m_hSocket != INVALID_SOCKET)
                p->CloseConnection();
        // Reaches an accepted end that the listener made without a factory and that is therefore
        // not in m_arrOpen. The handle check passes over one that is already closed.
        if (m_pListener->m_pAccepted && m_pListener->m_pAccepted->m_hSocket != INVALID_SOCKET)
            m_pListener->m_pAccepted->CloseConnection();
        m_pListener->Close();
        CAsyncSocketEx::CloseAllLogFiles();
        // The settings are shared beyond this fixture, so the defaults are put back for the tests
        // that follow.
        SetSocketSettings(CSocketSettings());
    }

    // A connected pair whose handshake has ended on both sides.
    std::shared_ptr<CTestSocket> ConnectPair(bool bEncryption, bool bCompression)
    {
        // The listener calls this later and keeps it after ConnectPair has returned, so the two
        // flags are captured by value. They set what the accepting end announces; the client keeps
        // its defaults.
        m_pListener->m_fnMake = [=, this] {
            auto p = std::make_shared<CTestSocket>();
            p->m_bAnnounceEncryption = bEncryption;
            p->m_bAnnounceCompression = bCompression;
            if (!m_strLogDir.empty())
                p->SetLogs(CString::FromUtf8(m_strLogDir + "/in.txt"), CString::FromUtf8(m_strLogDir + "/out.txt"));
            m_arrOpen.push_back(p);
            return p;
        };
        auto pClient = std::make_shared<CTestSocket>();
        m_arrOpen.push_back(pClient);
        if (m_bClientLogs && !m_strLogDir.empty())
            pClient->SetLogs(CString::FromUtf8(m_strLogDir + "/client-in.txt"), CString::FromUtf8(m_strLogDir + "/client-out.txt"));
        EXPECT_TRUE(pClient->Create());
        pClient->Connect(u"127.0.0.1", m_nPort);
        // The handlers run only while this thread pumps, so the pair cannot finish its handshake
        // without this wait. Reaching it shows that both handshakes ended, not that they
        // succeeded.
        EXPECT_TRUE(PumpUntil([&] {
            return pClient->m_nHandshakeEnds != 0 && m_pListener->m_pAccepted && m_pListener->m_pAccepted->m_nHandshakeEnds != 0;
        }));
        return pClient;
    }
    std::shared_ptr<CTestSocket> Server() { return m_pListener->m_pAccepted; }

    CMemoryAppLog m_log{5};
    std::shared_ptr<CTestListener> m_pListener;
    UINT m_nPort = 0;
    std::string m_strLogDir;
    bool m_bClientLogs = false;  // the connecting end logs too, into client-in.txt and client-out.txt
    std::vector<std::shared_ptr<CTestSocket>> m_arrOpen;
};

// The receive path without a connection: bytes fed as the platform would deliver them.
class CReceivePathTest : public testing::Test {
protected:
    void SetUp() override
    {
        CSocketSettings settings;
        // The low limits let a test pass them with little data: 1000 for a line and 5000 for a
        // block.
        settings.m_nMaxLineLength = 1000;
        settings.m_nMaxBlockLength = 5000;
        SetSocketSettings(settings);
        m_socket.InitCommandMap();
    }
    void TearDown() override { SetSocketSettings(CSocketSettings()); }
    // The length is passed along, so the zero bytes of wide text do not cut the input short.
    void Feed(const std::string& str) { m_socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(str.data()), static_cast<int>(str.size())); }
    // The caller keeps the deflate stream, so several calls can go through the same one. The size
    // is given in bytes, two for each character.
    static void FeedCompressed(CTestSocket& socket, CDeflateStream& deflate, const std::u16string& str)
    {
        std::vector<BYTE> arrPacked;
        ASSERT_TRUE(deflate.Compress(str.data(), str.size() * 2, arrPacked));
        socket.InjectReceivedBytes(arrPacked.data(), static_cast<int>(arrPacked.size()));
    }

    CMemoryAppLog m_log{5};
    CTestSocket m_socket{false, false};
};

}  // namespace sockettest
