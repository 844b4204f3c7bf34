/*
 * Plays the client end of the line protocol and sorts what arrives into two queues: plain lines,
 * and lines kept together with their data block. DispatchCommand makes the choice: the socket
 * base's own words and block lines go to CAsyncSocketEx, everything else straight into m_arrLines.
 * Block lines come back through the command map to ProcessCommandBlock, which keeps them. The wait
 * methods search these queues through Pump, and PumpOnce handles one thread message or waits
 * briefly for socket activity.
 */
#include "tools/interviewer/interviewerclient.h"

#include <poll.h>

#include "platform/msgloop.h"
#include "tools/lines/peerlines.h"

CSocketCommandMap CInterviewerClient::s_commandMap;

namespace {

// The words the socket base answers itself during and after the handshake.
bool IsBaseWord(const CString& strWord)
{
    return strWord == u"CNPROP" || strWord == u"TTSYNC" || strWord == u"HEARTB" || strWord == u"CURTIM";
}

// The server's lines that a data block follows: word, argument count, index of the block's length.
struct SBlockWord {
    const char16_t* pszWord;
    int nArguments;
    // Counted from zero: the 4 of SNDINT is its fifth argument.
    int nLengthIndex;
};
constexpr SBlockWord c_arrBlockWords[] = {
    {u"SNDINT", 6, 4}, {u"QTAUPD", 3, 2}, {u"UPDATE", 2, 1}, {u"EXESCR", 1, 0},
    // A task's data (task, kind, length, checksum, resources) and one of its resources (application, task,
    // resource, length, checksum); the resource answer's end line has two arguments and no block.
    {u"UPDTSK", 5, 2}, {u"TSKRES", 5, 3},
    // A message: sender, message text, the attachments' total; a call history: the request's two values,
    // the call, the block's length and checksum (its refusal has the same shape with an empty block).
    {u"SNDMSG", 3, 2}, {u"CALLHY", 5, 3},
};

// Word and argument count must both match: "UPDATE a 100" has two arguments and is a block line,
// while "UPDATE a" has one and is queued as a plain line.
bool IsBlockWord(const CString& strWord, const CString& strParameters)
{
    int nArguments = strParameters.IsEmpty() ? 0 : 1;
    for (int i = 0; i < strParameters.GetLength(); ++i)
        if (strParameters[i] == u' ') ++nArguments;
    for (const SBlockWord& word : c_arrBlockWords)
        if (strWord == word.pszWord && nArguments == word.nArguments) return true;
    return false;
}

// One handler serves the whole process, not one per thread or client. Access is not locked, so set
// it while no other thread is pumping.
std::function<void(const MSG&)>& ThreadMessageHandler()
{
    static std::function<void(const MSG&)> s_fnHandler;
    return s_fnHandler;
}

}  // namespace

void CInterviewerClient::SetThreadMessageHandler(std::function<void(const MSG&)> fnHandler)
{
    ThreadMessageHandler() = std::move(fnHandler);
}

void CInterviewerClient::InitCommandMap()
{
    s_commandMap.FillOnce([this](CSocketCommandMap& map) {
        // The base map must be filled before it is copied, or its commands would be missing here.
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        for (const SBlockWord& word : c_arrBlockWords)
            map.SetAt(word.pszWord, CSocketCommand(&CInterviewerClient::ProcessCommandBlock, word.nLengthIndex, false,
                                                   CSocketCommand::check_list, {word.nArguments}));
    });
}

void CInterviewerClient::ProcessCommandBlock(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    // The arguments come without their command word, so the word that DispatchCommand stored is
    // put back in front. Each argument is encoded again to keep the rebuilt line in the form
    // Arguments decodes.
    CString strLine = m_strBlockWord;
    for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i) strLine += u" " + EncodeParameter(arrArgs[i]);
    KeepBlock(strLine, std::string(reinterpret_cast<const char*>(pBlock), static_cast<size_t>(nLength)));
}

CInterviewerClient::CInterviewerClient()
{
    // PumpOnce looks for this same message and closes the socket itself, so the two must stay in
    // step.
    m_nCloseMessage = WM_SOCKET_CLOSE;
    m_strLocalParty = u"Interviewer";
    m_strPeerParty = u"Qel";
    InitCommandMap();
}

bool CInterviewerClient::Open(UINT nPort, DWORD dwTimeoutMs, LPCTSTR pszFromAddress)
{
    if (!Create(0, SOCK_STREAM, FD_ALL_EVENTS, pszFromAddress)) return false;
    // The result of Connect is not looked at; success is judged by the STARTS line arriving in
    // time. m_strGreeting changes only then.
    Connect(u"127.0.0.1", nPort);
    CString strGreeting;
    if (!WaitFor(u"STARTS", strGreeting, dwTimeoutMs)) return false;
    m_strGreeting = strGreeting;
    return true;
}

void CInterviewerClient::Send(const CString& strLine)
{
    // Callers pass the line without its ending; adding one themselves would send it twice.
    SendLine(strLine + u"\r");
}

void CInterviewerClient::SendWithBlock(const CString& strLine, const std::string& strBlock)
{
    // Held across both sends, so that no other sender using this lock can put a line between the
    // command and its block. An empty block sends the line alone.
    CSingleLock lock(&GetSendLock(), TRUE);
    Send(strLine);
    if (!strBlock.empty()) SendBytes(strBlock.data(), static_cast<int>(strBlock.size()));
}

// Sends both lines at once, without waiting for an answer to the first. Agent 7 at location 2 with
// option 0 gives "CHKPWD 1 7" plus the password, then "ALOGON 7 2 0".
void CInterviewerClient::SendLogon(LONG nAgentId, const CString& strPassword, LONG nLocationId, LONG nOption)
{
    CString strLine;
    strLine.Format(u"CHKPWD 1 %ld %s", nAgentId, EncodeParameter(strPassword));
    Send(strLine);
    strLine.Format(u"ALOGON %ld %ld %ld", nAgentId, nLocationId, nOption);
    Send(strLine);
}

void CInterviewerClient::SendDataBind(LONG nAgentId)
{
    CString strLine;
    strLine.Format(u"ALGDAT %ld", nAgentId);
    Send(strLine);
}

bool CInterviewerClient::WaitFor(const CString& strWord, CString& strLine, DWORD dwTimeoutMs)
{
    auto fnFind = [&] {
        for (auto it = m_arrLines.begin(); it != m_arrLines.end(); ++it) {
            // The match must end at the line's end or at a space, so "CHKPWD 1" takes "CHKPWD 1 5"
            // but not "CHKPWD 15". The length test comes first, so GetAt is not asked for a
            // character past the end. The oldest match is removed; other lines stay queued in
            // order.
            if (it->Left(strWord.GetLength()) == strWord &&
                (it->GetLength() == strWord.GetLength() || it->GetAt(strWord.GetLength()) == u' ')) {
                strLine = *it;
                m_arrLines.erase(it);
                return true;
            }
        }
        return false;
    };
    return Pump(fnFind, dwTimeoutMs);
}

bool CInterviewerClient::WaitForBlock(const CString& strWord, CString& strLine, std::string& strBlock,
                                      DWORD dwTimeoutMs)
{
    auto fnFind = [&] {
        for (auto it = m_arrBlocks.begin(); it != m_arrBlocks.end(); ++it) {
            // Unlike WaitFor this compares the beginning only: "UPD" would take an UPDATE as well
            // as an UPDTSK block, so pass the whole word.
            if (it->first.Left(strWord.GetLength()) != strWord) continue;
            strLine = it->first;
            strBlock = it->second;
            m_arrBlocks.erase(it);
            return true;
        }
        return false;
    };
    return Pump(fnFind, dwTimeoutMs);
}

bool CInterviewerClient::WaitForAny(DWORD dwTimeoutMs)
{
    // Only plain lines count, and the line stays queued for a later WaitFor; a block line does not
    // end this wait.
    return Pump([&] { return !m_arrLines.empty(); }, dwTimeoutMs);
}

std::vector<CString> CInterviewerClient::Arguments(const CString& strLine)
{
    return DecodePeerArguments(strLine);
}

bool CInterviewerClient::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                         bool& bContinue)
{
    if (IsBaseWord(strCommand)) return CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    if (IsBlockLine(strCommand, strParameters)) {
        // Must be set before the dispatch, because the block handlers read the word from here.
        m_strBlockWord = strCommand;
        return CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    }
    // Plain lines bypass the base dispatch, so their bytes have to be taken out of the receive
    // buffer here.
    RemoveReceivedBytes(static_cast<int>(nLineLength));
    m_arrLines.push_back(strParameters.IsEmpty() ? strCommand : strCommand + u" " + strParameters);
    return true;
}

// Derived clients override this to bring their own word table, as CCapiClient does.
bool CInterviewerClient::IsBlockLine(const CString& strWord, const CString& strParameters) const
{
    return IsBlockWord(strWord, strParameters);
}

void CInterviewerClient::OnClose(int nErrorCode)
{
    m_bClosed = true;
    CAsyncSocketEx::OnClose(nErrorCode);
}

// Returns true after handling one message, false when the queue was empty.
bool CInterviewerClient::PumpOnce()
{
    MSG msg;
    if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_SOCKET_CLOSE)
            CAsyncSocketEx::CloseSocketBySerial(static_cast<ULONGLONG>(msg.wParam));
        else if (msg.message != WM_FD_NOTIFY && ThreadMessageHandler())
            ThreadMessageHandler()(msg);
        else
            DispatchMessage(&msg);
        return true;
    }
    CEventLoop* pLoop = GetCurrentEventLoop();
    if (pLoop && pLoop->PrepareWait()) {
        pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
        // Polling the epoll descriptor reports activity without consuming the event. The wait is
        // capped at 10 ms, so control soon returns to the caller even when nothing arrives.
        poll(&pfd, 1, 10);
    }
    return false;
}
