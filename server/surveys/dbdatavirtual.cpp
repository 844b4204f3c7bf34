#include "server/surveys/dbdatavirtual.h"

CDBDataVirtual::~CDBDataVirtual() = default;

bool CDBDataVirtual::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                   const CDWordArray& arrLoopItems, CResponseMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBDataVirtual::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                  const CDWordArray& arrLoopItems, CNumericMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBDataVirtual::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                               COpenMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBDataVirtual::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    (void)nAgentId, (void)strText1, (void)strText2;
    return false;
}

LONG CDBDataVirtual::GetFieldLong(ado::Recordset& rs, const CString& strField)
{
    (void)rs, (void)strField;
    return 0;
}

LONG CDBDataVirtual::GetFieldLongOrDefault(ado::Recordset& rs, const CString& strField, LONG nDefault)
{
    (void)rs, (void)strField;
    return nDefault;
}

CString CDBDataVirtual::GetFieldText(ado::Recordset& rs, const CString& strField)
{
    (void)rs, (void)strField;
    return CString();
}

bool CDBDataVirtual::GetFieldFlag(ado::Recordset& rs, const CString& strField)
{
    (void)rs, (void)strField;
    return false;
}

LONG CDBDataVirtual::VariantToLong(const _variant_t& value, LONG nDefault)
{
    (void)value;
    return nDefault;
}
