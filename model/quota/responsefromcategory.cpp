/*
 * Builds a one-line text from the category's kind and response values, in stored order.
 */
#include "model/quota/responsefromcategory.h"

CString CResponseFromCategory::ToText() const
{
    CString strText;
    strText.Format(u"Type: %ld; Responses: ", nType);
    if (arrResponses.empty()) {
        strText += u" none";
        return strText;
    }
    bool bFirst = true;
    for (const LONG nValue : arrResponses) {
        // Only later values bring a separator: 3, 7 and UNKNOWN give "3, 7, -1".
        strText.AppendFormat(bFirst ? u"%ld" : u", %ld", nValue);
        bFirst = false;
    }
    return strText;
}
