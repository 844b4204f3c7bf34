// The shared application's end of a task file's background edit (thread message 1625).
#include <unistd.h>

#include <memory>

#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/task.h"
#include "platform/debug.h"

void CQxSharedApp::OnTaskFileEdited(WPARAM wParam, LPARAM lParam)
{
    // The message carries ownership of the record; holding it here frees it on every way out.
    std::unique_ptr<CTaskEditRecord> pRecord(reinterpret_cast<CTaskEditRecord*>(wParam));
    if (!pRecord)
        return;
    const bool bChanged = lParam != FALSE;
    bool bDeleteFile = pRecord->m_bDeleteAfterUse;
    std::shared_ptr<const CTask> pTask = CTasks::GetObject(pRecord->m_nTaskId, false);
    // A missing task or an unchanged file only skips the question; the unlocking and the file's
    // removal below still happen.
    if (pTask && (bChanged || pRecord->m_bOfferAlways)) {
        CString strQuestion;
        strQuestion.Format(LoadStringText(IDS_UPDATE_TASK_FROM_EDIT), pTask->GetName());
        if (ShowQuestionBox(strQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // The task's update deletes the file itself when asked to.
            pTask->UpdateFromFileInteractive(pRecord->m_strPath, bDeleteFile);
            // The update has taken over the deletion, so the unlink below must not run a second
            // time on the same path.
            bDeleteFile = false;
        }
    }
    // Reached whatever the answer was; an earlier return would leave the task locked.
    UnlockObjectLocal(static_cast<SHORT>(EObjectType::Task), pRecord->m_nTaskId);
    if (bDeleteFile)
        VERIFY(unlink(pRecord->m_strPath.ToUtf8().c_str()) == 0);
}
