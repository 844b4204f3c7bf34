// The due split of a sample list's table, which keeps the contact selection's cost bounded. The working
// priority does not depend on the time of day, so contacts whose next-call time lies ahead (appointments
// above all) sit at the top of the priority order; a selection that walked that order would pass every one
// of them first. `TevDue` tells them apart: the triggers set it from the next-call time when a row is
// written, a sweep sets it once that time has come. The selection reads the due contacts in priority order
// from one partial index and the not-yet-due ones whose time has come (those the sweep has not reached)
// by time from another, and takes the better of the two. The flag only steers the search: a contact is
// chosen by its own columns whatever the flag says.
#pragma once

#include <vector>

#include "platform/cstring.h"

class CDbDialect;

namespace listdue {

inline constexpr const char16_t* kColumn = u"TevDue";

// Conditions, written the same way in the indexes and in the statements that use them, so that both
// databases see that the statement's rows lie inside the partial index.
CString DueTerms(const CDbDialect& dialect);          // due and callable
CString NotDueTerms(const CDbDialect& dialect);       // not (yet) due and callable; an unset flag counts as not due
CString AppointmentTerm(const CDbDialect& dialect);   // call-now or an appointment
CString UnusedTerm(const CDbDialect& dialect);        // never called
// The flag's value for the row being written (columns read through strRow, "NEW." in a trigger).
CString DueExpression(const CDbDialect& dialect, const CString& strRow);

// The statements that create the four partial indexes of the table where they are missing.
std::vector<CString> CreateIndexes(const CDbDialect& dialect, const CString& strTable);
// Sets the flag of every callable contact whose next-call time is at or before the one parameter.
CString SweepStatement(const CDbDialect& dialect, const CString& strTable);
// One row when the sweep has something to do (one parameter, the time); it writes nothing.
CString SweepNeededQuery(const CDbDialect& dialect, const CString& strTable);

}  // namespace listdue
