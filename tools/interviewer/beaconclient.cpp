/*
 * Sends one datagram to a loopback port and decodes a single reply, using a new socket for each
 * query. Encode writes text as 16-bit units, low byte first, and Query reverses that once the
 * reply has passed its shape check. Until then strReply keeps its old content, so callers go by
 * the return value.
 */
#include "tools/interviewer/beaconclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

std::string CBeaconClient::Encode(const CString& strRequest)
{
    std::string strBytes;
    for (int i = 0; i < strRequest.GetLength(); ++i) {
        // The shifts fix the byte order whatever the host's is: 0x0041 becomes 41 00.
        strBytes.push_back(static_cast<char>(strRequest[i] & 0xFF));
        strBytes.push_back(static_cast<char>(strRequest[i] >> 8));
    }
    return strBytes;
}

bool CBeaconClient::Query(UINT nPort, const std::string& strDatagram, CString& strReply, DWORD dwTimeoutMs,
                          const char* pszFrom)
{
    const int nFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (nFd < 0) return false;
    if (pszFrom) {
        // The port stays zero, so the system picks a free one and only the address is fixed.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, pszFrom, &from.sin_addr) != 1 ||
            bind(nFd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            close(nFd);
            return false;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool bAnswered = false;
    if (sendto(nFd, strDatagram.data(), strDatagram.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) ==
        static_cast<ssize_t>(strDatagram.size())) {
        pollfd pfd{nFd, POLLIN, 0};
        // Zero means the time ran out and -1 an error; both leave bAnswered false.
        if (poll(&pfd, 1, static_cast<int>(dwTimeoutMs)) == 1) {
            // Larger than any UDP payload over IPv4, so a reply is never cut short.
            std::vector<unsigned char> arrBuffer(65536);
            const ssize_t nRead = recv(nFd, arrBuffer.data(), arrBuffer.size(), 0);
            // A reply is whole 16-bit units ending in one zero character.
            if (nRead >= 2 && nRead % 2 == 0 && arrBuffer[static_cast<size_t>(nRead) - 1] == 0 &&
                arrBuffer[static_cast<size_t>(nRead) - 2] == 0) {
                bAnswered = true;
                strReply.Empty();
                for (ssize_t i = 0; i + 1 < nRead; i += 2) {
                    const char16_t ch = static_cast<char16_t>(arrBuffer[static_cast<size_t>(i)] |
                                                              (arrBuffer[static_cast<size_t>(i) + 1] << 8));
                    // The first zero unit ends the text, even if more follows: 41 00 42 00 00 00
                    // gives "AB".
                    if (ch == 0) break;
                    strReply += ch;
                }
            }
        }
    }
    close(nFd);
    return bAnswered;
}
