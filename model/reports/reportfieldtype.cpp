#include "model/reports/reportfieldtype.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CReportFieldType::CReportFieldType() : CQelObject(static_cast<SHORT>(EObjectType::ReportFieldType))
{
    m_bUseSharedState = false;
}

bool CReportFieldType::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CReportFieldType::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CReportFieldType>;
