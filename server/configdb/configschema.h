// The configuration database's layout as declarations: every table's columns (in declaration order, which
// is the order a new table gets them), the indexes besides the primary keys, and the default rows that
// go into a table in the run that creates it. The create-and-check engine (createandcheck.h) brings a
// database in line with them in either dialect.
#pragma once

#include <span>
#include <string_view>

#include "platform/types.h"

// One column, in the terms of the original database: the type name as its catalogue spells it (int, bit,
// nvarchar, datetime, ...), the length of a sized type (0 for the others), the default as SQL text
// (empty: none) and the key value (0: not in the key; 1: the sole key column; 11, 12, ...: position 1,
// 2, ... of a key of several columns).
struct CConfigColumnDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszColumn;
    const char16_t* m_pszType;
    int m_nLength;
    int m_nNullAllowed;
    const char16_t* m_pszDefault;
    int m_nIdentity;
    int m_nPrimaryKey;
};

// One index: a declaration row without a column carries the options (0 none, 1 unique, 2 clustered,
// 3 unique and clustered); each row with a column names one key column (property 0 ascending, 1
// descending), in key order.
struct CConfigIndexDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszIndex;
    const char16_t* m_pszColumn;  // null for the options row
    int m_nProperty;
};

// One default row: inserted into a table created in this run, when its related table was created in
// this run too. Fields are comma-separated column names; values are SQL literals (numbers and
// 'quoted' texts) in the same order.
struct CConfigDataDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszRelatedTable;
    LONG m_nDataId;
    const char16_t* m_pszFields;
    const char16_t* m_pszValues;
};

std::span<const CConfigColumnDecl> GetConfigColumnDecls();
// The declaration of one column, names compared without regard to case (as the original database does);
// null when the table has no such column.
const CConfigColumnDecl* FindConfigColumnDecl(std::u16string_view table, std::u16string_view column);
std::span<const CConfigIndexDecl> GetConfigIndexDecls();
std::span<const CConfigDataDecl> GetConfigDataDecls();
