// A list database object that keeps what it reports instead of logging it.
#pragma once

#include "server/lists/contactlistdb.h"

class CTestListDB : public CContactListDB {
public:
    using CContactListDB::CContactListDB;
    void ReportDatabaseError(const CString& strOperation, const CString& strError) override
    {
        m_strErrors += strOperation + u": " + strError + u"\n";
    }
    CString m_strErrors;
};
