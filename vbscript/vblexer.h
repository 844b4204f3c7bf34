// Tokens of VBScript source: case-insensitive keywords and names ("[any name]" in brackets), numbers
// (decimal, &H hexadecimal, &O octal), "strings" with doubled quotes, #dates#, operators, and the ends
// of statements (a line end or ":"). Comments (' and Rem) and line continuations (" _" at a line end)
// are skipped. The whole text is read once, in time linear in its length.
#pragma once

#include <string_view>
#include <vector>

#include "vbscript/vberror.h"
#include "vbscript/vbvalue.h"

enum class EVbTok : BYTE {
    End,
    NewLine,
    Colon,
    Ident,
    Number,
    String,
    Date,
    LParen,
    RParen,
    Comma,
    Dot,
    Plus,
    Minus,
    Star,
    Slash,
    Backslash,
    Caret,
    Amp,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
};

// Reserved words; kwNone for every other name.
enum EVbKeyword : BYTE {
    kwNone,
    kwAnd, kwByRef, kwByVal, kwCall, kwCase, kwClass, kwConst, kwDim, kwDo, kwEach, kwElse, kwElseIf,
    kwEmpty, kwEnd, kwEqv, kwErase, kwError, kwExit, kwExplicit, kwFalse, kwFor, kwFunction, kwGet,
    kwGoTo, kwIf, kwImp, kwIn, kwIs, kwLet, kwLoop, kwMe, kwMod, kwNew, kwNext, kwNot, kwNothing, kwNull,
    kwOn, kwOption, kwOr, kwPreserve, kwPrivate, kwProperty, kwPublic, kwReDim, kwResume, kwSelect,
    kwSet, kwStep, kwStop, kwSub, kwThen, kwTo, kwTrue, kwUntil, kwWend, kwWhile, kwWith, kwXor,
};

struct SVbToken {
    EVbTok eKind = EVbTok::End;
    EVbKeyword eKeyword = kwNone;
    int nLine = 0;    // 0-based
    int nColumn = 0;  // 0-based, in UTF-16 units
    CString strText;  // the name (as written) or the string's value
    CVbValue value;   // Number and Date
};

class CVbLexer {
public:
    // Throws a compile error (CVbError) at the first character that starts no token.
    static std::vector<SVbToken> Tokenize(std::u16string_view source);
    // The text of each line, without its line end.
    static std::vector<std::u16string_view> SplitLines(std::u16string_view source);
};
