// How the exchange step of each undo-action kind runs: which object type it locks, how, what it checks,
// whether the database save comes before the registry look-up, and which follow-up pattern it takes.
#pragma once

#include "platform/types.h"

namespace actionkinds {

enum ELockRule : int {
    LOCK_NONE,           // no lock taken or released
    LOCK_PLAIN,          // unless the Id is -1, the lock must be granted
    LOCK_STRICT,         // as LOCK_PLAIN, and the result must not be 112 either
    LOCK_ALWAYS_STRICT,  // whatever the Id; granted and not 112
    LOCK_LOCAL,          // the built-in user's own lock, unless the Id is -1
};

enum ECheck : int {
    CHECK_NONE,
    CHECK_REGISTRY,         // no other stored object of the kind objects (name in use)
    CHECK_INBOUND_NUMBERS,  // no other number with the same name, DID or internal number
    CHECK_EMAILBOX_NAMES,   // no other box with the same name
    CHECK_TASK_USE,         // the list may serve its task; then the registry check
};

enum EFollowUp : int {
    FOLLOWUP_PLAIN,            // announcements only
    FOLLOWUP_ROWS,             // adjust rights for an object that comes back or goes
    FOLLOWUP_ROWS_ALWAYS_NEW,  // rights adjusted for a new object every time, refreshed when it goes
    FOLLOWUP_MEMBERS,          // a group's memberships
};

struct SActionKindRule {
    SHORT nKind;
    SHORT nObjectType;
    ELockRule nLock;
    ECheck nCheck;
    bool bSaveFirst;     // the database save comes before the look-up of the current version
    bool bKeyFromCopy;   // the current version is looked up by the copy's Id, not the action's value
    EFollowUp nFollowUp;
};

// The rules in kind order; nCount receives their number.
const SActionKindRule* GetRules(int& nCount);
// The rule of a kind, or null for a kind without an exchange step (11, and every kind above 22).
const SActionKindRule* FindRule(SHORT nKind);

}  // namespace actionkinds
