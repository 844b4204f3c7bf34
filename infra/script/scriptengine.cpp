/*
 * Hosts a script engine through the Active Scripting interfaces and reduces its work to calls that
 * return bool. Init creates the engine, its parser and the site together, Close gives them up
 * together, and m_bInitialized tells whether they exist. Methods that load code or reach variables
 * start the engine on demand. A typical call clears m_error, calls the engine, and then fails if
 * either the HRESULT failed or the site's OnScriptError filled m_error in the meantime.
 */
#include "infra/script/scriptengine.h"

#include <iterator>

#include "infra/script/scriptengineobject.h"
#include "platform/textcase.h"
#include "vbscript/vbconvert.h"
#include "vbscript/vbscriptengine.h"

namespace {

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// The script languages this host knows, in place of the class ids the system registry keeps.
struct SScriptLanguage {
    LPCTSTR pszName;
    GUID clsid;
    IActiveScript* (*pfnCreate)();
};

constexpr SScriptLanguage kLanguages[] = {
    {u"VBScript", {0x7d1c0201, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x02, 0x01}}, CreateVBScriptEngine},
};

// A null result from the factory is reported as E_OUTOFMEMORY, an id outside the table as
// REGDB_E_CLASSNOTREG. On success the caller owns the reference and must release it.
HRESULT CreateScriptEngine(const GUID& clsid, IActiveScript** ppScript)
{
    *ppScript = nullptr;
    for (const SScriptLanguage& language : kLanguages) {
        if (language.clsid == clsid) {
            *ppScript = language.pfnCreate();
            return *ppScript ? S_OK : E_OUTOFMEMORY;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

// The whole screen: there are no windows to parent a script's user interface on this system.
HWND GetDesktopWindow()
{
    // Only the address matters: it gives a handle that is not null and stays the same for the life
    // of the process. Nothing may be read through it.
    static char s_desktop;
    return reinterpret_cast<HWND>(&s_desktop);
}

}  // namespace

// ----- ScriptError -----

void CScriptEngine::ScriptError::Clear()
{
    // -1 stands for "no position" and "no code", since real lines and columns are stored from 1
    // upwards.
    Line = -1;
    Column = -1;
    Code = -1;
    Description.Empty();
    Source.Empty();
    LineText.Empty();
}

void CScriptEngine::ScriptError::Set(HRESULT nCode, LPCTSTR pszText)
{
    // Clearing first keeps the line, column and source text of an earlier script error from
    // appearing beside a host error, which has no position.
    Clear();
    Code = nCode;
    Description = pszText;
}

// ----- ActiveScriptSite -----

HRESULT CScriptEngine::ActiveScriptSite::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    // The window interface is offered only while the engine's m_bSiteWindow is set.
    if (riid == IID_IActiveScriptSiteWindow && m_pEngine->m_bSiteWindow) {
        *ppvObject = static_cast<IActiveScriptSiteWindow*>(this);
        AddRef();
        return S_OK;
    }
    return QueryInterfaceOf(static_cast<IActiveScriptSite*>(this), riid, {IID_IActiveScriptSite}, ppvObject);
}

ULONG CScriptEngine::ActiveScriptSite::AddRef()
{
    return ++m_nRefs;
}

ULONG CScriptEngine::ActiveScriptSite::Release()
{
    // Reaching zero does not delete the site: CScriptEngine owns it and deletes it itself. The
    // test keeps a surplus Release from wrapping the unsigned count.
    return m_nRefs > 0 ? --m_nRefs : 0;
}

HRESULT CScriptEngine::ActiveScriptSite::GetLCID(LCID* plcid)
{
    if (plcid) *plcid = 0;
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::GetItemInfo(LPCTSTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem,
                                                     ITypeInfo** ppti)
{
    if (ppiunkItem) *ppiunkItem = nullptr;
    if (ppti) *ppti = nullptr;
    // A request for type information alone fails. If both kinds are asked for, the item is
    // delivered and *ppti stays null.
    if (!(dwReturnMask & SCRIPTINFO_IUNKNOWN) || !ppiunkItem || !m_pEngine->m_pScript) return E_FAIL;
    IDispatch* pDispatch = nullptr;
    // The host has no object of its own behind a named item: the name resolves to the engine's own
    // dispatch for it. The reference obtained here passes to the caller.
    const HRESULT hr = m_pEngine->m_pScript->GetScriptDispatch(pstrName, &pDispatch);
    *ppiunkItem = pDispatch;
    return hr;
}

HRESULT CScriptEngine::ActiveScriptSite::GetDocVersionString(CString* pbstrVersion)
{
    if (pbstrVersion) *pbstrVersion = u"1.0";
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::OnScriptTerminate(const _variant_t*, const EXCEPINFO*)
{
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::OnStateChange(SCRIPTSTATE)
{
    return S_OK;
}

// Runs inside an engine call made by one of the methods below, which look at m_error once that
// call returns. Parts that the engine cannot supply keep their cleared values.
HRESULT CScriptEngine::ActiveScriptSite::OnScriptError(IActiveScriptError* pscripterror)
{
    ScriptError& error = m_pEngine->m_error;
    error.Clear();
    if (!pscripterror) return S_OK;
    DWORD_PTR nContext = 0;
    ULONG nLine = 0;
    LONG nColumn = 0;
    if (SUCCEEDED(pscripterror->GetSourcePosition(&nContext, &nLine, &nColumn))) {
        error.Line = static_cast<int>(nLine) + 1;
        error.Column = static_cast<int>(nColumn) + 1;
    }
    CString strLine;
    if (SUCCEEDED(pscripterror->GetSourceLineText(&strLine))) error.LineText = strLine;
    EXCEPINFO excepinfo;
    if (SUCCEEDED(pscripterror->GetExceptionInfo(&excepinfo))) {
        // EXCEPINFO carries its error in either wCode or scode. A wCode of 1001 is taken as it is;
        // with wCode 0 the scode is used.
        error.Code = excepinfo.wCode != 0 ? excepinfo.wCode : excepinfo.scode;
        error.Description = excepinfo.bstrDescription;
        error.Source = excepinfo.bstrSource;
    }
    return S_OK;
}

// The engine keeps its own time limit (SetTimeOut hands it over): no timer is needed around a run.
HRESULT CScriptEngine::ActiveScriptSite::OnEnterScript()
{
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::OnLeaveScript()
{
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::GetWindow(HWND* phwnd)
{
    if (!phwnd) return E_POINTER;
    *phwnd = GetDesktopWindow();
    return S_OK;
}

HRESULT CScriptEngine::ActiveScriptSite::EnableModeless(BOOL)
{
    return S_OK;
}

// ----- CScriptEngine -----

CScriptEngine::CScriptEngine(LPCTSTR pszLanguage) : m_strLanguage(pszLanguage)
{
}

CScriptEngine::~CScriptEngine()
{
    Close();
}

bool CScriptEngine::LookupClsid()
{
    for (const SScriptLanguage& language : kLanguages) {
        if (CompareNoCase16(m_strLanguage.view(), language.pszName) == 0) {
            m_clsid = language.clsid;
            return true;
        }
    }
    return false;
}

bool CScriptEngine::Init()
{
    m_error.Clear();
    // On a running engine Init is a restart: the old engine is closed and a new one made from the
    // m_clsid found by the earlier start.
    if (m_bInitialized) {
        Close();
    } else if (!LookupClsid()) {
        m_error.Description.Format(u"No script engine found for language '%s'", m_strLanguage.GetString());
        return false;
    }
    HRESULT hr = CreateScriptEngine(m_clsid, &m_pScript);
    if (FAILED(hr)) {
        m_error.Set(hr, u"CoCreateInstance");
        return false;
    }
    void* pParse = nullptr;
    hr = m_pScript->QueryInterface(IID_IActiveScriptParse, &pParse);
    if (FAILED(hr)) {
        m_error.Set(hr, u"QueryInterface");
        // Until m_bInitialized is set, Close does nothing, so each failing path in Init has to
        // release what it has obtained so far.
        m_pScript->Release();
        m_pScript = nullptr;
        return false;
    }
    m_pParse = static_cast<IActiveScriptParse*>(pParse);
    // Parser and engine are two interface pointers with a reference each, so both must be
    // released.
    auto ReleaseEngine = [this] {
        m_pParse->Release();
        m_pParse = nullptr;
        m_pScript->Release();
        m_pScript = nullptr;
    };
    hr = m_pParse->InitNew();
    if (FAILED(hr)) {
        if (!m_error.HasError()) m_error.Set(hr, u"InitNew");
        ReleaseEngine();
        return false;
    }
    m_pSite = new ActiveScriptSite(this);
    hr = m_pScript->SetScriptSite(m_pSite);
    if (FAILED(hr)) {
        // The site may already have recorded a more precise error during the call; the general
        // text is used only when it has not.
        if (!m_error.HasError()) m_error.Set(hr, u"SetScriptSite");
        ReleaseEngine();
        // The site goes last, after the engine that was given a pointer to it, because this delete
        // ignores the site's reference count.
        delete m_pSite;
        m_pSite = nullptr;
        return false;
    }
    m_bInitialized = true;
    // A time limit set before the engine existed, or for the engine just replaced, reaches the new
    // one here.
    ApplyTimeOut();
    return true;
}

// Closing what is not open succeeds. Otherwise the result reflects m_error, which is not cleared
// here, so an error recorded earlier also gives false.
bool CScriptEngine::Close()
{
    if (!m_bInitialized) return true;
    m_pScript->Close();
    m_pParse->Release();
    m_pParse = nullptr;
    m_pScript->Release();
    m_pScript = nullptr;
    delete m_pSite;
    m_pSite = nullptr;
    m_bInitialized = false;
    return !m_error.HasError();
}

// With bKeep the engine stays and only returns to its initialized state; without it the engine is
// closed, and the next call that needs one starts a new one. An engine not yet started counts as
// reset.
bool CScriptEngine::Reset(bool bKeep)
{
    if (!m_bInitialized) return true;
    if (!bKeep) return Close();
    m_error.Clear();
    const HRESULT hr = m_pScript->SetScriptState(SCRIPTSTATE_INITIALIZED);
    if (FAILED(hr)) {
        if (!m_error.HasError()) m_error.Set(hr, u"SetScriptState(SCRIPTSTATE_INITIALIZED)");
        return false;
    }
    return true;
}

bool CScriptEngine::StartLazily()
{
    return m_bInitialized || Init();
}

bool CScriptEngine::AddCode(LPCTSTR pszCode, bool bPersistent)
{
    if (!StartLazily()) return false;
    m_error.Clear();
    // Persistent text outlives a return to the initialized state, other text is dropped by it.
    const HRESULT hr = m_pParse->ParseScriptText(pszCode, nullptr, nullptr, nullptr, 0, 0,
                                                 bPersistent ? SCRIPTTEXT_ISPERSISTENT : 0, nullptr, nullptr);
    if (FAILED(hr)) return false;
    return !m_error.HasError();
}

bool CScriptEngine::Run()
{
    // Unlike the other calls, Run does not start an engine, as a new one would hold no code;
    // m_error is left as it was.
    if (!m_bInitialized) return false;
    m_error.Clear();
    if (FAILED(m_pScript->SetScriptState(SCRIPTSTATE_CONNECTED))) return false;
    return !m_error.HasError();
}

bool CScriptEngine::Execute(LPCTSTR pszCode)
{
    // The order matters: going back to the initialized state first makes Run a real change to
    // connected, which is what executes the new text. On a fresh object Reset succeeds without
    // doing anything and AddCode starts the engine.
    return Reset(true) && AddCode(pszCode, false) && Run();
}

bool CScriptEngine::Evaluate(LPCTSTR pszExpression, _variant_t& varResult)
{
    if (!StartLazily()) return false;
    m_error.Clear();
    _variant_t result;
    if (FAILED(m_pParse->ParseScriptText(pszExpression, nullptr, nullptr, nullptr, 0, 1, SCRIPTTEXT_ISEXPRESSION, &result,
                                         nullptr)))
        return false;
    // Reached only if the engine call succeeded; a failed one leaves the caller's variable
    // untouched.
    varResult = result;
    return !m_error.HasError();
}

bool CScriptEngine::AddNamedItem(LPCTSTR pszName, bool bPersistent)
{
    if (!StartLazily()) return false;
    m_error.Clear();
    const DWORD dwFlags = SCRIPTITEM_ISVISIBLE | (bPersistent ? SCRIPTITEM_ISPERSISTENT : 0);
    if (FAILED(m_pScript->AddNamedItem(pszName, dwFlags))) return false;
    return !m_error.HasError();
}

bool CScriptEngine::SetVariable(LPCTSTR pszItemName, LPCTSTR pszName, const _variant_t& varValue)
{
    if (!StartLazily()) return false;
    m_error.Clear();
    IDispatch* pDispatch = nullptr;
    // A null or empty item name selects the global namespace, which is requested with a null
    // pointer.
    if (FAILED(m_pScript->GetScriptDispatch(pszItemName && *pszItemName ? pszItemName : nullptr, &pDispatch)) || !pDispatch)
        return false;
    void* pEx = nullptr;
    const HRESULT hrQuery = pDispatch->QueryInterface(IID_IDispatchEx, &pEx);
    pDispatch->Release();
    if (FAILED(hrQuery) || !pEx) return false;
    auto* pDispatchEx = static_cast<IDispatchEx*>(pEx);
    DISPID dispid = DISPID_UNKNOWN;
    // fdexNameEnsure creates the variable if the script has not declared it, which needs
    // IDispatchEx rather than plain IDispatch.
    HRESULT hr = pDispatchEx->GetDispID(pszName, fdexNameEnsure, &dispid);
    if (SUCCEEDED(hr)) {
        _variant_t value = varValue;
        // A property put must pass its value as an argument named DISPID_PROPERTYPUT, hence one
        // argument, one of them named.
        DISPID dispidPut = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &dispidPut, 1, 1};
        hr = pDispatchEx->InvokeEx(dispid, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    pDispatchEx->Release();
    return SUCCEEDED(hr) && !m_error.HasError();
}

bool CScriptEngine::GetVariable(LPCTSTR pszItemName, LPCTSTR pszName, _variant_t& varValue)
{
    if (!StartLazily()) return false;
    m_error.Clear();
    IDispatch* pDispatch = nullptr;
    if (FAILED(m_pScript->GetScriptDispatch(pszItemName && *pszItemName ? pszItemName : nullptr, &pDispatch)) || !pDispatch)
        return false;
    DISPID dispid = DISPID_UNKNOWN;
    LPCTSTR names[1] = {pszName};
    // Only looks the name up and, unlike SetVariable, asks for no creation. If lookup or read
    // fails, varValue keeps its old value.
    HRESULT hr = pDispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    _variant_t result;
    if (SUCCEEDED(hr)) {
        DISPPARAMS params;
        hr = pDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
    }
    pDispatch->Release();
    if (FAILED(hr)) return false;
    varValue = result;
    return !m_error.HasError();
}

bool CScriptEngine::AddObject(LPCTSTR pszName, CScriptEngineObject* pObject)
{
    // Both checks come before the reference is taken, so a refused object keeps its count.
    if (!pObject || !pObject->BuildTypeInfo()) return false;
    pObject->AddRef();  // the reference the variable holds
    return SetGlobalVariable(pszName, _variant_t::Dispatch(pObject));
}

// The value is remembered as well as applied, so it may be set before the engine starts and
// survives a restart.
void CScriptEngine::SetTimeOut(int nMilliseconds)
{
    m_nTimeOut = nMilliseconds;
    ApplyTimeOut();
}

void CScriptEngine::ApplyTimeOut()
{
    if (!m_bInitialized) return;
    void* pLimits = nullptr;
    // An engine without this interface simply runs without the limit; that is not reported as an
    // error.
    if (FAILED(m_pScript->QueryInterface(IID_IActiveScriptRunLimits, &pLimits)) || !pLimits) return;
    // Zero and negative values are passed as 0; cast directly, -1 would become a limit of
    // 4294967295 ms.
    static_cast<IActiveScriptRunLimits*>(pLimits)->SetTimeLimit(m_nTimeOut > 0 ? static_cast<DWORD>(m_nTimeOut) : 0);
    static_cast<IActiveScriptRunLimits*>(pLimits)->Release();
}

// Converts by the script language's own rules and turns the exceptions these raise into HRESULTs.
// varOut is assigned only after a conversion has succeeded, and pstrDescription, which may be
// null, is written only on failure.
HRESULT ScriptChangeType(const _variant_t& varIn, VARTYPE vt, _variant_t& varOut, CString* pstrDescription)
{
    try {
        const CVbValue value = CVbValue::FromVariant(varIn);
        switch (vt) {
        case VT_I2: varOut = _variant_t(VbToInteger(value)); return S_OK;
        case VT_I4: varOut = _variant_t(static_cast<int32_t>(VbToLong(value))); return S_OK;
        case VT_R8: varOut = _variant_t(VbToDouble(value)); return S_OK;
        case VT_BOOL: varOut = _variant_t(VbToBool(value)); return S_OK;
        // The type is given explicitly so that the result is tagged as a date and not as a plain
        // number.
        case VT_DATE: varOut = _variant_t(VbToDate(value), VT_DATE); return S_OK;
        case VT_BSTR: varOut = _variant_t(VbToString(value)); return S_OK;
        default: break;
        }
        if (pstrDescription) *pstrDescription = u"Bad variable type";
        return DISP_E_BADVARTYPE;
    } catch (const CVbError& e) {
        if (pstrDescription) *pstrDescription = e.strDescription;
        // The codes VariantChangeType gives for the two errors a coercion raises.
        if (e.nNumber == VBE_TYPE_MISMATCH || e.nNumber == VBE_INVALID_USE_OF_NULL) return DISP_E_TYPEMISMATCH;
        // For example, 40000 converted to VT_I2 exceeds 32767 and ends here.
        if (e.nNumber == VBE_OVERFLOW) return DISP_E_OVERFLOW;
        return VbErrorToHResult(e.nNumber);
    }
}
