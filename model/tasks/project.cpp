/*
 * Adds to the shared project part what needs the registries: run-time state, the lookup of a task
 * and the copying of settings. Lock creates the state, SetState hands an existing one to a newer
 * version, and the two block methods work through whichever state is attached.
 */
#include "model/tasks/project.h"

#include <memory>

#include "model/contacts/callbackoptions.h"
#include "model/core/stringtable.h"
#include "model/tasks/task.h"
#include "model/tasks/taskfield.h"
#include "platform/debug.h"

void CProject::Lock()
{
    // A project with Id 0 or below gets no state, which is why the assertions in the block methods
    // exempt it.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CProjectState>(m_nId));
    CQelObject::Lock();
}

void CProject::CopySettingsFrom(const CProject& other)
{
    SetVxDesignProjectId(other.GetVxDesignProjectId());
    SetMaxSimultaneousCalls(other.GetMaxSimultaneousCalls());
    SetNoAnswerTime(other.GetNoAnswerTime());
    SetDetectAnsweringMachine(other.GetDetectAnsweringMachine());
    SetFaxDetection(other.GetFaxDetection());
    SetTaskId(other.GetTaskId());
    const std::shared_ptr<const CCallbackOptions> pOptions = other.GetCallbackOptions();
    // A copy keeps the two projects from sharing one options object; null is carried over as null.
    SetCallbackOptions(pOptions ? std::make_shared<CCallbackOptions>(*pOptions) : nullptr);
}

bool CProject::CheckTaskCompatibility(LONG nTaskId, CString& strMessage) const
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return false;
    std::shared_ptr<const CTaskFieldArray> pFields = pTask->GetFields();
    // A task without a field list counts as one without fields and passes.
    if (!pFields) pFields = std::make_shared<CTaskFieldArray>();
    if (m_nId != GetLockKeepId()) return CheckTaskFields(*pFields, &strMessage);
    // The default project declares no parameters: every field is missing, under the default's own name.
    bool bCompatible = true;
    for (const std::shared_ptr<const CTaskField>& pField : *pFields) {
        if (!pField) continue;
        bCompatible = false;
        CString strLine;
        strLine.Format(LoadStringText(IDS_PROJECT_FIELD_NOT_FOUND), pField->m_strName.GetString(),
                       LoadStringText(IDS_DEFAULT).GetString());
        // Lines are appended, so text already in strMessage stays in front.
        strMessage += strLine;
        strMessage += u"\r\n";
    }
    return bCompatible;
}

// ---- Temporary block ------------------------------------------------------------------------------------

bool CProjectState::IsEqual(const CXmlSerializable*) const
{
    ASSERT(!"CProjectState::IsEqual");
    return false;
}

bool CProject::IsTemporarilyBlocked() const
{
    ASSERT(m_nId <= 0 || GetState());
    // A missing state, or one of another type, gives null here and reads as not blocked.
    const std::shared_ptr<CProjectState> pState = std::dynamic_pointer_cast<CProjectState>(GetState());
    return pState && pState->IsBlocked();
}

// Const, because only the shared state changes: a block set through one version shows in the
// others holding that state.
void CProject::BlockTemporarily(DWORD dwMilliseconds) const
{
    ASSERT(m_nId <= 0 || GetState());
    if (const std::shared_ptr<CProjectState> pState = std::dynamic_pointer_cast<CProjectState>(GetState()))
        pState->Block(dwMilliseconds);
}

void CProject::SetState(std::shared_ptr<CQelObjectState> pState)
{
    ASSERT(pState);
    SetObjectState(std::move(pState));
}

template class CLFObjectMap<CProject>;
template class CLFObjectMapAccess<CProject>;
template class CLFObjectLoop<CProject>;
template class CLFObjectEdit<CProject>;
template class CLFObjectMapClassBase<CProject, CProject>;
template class CLFObjectMapClass<CProject, CProject>;
