// The references between configuration rows are Ids: a load keeps a reference only to an object that the
// registry of its kind holds, and a save writes 0 for one that it does not. The registries are reached by
// object-type code (objecttype.h). A kind that this process does not know yet (no id query made known for
// its code) cannot be checked: its references to objects (Ids above 0) pass unchanged, so that nothing
// stored is lost before the kind arrives.
#pragma once

#include <vector>

#include "model/core/objecttype.h"
#include "platform/types.h"

// The Ids of one kind's registry, taken once (deleted objects included).
class CRegisteredIds {
public:
    explicit CRegisteredIds(EObjectType nType);

    bool Holds(LONG nId) const;
    // The Id when it is held, else nNone.
    LONG Checked(LONG nId, LONG nNone) const { return Holds(nId) ? nId : nNone; }

private:
    bool m_bKnown = false;
    std::vector<LONG> m_vecIds;  // ascending
};
