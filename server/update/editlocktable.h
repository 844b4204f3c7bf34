// The edit locks' tables: what each lock code resolves to, and which right each lock mode asks for.
#pragma once

#include <memory>

#include "platform/types.h"

class CQelObject;

namespace editlock {

// The bit of a lock code that asks for a new object: the lock is then taken on the kind's default object.
constexpr SHORT NEW_OBJECT = 0x100;

// How a kind's request is completed after the object is resolved.
enum class EPath {
    Object,             // the common steps: holder test, rights by mode, record
    Task,               // 7, 71: in delete mode a survey whose run-time quota is locked is in use
    ContactList,        // 10: a running list is locked with result 2
    Pause,              // 17: in delete mode a pause that rights profiles start with is in use
    Alarm,              // 12: own path, edit right on the object the alarm concerns
    AlarmOptions,       // 16: own path on the application's alarm options
    GeneralSetting,     // 24: own path, general or logging changes
    ApplicationHolder,  // 25, 28: own path on a holder id kept by the application
    PredefinedMessage,  // 27: own path, no rights
};

using PFNGETOBJECT = std::shared_ptr<const CQelObject> (*)(LONG nId);
using PFNGETDEFAULT = std::shared_ptr<const CQelObject> (*)();

struct CLockKind {
    SHORT nCode;
    EPath nPath;
    PFNGETOBJECT pfnGetObject;    // null: nothing kept in a registry (16, 25, 28)
    PFNGETDEFAULT pfnGetDefault;  // null: the kind has no default object here
};
// Null for a code that locks nothing.
const CLockKind* FindLockKind(SHORT nCode);

// The rights a lock mode asks for, on an existing object and on the default object of a new one.
enum class ERight { None, View, Edit, Delete, DefaultView, DefaultEdit, Refused };
struct CModeRule {
    int nMode;
    ERight nExisting;
    ERight nExistingFallback;  // when the right is refused: 112 if this one holds, else 111
    int nExistingError;        // the refusal without a fallback
    ERight nNew;
    ERight nNewFallback;
    int nNewError;
};
// Modes 4 and above ask for nothing.
const CModeRule& GetModeRule(int nMode);

// The object kind whose edit right guards an alarm of the code; -1 for the server-wide alarms and for
// codes outside the table.
SHORT GetAlarmObjectType(LONG nAlarmCode);

// The general settings that only a profile allowing changes of the logging settings may change.
bool IsLoggingSetting(LONG nSettingId);

}  // namespace editlock
