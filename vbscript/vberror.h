// Errors of the interpreter. A script error has a number: the language's own errors are small numbers
// (13 "Type mismatch"), reported to the host as the HRESULT 0x800A0000 + number; errors of automation
// objects keep their HRESULT as the number. A fatal error (a broken limit, an interruption) cannot be
// caught by On Error Resume Next.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum : LONG {
    VBE_INVALID_CALL = 5,
    VBE_OVERFLOW = 6,
    VBE_OUT_OF_MEMORY = 7,
    VBE_SUBSCRIPT = 9,
    VBE_ARRAY_LOCKED = 10,
    VBE_DIVISION_BY_ZERO = 11,
    VBE_TYPE_MISMATCH = 13,
    VBE_OUT_OF_STRING_SPACE = 14,
    VBE_OUT_OF_STACK = 28,
    VBE_SUB_NOT_DEFINED = 35,
    VBE_PERMISSION_DENIED = 70,
    VBE_OBJECT_NOT_SET = 91,
    VBE_INVALID_USE_OF_NULL = 94,
    VBE_OBJECT_REQUIRED = 424,
    VBE_CANNOT_CREATE_OBJECT = 429,
    VBE_NOT_SUPPORTED = 438,
    VBE_WRONG_ARGUMENTS = 450,
    VBE_NOT_A_COLLECTION = 451,
    VBE_VARIABLE_UNDEFINED = 500,
    VBE_ILLEGAL_ASSIGNMENT = 501,

    // Compilation errors.
    VBE_SYNTAX = 1002,
    VBE_EXPECTED_COLON = 1003,
    VBE_EXPECTED_LPAREN = 1005,
    VBE_EXPECTED_RPAREN = 1006,
    VBE_EXPECTED_IDENTIFIER = 1010,
    VBE_EXPECTED_EQUALS = 1011,
    VBE_EXPECTED_IF = 1012,
    VBE_EXPECTED_TO = 1013,
    VBE_EXPECTED_END = 1014,
    VBE_EXPECTED_FUNCTION = 1015,
    VBE_EXPECTED_SUB = 1016,
    VBE_EXPECTED_THEN = 1017,
    VBE_EXPECTED_WEND = 1018,
    VBE_EXPECTED_LOOP = 1019,
    VBE_EXPECTED_NEXT = 1020,
    VBE_EXPECTED_CASE = 1021,
    VBE_EXPECTED_SELECT = 1022,
    VBE_EXPECTED_EXPRESSION = 1023,
    VBE_EXPECTED_STATEMENT = 1024,
    VBE_EXPECTED_END_OF_STATEMENT = 1025,
    VBE_EXPECTED_INTEGER_CONSTANT = 1026,
    VBE_EXPECTED_WHILE_UNTIL = 1027,
    VBE_EXPECTED_WHILE_UNTIL_EOS = 1028,
    VBE_INVALID_CHARACTER = 1032,
    VBE_UNTERMINATED_STRING = 1033,
    VBE_INVALID_EXIT = 1039,
    VBE_INVALID_FOR_VARIABLE = 1040,
    VBE_NAME_REDEFINED = 1041,
    VBE_CANNOT_USE_PARENS = 1044,
    VBE_EXPECTED_LITERAL = 1045,
    VBE_EXPECTED_IN = 1046,
    VBE_NOT_SUPPORTED_STATEMENT = 1099,  // our own: a part of the language this engine leaves out
};

// Application code (EXCEPINFO wCode) of a run stopped at its time limit; the host reports it as is.
constexpr WORD VB_TIMEOUT_CODE = 1001;

struct CVbError {
    LONG nNumber = 0;        // Err.Number
    WORD wCode = 0;          // set instead of a number for an application code (time-out)
    CString strDescription;
    CString strSource;
    bool bFatal = false;
    bool bCompile = false;
    // Position in the code block (0-based line and column) with the line's text; -1 until the failing
    // statement is known.
    int nLine = -1;
    int nColumn = -1;
    CString strLineText;
};

// The standard text of an error number ("Type mismatch"), or the text of an HRESULT number; empty
// when none is known.
CString VbErrorText(LONG nNumber);
// A runtime error with its standard text, "Type mismatch: 'x'" when a name is given.
CVbError VbRuntimeError(LONG nNumber, const CString& strName = CString());
CVbError VbCompileError(LONG nNumber, int nLine, int nColumn);
// The HRESULT form of an error number and back.
HRESULT VbErrorToHResult(LONG nNumber);
LONG VbHResultToError(HRESULT hr);

// Sources of the errors the interpreter raises itself.
extern const LPCTSTR VB_RUNTIME_SOURCE;
extern const LPCTSTR VB_COMPILE_SOURCE;
