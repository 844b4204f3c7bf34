// The configuration database's layout as declarations: every table's columns (in declaration order, which
// is the order a new table gets them), the indexes besides the primary keys, and the default rows that
// go into a table in the run that creates it. The create-and-check engine (db/schemacheck.h) brings a
// database in line with them in either dialect.
#pragma once

#include <span>
#include <string_view>

#include "db/schemadecl.h"
#include "platform/types.h"

// One column, one index row, one default row (db/schemacheck.h gives their terms).
using CConfigColumnDecl = CSchemaColumnDecl;
using CConfigIndexDecl = CSchemaIndexDecl;

// Inserted into a table created in this run, when its related table was created in this run too.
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
