#include "model/tasks/taskstate.h"

#include "model/tasks/taskfield.h"
#include "platform/debug.h"

CTaskSharedState::CTaskSharedState(LONG nTaskId) : CQelObjectState(nTaskId) {}

CTaskSharedState::~CTaskSharedState() = default;

CString CTaskSharedState::GetLastUpdateFile() const
{
    const std::shared_ptr<const CString> pPath = m_pLastUpdateFile.load();
    return pPath ? *pPath : CString();
}

void CTaskSharedState::SetLastUpdateFile(const CString& strPath)
{
    m_pLastUpdateFile.store(std::make_shared<const CString>(strPath));
}

void CTaskSharedState::RefreshTimeouts() {}

int64_t CTaskSharedState::GetExportCount() const
{
    const std::shared_ptr<const CTaskExportArray> pExports = GetExports();
    return pExports ? pExports->GetSize() : 0;
}

bool CTaskSharedState::RefreshExports()
{
    return false;
}

int CTaskSharedState::GetFieldCount() const
{
    const std::shared_ptr<const CTaskFieldArray> pFields = m_pFields.load();
    return pFields ? static_cast<int>(pFields->GetSize()) : 0;
}

bool CTaskSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    ASSERT(!"CTaskSharedState::IsEqual: task states are not compared");
    return false;
}

bool CTaskSharedState::Equals(const CTaskSharedState& other) const
{
    return IsEqual(&other);
}

void CTaskSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObjectState::DefineXmlEntries(pAttributes, pChildren);
}

void CTaskSharedState::WriteFieldsXml(const XmlChildArgs& /*args*/) const {}

void CTaskSharedState::WriteExportsXml(const XmlChildArgs& /*args*/) const {}

void CTaskSharedState::ReadNothingXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}

std::shared_ptr<const CTaskFieldArray> CTaskState::GetFields() const
{
    PrepareFields();
    return CTaskSharedState::GetFields();
}

bool CTaskState::Unload()
{
    return false;
}
