// The registries that the rights code reaches by object-type code: to list the objects rights can be set
// on, to walk a kind for the objects a profile allows, and to name an object. One row per code; a kind
// whose registry this build does not hold yet has an empty row until its code makes it known.
#pragma once

#include <vector>

#include "model/core/objecttype.h"
#include "platform/cstring.h"
#include "platform/types.h"

namespace rightsobjects {

struct CObjectRow {
    LONG nId = -1;
    CString strName;
    SHORT nObjectType = -1;  // the object's own kind (a survey task in the task registry: 71)
    LONG nTaskId = -1;       // an outbound group's task; -1 for other kinds
};

// What a code's row is used for.
enum : UINT {
    KIND_WALKED = 0x01,  // the allowed-object listings walk it
    KIND_LISTED = 0x02,  // the rights pages list its objects
    KIND_NAMED = 0x04,   // profiles name its objects
};

using PFNGETOBJECTS = void (*)(std::vector<CObjectRow>& arrRows);
using PFNGETNAME = CString (*)(LONG nId);

// The row's uses; 0 for a code without a row.
UINT GetUses(SHORT nType);
// The not-deleted objects of the kind in the registry's order, replacing the vector's content; nothing
// for a kind that is not known yet or a code without a row.
void GetObjects(SHORT nType, std::vector<CObjectRow>& arrRows);
// The name of the object, empty when it is missing or deleted (or its kind is not known yet).
CString GetName(SHORT nType, LONG nId);
// Makes known a kind whose registry this build does not hold yet; false (nothing set) for a code without
// a row or with a registry of its own. Null functions make it unknown again.
bool SetKindSource(EObjectType nType, PFNGETOBJECTS pfnGetObjects, PFNGETNAME pfnGetName);

}  // namespace rightsobjects
