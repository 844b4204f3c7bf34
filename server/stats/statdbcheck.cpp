#include "server/stats/statdb.h"

bool CStatDb::VerifyCreateIndexes() { return true; }

void CStatDb::RunCreateAndCheckScript() {}
