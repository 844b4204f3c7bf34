// Tests that must run in a process of their own: the ODBC driver manager reads its data-source files once
// per process, so a test that names its own data sources runs this test program again for one filter.
#pragma once

#include <map>
#include <string>

// Runs this test program with "--gtest_filter=" and the filter, in this process's environment with the
// given variables set (an empty value removes one); waits for it and returns its exit status, -1 when it
// could not be started or did not exit.
int RunTestsInOwnProcess(const std::string& strFilter, const std::map<std::string, std::string>& mapSet);

// An odbc.ini section of the given name for the PostgreSQL server the tests run against (QEL_TEST_PGSQL);
// empty when none is set.
std::string PgSqlDataSourceSection(const std::string& strName);
