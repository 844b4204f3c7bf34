#include "vbscript/vberror.h"

#include <algorithm>
#include <iterator>

#include "platform/dispatch.h"

const LPCTSTR VB_RUNTIME_SOURCE = u"VBScript runtime error";
const LPCTSTR VB_COMPILE_SOURCE = u"VBScript compilation error";

namespace {

struct SErrorText {
    LONG nNumber;
    LPCTSTR pszText;
};

// In number order (looked up by binary search).
constexpr SErrorText kErrorTexts[] = {
    {VBE_INVALID_CALL, u"Invalid procedure call or argument"},
    {VBE_OVERFLOW, u"Overflow"},
    {VBE_OUT_OF_MEMORY, u"Out of memory"},
    {VBE_SUBSCRIPT, u"Subscript out of range"},
    {VBE_ARRAY_LOCKED, u"This array is fixed or temporarily locked"},
    {VBE_DIVISION_BY_ZERO, u"Division by zero"},
    {VBE_TYPE_MISMATCH, u"Type mismatch"},
    {VBE_OUT_OF_STRING_SPACE, u"Out of string space"},
    {VBE_OUT_OF_STACK, u"Out of stack space"},
    {VBE_SUB_NOT_DEFINED, u"Sub or Function not defined"},
    {VBE_PERMISSION_DENIED, u"Permission denied"},
    {VBE_OBJECT_NOT_SET, u"Object variable not set"},
    {VBE_INVALID_USE_OF_NULL, u"Invalid use of Null"},
    {VBE_OBJECT_REQUIRED, u"Object required"},
    {VBE_CANNOT_CREATE_OBJECT, u"Cannot create object"},
    {VBE_NOT_SUPPORTED, u"Object doesn't support this property or method"},
    {VBE_WRONG_ARGUMENTS, u"Wrong number of arguments or invalid property assignment"},
    {VBE_NOT_A_COLLECTION, u"Object not a collection"},
    {VBE_VARIABLE_UNDEFINED, u"Variable is undefined"},
    {VBE_ILLEGAL_ASSIGNMENT, u"Illegal assignment"},
    {VBE_SYNTAX, u"Syntax error"},
    {VBE_EXPECTED_COLON, u"Expected ':'"},
    {VBE_EXPECTED_LPAREN, u"Expected '('"},
    {VBE_EXPECTED_RPAREN, u"Expected ')'"},
    {VBE_EXPECTED_IDENTIFIER, u"Expected identifier"},
    {VBE_EXPECTED_EQUALS, u"Expected '='"},
    {VBE_EXPECTED_IF, u"Expected 'If'"},
    {VBE_EXPECTED_TO, u"Expected 'To'"},
    {VBE_EXPECTED_END, u"Expected 'End'"},
    {VBE_EXPECTED_FUNCTION, u"Expected 'Function'"},
    {VBE_EXPECTED_SUB, u"Expected 'Sub'"},
    {VBE_EXPECTED_THEN, u"Expected 'Then'"},
    {VBE_EXPECTED_WEND, u"Expected 'Wend'"},
    {VBE_EXPECTED_LOOP, u"Expected 'Loop'"},
    {VBE_EXPECTED_NEXT, u"Expected 'Next'"},
    {VBE_EXPECTED_CASE, u"Expected 'Case'"},
    {VBE_EXPECTED_SELECT, u"Expected 'Select'"},
    {VBE_EXPECTED_EXPRESSION, u"Expected expression"},
    {VBE_EXPECTED_STATEMENT, u"Expected statement"},
    {VBE_EXPECTED_END_OF_STATEMENT, u"Expected end of statement"},
    {VBE_EXPECTED_INTEGER_CONSTANT, u"Expected integer constant"},
    {VBE_EXPECTED_WHILE_UNTIL, u"Expected 'While' or 'Until'"},
    {VBE_EXPECTED_WHILE_UNTIL_EOS, u"Expected 'While', 'Until' or end of statement"},
    {VBE_INVALID_CHARACTER, u"Invalid character"},
    {VBE_UNTERMINATED_STRING, u"Unterminated string constant"},
    {VBE_INVALID_EXIT, u"Invalid 'exit' statement"},
    {VBE_INVALID_FOR_VARIABLE, u"Invalid 'for' loop control variable"},
    {VBE_NAME_REDEFINED, u"Name redefined"},
    {VBE_CANNOT_USE_PARENS, u"Cannot use parentheses when calling a Sub"},
    {VBE_EXPECTED_LITERAL, u"Expected literal constant"},
    {VBE_EXPECTED_IN, u"Expected 'In'"},
    {VBE_NOT_SUPPORTED_STATEMENT, u"Statement not supported by this engine"},
};

constexpr bool IsAscending()
{
    for (size_t i = 1; i < std::size(kErrorTexts); ++i) {
        if (kErrorTexts[i - 1].nNumber >= kErrorTexts[i].nNumber) return false;
    }
    return true;
}
static_assert(IsAscending(), "error texts must be in ascending number order");

struct SHResultText {
    HRESULT hr;
    LPCTSTR pszText;
};

constexpr SHResultText kHResultTexts[] = {
    {E_FAIL, u"Unspecified error"},
    {E_INVALIDARG, u"The parameter is incorrect"},
    {E_NOTIMPL, u"Not implemented"},
    {E_OUTOFMEMORY, u"Not enough storage is available to complete this operation"},
    {E_ACCESSDENIED, u"Access is denied"},
    {E_UNEXPECTED, u"Catastrophic failure"},
};

}  // namespace

CString VbErrorText(LONG nNumber)
{
    const SErrorText* pEnd = std::end(kErrorTexts);
    const SErrorText* pFound = std::lower_bound(std::begin(kErrorTexts), pEnd, nNumber,
                                                [](const SErrorText& entry, LONG n) { return entry.nNumber < n; });
    if (pFound != pEnd && pFound->nNumber == nNumber) return pFound->pszText;
    for (const SHResultText& entry : kHResultTexts) {
        if (entry.hr == nNumber) return entry.pszText;
    }
    return CString();
}

CVbError VbRuntimeError(LONG nNumber, const CString& strName)
{
    CVbError error;
    error.nNumber = nNumber;
    error.strDescription = VbErrorText(nNumber);
    if (!strName.IsEmpty()) error.strDescription += CString(u": '") + strName + u"'";
    error.strSource = VB_RUNTIME_SOURCE;
    return error;
}

CVbError VbCompileError(LONG nNumber, int nLine, int nColumn)
{
    CVbError error;
    error.nNumber = nNumber;
    error.strDescription = VbErrorText(nNumber);
    error.strSource = VB_COMPILE_SOURCE;
    error.bCompile = true;
    error.nLine = nLine;
    error.nColumn = nColumn;
    return error;
}

HRESULT VbErrorToHResult(LONG nNumber)
{
    if (nNumber > 0 && nNumber <= 0xFFFF) return static_cast<HRESULT>(0x800A0000u | static_cast<ULONG>(nNumber));
    return nNumber;
}

LONG VbHResultToError(HRESULT hr)
{
    if ((static_cast<ULONG>(hr) & 0xFFFF0000u) == 0x800A0000u) return static_cast<LONG>(static_cast<ULONG>(hr) & 0xFFFFu);
    return hr;
}
