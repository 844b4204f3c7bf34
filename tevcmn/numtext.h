// Strict decimal and double texts shared by the separator lists and the property list.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cstring.h"

namespace tevcmn {

// A null text reads as empty.
inline std::u16string_view TextView(const char16_t* psz)
{
    return psz ? std::u16string_view(psz) : std::u16string_view();
}

// The whole text, white space around it allowed, is a decimal number within [nMin, nMax].
bool ParseWholeInt(std::u16string_view sv, int64_t nMin, int64_t nMax, int64_t& nValue);
bool ParseWholeUInt64(std::u16string_view sv, uint64_t& nValue);
// Shortest text that reads back to the same double ("inf", "-inf", "nan" included).
CString DoubleToText(double dValue);
bool ParseWholeDouble(std::u16string_view sv, double& dValue);

}  // namespace tevcmn
