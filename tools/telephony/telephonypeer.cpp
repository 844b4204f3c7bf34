/*
 * Runs a scripted TCP peer on a background thread that accepts loopback connections and serves
 * them one after another: an encrypted opening exchange, then lines cut at carriage returns, which
 * are recorded, answered and passed to the installed handler. Other threads reach it through the
 * state guarded by m_mutex and wait on m_cv for recorded lines or finished handshakes. A pipe
 * wakes the thread out of its polls when Stop is called.
 */
#include "tools/telephony/telephonypeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "platform/md5.h"
#include "platform/rc4.h"

std::vector<std::string> CTelephonyPeerLine::Args() const
{
    std::vector<std::string> arr;
    // Extraction splits at any whitespace, form feeds included, and drops empty fields, so the
    // number of arguments can differ from the fields counted below: "W x\fy" gives two here and
    // one there.
    std::istringstream stream(strLine);
    std::string strWord;
    stream >> strWord;
    for (std::string str; stream >> str;)
        arr.push_back(str);
    return arr;
}

bool CTelephonyPeerLine::HasTableFieldCount() const
{
    static const struct {
        const char* pszWord;
        size_t nFields;
    } s_table[] = {
        {"LISTIN", 5}, {"LISAGE", 5}, {"RECLIS", 4}, {"RECCAL", 4}, {"LISPAR", 4}, {"LISPRI", 4},
        {"LISSTO", 3}, {"QRESTA", 4}, {"QREEND", 3}, {"PLSSTA", 6}, {"PLSEND", 3}, {"STARTP", 4},
        {"STORTP", 2}, {"PDLSTA", 1}, {"PDLSTO", 1}, {"PDTRIG", 4}, {"PDCTRI", 4}, {"LMANDI", 2},
        {"LDROPC", 2}, {"STAKIN", 3}, {"CATDIA", 3}, {"PLDTMF", 3}, {"SUPDIA", 3},
    };
    const std::string strWord = Word();
    // Fields are separated by blanks alone: an encoded text holds form feeds in place of its blanks.
    std::vector<std::string> arrArgs;
    for (size_t nStart = strLine.find(' '); nStart != std::string::npos;) {
        const size_t nEnd = strLine.find(' ', nStart + 1);
        arrArgs.push_back(strLine.substr(nStart + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nStart - 1));
        nStart = nEnd;
    }
    // With a contact count of 2 the line needs 4 + 10 * 2 = 24 fields. The size test comes first
    // because arrArgs[2] is read only after it passes.
    if (strWord == "PDLGNN")
        return arrArgs.size() >= 4 && arrArgs.size() == 4 + 10 * std::stoul(arrArgs[2]);
    // STOKIN leaves out a call id that is not above 0.
    if (strWord == "STOKIN")
        return arrArgs.size() == 1 || arrArgs.size() == 2;
    for (const auto& entry : s_table)
        if (strWord == entry.pszWord) return arrArgs.size() == entry.nFields;
    return true;
}

bool CTelephonyPeer::Start(uint16_t nPort)
{
    m_hListen = socket(AF_INET, SOCK_STREAM, 0);
    if (m_hListen < 0)
        return false;
    // Lets a restarted peer bind the same port while earlier connections still linger in
    // TIME_WAIT.
    int nOn = 1;
    setsockopt(m_hListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    // getsockname overwrites addr with the bound address, which yields the real port when nPort is
    // 0. Listening begins before the thread starts, so a client may connect as soon as Start
    // returns.
    if (bind(m_hListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_hListen, 4) != 0 ||
        getsockname(m_hListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0 || pipe(m_hWake) != 0) {
        close(m_hListen);
        m_hListen = -1;
        return false;
    }
    m_nPort = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CTelephonyPeer::Stop()
{
    if (!m_thread.joinable())
        return;
    (void)!write(m_hWake[1], "x", 1);
    // The wake byte is left unread on purpose of reuse: the poll in ServeConnection or Handshake
    // ends on it, and the one in Serve then sees it again and leaves the loop. The descriptors
    // stay open until the join because the thread still polls them.
    m_thread.join();
    close(m_hListen);
    close(m_hWake[0]);
    close(m_hWake[1]);
    m_hListen = -1;
}

void CTelephonyPeer::SetStartsReply(const std::string& strReply)
{
    std::lock_guard lock(m_mutex);
    m_strStartsReply = strReply;
}

void CTelephonyPeer::SetNextSessionId(long nId)
{
    std::lock_guard lock(m_mutex);
    m_nNextSessionId = nId;
}

void CTelephonyPeer::SetNextCallId(long nId)
{
    std::lock_guard lock(m_mutex);
    m_nNextCallId = nId;
}

void CTelephonyPeer::SetAnswerRequests(bool bAnswer)
{
    std::lock_guard lock(m_mutex);
    m_bAnswerRequests = bAnswer;
}

void CTelephonyPeer::SetLineHandler(LineHandler fnHandler)
{
    std::lock_guard lock(m_mutex);
    m_fnHandler = std::move(fnHandler);
}

bool CTelephonyPeer::Send(const std::string& strLine) { return SendBytes(strLine + "\r"); }

bool CTelephonyPeer::SendBytes(const std::string& strBytes)
{
    int hSocket;
    {
        std::lock_guard lock(m_mutex);
        hSocket = m_hCurrent;
    }
    return hSocket >= 0 && SendOn(hSocket, strBytes);
}

bool CTelephonyPeer::SendOn(int hSocket, const std::string& strBytes)
{
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE, which ends the process by default. A partial send counts as failure.
    return send(hSocket, strBytes.data(), strBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(strBytes.size());
}

void CTelephonyPeer::DropConnection()
{
    // shutdown ends the serving thread's poll and recv but keeps the descriptor valid; closing it
    // is left to Serve, which still uses it.
    std::lock_guard lock(m_mutex);
    if (m_hCurrent >= 0)
        shutdown(m_hCurrent, SHUT_RDWR);
}

bool CTelephonyPeer::WaitForLine(const std::string& strWord, CTelephonyPeerLine& line, int nTimeoutMs, size_t nSkip)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] {
        // Counts matches from the start of the record on every check. Lines stay recorded after a
        // match, so repeating a call with the same nSkip finds the same line; nSkip 1 finds the
        // second.
        size_t nSeen = 0;
        for (const CTelephonyPeerLine& l : m_arrLines)
            if (l.Word() == strWord && nSeen++ == nSkip) {
                line = l;
                return true;
            }
        return false;
    });
}

bool CTelephonyPeer::WaitForConnections(int nCount, int nTimeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_nHandshakes >= nCount; });
}

std::vector<CTelephonyPeerLine> CTelephonyPeer::GetLines()
{
    std::lock_guard lock(m_mutex);
    return m_arrLines;
}

void CTelephonyPeer::Serve()
{
    for (;;) {
        pollfd arrPoll[2] = {{m_hListen, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
        if (poll(arrPoll, 2, -1) < 0 || (arrPoll[1].revents & POLLIN))
            return;
        const int hSocket = accept(m_hListen, nullptr, nullptr);
        if (hSocket < 0)
            continue;
        int nConnection;
        {
            std::lock_guard lock(m_mutex);
            nConnection = ++m_nConnections;
            m_hCurrent = hSocket;
        }
        ServeConnection(hSocket, nConnection);
        {
            // Cleared before the close, so DropConnection cannot shut down a descriptor number
            // that the system has since given to something else.
            std::lock_guard lock(m_mutex);
            m_hCurrent = -1;
        }
        close(hSocket);
        m_cv.notify_all();
    }
}

// The first line arrives encrypted and is answered encrypted; both ends then run in the clear.
bool CTelephonyPeer::Handshake(int hSocket, std::string& strRest)
{
    // RC4 advances its state with every byte, so the two directions need separate ciphers, both
    // starting from the same key.
    const CMd5::CDigest digest = CMd5::Hash(m_strPassPhrase.data(), m_strPassPhrase.size());
    CRc4 receive(digest.data(), digest.size());
    CRc4 sendKey(digest.data(), digest.size());
    std::string strFirst;
    // Reads byte by byte up to the carriage return, since whatever follows it is in the clear and
    // must not pass through the cipher. Nothing is read ahead, which is why strRest is returned
    // empty.
    for (;;) {
        char ch;
        pollfd arrPoll[2] = {{hSocket, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
        if (poll(arrPoll, 2, -1) <= 0 || (arrPoll[1].revents & POLLIN))
            return false;
        if (recv(hSocket, &ch, 1, 0) != 1)
            return false;
        receive.Process(reinterpret_cast<BYTE*>(&ch), 1);
        if (ch == '\r')
            break;
        strFirst += ch;
    }
    if (strFirst.compare(0, 7, "CNPROP ") != 0)
        return false;
    std::string strReply = "CNPROP 2026-01-01T00:00:00+00:00 0 0\r";
    sendKey.Process(reinterpret_cast<BYTE*>(strReply.data()), strReply.size());
    if (!SendOn(hSocket, strReply))
        return false;
    strRest.clear();
    return true;
}

void CTelephonyPeer::ServeConnection(int hSocket, int nConnection)
{
    std::string strBuffer;
    if (!Handshake(hSocket, strBuffer))
        return;
    bool bAcknowledged = false;
    for (;;) {
        size_t nEnd;
        // One recv may bring several lines or part of one; complete lines are taken out here and
        // an unfinished tail waits in strBuffer for more bytes.
        while ((nEnd = strBuffer.find('\r')) != std::string::npos) {
            const std::string strLine = strBuffer.substr(0, nEnd);
            strBuffer.erase(0, nEnd + 1);
            // The first bare "CNPROP" completes the handshake count and is not recorded; a later
            // one is handled as an ordinary line.
            if (!bAcknowledged && strLine == "CNPROP") {
                bAcknowledged = true;
                std::lock_guard lock(m_mutex);
                ++m_nHandshakes;
                m_cv.notify_all();
                continue;
            }
            CTelephonyPeerLine line{nConnection, strLine, {}};
            if (m_bFileChannel && line.Word() == "TXFILE") {
                const std::vector<std::string> arrArgs = line.Args();
                // File bytes are cut off by length because they may contain carriage returns. With
                // a length of 10 and 4 bytes buffered, reading goes on until at least 10 are
                // there, and any surplus starts the next line. Without exactly five arguments the
                // payload is taken as empty.
                const size_t nLength = arrArgs.size() == 5 ? std::stoul(arrArgs[4]) : 0;
                while (strBuffer.size() < nLength) {
                    char buf[4096];
                    const ssize_t n = recv(hSocket, buf, sizeof buf, 0);
                    if (n <= 0)
                        return;
                    strBuffer.append(buf, static_cast<size_t>(n));
                }
                line.strPayload = strBuffer.substr(0, nLength);
                strBuffer.erase(0, nLength);
            }
            OnLine(hSocket, nConnection, line);
        }
        pollfd arrPoll[2] = {{hSocket, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
        if (poll(arrPoll, 2, -1) <= 0 || (arrPoll[1].revents & POLLIN))
            return;
        char buf[4096];
        const ssize_t n = recv(hSocket, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        strBuffer.append(buf, static_cast<size_t>(n));
    }
}

void CTelephonyPeer::OnLine(int hSocket, int /*nConnection*/, const CTelephonyPeerLine& line)
{
    const std::string strWord = line.Word();
    const std::vector<std::string> arrArgs = line.Args();
    std::string strAnswer;
    LineHandler fnHandler;
    {
        std::lock_guard lock(m_mutex);
        m_arrLines.push_back(line);
        // Copied so that it runs after the lock is released: a handler that calls Send or GetLines
        // would otherwise block on m_mutex, which is not recursive.
        fnHandler = m_fnHandler;
        if (strWord == "STARTS" && !m_strStartsReply.empty())
            strAnswer = m_strStartsReply;
        else if (strWord == "NEWSES" && m_bAnswerRequests && arrArgs.size() == 2)
            strAnswer = "NEWSES " + arrArgs[0] + " " + arrArgs[1] + " " + std::to_string(m_nNextSessionId++);
        else if (strWord == "NEWCID" && m_bAnswerRequests && arrArgs.size() == 1)
            strAnswer = "NEWCID " + arrArgs[0] + " " + std::to_string(m_nNextCallId++);
    }
    m_cv.notify_all();
    if (!strAnswer.empty())
        SendOn(hSocket, strAnswer + "\r");
    if (!fnHandler)
        return;
    std::string strBytes;
    for (const std::string& strLine : fnHandler(line))
        strBytes += strLine + "\r";
    if (!strBytes.empty())
        SendOn(hSocket, strBytes);
}
