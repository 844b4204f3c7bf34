// Scripts with their expected results: statements, procedures, loops and early exits, arrays, error
// handling, syntax errors with their positions, and the limits every run is held to.
#include <gtest/gtest.h>

#include "vbtestsite.h"

namespace {

// The code leaves its outcome in the global r, so one field is enough to describe what a whole run
// should produce.
struct SScript {
    const char16_t* pszName;
    const char16_t* pszCode;
    const char16_t* pszResult;  // the text of the global variable r after the run
};

// Reduces a result to text so that one table can hold strings, numbers and Booleans. The subtype
// is lost on the way: an Integer 5, a Long 5 and the string "5" read the same.
CString Text(const _variant_t& v)
{
    switch (v.vt) {
    case VT_BSTR: return v.GetString();
    case VT_EMPTY: return u"<Empty>";
    case VT_I2: return CString::FromUtf8(std::to_string(v.iVal));
    case VT_I4: return CString::FromUtf8(std::to_string(v.lVal));
    case VT_BOOL: return v.boolVal ? CString(u"True") : CString(u"False");
    // A subtype without a case, such as a Double, becomes a marker that shows its number in the
    // failure message and matches no expected text in the table.
    default: return CString::FromUtf8("<vt " + std::to_string(v.vt) + ">");
    }
}

// Covers behaviour that a change to the interpreter could easily shift: when a loop counter stops,
// what a call may modify, and where execution resumes after an error.
TEST(VbScript, ScriptsGiveTheirResults)
{
    // Some results need tracing. A For counter ends one step past its limit, hence 4 after 1 To 3.
    // "Bump x, y" changes x to 2 but only a copy of y; in "Bump (x), y" the parentheses pass a
    // temporary, so the result stays "2,1". "Add (5) + 1, 2" passes 6 and 2, and r becomes 3 + 7 +
    // 8 = 18. Under Resume Next an error in an If condition continues with the next statement,
    // which is the one inside the block.
    const SScript scripts[] = {
        {u"for with step and nesting",
         u"r = \"\"\nFor i = 10 To 1 Step -3\n  For j = 1 To 2: r = r & i & j & \" \": Next\nNext", u"101 102 71 72 41 42 11 12 "},
        {u"for counter after the loop", u"For i = 1 To 3: Next\nr = i", u"4"},
        {u"exit for from a nested do", u"For i = 1 To 10\n  Do\n    If i = 3 Then Exit For\n    Exit Do\n  Loop\nNext\nr = i", u"3"},
        {u"do until and loop while",
         u"n = 0\nDo Until n >= 5\n  n = n + 2\nLoop\nm = 0\nDo\n  m = m + 1\nLoop While m < 0\nr = n & \",\" & m", u"6,1"},
        {u"while wend", u"x = 1\nWhile x < 100\n  x = x * 3\nWend\nr = x", u"243"},
        {u"for each over an array", u"For Each v In Array(1, \"b\", 3)\n  r = r & v\nNext", u"1b3"},
        {u"select case forms",
         u"Function Kind(x)\n  Select Case x\n    Case \"a\": Kind = \"text\"\n    Case 1, 2: Kind = \"low\"\n"
         u"    Case 3 To 5: Kind = \"mid\"\n    Case Is > 100: Kind = \"big\"\n    Case Else: Kind = \"other\"\n  End Select\n"
         u"End Function\nr = Kind(2) & Kind(4) & Kind(101) & Kind(\"a\") & Kind(50)",
         u"lowmidbigtextother"},
        {u"single-line if with else", u"x = 5\nIf x > 3 Then r = \"big\" Else r = \"small\"", u"big"},
        {u"elseif chain", u"x = 2\nIf x = 1 Then\n r = 1\nElseIf x = 2 Then\n r = 2\nElse\n r = 3\nEnd If", u"2"},
        {u"recursive function", u"Function Fact(n)\n  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nr = Fact(10)",
         u"3628800"},
        {u"byref and byval parameters",
         u"Sub Bump(a, ByVal b)\n  a = a + 1: b = b + 1\nEnd Sub\nx = 1: y = 1\nBump x, y\nBump (x), y\nr = x & \",\" & y", u"2,1"},
        {u"byref array element", u"Dim a(2)\nSub SetIt(v)\n  v = 7\nEnd Sub\nSetIt a(1)\nr = a(1)", u"7"},
        {u"exit function early",
         u"Function FirstEven(arr)\n  Dim v\n  FirstEven = -1\n  For Each v In arr\n    If v Mod 2 = 0 Then FirstEven = v: Exit Function\n  Next\n"
         u"End Function\nr = FirstEven(Array(3, 5, 8, 10))",
         u"8"},
        {u"exit sub", u"Dim r\nSub S()\n  r = 1\n  Exit Sub\n  r = 2\nEnd Sub\nS\n", u"1"},
        {u"call statement forms", u"Sub Add(a, b)\n  r = r + a + b\nEnd Sub\nr = 0\nCall Add(1, 2)\nAdd 3, 4\nAdd (5) + 1, 2", u"18"},
        {u"procedures defined after use", u"r = Twice(21)\nFunction Twice(n): Twice = n * 2: End Function", u"42"},
        {u"arrays grow and keep", u"ReDim a(1)\na(0) = \"x\": a(1) = \"y\"\nReDim Preserve a(3)\na(3) = \"z\"\nr = Join(a, \"-\") & UBound(a)",
         u"x-y--z3"},
        {u"two-dimensional array", u"Dim g(2, 3)\nFor i = 0 To 2: For j = 0 To 3: g(i, j) = i * 10 + j: Next: Next\nr = g(2, 3) + UBound(g, 2)",
         u"26"},
        {u"arrays are copied on assignment", u"a = Array(1, 2)\nb = a\nb(0) = 9\nr = a(0) & b(0)", u"19"},
        {u"erase", u"Dim f(2)\nf(1) = 5\nErase f\nr = IsEmpty(f(1)) & UBound(f)", u"True2"},
        {u"constants", u"Const Pi = 3.5, Name = \"n\"\nr = Pi * 2 & Name", u"7n"},
        {u"on error resume next", u"On Error Resume Next\nx = 1 / 0\nr = Err.Number & \":\" & Err.Description\nErr.Clear\nr = r & \":\" & Err.Number",
         u"11:Division by zero:0"},
        {u"an error in a condition enters the block", u"On Error Resume Next\nIf 1 / 0 Then r = \"entered\"", u"entered"},
        {u"err.raise", u"On Error Resume Next\nErr.Raise vbObjectError + 5, \"mine\", \"custom\"\nr = (Err.Number - vbObjectError) & Err.Source & Err.Description",
         u"5minecustom"},
        {u"error propagates out of a procedure to the caller's handler",
         u"Sub Fail()\n  x = CInt(\"z\")\n  r = \"not here\"\nEnd Sub\nOn Error Resume Next\nFail\nr = \"after \" & Err.Number", u"after 13"},
        {u"on error goto 0 clears", u"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nr = Err.Number", u"0"},
        {u"if err then", u"On Error Resume Next\nErr.Raise 5\nIf Err Then r = \"yes\"", u"yes"},
        {u"comments and continuations", u"' a comment\nr = 1 + _\n    2 ' trailing\nRem another\nr = r * 2", u"6"},
        {u"a member of nothing", u"Set o = Nothing\nOn Error Resume Next\nx = o.Name\nr = Err.Number & TypeName(o) & (o Is Nothing)",
         u"424NothingTrue"},
        {u"variables default to empty", u"r = TypeName(neverSet)", u"Empty"},
        {u"locals shadow globals", u"x = \"global\"\nSub S()\n  Dim x\n  x = \"local\"\nEnd Sub\nS\nr = x", u"global"},
        {u"case-insensitive names", u"MyVar = 3\nr = MYVAR + myvar", u"6"},
        {u"escaped names", u"[my name] = 4\nr = [my name] * 2", u"8"},
        {u"string compare in select", u"s = \"b\"\nSelect Case s\nCase \"a\": r = 1\nCase \"b\": r = 2\nEnd Select", u"2"},
        {u"soft string compared with a hard number", u"s = \"5\"\nr = (s = 5) & (s > 10)", u"TrueFalse"},
        {u"two soft operands: a number is less than a string", u"s = \"5\": n = 5\nr = (n < s) & (n = s)", u"TrueFalse"},
        {u"date arithmetic in a script",
         u"d = DateSerial(2024, 1, 31)\nd = DateAdd(\"m\", 1, d) + TimeSerial(9, 30, 0)\nr = CStr(d) & \"|\" & Hour(d)", u"2/29/2024 9:30:00 AM|9"},
    };
    for (const SScript& script : scripts) {
        // A fresh engine for each script, since they reuse names such as r, x and a as globals.
        CTestEngine engine;
        const std::string label = CString(script.pszName).ToUtf8();
        ASSERT_TRUE(engine.Run(script.pszCode)) << label << ": " << engine.m_site.m_error->strDescription.ToUtf8()
                                                << " at line " << engine.m_site.m_error->nLine;
        const std::optional<_variant_t> result = engine.Global(u"r");
        // Fails when the script left no r to read, before the result is dereferenced.
        ASSERT_TRUE(result.has_value()) << label;
        EXPECT_EQ(Text(*result), CString(script.pszResult)) << label;
    }
}

struct SFailure {
    const char16_t* pszCode;
    HRESULT hrCode;
    const char16_t* pszDescription;
    LONG nLine;
    // For a compile error this is where the parser gave up, which may be one past the last
    // character, as in column 7 of "x = 1 +". For a runtime error it is the start of the failing
    // statement, after its indent: 2 for "  y = x / 0".
    LONG nColumn;
    const char16_t* pszLineText;
};

TEST(VbScript, ErrorsComeBackWithPositionAndText)
{
    const SFailure failures[] = {
        // Compilation errors.
        {u"x = 1\nIf x Then\n  x = 2\n", static_cast<HRESULT>(0x800A03F6), u"Expected 'End'", 3, 0, u""},
        {u"x = (1 + 2", static_cast<HRESULT>(0x800A03EE), u"Expected ')'", 0, 10, u"x = (1 + 2"},
        {u"y = 1\nx = 1 +\n", static_cast<HRESULT>(0x800A03FF), u"Expected expression", 1, 7, u"x = 1 +"},
        {u"Dim a, b\nDim a", static_cast<HRESULT>(0x800A0411), u"Name redefined", 1, 5, u"Dim a"},
        {u"x = \"abc", static_cast<HRESULT>(0x800A0409), u"Unterminated string constant", 0, 4, u"x = \"abc"},
        {u"x = 1 ? 2", static_cast<HRESULT>(0x800A0408), u"Invalid character", 0, 6, u"x = 1 ? 2"},
        {u"For i = 1 10\nNext", static_cast<HRESULT>(0x800A03F5), u"Expected 'To'", 0, 10, u"For i = 1 10"},
        {u"Exit Do", static_cast<HRESULT>(0x800A040F), u"Invalid 'exit' statement", 0, 5, u"Exit Do"},
        {u"Sub S(a, b)\nEnd Sub\nS(1, 2)", static_cast<HRESULT>(0x800A0414), u"Cannot use parentheses when calling a Sub", 2, 7,
         u"S(1, 2)"},
        {u"x = 1\nOption Explicit", static_cast<HRESULT>(0x800A0400), u"Expected statement", 1, 7, u"Option Explicit"},
        {u"If x Then y = 1 z = 2", static_cast<HRESULT>(0x800A0401), u"Expected end of statement", 0, 16, u"If x Then y = 1 z = 2"},
        {u"Class C\nEnd Class", static_cast<HRESULT>(0x800A044B), u"Statement not supported by this engine", 0, 0, u"Class C"},
        // Runtime errors: the failing statement's line.
        {u"x = 1\n  y = x / 0", static_cast<HRESULT>(0x800A000B), u"Division by zero", 1, 2, u"  y = x / 0"},
        {u"Option Explicit\nDim a\na = b", static_cast<HRESULT>(0x800A01F4), u"Variable is undefined: 'b'", 2, 0, u"a = b"},
        {u"Function F()\n  F = Array(1)(5)\nEnd Function\nx = F()", static_cast<HRESULT>(0x800A0009), u"Subscript out of range", 1, 2,
         u"  F = Array(1)(5)"},
        {u"Const c = 1\nc = 2", static_cast<HRESULT>(0x800A01F5), u"Illegal assignment: 'c'", 1, 0, u"c = 2"},
        {u"Dim f(3)\nReDim f(5)", static_cast<HRESULT>(0x800A000A), u"This array is fixed or temporarily locked: 'f'", 1, 0,
         u"ReDim f(5)"},
        {u"Sub S(a)\nEnd Sub\nS 1, 2", static_cast<HRESULT>(0x800A01C2),
         u"Wrong number of arguments or invalid property assignment: 'S'", 2, 0, u"S 1, 2"},
        {u"Set x = 5", static_cast<HRESULT>(0x800A01A8), u"Object required", 0, 0, u"Set x = 5"},
        {u"Err.Raise 9", static_cast<HRESULT>(0x800A0009), u"Subscript out of range", 0, 0, u"Err.Raise 9"},
    };
    for (const SFailure& failure : failures) {
        // Declarations such as Const c or Sub S must not reach the next case, so the engine is not
        // shared.
        CTestEngine engine;
        const std::string label = CString(failure.pszCode).ToUtf8();
        EXPECT_FALSE(engine.Run(failure.pszCode)) << label;
        ASSERT_TRUE(engine.m_site.m_error.has_value()) << label;
        // Refers into the engine's site, so it is valid only within this pass of the loop.
        const SRecordedError& error = *engine.m_site.m_error;
        EXPECT_EQ(error.hrCode, failure.hrCode) << label << ": " << error.strDescription.ToUtf8();
        EXPECT_EQ(error.strDescription, CString(failure.pszDescription)) << label;
        EXPECT_EQ(error.nLine, failure.nLine) << label;
        EXPECT_EQ(error.nColumn, failure.nColumn) << label;
        EXPECT_EQ(error.strLineText, CString(failure.pszLineText)) << label;
    }
}

// The time limit must end a run even where the script asks to continue after errors. The three
// scripts put the loop in plain code, under On Error Resume Next, and in a procedure whose caller
// has that handler.
TEST(VbScript, EndlessLoopsStopAtTheTimeLimit)
{
    for (const char16_t* pszCode : {u"Do\nLoop", u"On Error Resume Next\nWhile True\n  x = x + 1\nWend",
                                    u"Sub S()\n  Do: Loop\nEnd Sub\nOn Error Resume Next\nS\nr = \"continued\""}) {
        CTestEngine engine;
        engine.m_nTickStep = 1;  // each reading of the clock advances it by a millisecond
        void* p = nullptr;
        // QueryInterface hands out a reference of its own, which the Release below gives back; the
        // engine keeps the limit after that.
        engine.m_pScript->QueryInterface(IID_IActiveScriptRunLimits, &p);
        static_cast<IActiveScriptRunLimits*>(p)->SetTimeLimit(200);
        static_cast<IActiveScriptRunLimits*>(p)->Release();
        EXPECT_FALSE(engine.Run(pszCode));
        ASSERT_TRUE(engine.m_site.m_error.has_value());
        // The time-out arrives as the bare number 1001, not in the 0x800A form of the script
        // errors above.
        EXPECT_EQ(engine.m_site.m_error->hrCode, 1001);
        EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"TimeOut"));
        EXPECT_GE(engine.m_nTicks, 200u);
        // With one millisecond per clock reading, a limit of 200 needs about 200 readings. The
        // lower bound catches a run stopped too early, the upper one an engine that goes on long
        // after the limit.
        EXPECT_LT(engine.m_nTicks, 400u);
        // Only the third script could store a string in r, and only if its caller had resumed
        // after the time-out. A missing r passes, as does one that holds no string.
        EXPECT_FALSE(engine.Global(u"r").has_value() && engine.Global(u"r")->vt == VT_BSTR);
    }
}

TEST(VbScript, TheDefaultTimeLimitAppliesWithoutAnySetting)
{
    CTestEngine engine;
    // A second per reading brings the engine to its default limit after few readings, without the
    // test waiting in real time.
    engine.m_nTickStep = 1000;
    EXPECT_FALSE(engine.Run(u"Do\nLoop"));
    ASSERT_TRUE(engine.m_site.m_error.has_value());
    EXPECT_EQ(engine.m_site.m_error->hrCode, 1001);
    // The next run has a fresh limit.
    EXPECT_TRUE(engine.Run(u"r = 1"));
}

// Checks that running out of memory or stack also ends the run despite On Error Resume Next,
// unlike the ordinary errors that a script can handle.
TEST(VbScript, MemoryAndStackLimitsEndTheRun)
{
    // The cases reach the limits in different ways. Doubling a one-character string gives 2^21
    // characters after 21 rounds, which is 4 MiB at two bytes each. The arrays and Space ask for
    // too much in one step: 1001 * 1001 * 1001 is over a billion elements. The String loop makes
    // pieces of 20000 characters, each far below the limit, so their sum has to be tracked. F
    // calls itself without end and gives error 28 (0x1C) instead of 7.
    const struct {
        const char16_t* pszCode;
        HRESULT hrCode;
    } cases[] = {
        {u"s = \"x\"\nOn Error Resume Next\nDo\n  s = s & s\nLoop", static_cast<HRESULT>(0x800A0007)},
        {u"ReDim a(100000000)", static_cast<HRESULT>(0x800A0007)},
        {u"Dim a(1000, 1000, 1000)", static_cast<HRESULT>(0x800A0007)},
        {u"x = Space(100000000)", static_cast<HRESULT>(0x800A0007)},
        {u"ReDim a(1000)\nFor i = 0 To 1000: a(i) = String(20000, \"x\"): Next", static_cast<HRESULT>(0x800A0007)},
        {u"Function F(n)\n  F = F(n + 1)\nEnd Function\nOn Error Resume Next\nx = F(1)", static_cast<HRESULT>(0x800A001C)},
    };
    for (const auto& c : cases) {
        CTestEngine engine;
        void* p = nullptr;
        engine.m_pScript->QueryInterface(IID_IActiveScriptRunLimits, &p);
        // 4 MiB, set before Run so that it covers the script from its first statement.
        static_cast<IActiveScriptRunLimits*>(p)->SetMemoryLimit(4u << 20);
        static_cast<IActiveScriptRunLimits*>(p)->Release();
        const std::string label = CString(c.pszCode).ToUtf8();
        EXPECT_FALSE(engine.Run(c.pszCode)) << label;
        ASSERT_TRUE(engine.m_site.m_error.has_value()) << label;
        // The code tells the two limits apart, so a recursion stopped by the memory limit would
        // fail here.
        EXPECT_EQ(engine.m_site.m_error->hrCode, c.hrCode) << label << ": " << engine.m_site.m_error->strDescription.ToUtf8();
    }
}

}  // namespace
