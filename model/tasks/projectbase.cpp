/*
 * Holds a project's stored settings and carries them through comparison, copying, XML and the
 * property list. Parameters sit in a vector behind a reader-writer lock, while the callback
 * options are replaced as a whole, so a change is made on a copy and then stored. Compatibility
 * checks start in CheckCompatibility, pass through the virtual CheckTaskCompatibility and reach
 * CheckTaskFields, which compares a task's field names with the parameter names. The property list
 * reader and writer must agree on their keys.
 */
#include "model/tasks/projectbase.h"

#include <algorithm>
#include <utility>

#include "infra/threads/readerwriterlock.h"
#include "infra/xml/xmlnode.h"
#include "model/contacts/callbackoptions.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/project.h"
#include "model/tasks/taskfield.h"
#include "platform/debug.h"
#include "tevcmn/compatibilitycheck.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Applies to each field separately, since CheckTaskFields takes the lock anew for every one: 10000
// ms is ten seconds per field.
constexpr DWORD kParameterCheckTimeoutMs = 10000;
// In the table of checkresulttext.cpp, 22 is a row that takes an object name and a parent name;
// here these are the field and the project.
constexpr int kMissingProjectParameterResult = 22;

// The cast matches the argument to %ld, which expects a LONG and not 64 bits: "PID%ld" with 3
// gives "PID3".
CString ProjectKey(LPCTSTR pszFormat, int64_t n)
{
    CString strKey;
    strKey.Format(pszFormat, static_cast<LONG>(n));
    return strKey;
}

// Replaces the vector's content, so "7,12" leaves exactly 7 and 12. Shared by the XML and the
// property list readers.
void ReadRouteIds(const CString& strText, std::vector<LONG>& vecRouteIds)
{
    CLongArray arrIds;
    CStaticTools::ReadStringSeparatorArrayLong(strText, u',', arrIds);
    vecRouteIds.assign(arrIds.begin(), arrIds.end());
}

}  // namespace

CProjectBase::CProjectBase()
    : CQelObject(static_cast<SHORT>(EObjectType::Project)),
      m_pParameterLock(std::make_unique<CReaderWriterLock>())
{
    // A new project starts with default options, not null; null gets in only through
    // SetCallbackOptions or a copy of a project that has none.
    m_pCallbackOptions.store(std::make_shared<CCallbackOptions>());
}

// The copy gets a lock of its own, because a lock guards the parameter list of one object only.
CProjectBase::CProjectBase(const CProjectBase& other)
    : CQelObject(other), m_pParameterLock(std::make_unique<CReaderWriterLock>())
{
    m_pCallbackOptions.store(std::make_shared<CCallbackOptions>());
    CopyProjectFields(other);
}

CProjectBase& CProjectBase::operator=(const CProjectBase& other)
{
    // Without this test a self-assignment would lose the parameters, as CopyProjectFields clears
    // the target list before it reads the source.
    if (this == &other) return *this;
    CQelObject::CopyFrom(other);
    CopyProjectFields(other);
    return *this;
}

CProjectBase::~CProjectBase() = default;

bool CProjectBase::IsEqual(const CXmlSerializable* pOther) const
{
    // Null or an object of another class fails the cast and counts as unequal.
    const CProjectBase* pProject = dynamic_cast<const CProjectBase*>(pOther);
    return pProject != nullptr && IsEqualTo(*pProject);
}

bool CProjectBase::IsEqualTo(const CProjectBase& other) const
{
    if (this == &other) return true;
    // Plain values are compared first, so that most differences show before the options and lists
    // are walked.
    if (m_nVxDesignProjectId != other.m_nVxDesignProjectId || m_nNoAnswerTime != other.m_nNoAnswerTime ||
        m_bDetectAnsweringMachine != other.m_bDetectAnsweringMachine || m_bFaxDetection != other.m_bFaxDetection ||
        m_nTaskId != other.m_nTaskId || m_nMaxSimultaneousCalls != other.m_nMaxSimultaneousCalls)
        return false;
    if (!CQelObject::IsEqualTo(other)) return false;
    const std::shared_ptr<const CCallbackOptions> pOptions = GetCallbackOptions();
    const std::shared_ptr<const CCallbackOptions> pOtherOptions = other.GetCallbackOptions();
    // True when exactly one side has no options; past this line both pointers are null or both are
    // set.
    if (!pOptions != !pOtherOptions) return false;
    if (pOptions && !pOptions->IsEqual(*pOtherOptions)) return false;

    // Unordered: each parameter, from the last, takes the last equal one of the other not yet taken.
    const int64_t nCount = GetParameterCount();
    if (nCount != other.GetParameterCount()) return false;
    // Marks keep one parameter of the other from serving twice: with A, A here and A, B there, the
    // first A takes the other's A, the second finds it taken and the result is false.
    std::vector<bool> vecMatched(static_cast<size_t>(nCount), false);
    for (int64_t i = nCount - 1; i >= 0; --i) {
        const std::shared_ptr<const CProjectParameter> pParameter = GetParameter(i);
        bool bFound = false;
        for (int64_t j = nCount - 1; j >= 0 && !bFound; --j) {
            if (vecMatched[static_cast<size_t>(j)]) continue;
            if (pParameter->IsEqualTo(*other.GetParameter(j))) bFound = vecMatched[static_cast<size_t>(j)] = true;
        }
        if (!bFound) return false;
    }

    if (m_vecNextRouteIds.size() != other.m_vecNextRouteIds.size()) return false;
    // Order does not matter here either: 3, 8 equals 8, 3.
    for (LONG nRouteId : m_vecNextRouteIds) {
        if (std::find(other.m_vecNextRouteIds.begin(), other.m_vecNextRouteIds.end(), nRouteId) ==
            other.m_vecNextRouteIds.end())
            return false;
    }
    return true;
}

void CProjectBase::CopyProjectFields(const CProjectBase& other)
{
    m_nVxDesignProjectId = other.m_nVxDesignProjectId;
    m_nNoAnswerTime = other.m_nNoAnswerTime;
    m_bDetectAnsweringMachine = other.m_bDetectAnsweringMachine;
    m_bFaxDetection = other.m_bFaxDetection;
    m_nTaskId = other.m_nTaskId;
    const std::shared_ptr<const CCallbackOptions> pOptions = other.GetCallbackOptions();
    // Copied, not shared, so each project refers to an options object of its own.
    m_pCallbackOptions.store(pOptions ? std::make_shared<CCallbackOptions>(*pOptions) : nullptr);
    m_nMaxSimultaneousCalls = other.m_nMaxSimultaneousCalls;
    {
        // Guards this object's list only; GetParameterCount and GetParameter lock the other's list
        // for each call.
        CWriteLockGuard guard(*m_pParameterLock);
        m_vecParameters.clear();
        const int64_t nCount = other.GetParameterCount();
        // GetParameter answers an empty parameter instead of null, so the copied list has no null
        // entries.
        for (int64_t i = 0; i < nCount; ++i)
            m_vecParameters.push_back(std::make_shared<CProjectParameter>(*other.GetParameter(i)));
    }
    m_vecNextRouteIds = other.m_vecNextRouteIds;
}

// Swaps the pointer only: whoever still holds the earlier options keeps them alive and unchanged.
// Null is accepted, so users of GetCallbackOptions must test for it.
void CProjectBase::SetCallbackOptions(std::shared_ptr<const CCallbackOptions> pOptions)
{
    m_pCallbackOptions.store(std::move(pOptions));
}

// ---- Parameters and next routes ------------------------------------------------------------------------

int64_t CProjectBase::AddParameter(std::shared_ptr<const CProjectParameter> pParameter)
{
    // Null is refused with -1 and the list stays as it was; otherwise the answer is the new
    // parameter's position.
    if (!pParameter) return -1;
    CWriteLockGuard guard(*m_pParameterLock);
    m_vecParameters.push_back(std::move(pParameter));
    return static_cast<int64_t>(m_vecParameters.size()) - 1;
}

// The lock ends with the call, so the count can be out of date once another thread changes the
// list.
int64_t CProjectBase::GetParameterCount() const
{
    CReadLockGuard guard(*m_pParameterLock);
    return static_cast<int64_t>(m_vecParameters.size());
}

// The answer is not null, even for a bad position: after the assertion the caller gets a default
// parameter. The shared pointer keeps the parameter alive after the lock is released, even if the
// list is cleared meanwhile.
std::shared_ptr<const CProjectParameter> CProjectBase::GetParameter(int64_t nIndex) const
{
    std::shared_ptr<const CProjectParameter> pParameter;
    {
        CReadLockGuard guard(*m_pParameterLock);
        ASSERT(nIndex >= 0 && nIndex < static_cast<int64_t>(m_vecParameters.size()));
        if (nIndex >= 0 && nIndex < static_cast<int64_t>(m_vecParameters.size()))
            pParameter = m_vecParameters[static_cast<size_t>(nIndex)];
    }
    if (pParameter) return pParameter;
    ASSERT(!"CProjectBase::GetParameter: no parameter at the position");
    return std::make_shared<CProjectParameter>();
}

int64_t CProjectBase::AddNextRouteId(LONG nRouteId)
{
    // Ids are added without a check for duplicates or for an existing route.
    m_vecNextRouteIds.push_back(nRouteId);
    return static_cast<int64_t>(m_vecNextRouteIds.size()) - 1;
}

void CProjectBase::GetNextRouteIds(std::vector<LONG>& vecRouteIds) const
{
    // The caller's vector is overwritten, not extended.
    vecRouteIds = m_vecNextRouteIds;
}

// ---- The task check ------------------------------------------------------------------------------------

bool CProjectBase::CheckTaskFields(const CTaskFieldArray& arrFields, CString* pstrMessage,
                                   CQuestionnaireCompatibilityCheckResultList* pResults) const
{
    // The loop goes on after a missing field, so the caller hears of all of them at once. With the
    // parameter "Name" and the fields "Name" and "Phone", the answer is false with one line, for
    // "Phone".
    bool bPassed = true;
    for (const std::shared_ptr<const CTaskField>& pField : arrFields) {
        if (!pField) {
            ASSERT(!"CProjectBase::CheckTaskFields: an empty field");
            // An empty entry is skipped and does not fail the check.
            continue;
        }
        bool bFound = false;
        // A lock that is not granted counts the field as missing; the guard logs the wait.
        CReadLockGuard guard(*m_pParameterLock, true, kParameterCheckTimeoutMs);
        if (guard.IsLocked()) {
            for (const std::shared_ptr<const CProjectParameter>& pParameter : m_vecParameters)
                bFound = bFound || (pParameter && pParameter->GetName() == pField->m_strName);
            // Released before the text is loaded and the finding added, so a writer waits only for
            // the name comparison.
            guard.Unlock();
        }
        if (bFound) continue;
        bPassed = false;
        // Both outputs are optional and independent; with neither, only the answer tells that a
        // field is missing.
        if (pstrMessage) {
            CString strLine;
            strLine.Format(LoadStringText(IDS_PROJECT_FIELD_NOT_FOUND), pField->m_strName.GetString(),
                           m_strName.GetString());
            *pstrMessage += strLine;
            *pstrMessage += u"\r\n";
        }
        if (pResults)
            pResults->Add(CQuestionnaireCompatibilityCheckResult(kMissingProjectParameterResult, 0, pField->m_strName,
                                                                 m_strName));
    }
    return bPassed;
}

// An unknown project gives false with no line and no finding, so false alone does not prove a
// missing field. The call goes straight to CheckTaskFields, past the special case for the default
// project in CheckTaskCompatibility.
bool CProjectBase::CheckTaskFieldsOfProject(LONG nProjectId, const CTaskFieldArray& arrFields, CString* pstrMessage,
                                            CQuestionnaireCompatibilityCheckResultList* pResults)
{
    const std::shared_ptr<const CProject> pProject = CProject::GetObject(nProjectId);
    return pProject && pProject->CheckTaskFields(arrFields, pstrMessage, pResults);
}

// A failure message goes to the caller's string, replacing its content, or to a message box when
// no string is given. On success the string is left alone. The message can be empty on failure, as
// for a task the registry does not hold.
bool CProjectBase::CheckCompatibility(LONG nTaskId, CString* pstrMessage) const
{
    CString strMessage;
    if (CheckTaskCompatibility(nTaskId, strMessage)) return true;
    if (pstrMessage)
        *pstrMessage = strMessage;
    else if (CQxSharedApp* pApp = GetSharedApp())
        pApp->ShowMessageBox(strMessage, MB_OK | MB_ICONERROR);
    return false;
}

// ---- XML -----------------------------------------------------------------------------------------------

void CProjectBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CProjectBase;
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"VxDesignProjectId", m_nVxDesignProjectId);
    DeclareXmlLong(pAttributes, u"NoAnswerTime", m_nNoAnswerTime);
    DeclareXmlBool(pAttributes, u"DetectAnsweringMachine", m_bDetectAnsweringMachine);
    DeclareXmlLong(pAttributes, u"TaskId", m_nTaskId);
    DeclareXmlLong(pAttributes, u"MaxSimultaneousCalls", m_nMaxSimultaneousCalls);
    // The lists compare themselves in IsEqualTo, in any order.
    DeclareXmlCustomAttribute(pAttributes, u"NextRouteIds", static_cast<XmlAttributeWriter>(&Self::WriteNextRouteIdsXml),
                              static_cast<XmlAttributeReader>(&Self::ReadNextRouteIdsXml),
                              static_cast<XmlAttributeComparer>(&CXmlSerializable::CompareXmlAlwaysEqual));
    DeclareXmlChild(pChildren, u"CallbackOptions", static_cast<XmlChildWriter>(&Self::WriteCallbackOptionsXml),
                    static_cast<XmlChildReader>(&Self::ReadCallbackOptionsXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallbackOptionsXml), XML_CHILD_SHARED);
    // The id filter reaches WriteParametersXml as args.pIds, which it reads as positions in the
    // list, not as parameter ids.
    DeclareXmlChild(pChildren, u"ProjectParameters", static_cast<XmlChildWriter>(&Self::WriteParametersXml),
                    static_cast<XmlChildReader>(&Self::ReadParametersXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_SHARED | XML_CHILD_ID_FILTER);
}

void CProjectBase::WriteCallbackOptionsXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    // The list receives the shared object itself, not a copy; without options no child is added.
    if (std::shared_ptr<const CCallbackOptions> pOptions = GetCallbackOptions())
        args.pSharedList->push_back(std::move(pOptions));
}

void CProjectBase::ReadCallbackOptionsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A missing node keeps the current options, whereas ReadParametersXml empties its list in that
    // case.
    if (!pNode) return;
    const std::shared_ptr<const CCallbackOptions> pCurrent = GetCallbackOptions();
    // Loading goes into a copy, because other threads may hold the current object, and the result
    // is stored only when complete. Starting from the current values keeps whatever the load does
    // not set.
    auto pOptions = pCurrent ? std::make_shared<CCallbackOptions>(*pCurrent) : std::make_shared<CCallbackOptions>();
    pOptions->LoadFromXml(pNode, nContext);
    m_pCallbackOptions.store(std::move(pOptions));
}

void CProjectBase::WriteParametersXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    CReadLockGuard guard(*m_pParameterLock);
    // A selection names positions in the list.
    if (args.pIds && args.pIds->GetSize() > 0) {
        for (INT_PTR i = 0; i < args.pIds->GetSize(); ++i) {
            const size_t nIndex = args.pIds->GetAt(i);
            // Positions past the end are skipped: with three parameters, the selection 0, 2, 5
            // writes the first and the third. An empty selection does not get here and writes the
            // whole list.
            if (nIndex < m_vecParameters.size() && m_vecParameters[nIndex])
                args.pSharedList->push_back(m_vecParameters[nIndex]);
        }
        return;
    }
    for (const std::shared_ptr<const CProjectParameter>& pParameter : m_vecParameters) {
        if (pParameter) args.pSharedList->push_back(pParameter);
    }
}

void CProjectBase::ReadParametersXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CWriteLockGuard guard(*m_pParameterLock);
    // Cleared before the node is tested, so a missing node leaves the project without parameters.
    m_vecParameters.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Only elements are parameters; text between them is passed over.
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        auto pParameter = std::make_shared<CProjectParameter>();
        pParameter->LoadFromXml(pChild, nContext);
        // AddParameter takes the write lock again while this method holds it, so the lock must let
        // its owner enter twice. The outer guard keeps readers from seeing a half-filled list.
        AddParameter(std::move(pParameter));
    }
}

void CProjectBase::WriteNextRouteIdsXml(const CXmlAttributeSerializationEntry* /*pEntry*/, CString& strOut) const
{
    // The trailing blank separates this attribute from the next one: 4 and 9 give
    // NextRouteIds="4,9" and a blank.
    strOut.AppendFormat(u"%s=\"%s\" ", u"NextRouteIds",
                        CStaticTools::WriteStringSeparatorVectorLong(m_vecNextRouteIds, u',').GetString());
}

void CProjectBase::ReadNextRouteIdsXml(const CXmlAttributeSerializationEntry* /*pEntry*/, const CString& strValue)
{
    ReadRouteIds(strValue, m_vecNextRouteIds);
}

// ---- Property list -------------------------------------------------------------------------------------

CString CProjectBase::ToPropertyList() const
{
    // FromPropertyList reads these same keys, so a key renamed here must be renamed there too.
    CPropertyList list;
    AddObjectHeadProperties(list, *this);
    list.SetProperty(u"Deleted", m_bDeleted);
    list.SetProperty(u"KvId", static_cast<int32_t>(m_nVxDesignProjectId));
    list.SetProperty(u"NoAnswTime", static_cast<int32_t>(m_nNoAnswerTime));
    list.SetProperty(u"DAM", m_bDetectAnsweringMachine);
    list.SetProperty(u"DF", m_bFaxDetection);
    list.SetProperty(u"SurveyId", static_cast<int32_t>(m_nTaskId));
    list.SetProperty(u"MaxSimCalls", static_cast<int32_t>(m_nMaxSimultaneousCalls));
    // A project without options writes none of the five callback keys; when read back it has an
    // options object with those settings reset, not null.
    if (const std::shared_ptr<const CCallbackOptions> pOptions = GetCallbackOptions()) {
        list.SetProperty(u"CallbackOptions", pOptions->FormatResultSettings());
        list.SetProperty(u"IsForceUnusedContacts", pOptions->GetForceUnusedContacts());
        list.SetProperty(u"ForceUnusedContactsLevel", pOptions->GetForceUnusedContactsLevel());
        list.SetProperty(u"CallbackShifts", pOptions->FormatShifts());
        list.SetProperty(u"CallbackScript", pOptions->GetCallbackScript());
    }
    {
        // One lock spans the count and the entries, so that ParamCnt agrees with the numbered keys
        // that follow.
        CReadLockGuard guard(*m_pParameterLock);
        const int64_t nCount = static_cast<int64_t>(m_vecParameters.size());
        list.SetProperty(u"ParamCnt", nCount);
        for (int64_t n = 0; n < nCount; ++n) {
            // An empty slot is written as a default parameter, which keeps the numbering unbroken
            // up to ParamCnt.
            const CProjectParameter parameter =
                m_vecParameters[static_cast<size_t>(n)] ? *m_vecParameters[static_cast<size_t>(n)] : CProjectParameter();
            list.SetProperty(ProjectKey(u"PID%ld", n), static_cast<int32_t>(parameter.GetId()));
            list.SetProperty(ProjectKey(u"PNAME%ld", n), parameter.GetName());
            list.SetProperty(ProjectKey(u"PDEF%ld", n), parameter.GetDefaultValue());
        }
    }
    list.SetProperty(u"NextRouteIds", CStaticTools::WriteStringSeparatorVectorLong(m_vecNextRouteIds, u','));
    return list.GetString();
}

void CProjectBase::FromPropertyList(const CString& strText)
{
    const CPropertyList list(strText, false);
    ReadObjectHeadProperties(list, *this);
    list.GetProperty(u"Deleted", m_bDeleted);
    int32_t n = 0;
    // Unlike the callback settings below, an absent key leaves the member as it is; n only bridges
    // int32_t and the member's type.
    if (list.GetProperty(u"KvId", n)) m_nVxDesignProjectId = n;
    if (list.GetProperty(u"NoAnswTime", n)) m_nNoAnswerTime = n;
    list.GetProperty(u"DAM", m_bDetectAnsweringMachine);
    list.GetProperty(u"DF", m_bFaxDetection);
    if (list.GetProperty(u"SurveyId", n)) m_nTaskId = n;
    if (list.GetProperty(u"MaxSimCalls", n)) m_nMaxSimultaneousCalls = n;

    // Absent callback keys reset those settings.
    const std::shared_ptr<const CCallbackOptions> pCurrent = GetCallbackOptions();
    // Changes go into a copy that is stored once complete, so holders of the current options see
    // no partial update.
    auto pOptions = pCurrent ? std::make_shared<CCallbackOptions>(*pCurrent) : std::make_shared<CCallbackOptions>();
    pOptions->ReadResultSettings(list.GetPropertyString(u"CallbackOptions"));
    pOptions->SetForceUnusedContacts(list.GetPropertyBool(u"IsForceUnusedContacts", false));
    pOptions->SetForceUnusedContactsLevel(list.GetPropertyDouble(u"ForceUnusedContactsLevel", 0));
    pOptions->ReadShifts(list.GetPropertyString(u"CallbackShifts"));
    pOptions->SetCallbackScript(list.GetPropertyString(u"CallbackScript"));
    m_pCallbackOptions.store(std::move(pOptions));

    {
        CWriteLockGuard guard(*m_pParameterLock);
        m_vecParameters.clear();
        int64_t nCount = 0;
        // Without ParamCnt the count stays 0 and the project ends up with no parameters, as the
        // old ones are already cleared.
        list.GetProperty(u"ParamCnt", nCount);
        for (int64_t i = 0; i < nCount; ++i) {
            // Declared inside the loop, so a missing PID key gives Id 0 and not the Id of the
            // parameter before.
            int32_t nId = 0;
            list.GetProperty(ProjectKey(u"PID%ld", i), nId);
            AddParameter(std::make_shared<CProjectParameter>(nId, list.GetPropertyString(ProjectKey(u"PNAME%ld", i)),
                                                             list.GetPropertyString(ProjectKey(u"PDEF%ld", i))));
        }
    }
    ReadRouteIds(list.GetPropertyString(u"NextRouteIds"), m_vecNextRouteIds);
}
