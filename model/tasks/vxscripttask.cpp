/*
 * Gives VxScript tasks their comparison, their XML and property-list forms, their report lookups
 * and the reading of a script file from disk. The report names live in the state that versions of
 * a task share, while the database connection configuration is a member of the task itself and is
 * copied with it. The lookups of the task fetch the state first, and the state hands out its
 * current list as a shared pointer. A reader takes that pointer once and works on it to the end,
 * so a list stored meanwhile by another thread does not change under it.
 */
#include "model/tasks/vxscripttask.h"

#include <algorithm>
#include <vector>

#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "platform/memfile.h"
#include "platform/oledatetime.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

int64_t CVxScriptTaskSharedState::GetReportNameCount() const
{
    auto pNames = GetReportNames();
    return pNames ? static_cast<int64_t>(pNames->size()) : 0;
}

CString CVxScriptTaskSharedState::GetReportName(int64_t nIndex) const
{
    // The bounds test and the element access must use the same list. With three names, index 2 is
    // tested and read here even if a writer stores a shorter list in between; a second load could
    // miss that.
    auto pNames = GetReportNames();
    if (!pNames || nIndex < 0 || nIndex >= static_cast<int64_t>(pNames->size()))
        return CString();
    return (*pNames)[static_cast<size_t>(nIndex)];
}

bool CVxScriptTaskSharedState::IsEqual(const CXmlSerializable* pOther) const
{
    // Null and objects of another class both give a null cast and so compare unequal. A match goes
    // on to the overload for states, which compares addresses.
    auto pState = dynamic_cast<const CVxScriptTaskSharedState*>(pOther);
    return pState && IsEqual(*pState);
}

void CVxScriptTaskSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskSharedState::DefineXmlEntries(pAttributes, pChildren);
    using Self = CVxScriptTaskSharedState;
    // Output only, like the rest of the state, and written also when empty.
    DeclareXmlChild(pChildren, u"ReportNames", static_cast<XmlChildWriter>(&Self::WriteReportNamesXml),
                    static_cast<XmlChildReader>(&Self::ReadNothingXml), nullptr, XML_CHILD_DIRECT | XML_CHILD_WRAP);
}

void CVxScriptTaskSharedState::WriteReportNamesXml(const XmlChildArgs& args) const
{
    if (!args.pOut)
        return;
    auto pNames = GetReportNames();
    if (!pNames)
        return;
    // The names come from zip entry names, where an ampersand is possible; unescaped it would
    // break the XML text.
    for (const CString& strName : *pNames)
        args.pOut->AppendFormat(u"<%s>%s</%s>", u"ReportName", XmlEscape(strName).GetString(), u"ReportName");
}

CVxScriptTaskBase& CVxScriptTaskBase::operator=(const CVxScriptTaskBase& other)
{
    if (this == &other)
        return *this;
    CTask::operator=(other);
    // The one data member this class adds. The copy constructor is defaulted but this operator is
    // not, so a new member has to be copied here as well.
    m_nDatabaseConnectionConfiguration = other.m_nDatabaseConnectionConfiguration;
    return *this;
}

std::shared_ptr<CVxScriptTaskSharedState> CVxScriptTaskBase::AccessVxScriptState() const
{
    // Tasks with an Id of 0 or below may have no state, so they pass the check. It does not
    // replace the null test, which callers still make on the result.
    ASSERT(m_nId <= 0 || GetState());
    return std::dynamic_pointer_cast<CVxScriptTaskSharedState>(GetState());
}

bool CVxScriptTaskBase::IsEqual(const CXmlSerializable* pOther) const
{
    auto pOtherTask = dynamic_cast<const CVxScriptTaskBase*>(pOther);
    if (!pOtherTask)
        return false;
    if (pOtherTask == this)
        return true;
    if (!CTaskBase::IsEqual(pOtherTask))
        return false;
    auto pMine = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(GetState());
    auto pTheirs = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(pOtherTask->GetState());
    ASSERT(pMine && pTheirs);
    if (!pMine || !pTheirs || pMine == pTheirs)
        return true;
    // One way only, as the kind has always compared them: every name of this list is in the other's.
    auto pMyNames = pMine->GetReportNames();
    auto pTheirNames = pTheirs->GetReportNames();
    if (!pMyNames || !pTheirNames)
        return false;
    // Case is ignored. The list "a" equals "A, b", but "A, b" does not equal "a", because b finds
    // no partner; an empty list equals any other.
    return std::all_of(pMyNames->begin(), pMyNames->end(), [&pTheirNames](const CString& strName) {
        return std::any_of(pTheirNames->begin(), pTheirNames->end(),
                           [&strName](const CString& strOther) { return strName.CompareNoCase(strOther) == 0; });
    });
}

void CVxScriptTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskBase::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"DatabaseConnectionConfiguration", m_nDatabaseConnectionConfiguration, XML_KEY);
}

void CVxScriptTaskBase::WriteProperties(CPropertyList& list) const
{
    CTaskBase::WriteProperties(list);
    // Marks the kind; not read back.
    list.SetProperty(u"VxScript", true);
    list.SetProperty(u"DBConfig", static_cast<int32_t>(m_nDatabaseConnectionConfiguration));
    if (m_nId <= 0)
        return;
    auto pState = AccessVxScriptState();
    auto pNames = pState ? pState->GetReportNames() : nullptr;
    // No list leaves the key out, and ReadProperties then keeps the names it has. An empty list
    // goes on and still sets the key.
    if (!pNames)
        return;
    CStringArray arrNames;
    for (const CString& strName : *pNames)
        arrNames.Add(strName);
    list.SetProperty(u"Reports", CStaticTools::WriteStringSeparatorString(arrNames, u';'));
}

void CVxScriptTaskBase::ReadProperties(const CPropertyList& list)
{
    CTaskBase::ReadProperties(list);
    int32_t nConfiguration = 0;
    // A missing key stores 0; it neither keeps the old value nor gives the -1 a new task starts
    // with.
    m_nDatabaseConnectionConfiguration = list.GetProperty(u"DBConfig", nConfiguration) ? nConfiguration : 0;
    CString strReports;
    if (!list.GetProperty(u"Reports", strReports))
        return;
    auto pState = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(GetState());
    ASSERT(pState);
    if (!pState)
        return;
    CStringArray arrNames;
    CStaticTools::ReadStringSeparatorString(strReports, u';', arrNames);
    // The list is filled completely before it is stored, so other threads see the old names or the
    // new ones, never a part of them.
    auto pNames = std::make_shared<CVxScriptReportNames>(arrNames.begin(), arrNames.end());
    pState->SetReportNames(std::move(pNames));
}

int64_t CVxScriptTaskBase::GetReportCount() const
{
    auto pState = AccessVxScriptState();
    return pState ? pState->GetReportNameCount() : 0;
}

std::shared_ptr<const CVxScriptReportNames> CVxScriptTaskBase::GetReportNames() const
{
    auto pState = AccessVxScriptState();
    return pState ? pState->GetReportNames() : nullptr;
}

CString CVxScriptTaskBase::GetReportName(int64_t nIndex) const
{
    auto pState = AccessVxScriptState();
    return pState ? pState->GetReportName(nIndex) : CString();
}

CString CVxScriptTaskBase::GetReportDefaultFileName(int64_t nIndex) const
{
    auto pNames = GetReportNames();
    if (!pNames || nIndex < 0 || nIndex >= static_cast<int64_t>(pNames->size()))
        return CString();
    CString strName;
    // The time is written with hyphens because Windows allows no colon in a file name. Task and
    // report names go in unchanged.
    strName.Format(u"%s - %s [%s]", GetName().GetString(), (*pNames)[static_cast<size_t>(nIndex)].GetString(),
                   COleDateTime::GetCurrentTime().Format(u"%Y-%m-%d %H-%M-%S").GetString());
    return strName;
}

CString CVxScriptTaskBase::GetFileExtension() const
{
    return u".vxx";
}

CString CVxScriptTaskBase::GetKindDisplayName() const
{
    return LoadStringText(62456);
}

bool CVxScriptTaskBase::ReadTaskFile(int /*nFlag*/, const CString& strPath, CMemFile& file, CString& strError) const
{
    try {
        CFile script;
        CFileException error;
        // A script that cannot be opened is reported, so that no empty file is stored in its place.
        if (!script.Open(strPath, CFile::modeRead | CFile::typeBinary, &error)) {
            strError = error.GetErrorMessage().Left(256);
            return false;
        }
        const ULONGLONG nLength = script.GetLength();
        std::vector<BYTE> arrBytes(static_cast<size_t>(nLength));
        // A short read is refused, so that no truncated script is stored. A length beyond 32 bits
        // fails here too, since the count cast to UINT cannot match it; an empty file passes with
        // 0 on both sides.
        if (script.Read(arrBytes.data(), static_cast<UINT>(nLength)) != nLength) {
            strError = u"The file could not be read to its end";
            return false;
        }
        // Written only after the whole script was read, so a failure above leaves the caller's
        // file as it was.
        file.Write(arrBytes.data(), static_cast<UINT>(nLength));
        return true;
    } catch (const CFileException& e) {
        strError = e.GetErrorMessage().Left(256);
        return false;
    }
}

CString CVxScriptTask::GetPropertiesString() const
{
    CPropertyList list;
    WriteStateProperties(list);
    return list.GetString();
}
