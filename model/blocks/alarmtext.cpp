/*
 * Parses, formats and compares the compact alarm texts. ForEachEntry does the splitting and number
 * checks, and ForEachPauseAlarm builds on it for three-part entries. Formatting and comparing
 * pause alarms both take their Ids from CountedPauseIds, so a pause that is left out of the text
 * does not make two maps differ either.
 */
#include "model/blocks/alarmtext.h"

#include <cmath>

#include "model/core/objecttype.h"
#include "platform/carray.h"
#include "tevcmn/statictools.h"

namespace alarmtext {

void ForEachEntry(const CString& strText, int nParts, const std::function<void(const LONG* pValues)>& fnEntry)
{
    constexpr int kMaxParts = 3;
    // The upper bound keeps the loop below inside the values array.
    if (nParts < 1 || nParts > kMaxParts) return;
    CStringArray arrEntries;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrEntries);
    CStringArray arrParts;
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CStaticTools::ReadStringSeparatorString(arrEntries[i], u':', arrParts);
        // With nParts 2, "101:30;102;abc:5;103:60;" yields 101 with 30 and 103 with 60: the second
        // entry has one part, and the third is not numeric.
        if (arrParts.GetSize() != nParts) continue;
        LONG values[kMaxParts] = {};
        bool bNumbers = true;
        for (int n = 0; n < nParts && bNumbers; ++n) bNumbers = CStaticTools::IsLong(arrParts[n], values[n]);
        if (bNumbers) fnEntry(values);
    }
}

void AppendPair(CString& strText, LONG nCode, LONG nValue)
{
    strText.AppendFormat(u"%d:%d;", nCode, nValue);
}

LONG SpanToSeconds(const COleDateTimeSpan& span)
{
    return static_cast<LONG>(std::lround(span.GetTotalSeconds()));
}

COleDateTimeSpan SecondsToSpan(LONG nSeconds)
{
    return COleDateTimeSpan(0, 0, 0, nSeconds);
}

bool IsSameSpan(const COleDateTimeSpan& a, const COleDateTimeSpan& b)
{
    if (a.GetStatus() == COleDateTimeSpan::null && b.GetStatus() == COleDateTimeSpan::null) return true;
    if (a.GetStatus() != COleDateTimeSpan::valid || b.GetStatus() != COleDateTimeSpan::valid) return false;
    // A span converts to days, so half a second is 0.5 / 86400. Spans of 60.0 and 60.4 seconds are
    // the same; 60.0 and 60.6 are not.
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < 0.5 / 86400.0;
}

std::vector<LONG> CountedPauseIds(const CPauseAlarmMap& mapAlarms)
{
    std::vector<LONG> vecIds;
    if (objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::Pause), vecIds, false)) return vecIds;
    for (const auto& entry : mapAlarms) vecIds.push_back(entry.first);
    return vecIds;
}

CString FormatPauseAlarms(const CPauseAlarmMap& mapAlarms)
{
    CString strText;
    for (LONG nPauseId : CountedPauseIds(mapAlarms)) {
        const auto it = mapAlarms.find(nPauseId);
        // Pause 7, enabled with a five minute limit, becomes "7:1:300;".
        if (it != mapAlarms.end())
            strText.AppendFormat(u"%ld:%d:%ld;", nPauseId, it->second.m_bEnabled ? 1 : 0, SpanToSeconds(it->second.m_spanThreshold));
    }
    return strText;
}

void ForEachPauseAlarm(const CString& strText,
                       const std::function<void(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& span)>& fnEntry)
{
    ForEachEntry(strText, 3, [&](const LONG* pValues) { fnEntry(pValues[0], pValues[1] == 1, SecondsToSpan(pValues[2])); });
}

bool IsSamePauseAlarms(const CPauseAlarmMap& a, const CPauseAlarmMap& b)
{
    // Ids of both maps are needed for the fallback, where each list holds just its own map's keys.
    // An Id found in both is simply compared twice.
    std::vector<LONG> vecIds = CountedPauseIds(a);
    for (LONG nId : CountedPauseIds(b)) vecIds.push_back(nId);
    for (LONG nId : vecIds) {
        const auto itA = a.find(nId);
        const auto itB = b.find(nId);
        if ((itA == a.end()) != (itB == b.end())) return false;
        if (itA != a.end() && (itA->second.m_bEnabled != itB->second.m_bEnabled ||
                               !IsSameSpan(itA->second.m_spanThreshold, itB->second.m_spanThreshold)))
            return false;
    }
    return true;
}

}  // namespace alarmtext
