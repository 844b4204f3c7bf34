// What one recipient (a supervisor console, an API connection) was last sent of each object's run-time
// state: the state's revision and the time of the send, by object type and id. The periodic pushes send
// an object again only when its revision moved on and the kind's interval has passed since.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/oledatetime.h"
#include "platform/types.h"

class CStatePushBook {
public:
    // -1 and the zero date when nothing is recorded for the object.
    void Get(SHORT nObjectType, LONG nObjectId, LONG& nRevision, COleDateTime& odtTime) const;
    void Set(SHORT nObjectType, LONG nObjectId, LONG nRevision, const COleDateTime& odtTime);

    // Due when the revision differs from the recorded one and more than nIntervalSeconds whole seconds
    // passed since the recorded time; odtNow has whole seconds.
    static bool IsDue(LONG nRevision, LONG nLastRevision, const COleDateTime& odtLast, const COleDateTime& odtNow,
                      int nIntervalSeconds);
    // The current time of the pushes: UTC, so that putting the clocks back at the end of summer time does
    // not hold them back for an hour, to the whole second.
    static COleDateTime Now();

private:
    mutable std::mutex m_lock;
    std::map<std::pair<SHORT, LONG>, std::pair<LONG, COleDateTime>> m_mapPushes;
};
