// The script host and the base of the objects it exposes, as the server's callers use them.
#include <gtest/gtest.h>

#include "infra/script/scriptengine.h"
#include "infra/script/scriptengineobject.h"

namespace {

// A server object: a text property "Phone" that fails without a contact, a method "Add" and one that
// records its arguments.
class CTestServerObject : public CScriptEngineObject {
public:
    bool BuildTypeInfo() override
    {
        // A property takes two members, the put first and the get after it, and AddProperty
        // returns the put's id. With ids 0 and 1 already taken by the object itself, Phone gets 2
        // and 3, Add 4 and Record 5; reordering these calls changes the numbers that
        // MembersAndDispatch expects.
        m_nPhone = AddProperty(u"Phone", VT_BSTR);
        m_nAdd = AddMethod(u"Add", VT_I4, 2, VT_I4, VT_I4);
        m_nRecord = AddMethod(u"Record", VT_EMPTY, 2, VT_I4, VT_BSTR);
        return CScriptEngineObject::BuildTypeInfo();
    }
    HRESULT OnCallMethod(DISPID dispid, const Member&, std::vector<_variant_t>& arrArgs, _variant_t& varResult,
                         CString&) override
    {
        // Record is answered before the count check below, so it keeps whatever list it gets. The
        // copy stays in script order: Record 1, "a" leaves 1 at index 0 and "a" at index 1.
        if (dispid == m_nRecord) {
            m_arrRecorded = arrArgs;
            return S_OK;
        }
        // Keeps the read of arrArgs[1] within the vector when a call brings fewer than two values.
        if (arrArgs.size() != 2) return DISP_E_BADPARAMCOUNT;
        varResult = _variant_t(static_cast<int32_t>(arrArgs[0].iVal + arrArgs[1].iVal));
        return S_OK;
    }
    HRESULT OnGetProperty(DISPID, const Member&, _variant_t& varResult, CString& strError) override
    {
        // Only reading depends on the contact; OnPutProperty stores a number without it. The text
        // set here reaches the script as the error's description, together with E_FAIL as its
        // code.
        if (!m_bContact) {
            strError = u"Contact isn't valid";
            return E_FAIL;
        }
        varResult = _variant_t(m_strPhone);
        return S_OK;
    }
    HRESULT OnPutProperty(DISPID, const Member&, const _variant_t& varValue, CString&) override
    {
        m_strPhone = varValue.GetString();
        return S_OK;
    }

    // The ids stay at -1 until BuildTypeInfo has run, which is also the value AddMethod returns
    // when it refuses a member.
    DISPID m_nPhone = -1, m_nAdd = -1, m_nRecord = -1;
    bool m_bContact = true;
    CString m_strPhone = u"0301234";
    std::vector<_variant_t> m_arrRecorded;
};

TEST(ScriptEngine, UnknownLanguageFailsWithItsName)
{
    CScriptEngine engine(u"NoSuchLanguage");
    // The constructor takes any language name; the lookup fails only here. Execute then fails as
    // well, while Close still succeeds with no engine behind it.
    EXPECT_FALSE(engine.Init());
    EXPECT_EQ(engine.GetScriptError().Description, CString(u"No script engine found for language 'NoSuchLanguage'"));
    EXPECT_EQ(engine.GetScriptError().Code, -1);
    EXPECT_FALSE(engine.Execute(u"x = 1"));
    EXPECT_TRUE(engine.Close());
}

TEST(ScriptEngine, OperationsStartTheEngineWhenNeeded)
{
    CScriptEngine never(u"VBScript");
    EXPECT_TRUE(never.Close());
    EXPECT_TRUE(never.Reset(true));
    // Close and Reset succeed on an engine that was never started, but Run reports failure, unlike
    // Evaluate and Execute, which work below without a call to Init.
    EXPECT_FALSE(never.Run());

    // The lower-case spelling must find the same language as "VBScript" does.
    CScriptEngine engine(u"vbscript");
    _variant_t result;
    ASSERT_TRUE(engine.Evaluate(u"1 + 2 * 3", result));
    EXPECT_EQ(result.iVal, 7);
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.Reset(false));
    ASSERT_TRUE(engine.Evaluate(u"\"a\" & 1", result));
    EXPECT_EQ(result.GetString(), CString(u"a1"));

    CScriptEngine executed(u"VBScript");
    ASSERT_TRUE(executed.Execute(u"Dim answer\nanswer = 6 * 7"));
    ASSERT_TRUE(executed.GetGlobalVariable(u"answer", result));
    EXPECT_EQ(result.iVal, 42);
}

TEST(ScriptEngine, GlobalVariables)
{
    CScriptEngine engine(u"VBScript");
    _variant_t value;
    // A name that no script or host call has set is a failure, not an empty value.
    EXPECT_FALSE(engine.GetGlobalVariable(u"neverAssigned", value));
    ASSERT_TRUE(engine.SetGlobalVariable(u"limit", _variant_t(static_cast<int32_t>(10))));
    ASSERT_TRUE(engine.GetGlobalVariable(u"limit", value));
    EXPECT_EQ(value.lVal, 10);
    // The script reads limit without declaring it, as the host's SetGlobalVariable has already
    // created it: 10 * 2 gives 20.
    ASSERT_TRUE(engine.Execute(u"Dim doubled\ndoubled = limit * 2"));
    ASSERT_TRUE(engine.GetGlobalVariable(u"doubled", value));
    EXPECT_EQ(value.lVal, 20);
    // A variable in the namespace of a named item.
    ASSERT_TRUE(engine.AddNamedItem(u"Settings", true));
    ASSERT_TRUE(engine.SetVariable(u"Settings", u"Mode", _variant_t(CString(u"fast"))));
    // VBScript ignores case in names, so the global mode and Settings.Mode differ only by their
    // namespace. The item must be added first, or SetVariable has no namespace to write to.
    ASSERT_TRUE(engine.Execute(u"Dim mode\nmode = Settings.Mode & \"!\""));
    ASSERT_TRUE(engine.GetGlobalVariable(u"mode", value));
    EXPECT_EQ(value.GetString(), CString(u"fast!"));
}

TEST(ScriptEngine, ErrorsCarryLineColumnAndText)
{
    CScriptEngine engine(u"VBScript");
    ASSERT_TRUE(engine.Init());
    EXPECT_FALSE(engine.Execute(u"x = 1\ny = 2\nz = 3 +\n"));
    const CScriptEngine::ScriptError& syntax = engine.GetScriptError();
    EXPECT_TRUE(syntax.HasError());
    EXPECT_EQ(syntax.Line, 3);
    // Lines and columns count from 1. The text "z = 3 +" has seven characters, so column 8 is the
    // place just after it, where the missing operand was expected.
    EXPECT_EQ(syntax.Column, 8);
    EXPECT_EQ(syntax.LineText, CString(u"z = 3 +"));
    EXPECT_EQ(syntax.Code, static_cast<HRESULT>(0x800A03FF));
    EXPECT_EQ(syntax.Description, CString(u"Expected expression"));
    EXPECT_EQ(syntax.Source, CString(u"VBScript compilation error"));

    EXPECT_FALSE(engine.Execute(u"a = 1\nb = 2\n    c = a / 0"));
    const CScriptEngine::ScriptError& runtime = engine.GetScriptError();
    EXPECT_EQ(runtime.Line, 3);
    // A runtime error points at the start of the statement, not at the division: four spaces come
    // first, so c stands in column 5. LineText keeps that indentation.
    EXPECT_EQ(runtime.Column, 5);
    EXPECT_EQ(runtime.LineText, CString(u"    c = a / 0"));
    EXPECT_EQ(runtime.Code, static_cast<HRESULT>(0x800A000B));
    EXPECT_EQ(runtime.Description, CString(u"Division by zero"));

    // The next operation starts with a clear record.
    EXPECT_TRUE(engine.Execute(u"a = 1"));
    EXPECT_FALSE(engine.GetScriptError().HasError());
}

TEST(ScriptEngine, EndlessLoopEndsAtTheTimeOut)
{
    CScriptEngine engine(u"VBScript");
    EXPECT_EQ(engine.GetTimeOut(), 0);
    engine.SetTimeOut(30);
    EXPECT_EQ(engine.GetTimeOut(), 30);
    // The loop has no exit, and On Error Resume Next would carry an ordinary error past it. Only a
    // time-out that the script cannot swallow brings Execute back.
    EXPECT_FALSE(engine.Execute(u"On Error Resume Next\nDo\n  n = n + 1\nLoop"));
    EXPECT_EQ(engine.GetScriptError().Code, 1001);
    EXPECT_EQ(engine.GetScriptError().Description, CString(u"TimeOut"));
    // The engine stays usable.
    _variant_t result;
    EXPECT_TRUE(engine.Evaluate(u"1 + 1", result));
}

TEST(ScriptEngine, SiteWindowOnlyWhenEnabled)
{
    CScriptEngine engine(u"VBScript");
    CScriptEngine::ActiveScriptSite site(&engine);
    void* p = nullptr;
    EXPECT_EQ(site.QueryInterface(IID_IActiveScriptSiteWindow, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    engine.EnableSiteWindow(true);
    // The same site object answers differently now, so it looks at the engine's setting on each
    // query instead of fixing it when it is built.
    ASSERT_EQ(site.QueryInterface(IID_IActiveScriptSiteWindow, &p), S_OK);
    HWND hwnd = nullptr;
    EXPECT_EQ(static_cast<IActiveScriptSiteWindow*>(p)->GetWindow(&hwnd), S_OK);
    EXPECT_NE(hwnd, nullptr);
    CString strVersion;
    site.GetDocVersionString(&strVersion);
    EXPECT_EQ(strVersion, CString(u"1.0"));
    // Scripts may open their user interface only with the window.
    EXPECT_TRUE(engine.Execute(u"x = MsgBox(\"hello\")"));
    engine.EnableSiteWindow(false);
    // Disabling the window takes effect on an engine that is already running; the statement that
    // has just succeeded is now refused.
    EXPECT_FALSE(engine.Execute(u"x = MsgBox(\"hello\")"));
    EXPECT_EQ(engine.GetScriptError().Description, CString(u"Permission denied: 'MsgBox'"));
}

TEST(ScriptEngine, ServerObjectRunsAndReturnsAValue)
{
    CTestServerObject system;  // outlives the engine
    // Declared after system, so it is destroyed first and cannot be left holding a pointer to a
    // dead object.
    CScriptEngine engine(u"VBScript");
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.AddObject(u"System", &system));
    _variant_t value;
    // One engine, many runs: the object stays available.
    for (int i = 1; i <= 3; ++i) {
        CString strCode;
        // For i = 3, Add gives 13, the put stores "0" & 13 as "013", and Record gets 1 and "a".
        // Repeating Dim total in each run must be accepted by the same engine.
        strCode.Format(u"Dim total\ntotal = System.Add(%d, 10)\nSystem.Phone = \"0\" & total\nSystem.Record 1, \"a\"", i);
        ASSERT_TRUE(engine.Execute(strCode)) << engine.GetScriptError().Description.ToUtf8();
        ASSERT_TRUE(engine.GetGlobalVariable(u"total", value));
        EXPECT_EQ(value.lVal, 10 + i);
    }
    EXPECT_EQ(system.m_strPhone, CString(u"013"));
    ASSERT_EQ(system.m_arrRecorded.size(), 2u);
    EXPECT_EQ(system.m_arrRecorded[0].iVal, 1);
    EXPECT_EQ(system.m_arrRecorded[1].GetString(), CString(u"a"));

    system.m_bContact = false;
    // The lower-case phone still finds the property, and the failing read stands in the second
    // line, which the check on Line relies on.
    EXPECT_FALSE(engine.Execute(u"x = 1\np = System.phone"));
    EXPECT_EQ(engine.GetScriptError().Description, CString(u"Contact isn't valid"));
    // The script error carries the handler's own code, not the DISP_E_EXCEPTION that Invoke
    // returns to a caller taking an EXCEPINFO.
    EXPECT_EQ(engine.GetScriptError().Code, E_FAIL);
    EXPECT_EQ(engine.GetScriptError().Line, 2);
    EXPECT_FALSE(engine.Execute(u"x = System.Add(1)"));
    EXPECT_EQ(engine.GetScriptError().Code, static_cast<HRESULT>(0x800A01C2));
    EXPECT_FALSE(engine.Execute(u"x = System.Subtract(1, 2)"));
    EXPECT_EQ(engine.GetScriptError().Description, CString(u"Object doesn't support this property or method: 'Subtract'"));
}

// An object whose type information cannot be built (a member without a name).
class CBrokenObject : public CScriptEngineObject {
public:
    bool BuildTypeInfo() override { return false; }
};

TEST(ScriptEngine, ObjectWithoutTypeInformationIsNotAdded)
{
    CBrokenObject broken;
    CScriptEngine engine(u"VBScript");
    EXPECT_FALSE(engine.AddObject(u"Broken", &broken));
    _variant_t value;
    // The refused object must leave no name behind for scripts to find.
    EXPECT_FALSE(engine.GetGlobalVariable(u"Broken", value));
}

TEST(ScriptEngineObject, MembersAndDispatch)
{
    CTestServerObject object;
    // Ids 0 and 1 exist before BuildTypeInfo is called, so the object's own members start at 2.
    const CScriptEngineObject::Member* pThis = object.GetMember(0);
    ASSERT_NE(pThis, nullptr);
    EXPECT_EQ(pThis->m_strName, CString(u"_dummy_this_"));
    EXPECT_EQ(object.GetMember(1)->m_strName, CString(u"_dummy_this_"));
    ASSERT_TRUE(object.BuildTypeInfo());
    EXPECT_EQ(object.m_nPhone, 2);
    EXPECT_EQ(object.m_nAdd, 4);
    EXPECT_EQ(object.GetMember(5), object.GetMember(object.m_nRecord));
    // The last id is 5, for Record; an id past the end gives null, so callers have to check the
    // pointer.
    EXPECT_EQ(object.GetMember(6), nullptr);
    EXPECT_EQ(object.GetMember(2)->m_wInvokeKind, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(object.GetMember(3)->m_wInvokeKind, DISPATCH_PROPERTYGET);
    // The count promises two parameter types and only one follows, so the member is refused.
    EXPECT_EQ(object.AddMethod(u"Bad", VT_EMPTY, 2, VT_I4), -1);

    LPCTSTR names[1] = {u"PHONE"};
    DISPID dispid = -1;
    ASSERT_EQ(object.GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 2);  // the put member answers for the property
    // The first argument must be IID_NULL; even the interface's own id is turned down.
    EXPECT_EQ(object.GetIDsOfNames(IID_IDispatch, names, 1, 0, &dispid), DISP_E_UNKNOWNINTERFACE);

    // DISPID 0 read is the object itself.
    DISPPARAMS none;
    _variant_t result;
    ASSERT_EQ(object.Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(&object));
    EXPECT_EQ(object.Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);

    ITypeInfo* pTypeInfo = nullptr;
    EXPECT_EQ(object.GetTypeInfo(1, 0, &pTypeInfo), DISP_E_BADINDEX);
    ASSERT_EQ(object.GetTypeInfo(0, 0, &pTypeInfo), S_OK);
    ASSERT_NE(pTypeInfo, nullptr);
    pTypeInfo->Release();

    // A handler's failure with a text becomes an exception for the caller that takes one.
    object.m_bContact = false;
    EXCEPINFO excepinfo;
    // Id 2 is the put member, yet with DISPATCH_PROPERTYGET the read handler runs: the flag
    // decides the direction, not the member's kind.
    EXPECT_EQ(object.Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &excepinfo, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excepinfo.scode, E_FAIL);
    EXPECT_EQ(excepinfo.bstrDescription, CString(u"Contact isn't valid"));
    // Without an EXCEPINFO there is nowhere to put the text, so the handler's code comes back
    // unchanged.
    EXPECT_EQ(object.Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), E_FAIL);

    // Release down to zero leaves the object alive.
    object.AddRef();
    EXPECT_EQ(object.Release(), 0u);
    // The count stops at zero instead of wrapping round. The object lives on the stack, so Release
    // must not delete it.
    EXPECT_EQ(object.Release(), 0u);
    EXPECT_EQ(object.GetMember(2)->m_strName, CString(u"Phone"));
}

}  // namespace
