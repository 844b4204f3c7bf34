// A scripted interviewer client for tests and benchmarks, written from the interviewer protocol's
// tables: it connects to a command listener (or, as the client's data channel, to a data listener), speaks the socket base's opening handshake as the
// connecting side, waits for the server's "STARTS" greeting, then sends command lines and collects the
// server's lines by command word. Everything runs on the calling thread, which pumps its own event loop
// while it waits, so one thread may drive many clients.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "platform/msgloop.h"

class CInterviewerClient : public CAsyncSocketEx {
public:
    CInterviewerClient();

    // Connects to 127.0.0.1 and waits for the greeting; false when none came within the time. With an
    // address, the connection starts from it (another loopback address stands for another machine).
    bool Open(UINT nPort, DWORD dwTimeoutMs = 5000, LPCTSTR pszFromAddress = nullptr);
    const CString& GetGreeting() const { return m_strGreeting; }

    // The line without its carriage return; arguments already encoded where they need it.
    void Send(const CString& strLine);
    using CAsyncSocketEx::Send;
    // A line whose data block follows it at once ("SNDMSG", "SNDMAI", "SNDINT").
    void SendWithBlock(const CString& strLine, const std::string& strBlock);
    // "CHKPWD" by agent id and then "ALOGON" at the location; the answers stay for WaitFor.
    void SendLogon(LONG nAgentId, const CString& strPassword, LONG nLocationId, LONG nOption = 0);
    // On a data channel: "ALGDAT", which binds the channel to the agent; the answer stays for WaitFor.
    void SendDataBind(LONG nAgentId);
    // The oldest received line whose command word is strWord (taken from the received lines); false
    // when none arrived within the time.
    bool WaitFor(const CString& strWord, CString& strLine, DWORD dwTimeoutMs = 5000);
    // The same for a line that carries a data block ("SNDINT", "QTAUPD", "UPDATE", "EXESCR", "UPDTSK", a
    // resource's "TSKRES", "SNDMSG", "CALLHY"): the line (its arguments encoded again) and the block's bytes.
    bool WaitForBlock(const CString& strWord, CString& strLine, std::string& strBlock, DWORD dwTimeoutMs = 5000);
    // Whether any line arrived within the time (the line stays for WaitFor).
    bool WaitForAny(DWORD dwTimeoutMs);
    // Lines received and not yet taken.
    size_t GetPendingCount() const { return m_arrLines.size(); }
    // Takes every received line not yet taken, in arrival order.
    std::vector<CString> TakeLines()
    {
        std::vector<CString> arrLines(m_arrLines.begin(), m_arrLines.end());
        m_arrLines.clear();
        return arrLines;
    }
    bool IsClosed() const { return m_bClosed; }

    // Arguments of a received line: split at blanks and decoded as the protocol encodes them.
    static std::vector<CString> Arguments(const CString& strLine);

    // Pumps the calling thread's loop until fnDone answers true or the time has passed.
    template <class F>
    static bool Pump(F fnDone, DWORD dwTimeoutMs);
    // Thread messages the pump takes that are no socket notification go here (none: dropped), for a
    // server whose connections share the calling thread and post to it.
    static void SetThreadMessageHandler(std::function<void(const MSG&)> fnHandler);

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;
    void ProcessCommandBlock(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);

protected:
    void OnClose(int nErrorCode) override;
    // Whether the server's line carries a data block that the command map reads; the peers of other
    // protocols that share this client name their own.
    virtual bool IsBlockLine(const CString& strWord, const CString& strParameters) const;
    // Keeps a line and its block for WaitForBlock.
    void KeepBlock(const CString& strLine, std::string strBlock) { m_arrBlocks.emplace_back(strLine, std::move(strBlock)); }
    const CString& GetBlockWord() const { return m_strBlockWord; }

private:
    static bool PumpOnce();

    static CSocketCommandMap s_commandMap;

    CString m_strGreeting;
    std::deque<CString> m_arrLines;
    // The lines of the block words in arrival order, each with its block.
    std::deque<std::pair<CString, std::string>> m_arrBlocks;
    CString m_strBlockWord;  // the word whose block is being read
    bool m_bClosed = false;
};

template <class F>
bool CInterviewerClient::Pump(F fnDone, DWORD dwTimeoutMs)
{
    // Real time, not the process clock: a test clock must not stop a wait for a real peer.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        PumpOnce();
    }
    return true;
}
