// CDSNCollection: the names of the ODBC data sources the driver manager knows, the user's (the file
// ODBCINI names, else ~/.odbc.ini) and the system's (odbc.ini in the folder ODBCSYSINI names, else
// /etc). The driver manager takes the system folder once per process, at its first use. Failures never
// throw: the name comes back empty, and the last error text and result say why.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CDSNCollection {
public:
    // The types GetFirstDSN takes.
    static constexpr int SystemDSNs = 1;
    static constexpr int UserDSNs = 2;
    static constexpr int AllDSNs = 3;

    CDSNCollection();
    CDSNCollection(const CDSNCollection&) = delete;
    CDSNCollection& operator=(const CDSNCollection&) = delete;
    virtual ~CDSNCollection();

    CString GetFirstDSN(int nType);
    // The next name in the order GetFirstDSN began; empty at the end ("No more DSNs to enumerate").
    CString GetNextDSN();
    // One step of the driver manager's listing (an ODBC fetch direction); its return code.
    SHORT FetchDSN(CString& strName, WORD wDirection);

    const CString& GetLastError() const { return m_strLastError; }
    SHORT GetLastResult() const { return m_nLastResult; }

private:
    void* m_hEnvironment = nullptr;
    CString m_strLastError;
    SHORT m_nLastResult = 0;
};
