// Worker threads change objects only through the main thread: the request carries the object itself, so
// a waiting poster sees what the save wrote into it (above all a new object's Id).
#pragma once

#include <memory>

#include "platform/types.h"

class CQelObject;

// Hands the object to the main thread's update pipeline (a new object gets Id -1 first). Without waiting:
// true once queued. Waiting: true when the update succeeded. False when the main thread's queue refused.
bool PostObjectUpdate(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, bool bNew, ULONGLONG nFlags, bool bWait);
bool CreateObjectAndWait(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, ULONGLONG nFlags);
