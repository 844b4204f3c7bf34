// The compact alarm texts that owners keep in one column and clients send as one argument: an entry
// "code:value;" per alarm (the agent, group, number and e-mail box alarms, the general alarm options), and
// an entry "pause:flag:seconds;" per pause alarm (an agent's, the general options'). Thresholds leave as
// whole seconds.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// The alarm of one pause reason: on or off, and the longest pause.
struct CPauseAlarm {
    bool m_bEnabled = false;
    COleDateTimeSpan m_spanThreshold;
};
using CPauseAlarmMap = std::map<LONG, CPauseAlarm>;

namespace alarmtext {

// Calls fnEntry with the numbers of every entry that has exactly nParts parts (1 to 3), each a whole
// 32-bit number, in text order; any other entry, an empty one included, is skipped.
void ForEachEntry(const CString& strText, int nParts, const std::function<void(const LONG* pValues)>& fnEntry);

// "%d:%d;"
void AppendPair(CString& strText, LONG nCode, LONG nValue);

// Whole seconds, halves away from zero.
LONG SpanToSeconds(const COleDateTimeSpan& span);
COleDateTimeSpan SecondsToSpan(LONG nSeconds);
// Two thresholds are the same when both are valid and less than half a second apart, or both null.
bool IsSameSpan(const COleDateTimeSpan& a, const COleDateTimeSpan& b);

// The pause Ids whose entries count, ascending: the pause reasons that exist and are not deleted, or,
// while the pause reasons are not known to this process, every Id of the map (nothing is dropped then).
std::vector<LONG> CountedPauseIds(const CPauseAlarmMap& mapAlarms);
// "%ld:%d:%ld;" (pause Id, 1 or 0, seconds) for each counted Id that has an entry.
CString FormatPauseAlarms(const CPauseAlarmMap& mapAlarms);
// Calls fnEntry(pause Id, on, threshold) for every item of exactly three numbers; on when the second is 1.
void ForEachPauseAlarm(const CString& strText,
                       const std::function<void(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& span)>& fnEntry);
// Both maps have the same counted entries with the same switches and thresholds.
bool IsSamePauseAlarms(const CPauseAlarmMap& a, const CPauseAlarmMap& b);

}  // namespace alarmtext
