// A script site for the engine's tests: records the last error, hands out named objects, and runs
// code or expressions on a fresh engine with a test clock.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "vbscript/activescript.h"
#include "vbscript/vbscriptengine.h"

// Drives a script engine from a test and keeps what it reports. CTestEngine creates the engine,
// connects it to its CTestSite and feeds it code, while the engine calls back into the site for
// named objects, a window and errors. An error travels through OnScriptError into an
// SRecordedError, which Run and Evaluate clear beforehand and check afterwards, so their result
// covers failures that come only through the site. Objects in the site's map are borrowed and have
// to outlive the engine.
struct SRecordedError {
    HRESULT hrCode = 0;  // wCode when set, else scode
    CString strDescription;
    CString strSource;
    LONG nLine = -1;  // as the engine reports it
    LONG nColumn = -1;
    CString strLineText;
};

// A site that accepts everything and offers nothing; tests override what they watch.
class CSiteBase : public IActiveScriptSite {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IActiveScriptSite*>(this), riid, {IID_IActiveScriptSite}, ppv);
    }
    // Sites are members or locals of a test, so reference counts are ignored and Release never
    // deletes.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetLCID(LCID* plcid) override
    {
        *plcid = 0;
        return S_OK;
    }
    HRESULT GetItemInfo(LPCTSTR, DWORD, IUnknown**, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetDocVersionString(CString* p) override
    {
        *p = u"1.0";
        return S_OK;
    }
    HRESULT OnScriptTerminate(const _variant_t*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

protected:
    // Protected and not virtual: nobody can delete a site through this base, and the derived
    // classes shown are final.
    ~CSiteBase() = default;
};

class CTestSite final : public CSiteBase, public IActiveScriptSiteWindow {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // The window interface exists only while m_bWindow is set, which lets one test play a site
        // with and without a user interface.
        if (riid == IID_IActiveScriptSiteWindow && m_bWindow) {
            *ppv = static_cast<IActiveScriptSiteWindow*>(this);
            return S_OK;
        }
        return CSiteBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetItemInfo(LPCTSTR pstrName, DWORD, IUnknown** ppunk, ITypeInfo**) override
    {
        const auto it = m_objects.find(CString(pstrName));
        // An unknown name and a request without an object pointer (type information only) both
        // fail; *ppunk is written only on success.
        if (it == m_objects.end() || !ppunk) return E_FAIL;
        *ppunk = it->second;
        return S_OK;
    }
    HRESULT OnScriptError(IActiveScriptError* pError) override
    {
        SRecordedError error;
        EXCEPINFO ei;
        pError->GetExceptionInfo(&ei);
        // An error carries its number in wCode or in scode. An object that fills only scode with
        // E_FAIL is recorded as E_FAIL; an interrupt with wCode 77 would be recorded as 77.
        error.hrCode = ei.wCode ? ei.wCode : ei.scode;
        error.strDescription = ei.bstrDescription;
        error.strSource = ei.bstrSource;
        DWORD_PTR nContext;
        ULONG nLine;
        LONG nColumn;
        // Without a position, line and column keep their -1, which can't be mistaken for the first
        // line, 0.
        if (SUCCEEDED(pError->GetSourcePosition(&nContext, &nLine, &nColumn))) {
            error.nLine = static_cast<LONG>(nLine);
            error.nColumn = nColumn;
        }
        pError->GetSourceLineText(&error.strLineText);
        // Only the latest error is kept; an earlier one from the same run is overwritten.
        m_error = error;
        return S_OK;
    }
    HRESULT OnEnterScript() override
    {
        ++m_nEnter;
        return S_OK;
    }
    HRESULT OnLeaveScript() override
    {
        ++m_nLeave;
        return S_OK;
    }
    // Succeeds with a null handle: the site permits a user interface but has no real window to own
    // it.
    HRESULT GetWindow(HWND* phwnd) override
    {
        *phwnd = nullptr;
        return S_OK;
    }
    HRESULT EnableModeless(BOOL) override { return S_OK; }

    std::map<CString, IDispatch*> m_objects;
    std::optional<SRecordedError> m_error;
    bool m_bWindow = false;
    int m_nEnter = 0;
    int m_nLeave = 0;
};

// One engine on a test site, with a clock that the test drives.
class CTestEngine {
public:
    CTestEngine()
    {
        m_pScript = CreateVBScriptEngine();
        void* p = nullptr;
        m_pScript->QueryInterface(IID_IActiveScriptParse, &p);
        m_pParse = static_cast<IActiveScriptParse*>(p);
        m_pParse->InitNew();
        m_pScript->SetScriptSite(&m_site);
        // The callbacks capture this, so a CTestEngine must stay where it was built. The tick
        // counter advances before it is returned: with a step of 10 the engine reads 10, 20, 30;
        // with the default 0 time stands still.
        SetVBScriptEngineClock(m_pScript, [this] { return m_nTicks += m_nTickStep; }, [this] { return m_dNow; });
    }
    ~CTestEngine()
    {
        // The members are destroyed after this body, so m_site is still alive while the engine
        // lets go of it.
        m_pParse->Release();
        m_pScript->Release();
    }

    // Adds and runs code; false when the site got an error.
    bool Run(const CString& strCode, bool bPersistent = false)
    {
        m_site.m_error.reset();
        HRESULT hr = m_pParse->ParseScriptText(strCode, nullptr, nullptr, nullptr, 0, 0,
                                               bPersistent ? SCRIPTTEXT_ISPERSISTENT : 0, nullptr, nullptr);
        // Connecting starts an engine that is new or has been reset, which is when its waiting
        // code runs. It is skipped when parsing has already failed.
        if (SUCCEEDED(hr)) hr = m_pScript->SetScriptState(SCRIPTSTATE_CONNECTED);
        return SUCCEEDED(hr) && !m_site.m_error;
    }
    std::optional<_variant_t> Evaluate(const CString& strExpression)
    {
        m_site.m_error.reset();
        _variant_t result;
        const HRESULT hr = m_pParse->ParseScriptText(strExpression, nullptr, nullptr, nullptr, 0, 0,
                                                     SCRIPTTEXT_ISEXPRESSION, &result, nullptr);
        // Either sign of failure discards the result, so an empty optional means an error and not
        // an Empty value.
        if (FAILED(hr) || m_site.m_error) return std::nullopt;
        return result;
    }
    std::optional<_variant_t> Global(const CString& strName)
    {
        IDispatch* pGlobal = nullptr;
        m_pScript->GetScriptDispatch(nullptr, &pGlobal);
        LPCTSTR names[1] = {strName.GetString()};
        DISPID id;
        // GetIDsOfNames looks the name up without creating it, so asking for an unknown global
        // gives nullopt and leaves the engine unchanged.
        if (FAILED(pGlobal->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return std::nullopt;
        DISPPARAMS dp;
        _variant_t result;
        if (FAILED(pGlobal->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &dp, &result, nullptr, nullptr)))
            return std::nullopt;
        return result;
    }
    // Back to the initialized state; the next Run, or an explicit connect, starts the engine
    // again.
    void Reset() { m_pScript->SetScriptState(SCRIPTSTATE_INITIALIZED); }

    IActiveScript* m_pScript = nullptr;
    IActiveScriptParse* m_pParse = nullptr;
    CTestSite m_site;
    ULONGLONG m_nTicks = 0;
    ULONGLONG m_nTickStep = 0;
    double m_dNow = 45296.5;  // 2024-01-05 12:00:00
};
