// The errors that the platform's database frameworks throw across the layers: the COM error of the
// ADO-shaped side and the base of the recordset-shaped side's database exception. They live here so that
// code which only catches them (the worker-thread base) needs no database layer.
#pragma once

#include <exception>
#include <utility>

#include "platform/cstring.h"
#include "platform/types.h"

class _com_error {
public:
    _com_error(HRESULT hr, CString strSource, CString strDescription)
        : m_hr(hr), m_strSource(std::move(strSource)), m_strDescription(std::move(strDescription)) {}
    HRESULT Error() const { return m_hr; }
    const CString& Source() const { return m_strSource; }
    const CString& Description() const { return m_strDescription; }
    // The system's text for the code ("Unspecified error", "IDispatch error #3092", ...).
    CString ErrorMessage() const;

private:
    HRESULT m_hr;
    CString m_strSource;
    CString m_strDescription;
};

// What every catcher of a database exception reads: its text.
class CDBExceptionBase : public std::exception {
public:
    explicit CDBExceptionBase(CString strError) : m_strError(std::move(strError)) {}
    CString m_strError;
};
