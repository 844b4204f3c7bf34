/*
 * Keeps the last sent revision and time of each object under a lock; whether a send is due is
 * decided apart from that, from values the caller passes in.
 */
#include "server/base/statepushbook.h"

#include <cmath>

void CStatePushBook::Get(SHORT nObjectType, LONG nObjectId, LONG& nRevision, COleDateTime& odtTime) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_mapPushes.find({nObjectType, nObjectId});
    nRevision = it == m_mapPushes.end() ? -1 : it->second.first;
    odtTime = it == m_mapPushes.end() ? COleDateTime() : it->second.second;
}

void CStatePushBook::Set(SHORT nObjectType, LONG nObjectId, LONG nRevision, const COleDateTime& odtTime)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_mapPushes[{nObjectType, nObjectId}] = {nRevision, odtTime};
}

bool CStatePushBook::IsDue(LONG nRevision, LONG nLastRevision, const COleDateTime& odtLast, const COleDateTime& odtNow,
                           int nIntervalSeconds)
{
    if (nRevision == nLastRevision) return false;
    // Dates count in days, hence the factor 86400.
    const double dSeconds = (static_cast<double>(odtNow) - static_cast<double>(odtLast)) * 86400.0;
    // Rounding removes the error of the fractional day: with an interval of 10, 10 seconds are not
    // enough and 11 are.
    return std::llround(dSeconds) > nIntervalSeconds;
}

COleDateTime CStatePushBook::Now()
{
    return COleDateTime::GetCurrentTimeUtc();
}
