// The base of the configuration database's table bindings: a binding names its table and which columns it
// binds, in its own order, to which members; each column's type and length come from the table's
// declaration (configschema.h), the one description of the tables, so a binding cannot disagree with the
// table it reads and writes. A column the table does not declare, or a member that cannot hold the
// declared type, is refused when the binding first exchanges its fields.
#pragma once

#include <vector>

#include "db/recordset.h"
#include "platform/oledatetime.h"

struct CSchemaColumnDecl;
using CConfigColumnDecl = CSchemaColumnDecl;

class CConfigBinding : public CRecordset {
public:
    ~CConfigBinding() override;

    // "[<table>]", or "[dbo].[<table>]" for a binding that names the schema.
    CString GetDefaultSQL() override;

protected:
    enum class ETableText { Plain, Dbo };
    CConfigBinding(CDatabase* pDatabase, const CString& strTable, ETableText eText = ETableText::Plain);

    // The filter operations: sets the filter, and requeries an open binding (its result); TRUE otherwise.
    BOOL ApplyFilter(const CString& strFilter);
    // The filter operations that open a closed binding: sets the filter, then requeries or opens.
    void ApplyFilterOpening(const CString& strFilter);

    // One exchange per bound column, in binding order, typed by the column's declaration: a 32-bit member
    // (LONG or BOOL, one type) binds a bit column as Bool and an integer column as Long.
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, LONG& value);
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, CString& value);
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, COleDateTime& value);
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, double& value);
    // A float column bound as single precision: what it holds is rounded to a float on both ways.
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, float& value);
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, std::vector<BYTE>& value);
    void Bind(CFieldExchange* pFX, const char16_t* pszColumn, CLongBinary& value);

private:
    enum class Member { Integer, Text, Date, Double, Bytes, Blob };
    // The declaration of the column the exchange is at; checked once, when the fields are named.
    const CConfigColumnDecl& Column(CFieldExchange* pFX, const char16_t* pszColumn, Member eMember);

    CString m_strTable;
    ETableText m_eText;
    std::vector<const CConfigColumnDecl*> m_columns;  // by field number
};
