// The declarations a create-and-check run works from (db/schemacheck.h): columns, index rows and rows
// of data, as tables of constants.
#pragma once

#include "platform/types.h"

// One column, in the terms of the original database: the type name as its catalogue spells it (int, bit,
// nvarchar, datetime, ...), the length of a sized type (0 for the others, -1 for max), the default as
// SQL text (empty: none) and the key value (0: not in the key; 1: the sole key column; 11, 12, ...:
// position 1, 2, ... of a key of several columns).
struct CSchemaColumnDecl {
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
struct CSchemaIndexDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszIndex;
    const char16_t* m_pszColumn;  // null for the options row
    int m_nProperty;
};

// One declared row. Fields are comma-separated column names; values are SQL literals (numbers, 'quoted'
// texts, GETDATE() or GETUTCDATE()) in the same order.
struct CSchemaDataDecl {
    enum : int {
        // Inserted into a table created in this run, when its related table was created in this run too.
        DEFAULT_DATA = 1,
        // Inserted with its DataId when the table holds no row of that DataId.
        CONFIGURATION_DATA = 2,
        // Every run sets the one field to the value in every row of the table.
        CONSTANT_DATA = 3,
    };
    const char16_t* m_pszTable;
    const char16_t* m_pszRelatedTable;
    LONG m_nDataId;
    int m_nDataType;
    const char16_t* m_pszFields;
    const char16_t* m_pszValues;
};
