/*
 * Builds report field types, either empty or filled with the values of a built-in or defined type,
 * and puts a name check in front of the base class's validation.
 */
#include "model/reports/reportfieldtype.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CReportFieldType::CReportFieldType() : CQelObject(static_cast<SHORT>(EObjectType::ReportFieldType))
{
    m_bUseSharedState = false;
}

// Delegates to the default constructor, so the object type and the shared-state setting are in
// place before the values are assigned.
CReportFieldType::CReportFieldType(LONG nId, const CString& strDescription, bool bNumeric, int nLength, const CString& strMask,
                                   bool bEditBox, bool bAEO, bool bAMS)
    : CReportFieldType()
{
    m_nId = nId;
    m_strDescription = strDescription;
    m_bNumeric = bNumeric;
    m_nLength = nLength;
    m_strMask = strMask;
    m_bEditBox = bEditBox;
    m_bAEO = bAEO;
    m_bAMS = bAMS;
}

bool CReportFieldType::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    // Returns before the base check runs, so nError keeps whatever value the caller gave it.
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CReportFieldType::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

// Keep this list in step with the extern template declarations in the header.
template class CLFObjectMap<CReportFieldType>;
template class CLFObjectMapAccess<CReportFieldType>;
template class CLFObjectLoop<CReportFieldType>;
template class CLFObjectEdit<CReportFieldType>;
template class CLFObjectMapClassBase<CReportFieldType, CReportFieldType>;
template class CLFObjectMapClass<CReportFieldType, CReportFieldType>;
