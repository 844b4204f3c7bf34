/*
 * Gives the VBScript kind of task its copying, comparison, XML and property forms, and turns its
 * parameter text into fields of the shared run-time state. Assignment and property reading move
 * the text alone; the fields follow when SetParameters runs, directly or through
 * AssignAndApplyParameters. Loading only sets a flag in the state, while the script itself is read
 * from disk by ReadTaskFile.
 */
#include "model/tasks/vbscripttask.h"

#include "infra/util/stdiofileex.h"
#include "model/core/propertyfields.h"
#include "model/core/stringtable.h"
#include "model/tasks/taskfield.h"
#include "platform/debug.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

using propertyfields::Custom;
using propertyfields::Field;

// In the writer's order, after the task base's keys.
const propertyfields::SField CVBScriptTaskBase::s_arrPropertyFields[] = {
    // Marks the kind; not read back.
    Custom(
        u"VBScript", [](CPropertyList& list, LPCTSTR pszKey, const void*) { list.SetProperty(pszKey, true); }, nullptr),
    Field<CVBScriptTaskBase, &CVBScriptTaskBase::m_nApplicationId>(u"ApplicationId"),
    Field<CVBScriptTaskBase, &CVBScriptTaskBase::m_bSendInstantConfirmation>(u"InstantConfirmation"),
    Field<CVBScriptTaskBase, &CVBScriptTaskBase::m_strParameters>(u"Params"),
};

bool CVBScriptTaskSharedState::IsEqual(const CVBScriptTaskSharedState& /*other*/) const
{
    ASSERT(!"CVBScriptTaskSharedState::IsEqual: VBScript states are not compared");
    return false;
}

CVBScriptTaskBase& CVBScriptTaskBase::operator=(const CVBScriptTaskBase& other)
{
    if (this == &other)
        return *this;
    CTask::operator=(other);
    // Only the members are copied here; the fields in the run-time state are not rebuilt, unlike
    // in AssignAndApplyParameters.
    CopyVBScriptFields(other);
    return *this;
}

void CVBScriptTaskBase::CopyVBScriptFields(const CVBScriptTaskBase& other)
{
    m_nApplicationId = other.m_nApplicationId;
    m_bSendInstantConfirmation = other.m_bSendInstantConfirmation;
    m_strParameters = other.m_strParameters;
}

void CVBScriptTaskBase::AssignAndApplyParameters(const CVBScriptTaskBase& other)
{
    if (this == &other)
        return;
    // This assigns through CTaskBase, where operator= goes through CTask, so whatever CTask's own
    // assignment does besides is left out.
    CTaskBase::operator=(other);
    CopyVBScriptFields(other);
    // The argument is the member itself, so storing the text changes nothing; the call is made to
    // rebuild the fields.
    SetParameters(m_strParameters);
}

bool CVBScriptTaskBase::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer and for an object of another kind, and both count as
    // not equal.
    auto pScript = dynamic_cast<const CVBScriptTaskBase*>(pOther);
    return pScript && IsEqualTo(*pScript);
}

bool CVBScriptTaskBase::IsEqualTo(const CVBScriptTaskBase& other) const
{
    if (this == &other)
        return true;
    // The base must be named in this call. A plain IsEqual would be dispatched back to this class
    // and recurse without end.
    return CTaskBase::IsEqual(&other) && m_nApplicationId == other.m_nApplicationId &&
           m_bSendInstantConfirmation == other.m_bSendInstantConfirmation && m_strParameters == other.m_strParameters;
}

void CVBScriptTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskBase::DefineXmlEntries(pAttributes, pChildren);
    // The XML names differ from the property keys: "SendInstantConfirmation" and "Parameters" here
    // are "InstantConfirmation" and "Params" there. Renaming one does not rename the other.
    DeclareXmlInt(pAttributes, u"ApplicationId", m_nApplicationId);
    DeclareXmlBool(pAttributes, u"SendInstantConfirmation", m_bSendInstantConfirmation);
    DeclareXmlString(pAttributes, u"Parameters", m_strParameters);
}

void CVBScriptTaskBase::WriteProperties(CPropertyList& list) const
{
    CTaskBase::WriteProperties(list);
    propertyfields::Write(list, *this, s_arrPropertyFields);
}

void CVBScriptTaskBase::ReadProperties(const CPropertyList& list)
{
    CTaskBase::ReadProperties(list);
    propertyfields::Read(list, *this, s_arrPropertyFields);
}

void CVBScriptTaskBase::SetParameters(const CString& strParameters)
{
    CStringArray arrNames;
    // The text "Name;Age" gives two names, and so two fields in that order.
    CStaticTools::LireChaineSeparateurString(strParameters, u';', arrNames);
    // The text is stored before the state is looked at, so a task without a VBScript state keeps
    // its parameters too.
    m_strParameters = strParameters;
    ASSERT(m_nId <= 0 || GetState());
    auto pState = std::dynamic_pointer_cast<CVBScriptTaskSharedState>(GetState());
    if (!pState)
        return;
    // A new array is filled completely before the state gets it, so readers of the old array never
    // meet a half-built list.
    auto pFields = std::make_shared<CTaskFieldArray>();
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        auto pField = std::make_shared<CTaskField>();
        pField->m_strName = arrNames[i];
        pField->m_nFieldType = 0;
        pFields->Add(std::move(pField));
    }
    // Every version shares the state: all of them see the new fields at once.
    pState->SetFields(std::move(pFields));
    // Set after the fields are in place, and whatever the number of names.
    SetHasFields(true);
}

bool CVBScriptTaskBase::Load(int /*nFlag*/)
{
    MarkLoaded();
    return true;
}

void CVBScriptTaskBase::MarkLoaded()
{
    if (auto pState = std::dynamic_pointer_cast<CVBScriptTaskSharedState>(GetState()))
        pState->SetLoaded(true);
}

CString CVBScriptTaskBase::GetFileExtension() const
{
    return u".sqx";
}

CString CVBScriptTaskBase::GetKindDisplayName() const
{
    return LoadStringText(62454);
}

bool CVBScriptTaskBase::ReadTaskFile(int /*nFlag*/, const CString& strPath, CMemFile& file, CString& strError) const
{
    try {
        CStdioFileEx script;
        CFileException error;
        // Failure comes in two ways: Open returns false and fills the error, while reading throws.
        // Both end in at most 256 characters of text and false. After a failed read, the lines
        // already copied stay in the memory file.
        if (!script.Open(strPath, CFile::modeRead | CFile::typeText, &error)) {
            strError = error.GetErrorMessage().Left(256);
            return false;
        }
        static const char16_t s_szLineEnd[] = u"\r\n";
        CString strLine;
        while (script.ReadString(strLine)) {
            // Write counts bytes, not characters: a line of 3 characters takes 6 bytes, plus 4 for
            // the line end. ReadString leaves out the line end, so the last line gets one even if
            // the file had none there.
            file.Write(strLine.GetString(), static_cast<UINT>(strLine.GetLength() * sizeof(char16_t)));
            file.Write(s_szLineEnd, 2 * sizeof(char16_t));
        }
        return true;
    } catch (const CFileException& e) {
        strError = e.GetErrorMessage().Left(256);
        return false;
    }
}

CString CVBScriptTask::GetPropertiesString() const
{
    CPropertyList list;
    WriteStateProperties(list);
    return list.GetString();
}
