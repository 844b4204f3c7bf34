// One formula of a report: the value that a named formula of the report template gets when the report
// runs, as a ready formula expression, or asked for at run time (AskValue) with Prompt. A plain value
// object; a report copies its formulas deeply.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CReportFormula {
public:
    CReportFormula() = default;
    // Prompt "<name> ?".
    explicit CReportFormula(const CString& strName) : m_strName(strName), m_strPrompt(strName + u" ?") {}

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& str) { m_strName = str; }
    const CString& GetValue() const { return m_strValue; }
    void SetValue(const CString& str) { m_strValue = str; }
    // The value's kind (0 text, 1 integer, 2 time, 3 date, 4 date and time, 5 number, 6 boolean); -1 until
    // a value is set.
    int GetType() const { return m_nType; }
    void SetType(int n) { m_nType = n; }
    bool GetAskValue() const { return m_bAskValue; }
    void SetAskValue(bool b) { m_bAskValue = b; }
    const CString& GetPrompt() const { return m_strPrompt; }
    void SetPrompt(const CString& str) { m_strPrompt = str; }

private:
    CString m_strName;
    CString m_strValue;
    int m_nType = -1;
    bool m_bAskValue = false;
    CString m_strPrompt;
};
