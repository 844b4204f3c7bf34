#include "model/jobs/contactlistjobupdatedata.h"

#include "platform/carray.h"
#include "tevcmn/statictools.h"

void CContactListJobUpdateData::SetUpdateFieldsText(const CString& strText)
{
    CStringArray arrFields;
    CStaticTools::ReadStringSeparatorString(strText, u'\r', arrFields);
    std::vector<CString> vecFields;
    for (INT_PTR i = 0; i < arrFields.GetSize(); ++i) vecFields.push_back(arrFields[i]);
    SetUpdateFields(std::move(vecFields));
}
