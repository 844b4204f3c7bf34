// The VBScript parser: a code block (statements, Sub and Function procedures) or a single expression
// becomes a CVbProgram. Errors are compile errors (CVbError) at the token where the text stops making
// sense, numbered and worded as the language's compilation errors ("Expected 'Then'"). Nesting is
// bounded so that neither parsing nor running a text can exhaust the stack.
#pragma once

#include <memory>
#include <string_view>

#include "vbscript/vbast.h"

class CVbParser {
public:
    static constexpr int kMaxNesting = 120;

    // Throws CVbError.
    static std::unique_ptr<CVbProgram> ParseCode(std::u16string_view source);
    static std::unique_ptr<CVbProgram> ParseExpression(std::u16string_view source);
};
