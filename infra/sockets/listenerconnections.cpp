/*
 * Counts a listener's connections in total and by peer address, and refuses new ones at either
 * cap. TryAdd raises both counts; RemoveFromAddress and Remove lower one each, so they are
 * separate steps. One mutex guards all counts and the report state.
 */
#include "infra/sockets/listenerconnections.h"

#include "platform/timeutil.h"

bool CListenerConnections::TryAdd(ULONG nAddress, LONG nMaxAll, LONG nMaxPerAddress, CString& strReport)
{
    std::lock_guard lock(m_mtx);
    LONG& nFromAddress = m_mapByAddress[nAddress];
    const bool bAll = nMaxAll > 0 && m_nAll >= nMaxAll;
    const bool bAddress = nMaxPerAddress > 0 && nFromAddress >= nMaxPerAddress;
    if (!bAll && !bAddress) {
        ++m_nAll;
        ++nFromAddress;
        return true;
    }
    const LONG nFrom = nFromAddress;
    // The lookup above creates a zero entry for a new address; a refusal by the total cap must not
    // leave it behind.
    if (nFrom == 0)
        m_mapByAddress.erase(nAddress);
    // A peer that connects again and again must not fill the log: one line a while, with the count.
    ++m_nRefusedUnreported;
    const int64_t nNow = GetClockNs();
    if (m_bReported && nNow - m_nLastReportNs < REPORT_INTERVAL_NS)
        return false;
    if (bAll)
        strReport.Format(u"%ld connections open on this listener (maximum %ld)", m_nAll, nMaxAll);
    else
        strReport.Format(u"%ld connections from that address not logged on (maximum %ld)", nFrom, nMaxPerAddress);
    // The count includes the present refusal: after a report, five silent refusals and a sixth
    // that is due give 6.
    if (m_nRefusedUnreported > 1)
        strReport.AppendFormat(u"; %lu connections refused since the last report", m_nRefusedUnreported);
    m_nRefusedUnreported = 0;
    m_nLastReportNs = nNow;
    m_bReported = true;
    return false;
}

void CListenerConnections::RemoveFromAddress(ULONG nAddress)
{
    std::lock_guard lock(m_mtx);
    auto it = m_mapByAddress.find(nAddress);
    // A second call for the same connection would take away another one's count.
    if (it != m_mapByAddress.end() && --it->second <= 0)
        m_mapByAddress.erase(it);
}

void CListenerConnections::Remove()
{
    std::lock_guard lock(m_mtx);
    --m_nAll;
}

LONG CListenerConnections::GetCount()
{
    std::lock_guard lock(m_mtx);
    return m_nAll;
}
