#include "model/tasks/project.h"

#include <algorithm>
#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/timeutil.h"

CProject::CProject() : CQelObject(static_cast<SHORT>(EObjectType::Project)) {}

void CProject::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CProjectState>(m_nId));
    CQelObject::Lock();
}

CString CProject::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

bool CProject::IsEqualTo(const CProject& other) const
{
    return CQelObject::IsEqualTo(other) && m_nVxDesignProjectId == other.m_nVxDesignProjectId &&
           m_nMaxSimultaneousCalls == other.m_nMaxSimultaneousCalls && m_nNoAnswerTime == other.m_nNoAnswerTime &&
           m_bDetectAnsweringMachine == other.m_bDetectAnsweringMachine && m_bFaxDetection == other.m_bFaxDetection &&
           m_nTaskId == other.m_nTaskId && m_pCallbackOptions->IsEqual(other.m_pCallbackOptions.get()) &&
           m_vecParameters == other.m_vecParameters && m_vecNextRouteIds == other.m_vecNextRouteIds;
}

void CProject::CopySettingsFrom(const CProject& other)
{
    m_nVxDesignProjectId = other.m_nVxDesignProjectId;
    m_nMaxSimultaneousCalls = other.m_nMaxSimultaneousCalls;
    m_nNoAnswerTime = other.m_nNoAnswerTime;
    m_bDetectAnsweringMachine = other.m_bDetectAnsweringMachine;
    m_bFaxDetection = other.m_bFaxDetection;
    m_nTaskId = other.m_nTaskId;
    m_pCallbackOptions = std::make_shared<CCallbackOptions>(*other.m_pCallbackOptions);
}

void CProject::SetCallbackOptions(std::shared_ptr<const CCallbackOptions> pOptions)
{
    m_pCallbackOptions = pOptions ? std::move(pOptions) : std::make_shared<CCallbackOptions>();
}

bool CProject::CheckTaskCompatibility(LONG nTaskId, CString& strError) const
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return false;
    // The default project has no parameters and goes by the name the lines give it.
    const bool bDefault = m_nId == GetLockKeepId();
    const CString strProjectName = bDefault ? CString(u"Default") : m_strName;
    bool bCompatible = true;
    for (const CString& strField : pTask->GetProjectParameterFields()) {
        const bool bDefined = !bDefault && std::any_of(m_vecParameters.begin(), m_vecParameters.end(),
                                                       [&](const CProjectParameter& p) { return p.m_strName == strField; });
        if (bDefined) continue;
        bCompatible = false;
        CString strLine;
        strLine.Format(LoadStringText(IDS_PROJECT_FIELD_NOT_FOUND), strField, strProjectName);
        strError += strLine + u"\r\n";
    }
    return bCompatible;
}

bool CProject::IsCompatibleWithTask(LONG nTaskId, CString* pstrError) const
{
    CString strError;
    if (CheckTaskCompatibility(nTaskId, strError))
        return true;
    if (pstrError)
        *pstrError = strError;
    else if (CQxSharedApp* pApp = GetSharedApp())
        pApp->ShowMessageBox(strError, MB_OK | MB_ICONERROR);
    return false;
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
    const std::shared_ptr<CProjectState> pState = std::dynamic_pointer_cast<CProjectState>(GetState());
    return pState && pState->IsBlocked();
}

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
