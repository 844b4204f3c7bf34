// Worker threads change objects only through the main thread: the request carries the object itself, so
// a waiting poster sees what the save wrote into it (above all a new object's Id).
#pragma once

#include <memory>

#include "model/core/saveerror.h"
#include "platform/types.h"

class CQelObject;

// What message WM_MAIN_UPDATE_OBJECT carries in wParam: the object and the source it is saved for; the
// main thread writes the save's result (SAVEERROR_NONE when it succeeded) before it signals a waiting poster.
struct CObjectUpdateRequest {
    LONGLONG nSupervisorId;
    std::shared_ptr<CQelObject> pObject;
    ULONGLONG nFlags;
    int nResult = SAVEERROR_101;
};

// Hands the object to the main thread's update pipeline (a new object gets Id -1 first). Without waiting:
// true once queued. Waiting: true when the update succeeded. False when the main thread's queue refused.
bool PostObjectUpdate(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, bool bNew, ULONGLONG nFlags, bool bWait);
bool CreateObjectAndWait(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, ULONGLONG nFlags);
