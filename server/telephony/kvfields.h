// The numbers of the telephony server's event fields: decimal, read as atol reads them.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "tevcmn/statictools.h"

namespace kvfields {

// The supervisor id of the server's own administration window.
constexpr LONG c_nAdministrationWindow = -3;

inline LONG Long(const CString& strText)
{
    return CStaticTools::ToLong(strText);
}

// A 16-bit code: the number truncated to 16 bits.
inline SHORT Short(const CString& strText)
{
    return static_cast<SHORT>(CStaticTools::ToLong(strText));
}

}  // namespace kvfields
