#include "model/tasks/taskbase.h"

#include "model/core/stringtable.h"
#include "platform/debug.h"

CTaskBase::CTaskBase(EObjectType nObjectType) : CQelObject(static_cast<SHORT>(nObjectType))
{
    m_pAppointmentSettings.store(std::make_shared<CAppointmentSettings>());
    m_pDialingSettings.store(std::make_shared<CDiallingProperties>());
    m_pCallbackOptions.store(std::make_shared<CCallbackOptions>());
    m_pCallResultSettings.store(std::make_shared<CCallResultSettings>());
}

CTaskBase::CTaskBase(const CTaskBase& other)
    : CQelObject(other),
      CNotifier<CTaskBase>(other),
      m_strPath(other.m_strPath),
      m_strWorkingDirectory(other.m_strWorkingDirectory),
      m_strVisibleFields(other.m_strVisibleFields),
      m_strDefaultLanguage(other.m_strDefaultLanguage),
      m_bListsFinishFirst(other.m_bListsFinishFirst),
      m_pLists(other.m_pLists),
      m_pAppointmentSettings(other.m_pAppointmentSettings),
      m_pDialingSettings(other.m_pDialingSettings),
      m_pCallbackOptions(other.m_pCallbackOptions),
      m_pCallResultSettings(other.m_pCallResultSettings)
{
}

CTaskBase& CTaskBase::operator=(const CTaskBase& other)
{
    if (this == &other)
        return *this;
    CQelObject::operator=(other);
    m_strPath = other.m_strPath;
    m_strWorkingDirectory = other.m_strWorkingDirectory;
    m_bListsFinishFirst = other.m_bListsFinishFirst;
    m_strVisibleFields = other.m_strVisibleFields;
    m_strDefaultLanguage = other.m_strDefaultLanguage;
    m_pLists = other.m_pLists;
    m_pAppointmentSettings = other.m_pAppointmentSettings;
    m_pDialingSettings = other.m_pDialingSettings;
    m_pCallbackOptions = other.m_pCallbackOptions;
    m_pCallResultSettings = other.m_pCallResultSettings;
    return *this;
}

CTaskBase::~CTaskBase() = default;

bool CTaskBase::IsEqual(const CXmlSerializable* pOther) const
{
    return CQelObject::IsEqual(pOther);
}

bool CTaskBase::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

bool CTaskBase::IsListSettingsEqual(const CTaskBase& other) const
{
    if (m_bListsFinishFirst != other.m_bListsFinishFirst)
        return false;
    std::vector<ActiveList> vecMine, vecTheirs;
    GetActiveLists(vecMine);
    other.GetActiveLists(vecTheirs);
    return vecMine == vecTheirs;
}

void CTaskBase::OnServerExit() const {}

int CTaskBase::GetTaskKind() const
{
    ASSERT(!"CTaskBase::GetTaskKind: a task of no kind");
    return -1;
}

CString CTaskBase::GetFileExtension() const
{
    ASSERT(!"CTaskBase::GetFileExtension: a task of no kind");
    return CString();
}

CString CTaskBase::GetKindDisplayName() const
{
    ASSERT(!"CTaskBase::GetKindDisplayName: a task of no kind");
    return CString();
}

int CTaskBase::GetApplicationId() const
{
    ASSERT(!"CTaskBase::GetApplicationId: a task of no kind");
    return -1;
}

CString CTaskBase::GetTaskKindName() const
{
    switch (GetTaskKind()) {
    case 0:
        return u"Survey";
    case 1:
        return u"VBScript";
    case 2:
        return u"VxScript";
    default:
        return CString();
    }
}

CString CTaskBase::GetStateText() const
{
    UINT nId = 61245;
    if (IsLoading())
        nId = 62859;
    else if (IsDataBeingImported())
        nId = 62860;
    else if (IsDataBeingExported())
        nId = 63839;
    else if (IsCompleted())
        nId = 63174;
    return LoadStringText(nId);
}

void CTaskBase::HandleSupervisorExportFile(const CString& /*strPath*/, LONG /*nCount*/) const
{
    ASSERT(!"CTaskBase::HandleSupervisorExportFile: the server's survey task handles exports");
}

bool CTaskBase::ReadTaskFile(int /*nFlag*/, const CString& /*strPath*/, CMemFile& /*file*/, CString& strError) const
{
    ASSERT(!"CTaskBase::ReadTaskFile: a task of no kind");
    strError = u"A task of this kind has no file to read";
    return false;
}

bool CTaskBase::SetReady(int /*nMode*/) const
{
    ASSERT(!"CTaskBase::SetReady: the server's task classes load tasks");
    return false;
}

void CTaskBase::UpdateStateTimeouts() const
{
    if (auto pState = GetTaskState())
        pState->RefreshTimeouts();
}
