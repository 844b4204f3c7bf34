// The operators on variants with the language's result subtypes: integer arithmetic stays in Byte,
// Integer or Long and widens on overflow (Integer to Long to Double), "+" joins two strings, Null
// propagates, "/" gives a Double, "\" and Mod round their operands to integers first, And/Or/Xor/Eqv/Imp
// are logical on Booleans and bitwise on numbers. Comparisons follow the language's rules for mixed
// subtypes, including its distinction of literals ("hard") from other operands. All throw CVbError.
#pragma once

#include "vbscript/vbast.h"
#include "vbscript/vbvalue.h"

CVbValue VbBinaryOp(EVbOp eOp, const CVbValue& a, const CVbValue& b, bool bHardA = false, bool bHardB = false);
CVbValue VbUnaryOp(EVbOp eOp, const CVbValue& a);

// -1, 0 or 1 for a < b, a = b, a > b with the comparison rules; bNull when either side is Null.
// bText compares strings without regard to case.
int VbCompare(const CVbValue& a, const CVbValue& b, bool bHardA, bool bHardB, bool bText, bool& bNull);
// String comparison: binary (by UTF-16 unit) or text (case-insensitive).
int VbCompareStrings(std::u16string_view a, std::u16string_view b, bool bText);
