// A typical callback script as the list worker runs it for each contact: "Option Explicit", the
// declarations of the variables it uses (values, call-history arrays) and the administrator's script
// that moves the callback time. Measured: parsing alone, a whole run through the script host as each
// contact gets it (reset, parse, run, read back), the run of code parsed once, and a dynamic-filter
// expression.
#include <benchmark/benchmark.h>

#include "infra/script/scriptengine.h"
#include "infra/script/scriptengineobject.h"
#include "vbscript/vbparser.h"

namespace {

// Runs one fixed callback script, a filter expression and a tight loop through the script engine,
// so that the cost of each stage can be told apart. The parse benchmark calls the parser directly;
// the others create and initialise an engine outside the timed loop and then execute, rerun or
// evaluate in it. The callback benchmarks share this one text, built on the first call and
// returned by reference, so their figures concern the same script. Results are read back by global
// variable name into a variant that is reused between iterations.
const CString& CallbackProgram()
{
    // With these inputs nLast is 5, so the priority doubles from 0.5 to 1. The callback at 16:00
    // on 6 January 2024 is later in the day than the 14:30 appointment, so it moves to 14:30 on 7
    // January. The phone number loses its spaces and its first three characters and becomes
    // 0301234567.
    static const CString str =
        u"Option Explicit\n"
        u"\nDim varContactID\nvarContactID = 4711"
        u"\nDim varContactPhone\nvarContactPhone = \"+49 30 1234567\""
        u"\nDim varContactPriority\nvarContactPriority = 0.50000000"
        u"\nDim varContactIsAppointmentTaken\nvarContactIsAppointmentTaken = True"
        u"\nDim varContactAppointmentTime\nvarContactAppointmentTime = dateserial(2024,01,05) + timeserial(14,30,00)"
        u"\nDim arrCallHistoryCallResult(2)\narrCallHistoryCallResult(0) = 2\narrCallHistoryCallResult(1) = 7\n"
        u"arrCallHistoryCallResult(2) = 5"
        u"\nDim varResultIsOverCallback\nvarResultIsOverCallback = False"
        u"\nDim varResultCallBackShift\nvarResultCallBackShift = 1"
        u"\nDim varResultCallBackTime\nvarResultCallBackTime = dateserial(2024,01,06) + timeserial(16,00,00)"
        u"\n\n"
        u"' Call back at the appointment's time of day on the callback's day, or the next day\n"
        u"Dim nLast, dTime\n"
        u"nLast = arrCallHistoryCallResult(UBound(arrCallHistoryCallResult))\n"
        u"If Not varResultIsOverCallback And nLast <> 0 And nLast <> 9 And varContactIsAppointmentTaken Then\n"
        u"    dTime = TimeSerial(Hour(varContactAppointmentTime), Minute(varContactAppointmentTime), 0)\n"
        u"    If TimeValue(varResultCallBackTime) > dTime Then\n"
        u"        varResultCallBackTime = DateValue(varResultCallBackTime) + 1 + dTime\n"
        u"    Else\n"
        u"        varResultCallBackTime = DateValue(varResultCallBackTime) + dTime\n"
        u"    End If\n"
        u"End If\n"
        u"Select Case nLast\n"
        u"    Case 5, 7: varContactPriority = varContactPriority * 2\n"
        u"    Case Else: varContactPriority = varContactPriority / 2\n"
        u"End Select\n"
        u"If Left(varContactPhone, 3) = \"+49\" Then varContactPhone = \"0\" & Mid(Replace(varContactPhone, \" \", \"\"), 4)\n";
    return str;
}

// These names must match globals declared in the script above. The script changes the phone
// number, priority and callback time; the other two keep their initial values, False and 1.
const LPCTSTR kReadBack[] = {u"varContactPhone", u"varContactPriority", u"varResultIsOverCallback",
                             u"varResultCallBackShift", u"varResultCallBackTime"};

// The callback scripts' System object, with no work behind its members.
class CSystemObject : public CScriptEngineObject {
public:
    // Declares the three methods by name, return type, argument count and argument types, before
    // the base class completes the type information. The script never calls them, so only their
    // presence in the engine is part of the measurement.
    bool BuildTypeInfo() override
    {
        AddMethod(u"TimeToTimeZone", VT_DATE, 3, VT_DATE, VT_I4, VT_I4);
        AddMethod(u"GetTimeZoneForRegion", VT_I4, 1, VT_BSTR);
        AddMethod(u"GetRegionForTimeZone", VT_BSTR, 1, VT_I4);
        return CScriptEngineObject::BuildTypeInfo();
    }
};

void BM_ParseCallbackScript(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(CVbParser::ParseCode(CallbackProgram().view()));
    // The text is UTF-16, so each character counts as two bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CallbackProgram().GetLength() * 2);
}
BENCHMARK(BM_ParseCallbackScript);

void BM_RunCallbackScriptPerContact(benchmark::State& state)
{
    // Declared before the engine, so it is destroyed after the engine that was given its address.
    CSystemObject system;
    CScriptEngine engine(u"VBScript");
    engine.Init();
    engine.AddObject(u"System", &system);
    _variant_t value;
    for (auto _ : state) {
        if (!engine.Execute(CallbackProgram())) state.SkipWithError("script failed");
        for (LPCTSTR pszName : kReadBack) engine.GetGlobalVariable(pszName, value);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RunCallbackScriptPerContact);

void BM_RunParsedCallbackScript(benchmark::State& state)
{
    CScriptEngine engine(u"VBScript");
    engine.Init();
    // Added once before the timed loop, which keeps parsing out of this figure; the difference
    // from the per-contact run also includes the System object and four more variables read back.
    engine.AddCode(CallbackProgram(), true);
    _variant_t value;
    for (auto _ : state) {
        // Back to the initialised state and started again: the persistent code runs again, unparsed.
        engine.Reset(true);
        if (!engine.Run()) state.SkipWithError("script failed");
        engine.GetGlobalVariable(u"varContactPriority", value);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RunParsedCallbackScript);

void BM_EvaluateDynamicFilter(benchmark::State& state)
{
    CScriptEngine engine(u"VBScript");
    engine.Init();
    _variant_t value;
    for (auto _ : state) {
        // 25.5 > 30 is False, so the result depends on the string comparison on the right, which
        // makes the whole expression True.
        engine.Evaluate(u"25.50000000000000000000 > 30 Or (\"Berlin\" = \"Berlin\" And True)", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_EvaluateDynamicFilter);

void BM_LoopOfAMillionSteps(benchmark::State& state)
{
    CScriptEngine engine(u"VBScript");
    engine.Init();
    for (auto _ : state) {
        // Mod binds tighter than the addition, so s sums the remainders: 142,857 full cycles of 21
        // plus a final 1 give 2,999,998. Both i and s outgrow a 16-bit Integer on the way.
        if (!engine.Execute(u"Dim i, s\ns = 0\nFor i = 1 To 1000000\n  s = s + i Mod 7\nNext"))
            state.SkipWithError("script failed");
    }
    // Items are steps of the script's loop, a million for each execution, not executions.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_LoopOfAMillionSteps)->Unit(benchmark::kMillisecond);

}  // namespace
