// The language's built-in functions and constants, looked up by name (case-insensitive). Functions get
// their arguments as values (objects already reduced to their default value, unless the function takes
// objects as they are); a left-out argument reads as Missing.
#pragma once

#include <string>

#include "vbscript/vbvalue.h"

class CVbInterpreter;

struct SVbArgs {
    const CVbValue* const* ppArgs;
    int nCount;

    int Count() const { return nCount; }
    const CVbValue& operator[](int n) const { return *ppArgs[n]; }
    // Given and not left out.
    bool Has(int n) const
    {
        return n < nCount && !(ppArgs[n]->Type() == VT_ERROR && ppArgs[n]->GetError() == DISP_E_PARAMNOTFOUND);
    }
};

using VbBuiltinFn = CVbValue (*)(CVbInterpreter& vm, const SVbArgs& args);

struct SVbBuiltin {
    enum : BYTE { kFunction = 0, kConstant = 1, kObjectArgs = 2 };
    const char16_t* pszName;
    BYTE nMinArgs;
    BYTE nMaxArgs;
    VbBuiltinFn pfn;
    BYTE nFlags;
};

constexpr BYTE VB_ANY_ARGS = 255;

// -1 when no built-in has the name (given in lower case).
int VbFindBuiltin(const std::u16string& strKey);
const SVbBuiltin& VbGetBuiltin(int n);

// The date functions' part of the table (vbdatefuncs.cpp).
void VbAppendDateBuiltins(std::vector<SVbBuiltin>& table);
