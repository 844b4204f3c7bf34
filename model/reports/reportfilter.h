// One entry of a report's filter list: a condition on one field of the report's data, or an operator
// entry whose StringValue is only a connector ("AND", "(", ...). A plain value object; a report copies its
// filters deeply.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CReportFilter {
public:
    CReportFilter() = default;
    // An operator entry holding a connector text.
    explicit CReportFilter(const CString& strConnector) : m_strStringValue(strConnector), m_nValueType(1), m_bOperator(true) {}

    const CString& GetTableName() const { return m_strTableName; }
    void SetTableName(const CString& str) { m_strTableName = str; }
    const CString& GetFieldName() const { return m_strFieldName; }
    void SetFieldName(const CString& str) { m_strFieldName = str; }
    // A report field type Id: negative for the built-in types, -42 to -20 for references to objects.
    LONG GetFieldType() const { return m_nFieldType; }
    void SetFieldType(LONG n) { m_nFieldType = n; }
    int GetComparisonOperator() const { return m_nComparisonOperator; }
    void SetComparisonOperator(int n) { m_nComparisonOperator = n; }
    const CString& GetStringValue() const { return m_strStringValue; }
    void SetStringValue(const CString& str) { m_strStringValue = str; }
    double GetNumericValue() const { return m_dNumericValue; }
    void SetNumericValue(double d) { m_dNumericValue = d; }
    double GetNumericValue2() const { return m_dNumericValue2; }
    void SetNumericValue2(double d) { m_dNumericValue2 = d; }
    // 1 fixed, 2 asked when the report runs, 3 relative.
    int GetValueType() const { return m_nValueType; }
    void SetValueType(int n) { m_nValueType = n; }
    bool IsOperator() const { return m_bOperator; }
    void SetOperator(bool b) { m_bOperator = b; }
    const CString& GetFormulaName() const { return m_strFormulaName; }
    void SetFormulaName(const CString& str) { m_strFormulaName = str; }
    const CString& GetQuestion() const { return m_strQuestion; }
    void SetQuestion(const CString& str) { m_strQuestion = str; }

private:
    CString m_strTableName;
    CString m_strFieldName;
    LONG m_nFieldType = -1;
    int m_nComparisonOperator = -1;
    CString m_strStringValue;
    double m_dNumericValue = 0;
    double m_dNumericValue2 = 0;
    int m_nValueType = -1;
    bool m_bOperator = false;
    CString m_strFormulaName;
    CString m_strQuestion;
};
