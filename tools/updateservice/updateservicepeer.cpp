/*
 * Runs a one-thread TCP server on the loopback address and turns what clients send into checked
 * request records. Start opens the socket and a wake pipe and launches Serve, which takes one
 * client at a time, gathers its bytes and hands them to Parse. Parse splits them into lines and
 * fields and puts the first breach of the protocol into strError. The records and the connection
 * count are shared with the caller's thread under m_mutex, and m_cv wakes WaitForRequests. Stop
 * ends the thread through the pipe and then closes the descriptors.
 */
#include "tools/updateservice/updateservicepeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Keeps empty pieces, so n separators give n + 1 pieces and an empty string gives one empty piece.
// Parse relies on both: the restart line's last field may be empty yet must count as the sixth,
// and arrLines[0] exists even when the request is a lone carriage return.
std::vector<std::string> Split(const std::string& str, char chSeparator)
{
    std::vector<std::string> arrParts;
    size_t nStart = 0;
    for (;;) {
        size_t nAt = str.find(chSeparator, nStart);
        arrParts.push_back(str.substr(nStart, nAt == std::string::npos ? std::string::npos : nAt - nStart));
        if (nAt == std::string::npos)
            return arrParts;
        nStart = nAt + 1;
    }
}

bool IsSessionOption(const std::string& str)
{
    const std::string strPrefix = "/sessionid:";
    if (str.compare(0, strPrefix.size(), strPrefix) != 0 || str.size() == strPrefix.size())
        return false;
    return str.find_first_not_of("0123456789", strPrefix.size()) == std::string::npos;
}

// The setup options: an optional session option, then "/delete" and "/wait" as ordered, then
// "/user:system/log".
std::string CheckSetupOptions(const std::string& strOptions, bool bDelete)
{
    std::string strRest = strOptions;
    if (strRest.compare(0, 11, "/sessionid:") == 0) {
        // Searching from 1 skips the option's own slash: in "/sessionid:7/wait/user:system/log"
        // the next one is at 12, so "/sessionid:7" is checked and the rest goes on.
        size_t nEnd = strRest.find('/', 1);
        if (!IsSessionOption(strRest.substr(0, nEnd)))
            return "bad session option";
        strRest = nEnd == std::string::npos ? std::string() : strRest.substr(nEnd);
    }
    // Options are cut off the front in turn, which fixes their order: with "D" set, "/wait/delete"
    // fails here because "/delete" does not come first.
    if (strRest.compare(0, 7, "/delete") == 0) {
        if (!bDelete)
            return "\"/delete\" without \"D\"";
        strRest = strRest.substr(7);
    } else if (bDelete) {
        return "\"D\" without \"/delete\"";
    }
    if (strRest.compare(0, 5, "/wait") == 0)
        strRest = strRest.substr(5);
    if (strRest != "/user:system/log")
        return "options do not end in \"/user:system/log\"";
    return std::string();
}

}  // namespace

CUpdateServiceRequest CUpdateServicePeer::Parse(const std::string& strRaw)
{
    CUpdateServiceRequest request;
    request.strRaw = strRaw;
    if (strRaw.empty() || strRaw.back() != '\r') {
        request.strError = "request not ended by a carriage return";
        return request;
    }
    // The closing carriage return is dropped first, or Split would add an empty last line.
    std::vector<std::string> arrLines = Split(strRaw.substr(0, strRaw.size() - 1), '\r');
    for (const std::string& strLine : arrLines)
        request.arrLines.push_back(Split(strLine, '\f'));
    if (request.arrLines.size() > 2) {
        request.strError = "more than two lines";
        return request;
    }
    for (size_t i = 0; i < request.arrLines.size(); ++i) {
        const std::vector<std::string>& f = request.arrLines[i];
        if (f.size() != 6) {
            request.strError = "line " + std::to_string(i + 1) + " has " + std::to_string(f.size()) + " fields";
            return request;
        }
    }
    const std::vector<std::string>& setup = request.arrLines[0];
    if (setup[0].empty() || setup[1] != "S" || (setup[2] != "D" && setup[2] != "-") || setup[3] != "L") {
        request.strError = "setup line out of form";
        return request;
    }
    request.strError = CheckSetupOptions(setup[5], setup[2] == "D");
    if (!request.strError.empty() || request.arrLines.size() == 1)
        return request;
    const std::vector<std::string>& restart = request.arrLines[1];
    if (restart[0].empty() || restart[1] != "U" || restart[2] != "R" || restart[3] != "L" || restart[4].empty() ||
        (!restart[5].empty() && !IsSessionOption(restart[5])))
        request.strError = "restart line out of form";
    return request;
}

bool CUpdateServicePeer::Start(uint16_t nPort)
{
    m_hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_hListen < 0 || pipe(m_hWake) != 0)
        return false;
    int nOn = 1;
    setsockopt(m_hListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_hListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_hListen, 8) != 0)
        return false;
    socklen_t nLength = sizeof(address);
    // With port 0 the system picks the port in bind, so the real number has to be read back.
    getsockname(m_hListen, reinterpret_cast<sockaddr*>(&address), &nLength);
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CUpdateServicePeer::Stop()
{
    // The byte is never read from the pipe, so it stays readable and ends both the inner and the
    // outer loop of Serve. The join comes before the closes because the thread still polls these
    // descriptors.
    if (m_thread.joinable()) {
        (void)!write(m_hWake[1], "x", 1);
        m_thread.join();
    }
    for (int* p : {&m_hListen, &m_hWake[0], &m_hWake[1]}) {
        if (*p >= 0)
            close(*p);
        *p = -1;
    }
}

void CUpdateServicePeer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_hListen, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        int hClient = accept4(m_hListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (hClient < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counted at accept, so a client that sends nothing raises this count without adding a
            // request.
            ++m_nConnections;
        }
        // The client closes after its request: everything up to then is the request.
        std::string strRaw;
        char buffer[4096];
        for (;;) {
            pollfd client[2] = {{hClient, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
            // Ten seconds of silence also end the request; the bytes gathered so far are still
            // parsed and recorded.
            if (poll(client, 2, 10000) <= 0 || client[1].revents != 0)
                break;
            ssize_t n = recv(hClient, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            strRaw.append(buffer, static_cast<size_t>(n));
        }
        close(hClient);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!strRaw.empty())
            m_arrRequests.push_back(Parse(strRaw));
        m_cv.notify_all();
    }
}

std::vector<CUpdateServiceRequest> CUpdateServicePeer::WaitForRequests(size_t nCount, int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // nCount is a total over the object's life, as the list is never cleared. After a time-out the
    // copy simply holds fewer.
    m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_arrRequests.size() >= nCount; });
    return m_arrRequests;
}

size_t CUpdateServicePeer::GetConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nConnections;
}
