// The categories of contacts that never had any (a list filled from outside, an import) given the empty
// value, where every category of the list is the empty one.
#pragma once

class CContactListDB;

namespace listcounts {

// The category column (skill or quota) of the contacts where it is NULL; false on a database error.
bool FillMissingCategories(CContactListDB& db, bool bSkill);

}  // namespace listcounts
