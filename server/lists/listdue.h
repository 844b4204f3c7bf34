// The due split of a sample list's table, which keeps the contact selection's cost bounded. The working
// priority does not depend on the time of day, so contacts whose next-call time lies ahead (appointments
// above all) sit at the top of the priority order; a selection that walked that order would pass every one
// of them first. `TevDue` tells them apart: the triggers set it from the next-call time when a row is
// written, a sweep sets it once that time has come. The selection reads the due contacts in priority order
// from partial indexes (appointments and call-now contacts on their own; regular contacts per quota
// category, so that an agent whose categories have nothing due does not walk everyone else's) and the
// not-yet-due ones whose time has come (those the sweep has not reached) by time from another, and takes
// the best. The flag only steers the search: a contact is chosen by its own columns whatever it says.
#pragma once

#include <vector>

#include "platform/cstring.h"

class CDbDialect;

namespace listdue {

inline constexpr const char16_t* kColumn = u"TevDue";

// The partial indexes, named after their table like the list table's other indexes.
inline constexpr const char16_t* kDueAppointmentsByPriority = u"IX_DueAppointmentsByPriority";
inline constexpr const char16_t* kDueByCategory = u"IX_DueByCategory";
inline constexpr const char16_t* kDueUnusedByCategory = u"IX_DueUnusedByCategory";
inline constexpr const char16_t* kNotDueByTime = u"IX_NotDueByTime";

// Conditions, written the same way in the indexes and in the statements that use them, so that both
// databases see that the statement's rows lie inside the partial index.
CString DueTerms(const CDbDialect& dialect);          // due and callable
CString NotDueTerms(const CDbDialect& dialect);       // not (yet) due and callable; an unset flag counts as not due
CString AppointmentTerm(const CDbDialect& dialect);   // call-now or an appointment
CString UnusedTerm(const CDbDialect& dialect);        // never called
// The flag's value for the row being written (columns read through strRow, "NEW." in a trigger).
CString DueExpression(const CDbDialect& dialect, const CString& strRow);
// What follows the table's name in a statement that must read the index: SQLite's planner, which keeps no
// statistics here, would take an index on a column the statement tests for equality and sort what it
// finds; PostgreSQL's weighs its statistics and needs no hint.
CString IndexHint(const CDbDialect& dialect, const CString& strTable, const char16_t* pszIndex);

// Every row's flag set as the triggers would have set it, for rows written before the flag existed.
CString FlagRowsStatement(const CDbDialect& dialect, const CString& strTable);
// The statements that create the four partial indexes of the table where they are missing.
std::vector<CString> CreateIndexes(const CDbDialect& dialect, const CString& strTable);
// Set the flag of every callable contact whose next-call time is at or before the one parameter (the
// first statement; the second takes none and sets it where a row without a time has it unset).
std::vector<CString> SweepStatements(const CDbDialect& dialect, const CString& strTable);
// One row when the sweep has something to do (one parameter, the time); it writes nothing.
CString SweepNeededQuery(const CDbDialect& dialect, const CString& strTable);

}  // namespace listdue
