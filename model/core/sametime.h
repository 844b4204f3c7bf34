// The date-time equality of records that compare times as people read them: to the second.
#pragma once

class COleDateTime;

// Equal statuses and, when valid, less than half a second apart; two null times are the same, two
// invalid ones never are.
bool IsSameTime(const COleDateTime& a, const COleDateTime& b);
