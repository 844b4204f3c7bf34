/*
 * Holds the constant table that tells the exchange step how to treat each kind of undo action, and
 * two ways to read it: the whole table with its length, or the row of one kind. The rows never
 * change at run time, so pointers to them stay valid for the whole program and need no lock or
 * release.
 */
#include "server/update/actionkinds.h"

namespace actionkinds {

namespace {

// clang-format off
const SActionKindRule s_rules[] = {
    // kind, type, lock,              check,                 save first, key of copy, follow-up
    {0,  2,  LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {1,  0,  LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {2,  1,  LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {3,  1,  LOCK_NONE,          CHECK_NONE,            false, false, FOLLOWUP_MEMBERS},
    {4,  14, LOCK_PLAIN,         CHECK_INBOUND_NUMBERS, false, false, FOLLOWUP_ROWS},
    {5,  10, LOCK_PLAIN,         CHECK_TASK_USE,        false, false, FOLLOWUP_ROWS},
    {6,  7,  LOCK_STRICT,        CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {7,  11, LOCK_STRICT,        CHECK_REGISTRY,        false, false, FOLLOWUP_PLAIN},
    {8,  6,  LOCK_LOCAL,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {9,  5,  LOCK_STRICT,        CHECK_NONE,            false, false, FOLLOWUP_ROWS},
    {10, 4,  LOCK_STRICT,        CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS_ALWAYS_NEW},
    {12, 8,  LOCK_STRICT,        CHECK_EMAILBOX_NAMES,  true,  false, FOLLOWUP_ROWS},
    {13, 9,  LOCK_STRICT,        CHECK_NONE,            false, false, FOLLOWUP_PLAIN},
    {14, 24, LOCK_ALWAYS_STRICT, CHECK_NONE,            true,  true,  FOLLOWUP_PLAIN},
    {15, 25, LOCK_ALWAYS_STRICT, CHECK_NONE,            false, false, FOLLOWUP_PLAIN},
    {16, 26, LOCK_STRICT,        CHECK_NONE,            true,  true,  FOLLOWUP_PLAIN},
    {17, 27, LOCK_STRICT,        CHECK_NONE,            false, false, FOLLOWUP_PLAIN},
    {18, 29, LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {19, 29, LOCK_NONE,          CHECK_NONE,            false, false, FOLLOWUP_MEMBERS},
    {20, 30, LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {21, 33, LOCK_PLAIN,         CHECK_REGISTRY,        false, false, FOLLOWUP_ROWS},
    {22, 33, LOCK_NONE,          CHECK_NONE,            false, false, FOLLOWUP_MEMBERS},
};
// clang-format on

}  // namespace

// The result points at the first row of the static table; the caller must not free it and needs
// nCount to know where it ends.
const SActionKindRule* GetRules(int& nCount)
{
    // Taken from the array itself, so it follows when rows are added; the present table gives 22.
    nCount = static_cast<int>(sizeof(s_rules) / sizeof(s_rules[0]));
    return s_rules;
}

// Compares kinds one by one instead of indexing, because kind 11 has no row: kind 12 sits at index
// 11, and an index by kind would return the row of kind 13.
const SActionKindRule* FindRule(SHORT nKind)
{
    for (const SActionKindRule& rule : s_rules)
        if (rule.nKind == nKind)
            return &rule;
    // Null is a regular answer, which the caller has to test before using the rule.
    return nullptr;
}

}  // namespace actionkinds
