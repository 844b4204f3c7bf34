// The fixed columns of a sample list's table, declared once for the table's verification, the table copies
// to and from list files, the contact reader and the statements; a do-not-contact list's table has only
// TevInterview. With them the columns of a call row.
#pragma once

#include <span>

#include "db/ado/ado.h"

namespace listcolumns {

struct SFixedColumn {
    const char16_t* pszName;
    ado::DataTypeEnum eType;
    LONG nSize;
    bool bKeptWithoutData;  // copied also when a list is copied without its data
};

// In the column order of a new table, the key column TevInterview first.
std::span<const SFixedColumn> FixedColumns();
// The columns the contact reader reads, in its order.
std::span<const char16_t* const> ContactColumns();
// The columns of a call row the call writes and the table copies take, in their order.
std::span<const SFixedColumn> CallColumns();

}  // namespace listcolumns
