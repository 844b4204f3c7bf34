// The engine's life cycle and its meeting points with the host: what a reset keeps, named items,
// automation objects called from scripts, interruption from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/textcase.h"
#include "vbtestsite.h"

namespace {

// An automation object: Add(a, b), a Name property, Fail() with a description.
class CTestObject final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IDispatch*>(this), riid, {IID_IDispatch}, ppv);
    }
    // A constant count means Release frees nothing: the object lives on the test's stack and its
    // scope alone decides its lifetime.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* p) override
    {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPCTSTR* names, UINT, LCID, DISPID* ids) override
    {
        // Position fixes the DISPID: entry n answers to n + 1, so "name" at index 1 becomes 2.
        // Reordering this list means renumbering the cases in Invoke.
        static const char16_t* const kNames[] = {u"add", u"name", u"fail"};
        for (DISPID n = 0; n < 3; ++n) {
            if (CompareNoCase16(names[0], kNames[n]) == 0) {
                ids[0] = n + 1;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD wFlags, DISPPARAMS* pdp, _variant_t* pResult, EXCEPINFO* pei, UINT*) override
    {
        ++m_nCalls;
        switch (id) {
        case 1:
            // Checked before rgvarg[1] is read, since a call with one argument has only rgvarg[0].
            if (pdp->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            // Arguments arrive last first.
            m_strOrder = pdp->rgvarg[1].vt == VT_I2 && pdp->rgvarg[0].vt == VT_BSTR ? u"ok" : u"reversed";
            // The sum of the number and the text's length: Add(2, "abc") gives 2 + 3 = 5. The
            // int32_t cast makes the result a VT_I4, and pResult may be null when the caller drops
            // the value.
            if (pResult) *pResult = _variant_t(static_cast<int32_t>(pdp->rgvarg[1].iVal + pdp->rgvarg[0].GetString().GetLength()));
            return S_OK;
        case 2:
            // An assignment brings the new value as the single argument, named DISPID_PROPERTYPUT.
            // Without this branch, Server.Name = "renamed" would be answered as a read and change
            // nothing.
            if (wFlags & DISPATCH_PROPERTYPUT) {
                if (pdp->cNamedArgs != 1 || pdp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
                m_strName = pdp->rgvarg[0].GetString();
                return S_OK;
            }
            if (pResult) *pResult = _variant_t(m_strName);
            return S_OK;
        case 3:
            // DISP_E_EXCEPTION tells the caller to look in EXCEPINFO. Only scode is filled in, so
            // the site's recorder falls back from wCode to E_FAIL.
            pei->scode = E_FAIL;
            pei->bstrDescription = u"Contact isn't valid";
            return DISP_E_EXCEPTION;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    CString m_strName = u"obj";
    CString m_strOrder;
    int m_nCalls = 0;
};

TEST(VbScriptEngine, ScriptsCallAutomationObjects)
{
    CTestObject object;  // outlives the engine, as the owners of exposed objects do
    CTestEngine engine;
    engine.m_site.m_objects[u"Server"] = &object;
    ASSERT_EQ(engine.m_pScript->AddNamedItem(u"Server", SCRIPTITEM_ISVISIBLE), S_OK);
    // Add yields 5, Name returns the text just assigned, and TypeName gives "Object", which joins
    // to "5renamedObject".
    ASSERT_TRUE(engine.Run(u"Server.Name = \"renamed\"\nr = Server.Add(2, \"abc\") & Server.Name & TypeName(Server)"));
    EXPECT_EQ(engine.Global(u"r")->GetString(), CString(u"5renamedObject"));
    EXPECT_EQ(object.m_strOrder, CString(u"ok"));

    EXPECT_FALSE(engine.Run(u"x = 1\nServer.Fail"));
    EXPECT_EQ(engine.m_site.m_error->hrCode, E_FAIL);
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Contact isn't valid"));
    EXPECT_EQ(engine.m_site.m_error->nLine, 1);

    EXPECT_FALSE(engine.Run(u"Server.Add 1"));
    // The object's DISP_E_BADPARAMCOUNT reaches the site translated into the script error code,
    // not as the raw HRESULT.
    EXPECT_EQ(engine.m_site.m_error->hrCode, static_cast<HRESULT>(0x800A01C2));
    EXPECT_FALSE(engine.Run(u"Server.Missing"));
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Object doesn't support this property or method: 'Missing'"));

    // Handed over as the value of a global variable.
    IDispatch* pGlobal = nullptr;
    engine.m_pScript->GetScriptDispatch(nullptr, &pGlobal);
    auto* pGlobalEx = static_cast<IDispatchEx*>(pGlobal);
    DISPID id;
    // fdexNameEnsure creates the global when no script has mentioned it yet, so the host can
    // assign System before any code uses it.
    ASSERT_EQ(pGlobalEx->GetDispID(u"System", fdexNameEnsure, &id), S_OK);
    _variant_t value = _variant_t::Dispatch(&object);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &put, 1, 1};
    ASSERT_EQ(pGlobalEx->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), S_OK);
    // Both the copied reference and the global itself must reach the same object: Add(1, "") is 1
    // + 0, Add(1, "x") is 1 + 1, together 3.
    ASSERT_TRUE(engine.Run(u"Set o = System\nr = o.Add(1, \"\") + System.Add(1, \"x\")"));
    EXPECT_EQ(engine.Global(u"r")->lVal, 3);
}

TEST(VbScriptEngine, ResetKeepsPersistentCodeAndHostVariables)
{
    CTestEngine engine;
    // The counter shows how often this block has run since the variables were last cleared: Empty
    // + 1 gives 1 on the first run.
    ASSERT_TRUE(engine.Run(u"Function Persisted(): Persisted = \"p\": End Function\nrunsOfPersistent = runsOfPersistent + 1", true));
    ASSERT_TRUE(engine.Run(u"Dim scriptVar\nscriptVar = 5\nFunction Passing(): Passing = 1: End Function"));
    IDispatch* pGlobal = nullptr;
    engine.m_pScript->GetScriptDispatch(nullptr, &pGlobal);
    DISPID id;
    static_cast<IDispatchEx*>(pGlobal)->GetDispID(u"hostVar", fdexNameEnsure, &id);
    _variant_t value(CString(u"kept"));
    // Unlike the InvokeEx call in the test above, this put names no argument; plain Invoke has to
    // accept that form as well.
    DISPPARAMS dp{&value, nullptr, 1, 0};
    ASSERT_EQ(pGlobal->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), S_OK);

    engine.Reset();
    // Looked up before the engine starts again, so the reset itself must have dropped the script's
    // variable while keeping the one the host created.
    EXPECT_FALSE(engine.Global(u"scriptVar").has_value());
    EXPECT_EQ(engine.Global(u"hostVar")->GetString(), CString(u"kept"));
    // The persistent block runs again when the engine starts again; the other block is gone.
    ASSERT_TRUE(engine.Run(u"r = Persisted() & hostVar & TypeName(scriptVar) & runsOfPersistent"));
    // "p" from the persistent function, "kept" from the host, "Empty" for the lost variable, and
    // 1. A counter that survived the reset would show 2 here.
    EXPECT_EQ(engine.Global(u"r")->GetString(), CString(u"pkeptEmpty1"));
    // With its block gone, Passing is just an undeclared, empty variable, and calling that is a
    // type mismatch rather than a syntax error.
    EXPECT_FALSE(engine.Run(u"x = Passing()"));
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Type mismatch: 'Passing'"));

    // A block that redefines another block's procedure is refused.
    EXPECT_FALSE(engine.Run(u"x = 1\nSub Persisted()\nEnd Sub"));
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Name redefined"));
    EXPECT_EQ(engine.m_site.m_error->nLine, 1);
}

TEST(VbScriptEngine, ParseOnceRunMany)
{
    CTestEngine engine;
    int nRuns = 0;
    for (int i = 0; i < 3; ++i) {
        // Each pass adds one more block to an engine that is already connected after the first.
        // Only the new block may run: rerunning the earlier ones each time would count 1 + 2 + 3 =
        // 6.
        ASSERT_TRUE(engine.Run(u"Persisted = Persisted + 1", true));
        ++nRuns;
    }
    // Three persistent blocks, each run once.
    EXPECT_EQ(engine.Global(u"Persisted")->iVal, 3);
    engine.Reset();
    ASSERT_EQ(engine.m_pScript->SetScriptState(SCRIPTSTATE_CONNECTED), S_OK);
    // Started again, every persistent block runs again on fresh variables.
    EXPECT_EQ(engine.Global(u"Persisted")->iVal, 3);
    // Every OnEnterScript needs its OnLeaveScript, across the reset too; a site that pairs work in
    // the two calls depends on it.
    EXPECT_EQ(engine.m_site.m_nEnter, engine.m_site.m_nLeave);
}

TEST(VbScriptEngine, ExpressionsSeeGlobalsAndReportTheirErrors)
{
    CTestEngine engine;
    ASSERT_TRUE(engine.Run(u"Dim limit\nlimit = 30\nFunction Twice(n): Twice = 2 * n: End Function"));
    // Twice(30) is 60, and 60 > 50 And True stays a Boolean, which is why the variant type is
    // checked along with the value.
    const std::optional<_variant_t> result = engine.Evaluate(u"Twice(limit) > 50 And True");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->vt, VT_BOOL);
    EXPECT_TRUE(result->boolVal);
    EXPECT_FALSE(engine.Evaluate(u"limit >").has_value());
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Expected expression"));
    // Array(1) is valid syntax and evaluates, but an array can't be handed back as the result of
    // an expression.
    EXPECT_FALSE(engine.Evaluate(u"Array(1)").has_value());
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Type mismatch"));
}

// A site that interrupts the script from another thread once the script has started.
class CInterruptingSite final : public CSiteBase {
public:
    HRESULT OnScriptError(IActiveScriptError* pError) override
    {
        pError->GetExceptionInfo(&m_excepinfo);
        return S_OK;
    }
    // The thread starts before the loop does, so the interrupt may land before the first statement
    // or in the middle of the loop; the engine has to honour it in both cases. m_pScript must be
    // set before the engine connects.
    HRESULT OnEnterScript() override
    {
        m_interrupter = std::thread([this] {
            EXCEPINFO ei;
            // A marker value that the test looks for afterwards, to tell this exception from an
            // error raised by the engine itself.
            ei.wCode = 77;
            ei.bstrDescription = u"Stopped";
            m_pScript->InterruptScriptThread(SCRIPTTHREADID_ALL, &ei, SCRIPTINTERRUPT_RAISEEXCEPTION);
        });
        return S_OK;
    }
    HRESULT OnLeaveScript() override
    {
        // Joining here ends the thread before the site goes away; destroying or reassigning a
        // std::thread that is still joinable would terminate the process.
        m_interrupter.join();
        return S_OK;
    }

    IActiveScript* m_pScript = nullptr;
    std::thread m_interrupter;
    EXCEPINFO m_excepinfo;
};

TEST(VbScriptEngine, AnotherThreadInterruptsARunningScript)
{
    CInterruptingSite site;
    site.m_pScript = CreateVBScriptEngine();
    void* p = nullptr;
    site.m_pScript->QueryInterface(IID_IActiveScriptParse, &p);
    auto* pParse = static_cast<IActiveScriptParse*>(p);
    pParse->InitNew();
    site.m_pScript->SetScriptSite(&site);
    // The loop has no exit of its own, and On Error Resume Next would swallow an ordinary error.
    // The test finishes only if the interrupt gets past the script's error handling.
    pParse->ParseScriptText(u"On Error Resume Next\nDo\n  n = n + 1\nLoop", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    // The block was only parsed so far; connecting runs it on this thread and returns once it has
    // been interrupted. SCRIPT_E_REPORTED says that the site has already received the error.
    EXPECT_EQ(site.m_pScript->SetScriptState(SCRIPTSTATE_CONNECTED), SCRIPT_E_REPORTED);
    EXPECT_EQ(site.m_excepinfo.wCode, 77);
    EXPECT_EQ(site.m_excepinfo.bstrDescription, CString(u"Stopped"));
    pParse->Release();
    site.m_pScript->Release();
}

TEST(VbScriptEngine, UserInterfaceNeedsTheSiteWindow)
{
    CTestEngine engine;
    EXPECT_FALSE(engine.Run(u"MsgBox \"hello\""));
    EXPECT_EQ(engine.m_site.m_error->strDescription, CString(u"Permission denied: 'MsgBox'"));
    // Flipped on a live engine, so the refusal above must not be remembered: the engine has to ask
    // the site for its window again.
    engine.m_site.m_bWindow = true;
    ASSERT_TRUE(engine.Run(u"r = MsgBox(\"sure?\", vbYesNo) & InputBox(\"name\", \"title\", \"default\")"));
    // 6 is vbYes, the answer expected for the message box, followed by the default text that
    // InputBox gives back.
    EXPECT_EQ(engine.Global(u"r")->GetString(), CString(u"6default"));
}

}  // namespace

namespace {

// Now, Date and Time read the machine's local time: in a zone with a half-hour offset the script's
// clock and the C library's local time agree.
TEST(VbScriptEngine, NowIsLocalTime)
{
    const char* pszSaved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string strSaved = pszSaved ? pszSaved : "";
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    // Built by hand instead of with CTestEngine, whose constructor installs a test clock that
    // would hide the machine's time.
    CTestSite site;
    IActiveScript* pScript = CreateVBScriptEngine();
    void* p = nullptr;
    pScript->QueryInterface(IID_IActiveScriptParse, &p);
    auto* pParse = static_cast<IActiveScriptParse*>(p);
    pParse->InitNew();
    pScript->SetScriptSite(&site);
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt) {
        const std::time_t before = std::time(nullptr);
        _variant_t result;
        // Seconds since midnight: 12:30:15 gives (12 * 60 + 30) * 60 + 15 = 45015. CLng forces a
        // Long, so lVal is the right field to read even just after midnight, when the number is
        // small.
        ASSERT_EQ(pParse->ParseScriptText(u"CLng((Hour(Now) * 60 + Minute(Now)) * 60 + Second(Now))", nullptr, nullptr, nullptr,
                                          0, 0, SCRIPTTEXT_ISEXPRESSION, &result, nullptr),
                  S_OK);
        const std::time_t after = std::time(nullptr);
        std::tm local{};
        localtime_r(&before, &local);
        const LONG nExpected = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
        // The expression reads Now three times, so a tick between the reads could mix two moments.
        // Equal times before and after rule that out.
        if (before != after) continue;  // a second passed in between: read again
        EXPECT_EQ(result.lVal, nExpected);
        std::tm utc{};
        gmtime_r(&before, &utc);
        // A half-hour offset makes the minutes differ at any moment: 10:10 UTC is 15:40 there.
        // Equal minutes would mean that the zone setting had no effect.
        EXPECT_NE(local.tm_min, utc.tm_min);  // the zone is really not UTC
        break;
    }
    pParse->Release();
    pScript->Release();
    // An unset TZ and an empty one are different settings, so the saved pointer decides between
    // restoring and removing.
    if (pszSaved) setenv("TZ", strSaved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
