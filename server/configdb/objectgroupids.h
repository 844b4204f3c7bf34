// New object-group Ids (the recordings of speech job links are stored as object groups). Ids are handed
// out one above the other, above every stored group, and reserved in blocks of 10 whose end is kept in
// general setting 37 ("Next Object Group Id"), so that the next start of the server continues above them.
#pragma once

#include "platform/types.h"

class CQelDbODBC;

class CObjectGroupIds {
public:
    // A new Id. The first call starts from the larger of the largest stored group and the setting, read
    // and written on db's connection (inside its transaction when it has one).
    static LONG GetNext(CQelDbODBC& db);
    // Forgets the counter, so that the next call reads its start again.
    static void Reset();
};
