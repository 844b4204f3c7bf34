// A client of the discovery beacon, written from its datagram format: one UTF-16LE request datagram to the
// beacon's UDP port on 127.0.0.1, and the reply up to its terminating zero character. Blocking, with a
// time-out in real time.
#pragma once

#include <string>

#include "platform/cstring.h"
#include "platform/types.h"

class CBeaconClient {
public:
    // The request text as the datagram carries it, without a terminator.
    static std::string Encode(const CString& strRequest);
    // Sends the bytes as one datagram and waits for one reply; false when none came within the time or the
    // reply does not end with its zero character. The datagram comes from the local address given (dotted,
    // another of the loopback network's), else from any.
    static bool Query(UINT nPort, const std::string& strDatagram, CString& strReply, DWORD dwTimeoutMs = 3000,
                      const char* pszFrom = nullptr);
    static bool Query(UINT nPort, const CString& strRequest, CString& strReply, DWORD dwTimeoutMs = 3000,
                      const char* pszFrom = nullptr)
    {
        return Query(nPort, Encode(strRequest), strReply, dwTimeoutMs, pszFrom);
    }
};
