// A contact list's event script: statements run on an ODBC data source when an event of its type (the
// slot 0 to 9 of the list's ten event slots) occurs.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CContactListEventBase {
public:
    static constexpr LONG EVENT_SLOT_COUNT = 10;

    CContactListEventBase() = default;
    CContactListEventBase(const CContactListEventBase& other) = default;
    CContactListEventBase& operator=(const CContactListEventBase& other) = default;
    virtual ~CContactListEventBase() = default;

    LONG GetEventType() const { return m_nEventType; }
    void SetEventType(LONG nType) { m_nEventType = nType; }
    const CString& GetDSN() const { return m_strDSN; }
    void SetDSN(const CString& strDSN) { m_strDSN = strDSN; }
    const CString& GetActionDescription() const { return m_strActionDescription; }
    void SetActionDescription(const CString& strDescription) { m_strActionDescription = strDescription; }
    const CString& GetActionCode() const { return m_strActionCode; }
    void SetActionCode(const CString& strCode) { m_strActionCode = strCode; }

    bool IsEqual(const CContactListEventBase& other) const
    {
        return m_nEventType == other.m_nEventType && m_strDSN == other.m_strDSN &&
               m_strActionDescription == other.m_strActionDescription && m_strActionCode == other.m_strActionCode;
    }

private:
    LONG m_nEventType = 0;
    CString m_strDSN;
    CString m_strActionDescription;
    CString m_strActionCode;
};

class CContactListEvent : public CContactListEventBase {};
