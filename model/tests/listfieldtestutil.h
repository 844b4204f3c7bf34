// A contact list's field for the tests: a name, a type and at most one role.
#pragma once

#include "model/lists/contactlistfield.h"

namespace listfieldtest {

inline CContactListField Field(LPCTSTR pszName, LONG nType, SHORT nRole = 0)
{
    CContactListField field;
    field.SetName(pszName);
    field.SetType(nType);
    if (nRole != 0) field.AddRole(nRole, 0);
    return field;
}

}  // namespace listfieldtest
