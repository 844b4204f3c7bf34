// The statistics database's stored procedures as the server runs them: each procedure's parameters in
// their order with the column each one fills, and the form of its statements. The procedures are
// statement sequences built from these rows (statprocedures.cpp); the local-time column beside a UTC
// one takes the UTC value moved by the server's offset from UTC.
#pragma once

#include <span>

#include "db/ado/ado.h"

struct CStatProcedureParam {
    const char16_t* m_pszName;     // as the procedure declares it, "@P1"
    const char16_t* m_pszSqlType;  // as the procedure declares it: a text is cut at its length
    ado::DataTypeEnum m_eType;     // of the prepared command
    LONG m_nSize;                  // of the prepared command; -1 for none
    ado::ParameterDirectionEnum m_eDirection;
    // The column it fills (for an output: the column it returns); null for a filter or a flag.
    const char16_t* m_pszColumn;
    // The local-time column that takes the value moved by the server's offset; null for none.
    const char16_t* m_pszLocalColumn;
};

enum class EStatProcedureForm {
    Insert,                       // one row from every parameter
    InsertReturningId,            // the same; the first parameter returns the new row's identity
    UpdateByKey,                  // the leading key parameters select the rows, the others set columns
    UpdateElseInsert,             // the update; without a row changed, the insert of every column
    UpdateElseInsertReturningId,  // the same with the first parameter the identity key, returned after an insert
    Delete,                       // the rows the key parameters select
    Custom,                       // statements of its own (statprocedures.cpp)
};

struct CStatProcedureDef {
    const char16_t* m_pszName;
    const char16_t* m_pszTable;
    EStatProcedureForm m_eForm;
    std::span<const CStatProcedureParam> m_params;
    int m_nKeys;  // leading parameters that select the row
};

// The 39 procedures in the order they are created, the order of the store's prepared commands.
std::span<const CStatProcedureDef> GetStatProcedureDefs();
