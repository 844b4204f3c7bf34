// The save of one parent's child rows as an operation of its own: the rows are replaced (ReplaceChildRows)
// and a failure is logged under the operation's name. Inside the parent's transaction the failure then
// undoes the parent's whole save.
#pragma once

#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"

template <class TQry, class TItems, class FWrite>
bool SaveChildRows(CQelDbODBC& db, const char16_t* pszOperation, const CString& strDelete, const CString& strFilter,
                   const TItems& items, FWrite fnWrite)
{
    if (!db.CheckConnection()) return false;
    try {
        ReplaceChildRows<TQry>(db.GetDatabase(), strDelete, strFilter, items, fnWrite);
        return true;
    } catch (...) {
        db.LogCaughtError(QelDbOperationName(pszOperation));
        return false;
    }
}
