#include "model/tasks/project.h"

#include <algorithm>
#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/tasks/task.h"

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

bool CProject::IsTaskCompatible(LONG nTaskId, CString& strError) const
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return false;
    bool bCompatible = true;
    for (const CString& strField : pTask->GetProjectParameterFields()) {
        const bool bDefined = m_nId != 0 && std::any_of(m_vecParameters.begin(), m_vecParameters.end(),
                                                        [&](const CProjectParameter& p) { return p.m_strName == strField; });
        if (bDefined) continue;
        bCompatible = false;
        CString strLine;
        strLine.Format(LoadStringText(IDS_PROJECT_FIELD_NOT_FOUND), strField, m_strName);
        strError += strLine + u"\r\n";
    }
    return bCompatible;
}
template class CLFObjectMap<CProject>;
