// What the commands and services ask of the kinds' own update handlers until those handlers exist: a
// delete or change is refused with the object's lock released.
#include <memory>

#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "model/core/saveerror.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"

bool CQelApp::UpdateKindObject(int nSourceId, std::shared_ptr<CQelObject> pCopy, int& nSaveError, UINT /*nFlags*/)
{
    nSaveError = SAVEERROR_114;
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pCopy || !pSource)
        return false;
    // The task kinds are locked under the code of tasks.
    SHORT nCode = pCopy->GetObjectType();
    if (nCode >= static_cast<SHORT>(EObjectType::SurveyTask) && nCode <= static_cast<SHORT>(EObjectType::VxScriptTask))
        nCode = static_cast<SHORT>(EObjectType::Task);
    UnlockObject(pSource->GetAgentId(), nCode, pCopy->GetId());
    return false;
}
