// A blocking client of the common line protocol's opening handshake, as a peer speaks it: it sends its
// time ("CNPROP <time>"), reads the accepting side's "CNPROP <time> <encryption> <compression> [<id>]",
// switches to the announced settings, acknowledges with "CNPROP" and then reads the server's lines. The
// first line of a connection is RC4-encrypted with the MD5 digest of the shared pass phrase, each
// direction's key stream starting afresh; compression is not spoken here. Lines are 8-bit text, or
// UTF-16LE for the peers that speak only that (the interviewer clients); lines in and out are ASCII.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "platform/rc4.h"

class CHandshakeClient {
public:
    explicit CHandshakeClient(const std::string& strPassPhrase, bool bWide = false) : m_bWide(bWide)
    {
        const CMd5::CDigest digest = CMd5::Hash(strPassPhrase.data(), strPassPhrase.size());
        m_send.SetKey(digest.data(), digest.size());
        m_receive.SetKey(digest.data(), digest.size());
    }
    ~CHandshakeClient()
    {
        if (m_nFd >= 0) close(m_nFd);
    }

    bool Connect(int nPort)
    {
        if (m_nFd >= 0) close(m_nFd);
        m_nFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_nFd >= 0 && connect(m_nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }

    // The whole handshake; the first line after it (the accepting side's time sync) goes to strAfter.
    bool Handshake(std::string& strAfter, std::string& strError)
    {
        if (!SendLine("CNPROP 2024-05-01T10:00:00+02:00")) return Fail(strError, "send failed");
        std::string strReply;
        if (!ReadLine(strReply)) return Fail(strError, "no CNPROP reply");
        std::vector<std::string> arrWords;
        std::istringstream stream(strReply);
        for (std::string strWord; stream >> strWord;) arrWords.push_back(strWord);
        if (arrWords.size() < 4 || arrWords[0] != "CNPROP") return Fail(strError, "reply: " + strReply);
        if (arrWords[3] != "0") return Fail(strError, "compression announced: " + strReply);
        m_bEncryptSend = arrWords[2] != "0";
        m_bDecrypt = m_bEncryptSend;
        if (!SendLine("CNPROP")) return Fail(strError, "acknowledgement not sent");
        if (!ReadLine(strAfter)) return Fail(strError, "nothing after the acknowledgement");
        return true;
    }

    bool SendLine(const std::string& strLine)
    {
        std::string strBytes;
        for (char ch : strLine + "\r") {
            strBytes += ch;
            if (m_bWide) strBytes += '\0';
        }
        if (m_bEncryptSend)
            m_send.Process(reinterpret_cast<BYTE*>(strBytes.data()), strBytes.size());
        return send(m_nFd, strBytes.data(), strBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(strBytes.size());
    }

    // Bytes as they stand (encrypted when the link is); false when the server no longer takes them.
    bool SendRaw(std::string strBytes)
    {
        if (m_bEncryptSend)
            m_send.Process(reinterpret_cast<BYTE*>(strBytes.data()), strBytes.size());
        return send(m_nFd, strBytes.data(), strBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(strBytes.size());
    }
    // True when the server has closed the connection (within 10 s).
    bool WaitForClose()
    {
        pollfd pfd{m_nFd, POLLIN, 0};
        char buf[4096];
        while (poll(&pfd, 1, 10000) == 1)
            if (recv(m_nFd, buf, sizeof(buf), 0) <= 0) return true;
        return false;
    }

    // One line without its carriage return; false after 10 s without one or when the server closed.
    bool ReadLine(std::string& strLine)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const size_t nEnd = m_bWide ? FindWideEnd() : m_strBuffer.find('\r');
            if (nEnd != std::string::npos) {
                strLine.clear();
                for (size_t i = 0; i < nEnd; i += m_bWide ? 2 : 1) strLine += m_strBuffer[i];
                m_strBuffer.erase(0, nEnd + (m_bWide ? 2 : 1));
                return true;
            }
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
            if (nLeft <= 0) return false;
            pollfd pfd{m_nFd, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(nLeft)) <= 0) return false;
            char buf[4096];
            const ssize_t n = recv(m_nFd, buf, sizeof(buf), 0);
            if (n <= 0) return false;
            if (m_bDecrypt) m_receive.Process(reinterpret_cast<BYTE*>(buf), static_cast<size_t>(n));
            m_strBuffer.append(buf, static_cast<size_t>(n));
        }
    }

private:
    size_t FindWideEnd() const
    {
        for (size_t i = 0; i + 1 < m_strBuffer.size(); i += 2)
            if (m_strBuffer[i] == '\r' && m_strBuffer[i + 1] == '\0') return i;
        return std::string::npos;
    }
    static bool Fail(std::string& strError, const std::string& strText)
    {
        strError = strText;
        return false;
    }

    int m_nFd = -1;
    bool m_bWide;
    CRc4 m_send;
    CRc4 m_receive;
    // The handshake itself travels encrypted; afterwards what the server announced.
    bool m_bEncryptSend = true;
    bool m_bDecrypt = true;
    std::string m_strBuffer;
};

// Holds port nPort for this process until it exits, against the other test processes that run at the same
// time: each takes a lock on a file named after the port, which the system lets go when the process ends.
inline bool ReservePortForProcess(int nPort)
{
    const char* pszDir = "/tmp/qel-test-ports";
    mkdir(pszDir, 0777);
    char szPath[64];
    snprintf(szPath, sizeof szPath, "%s/%d", pszDir, nPort);
    const int nFd = open(szPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (nFd < 0) return true;  // no folder to share: the bind check alone decides
    if (flock(nFd, LOCK_EX | LOCK_NB) == 0) return true;  // kept open: the lock lasts as long as the process
    close(nFd);
    return false;
}

// A port that was free a moment ago and that no other test process was handed.
// A port below the kernel's ephemeral range, so that no outgoing connection of a parallel test takes it
// between this check and the listener's bind; ports handed out once in this process are not handed out
// again.
inline int FindFreePort()
{
    static std::mutex mutex;
    static std::set<int> setGiven;
    static std::mt19937 random(std::random_device{}());
    const std::lock_guard lock(mutex);
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int nTry = 0; nTry < 1000; ++nTry) {
        const int nPort = pick(random);
        if (setGiven.count(nPort) || !ReservePortForProcess(nPort)) continue;
        const int nFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        const bool bFree = bind(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(nFd);
        if (bFree) {
            setGiven.insert(nPort);
            return nPort;
        }
    }
    return 0;
}
