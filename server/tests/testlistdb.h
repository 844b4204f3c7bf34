// A list database object that keeps what it reports instead of logging it.
#pragma once

#include <initializer_list>

#include "server/lists/contactlistdb.h"

// A list field of the type and size, with the roles given (each at order 0).
inline CContactListField ListField(const char* pszName, LONG nType, LONG nSize, std::initializer_list<SHORT> roles = {})
{
    CContactListField f;
    f.SetName(CString::FromUtf8(pszName));
    f.SetType(nType);
    f.SetSize(nSize);
    for (SHORT nRole : roles) f.AddRole(nRole, 0);
    return f;
}

class CTestListDB : public CContactListDB {
public:
    using CContactListDB::CContactListDB;
    void ReportDatabaseError(const CString& strOperation, const CString& strError) override
    {
        m_strErrors += strOperation + u": " + strError + u"\n";
    }
    CString m_strErrors;
};
