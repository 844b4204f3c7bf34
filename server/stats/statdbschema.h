// The statistics database's layout as declarations: every table's columns, the indexes besides the
// primary keys, and the version row. The create-and-check engine (db/schemacheck.h) brings a database in
// line with them; the schema version they establish is 5.6.1.0.
#pragma once

#include <span>

#include "db/schemadecl.h"

// The name the statistics run's failures are logged under.
inline constexpr const char16_t* STAT_SCRIPT_NAME = u"StatisticsCreateAndCheck.sql";

std::span<const CSchemaColumnDecl> GetStatColumnDecls();
std::span<const CSchemaIndexDecl> GetStatIndexDecls();
std::span<const CSchemaDataDecl> GetStatDataDecls();

// The search index IX_FindCall of one call table: its key columns in order (unused ones null).
struct CStatFindCallIndex {
    const char16_t* m_pszTable;
    const char16_t* m_pszColumns[3];
};
std::span<const CStatFindCallIndex> GetStatFindCallIndexes();
