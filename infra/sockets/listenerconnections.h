// The connections one listener keeps open, against the caps of the socket settings: all of them, and
// by peer address those whose peer has not logged on yet (many logged-on clients may share an address,
// behind a terminal server or a router). Shared by the listener and the connections it counts, since
// either may go first.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/cstring.h"
#include "platform/types.h"

class CListenerConnections {
public:
    // How often a listener reports the connections it refuses: the first at once, then one line with
    // the count since the last.
    static constexpr int64_t REPORT_INTERVAL_NS = 60LL * 1000 * 1000 * 1000;

    // True, and the connection counted (also under its address, network byte order), when neither cap
    // is reached (a cap of 0 is none). Otherwise strReport receives the reason when a report is due
    // now, else stays empty.
    bool TryAdd(ULONG nAddress, LONG nMaxAll, LONG nMaxPerAddress, CString& strReport);
    // The connection's peer has logged on: it no longer counts under its address.
    void RemoveFromAddress(ULONG nAddress);
    // The connection has gone.
    void Remove();
    LONG GetCount();

private:
    std::mutex m_mtx;
    LONG m_nAll = 0;
    std::unordered_map<ULONG, LONG> m_mapByAddress;
    ULONG m_nRefusedUnreported = 0;
    int64_t m_nLastReportNs = 0;
    bool m_bReported = false;
};
