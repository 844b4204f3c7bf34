// The shared helper functions as PostgreSQL definitions (internal). Same names and results as the SQLite
// registrations in sqlite/sqlfunctions.cpp.
#pragma once

#include <vector>

#include "platform/cstring.h"

// The version the definitions carry; a database with another version gets them again.
constexpr int kPgSqlHelperVersion = 6;
const std::vector<CString>& PgSqlHelperScript();
