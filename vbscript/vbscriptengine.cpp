#include "vbscript/vbscriptengine.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

#include "platform/textcase.h"
#include "vbscript/vbinterp.h"
#include "vbscript/vblexer.h"
#include "vbscript/vbparser.h"

namespace {

std::u16string KeyOf(LPCTSTR psz)
{
    std::u16string key(psz ? psz : u"");
    for (char16_t& ch : key) ch = ToLower16(ch);
    return key;
}

// The value a put carries: the named argument DISPID_PROPERTYPUT, else the only argument.
const _variant_t* PutValue(const DISPPARAMS* pdp)
{
    if (!pdp || pdp->cArgs == 0) return nullptr;
    for (UINT i = 0; i < pdp->cNamedArgs; ++i) {
        if (pdp->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) return &pdp->rgvarg[i];
    }
    return pdp->cArgs == 1 ? &pdp->rgvarg[0] : nullptr;
}

class CScriptError final : public IActiveScriptError {
public:
    CScriptError(const CVbError& error, ULONG ulStartingLine)
    {
        m_excepinfo.wCode = error.wCode;
        m_excepinfo.scode = error.wCode ? 0 : VbErrorToHResult(error.nNumber);
        m_excepinfo.bstrDescription = error.strDescription;
        m_excepinfo.bstrSource = error.strSource;
        m_bPosition = error.nLine >= 0;
        m_ulLine = ulStartingLine + static_cast<ULONG>(error.nLine < 0 ? 0 : error.nLine);
        m_lColumn = error.nColumn < 0 ? 0 : error.nColumn;
        m_strLineText = error.strLineText;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IActiveScriptError*>(this), riid, {IID_IActiveScriptError}, ppv);
    }
    // Lives on the stack for the length of OnScriptError.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetExceptionInfo(EXCEPINFO* pexcepinfo) override
    {
        if (!pexcepinfo) return E_POINTER;
        *pexcepinfo = m_excepinfo;
        return S_OK;
    }
    HRESULT GetSourcePosition(DWORD_PTR* pdwSourceContext, ULONG* pulLineNumber, LONG* plCharacterPosition) override
    {
        if (!m_bPosition) return E_FAIL;
        if (pdwSourceContext) *pdwSourceContext = 0;
        if (pulLineNumber) *pulLineNumber = m_ulLine;
        if (plCharacterPosition) *plCharacterPosition = m_lColumn;
        return S_OK;
    }
    HRESULT GetSourceLineText(CString* pbstrSourceLine) override
    {
        if (!pbstrSourceLine) return E_POINTER;
        if (!m_bPosition) return E_FAIL;
        *pbstrSourceLine = m_strLineText;
        return S_OK;
    }

private:
    EXCEPINFO m_excepinfo;
    bool m_bPosition = false;
    ULONG m_ulLine = 0;
    LONG m_lColumn = 0;
    CString m_strLineText;
};

// Members common to the namespace objects: they live as long as their engine.
class CNamespaceBase : public IDispatchEx {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IDispatchEx*>(this), riid, {IID_IDispatch, IID_IDispatchEx}, ppv);
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID riid, LPCTSTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (cNames == 0 || !rgszNames || !rgDispId) return E_INVALIDARG;
        for (UINT i = 1; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
        return GetDispID(rgszNames[0], 0, &rgDispId[0]);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdp, _variant_t* pResult,
                   EXCEPINFO* pei, UINT*) override
    {
        if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return InvokeEx(dispid, lcid, wFlags, pdp, pResult, pei, nullptr);
    }

protected:
    ~CNamespaceBase() = default;
};

}  // namespace

class CVBScriptEngine final : public IActiveScript,
                              public IActiveScriptParse,
                              public IActiveScriptRunLimits,
                              private IVbHost {
public:
    CVBScriptEngine() : m_vm(*this), m_global(*this) {}

    // ----- IUnknown -----
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IActiveScript) *ppv = static_cast<IActiveScript*>(this);
        else if (riid == IID_IActiveScriptParse) *ppv = static_cast<IActiveScriptParse*>(this);
        else if (riid == IID_IActiveScriptRunLimits) *ppv = static_cast<IActiveScriptRunLimits*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0) {
            Close();
            delete this;
        }
        return nRefs;
    }

    // ----- IActiveScript -----
    HRESULT SetScriptSite(IActiveScriptSite* pSite) override
    {
        if (!pSite) return E_POINTER;
        if (m_pSite || m_state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
        m_pSite = pSite;
        m_pSite->AddRef();
        if (m_bInitNew) ChangeState(SCRIPTSTATE_INITIALIZED);
        return S_OK;
    }
    HRESULT GetScriptSite(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!m_pSite) return S_FALSE;
        return m_pSite->QueryInterface(riid, ppv);
    }
    HRESULT SetScriptState(SCRIPTSTATE ss) override
    {
        if (m_vm.IsRunning()) return E_UNEXPECTED;
        switch (ss) {
        case SCRIPTSTATE_STARTED:
        case SCRIPTSTATE_CONNECTED: {
            if (m_state != SCRIPTSTATE_INITIALIZED && m_state != SCRIPTSTATE_STARTED && m_state != SCRIPTSTATE_CONNECTED)
                return E_UNEXPECTED;
            ChangeState(ss);
            return RunPending();
        }
        case SCRIPTSTATE_INITIALIZED:
            if (m_state == SCRIPTSTATE_CLOSED || !m_pSite || !m_bInitNew) return E_UNEXPECTED;
            ResetToInitialized();
            ChangeState(SCRIPTSTATE_INITIALIZED);
            return S_OK;
        case SCRIPTSTATE_CLOSED: return Close();
        default: return E_NOTIMPL;
        }
    }
    HRESULT GetScriptState(SCRIPTSTATE* pss) override
    {
        if (!pss) return E_POINTER;
        *pss = m_state;
        return S_OK;
    }
    HRESULT Close() override
    {
        if (m_vm.IsRunning()) return E_UNEXPECTED;
        m_blocks.clear();
        m_vm.Clear();
        // The objects the site handed out may be the items' own namespaces.
        ReleaseItemObjects();
        m_items.clear();
        if (m_pSite) {
            ChangeState(SCRIPTSTATE_CLOSED);
            m_pSite->Release();
            m_pSite = nullptr;
        }
        m_state = SCRIPTSTATE_CLOSED;
        return S_OK;
    }
    HRESULT AddNamedItem(LPCTSTR pstrName, DWORD dwFlags) override
    {
        if (!pstrName || !*pstrName) return E_INVALIDARG;
        if (m_state == SCRIPTSTATE_CLOSED || m_vm.IsRunning()) return E_UNEXPECTED;
        const std::u16string key = KeyOf(pstrName);
        SItem& item = m_items[key];
        item.strName = pstrName;
        item.bPersistent = (dwFlags & SCRIPTITEM_ISPERSISTENT) != 0;
        if (!item.pNamespace) item.pNamespace = std::make_unique<CItemNamespace>();
        if (dwFlags & SCRIPTITEM_ISVISIBLE) m_vm.AddNamedItem(pstrName, item.bPersistent);
        return S_OK;
    }
    HRESULT GetScriptDispatch(LPCTSTR pstrItemName, IDispatch** ppdisp) override
    {
        if (!ppdisp) return E_POINTER;
        *ppdisp = nullptr;
        if (m_state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
        if (!pstrItemName || !*pstrItemName) {
            *ppdisp = &m_global;
            return S_OK;
        }
        const auto it = m_items.find(KeyOf(pstrItemName));
        if (it == m_items.end()) return E_INVALIDARG;
        *ppdisp = it->second.pNamespace.get();
        return S_OK;
    }
    HRESULT InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO* pexcepinfo, DWORD) override
    {
        EXCEPINFO excepinfo;
        if (pexcepinfo) excepinfo = *pexcepinfo;
        else excepinfo.scode = E_ABORT_SCRIPT;
        m_vm.Interrupt(excepinfo);
        return S_OK;
    }

    // ----- IActiveScriptParse -----
    HRESULT InitNew() override
    {
        if (m_bInitNew || m_state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
        m_bInitNew = true;
        if (m_pSite) ChangeState(SCRIPTSTATE_INITIALIZED);
        return S_OK;
    }
    HRESULT ParseScriptText(LPCTSTR pstrCode, LPCTSTR, IUnknown*, LPCTSTR, DWORD_PTR, ULONG ulStartingLineNumber,
                            DWORD dwFlags, _variant_t* pvarResult, EXCEPINFO* pexcepinfo) override
    {
        if (!m_bInitNew || m_state == SCRIPTSTATE_CLOSED || m_vm.IsRunning()) return E_UNEXPECTED;
        const std::u16string_view code(pstrCode ? pstrCode : u"");
        std::unique_ptr<CVbProgram> pProgram;
        try {
            pProgram = dwFlags & SCRIPTTEXT_ISEXPRESSION ? CVbParser::ParseExpression(code) : CVbParser::ParseCode(code);
        } catch (CVbError& error) {
            const std::vector<std::u16string_view> lines = CVbLexer::SplitLines(code);
            if (error.nLine >= 0 && static_cast<size_t>(error.nLine) < lines.size())
                error.strLineText = CString(lines[static_cast<size_t>(error.nLine)]);
            return Report(error, ulStartingLineNumber, pexcepinfo);
        } catch (const std::bad_alloc&) {
            return Report(VbRuntimeError(VBE_OUT_OF_MEMORY), ulStartingLineNumber, pexcepinfo);
        }
        if (dwFlags & SCRIPTTEXT_ISEXPRESSION) {
            CVbValue result;
            const HRESULT hr = Guarded(
                [&] {
                    result = m_vm.Evaluate(*pProgram);
                    _variant_t v;
                    if (!result.ToVariant(v)) throw VbRuntimeError(VBE_TYPE_MISMATCH);
                    if (pvarResult) *pvarResult = std::move(v);
                },
                ulStartingLineNumber, pexcepinfo);
            return hr;
        }
        if (!m_vm.AddProcedures(*pProgram)) {
            CVbError error = VbCompileError(VBE_NAME_REDEFINED, 0, 0);
            for (const auto& pProc : pProgram->m_arrProcs) {
                const SVbGlobal* pGlobal = m_vm.FindGlobal(pProc->strKey);
                if (pGlobal && pGlobal->pOwner != pProgram.get()) {
                    error.nLine = pProc->nLine;
                    error.strLineText = CString(pProgram->Line(pProc->nLine));
                    break;
                }
            }
            return Report(error, ulStartingLineNumber, pexcepinfo);
        }
        m_blocks.push_back(SBlock{std::move(pProgram), (dwFlags & SCRIPTTEXT_ISPERSISTENT) != 0, false, ulStartingLineNumber});
        if (m_state == SCRIPTSTATE_STARTED || m_state == SCRIPTSTATE_CONNECTED) return RunPending();
        return S_OK;
    }

    // ----- IActiveScriptRunLimits -----
    HRESULT SetTimeLimit(DWORD dwMilliseconds) override
    {
        m_vm.SetTimeLimit(dwMilliseconds);
        return S_OK;
    }
    HRESULT SetMemoryLimit(size_t nBytes) override
    {
        m_vm.SetMemoryLimit(nBytes);
        return S_OK;
    }

    void SetClock(std::function<ULONGLONG()> fnTicks, std::function<double()> fnNow)
    {
        m_vm.SetClock(std::move(fnTicks), std::move(fnNow));
    }

private:
    // What an interruption without exception information raises.
    static constexpr HRESULT E_ABORT_SCRIPT = static_cast<HRESULT>(0x80004004u);

    struct SBlock {
        std::unique_ptr<CVbProgram> pProgram;
        bool bPersistent;
        bool bRan;
        ULONG ulStartingLine;
    };

    // The namespace of the global code: every global variable, read and written by the host.
    class CGlobalNamespace final : public CNamespaceBase {
    public:
        explicit CGlobalNamespace(CVBScriptEngine& engine) : m_engine(engine) {}
        HRESULT GetDispID(LPCTSTR pszName, DWORD grfdex, DISPID* pid) override
        {
            if (!pszName || !pid) return E_INVALIDARG;
            *pid = DISPID_UNKNOWN;
            SVbGlobal* pGlobal = m_engine.m_vm.FindGlobal(KeyOf(pszName));
            if (!pGlobal && (grfdex & fdexNameEnsure)) pGlobal = m_engine.m_vm.EnsureHostVariable(pszName);
            if (!pGlobal) return DISP_E_UNKNOWNNAME;
            *pid = pGlobal->dispid;
            return S_OK;
        }
        HRESULT InvokeEx(DISPID id, LCID, WORD wFlags, DISPPARAMS* pdp, _variant_t* pvarRes, EXCEPINFO*, IUnknown*) override
        {
            SVbGlobal* pGlobal = m_engine.m_vm.FindGlobal(id);
            if (!pGlobal) return DISP_E_MEMBERNOTFOUND;
            if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                const _variant_t* pValue = PutValue(pdp);
                if (!pValue) return DISP_E_BADPARAMCOUNT;
                if (pGlobal->eKind != SVbGlobal::Variable) return DISP_E_MEMBERNOTFOUND;
                if (pGlobal->value.IsArray() && pGlobal->value.GetArray()->IsLocked()) return E_ACCESSDENIED;
                pGlobal->value = CVbValue::FromVariant(*pValue);
                return S_OK;
            }
            if (pGlobal->eKind == SVbGlobal::Proc) return DISP_E_MEMBERNOTFOUND;
            if (pGlobal->eKind == SVbGlobal::Item && !pGlobal->bItemFetched) {
                pGlobal->value = CVbValue::Object(m_engine.GetNamedItemObject(pGlobal->strName));
                pGlobal->bItemFetched = true;
            }
            _variant_t v;
            if (!pGlobal->value.ToVariant(v)) return DISP_E_TYPEMISMATCH;
            if (pvarRes) *pvarRes = std::move(v);
            return S_OK;
        }

    private:
        CVBScriptEngine& m_engine;
    };

    // The namespace of a named item: variables the host keeps there.
    class CItemNamespace final : public CNamespaceBase {
    public:
        HRESULT GetDispID(LPCTSTR pszName, DWORD grfdex, DISPID* pid) override
        {
            if (!pszName || !pid) return E_INVALIDARG;
            const std::u16string key = KeyOf(pszName);
            for (size_t i = 0; i < m_arrVariables.size(); ++i) {
                if (m_arrVariables[i].first == key) {
                    *pid = static_cast<DISPID>(i + 1);
                    return S_OK;
                }
            }
            *pid = DISPID_UNKNOWN;
            if (!(grfdex & fdexNameEnsure)) return DISP_E_UNKNOWNNAME;
            m_arrVariables.emplace_back(key, _variant_t());
            *pid = static_cast<DISPID>(m_arrVariables.size());
            return S_OK;
        }
        HRESULT InvokeEx(DISPID id, LCID, WORD wFlags, DISPPARAMS* pdp, _variant_t* pvarRes, EXCEPINFO*, IUnknown*) override
        {
            if (id < 1 || static_cast<size_t>(id) > m_arrVariables.size()) return DISP_E_MEMBERNOTFOUND;
            _variant_t& value = m_arrVariables[static_cast<size_t>(id - 1)].second;
            if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                const _variant_t* pValue = PutValue(pdp);
                if (!pValue) return DISP_E_BADPARAMCOUNT;
                value = *pValue;
                return S_OK;
            }
            if (pvarRes) *pvarRes = value;
            return S_OK;
        }

    private:
        std::vector<std::pair<std::u16string, _variant_t>> m_arrVariables;
    };

    struct SItem {
        CString strName;
        bool bPersistent = false;
        std::unique_ptr<CItemNamespace> pNamespace;
    };

    ~CVBScriptEngine() = default;

    void ChangeState(SCRIPTSTATE ss)
    {
        m_state = ss;
        if (m_pSite) m_pSite->OnStateChange(ss);
    }

    // Runs fn between the site's enter and leave notifications; a script error goes to the site.
    template <class F>
    HRESULT Guarded(F fn, ULONG ulStartingLine, EXCEPINFO* pexcepinfo)
    {
        if (m_pSite) m_pSite->OnEnterScript();
        try {
            fn();
        } catch (CVbError& error) {
            if (m_pSite) m_pSite->OnLeaveScript();
            return Report(error, ulStartingLine, pexcepinfo);
        } catch (const std::bad_alloc&) {
            if (m_pSite) m_pSite->OnLeaveScript();
            return Report(VbRuntimeError(VBE_OUT_OF_MEMORY), ulStartingLine, pexcepinfo);
        }
        if (m_pSite) m_pSite->OnLeaveScript();
        return S_OK;
    }

    HRESULT Report(const CVbError& error, ULONG ulStartingLine, EXCEPINFO* pexcepinfo)
    {
        CScriptError scriptError(error, ulStartingLine);
        if (pexcepinfo) scriptError.GetExceptionInfo(pexcepinfo);
        if (m_pSite) m_pSite->OnScriptError(&scriptError);
        return SCRIPT_E_REPORTED;
    }

    HRESULT RunPending()
    {
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            SBlock& block = m_blocks[i];
            if (block.bRan) continue;
            block.bRan = true;
            const HRESULT hr = Guarded([&] { m_vm.RunGlobalCode(*block.pProgram); }, block.ulStartingLine, nullptr);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    void ResetToInitialized()
    {
        for (const SBlock& block : m_blocks) m_vm.RemoveProgram(*block.pProgram);
        std::vector<SBlock> kept;
        for (SBlock& block : m_blocks) {
            if (!block.bPersistent) continue;
            block.bRan = false;
            m_vm.AddProcedures(*block.pProgram);
            kept.push_back(std::move(block));
        }
        m_blocks = std::move(kept);
        m_vm.RemoveNonPersistentItems();
        ReleaseItemObjects();
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->second.bPersistent) ++it;
            else it = m_items.erase(it);
        }
        m_vm.Err() = CVbInterpreter::SErrState();
    }

    void ReleaseItemObjects()
    {
        for (IUnknown* p : m_arrItemObjects) p->Release();
        m_arrItemObjects.clear();
    }

    // ----- IVbHost -----
    IDispatch* GetNamedItemObject(const CString& strName) override
    {
        if (!m_pSite) return nullptr;
        IUnknown* pUnknown = nullptr;
        if (FAILED(m_pSite->GetItemInfo(strName, SCRIPTINFO_IUNKNOWN, &pUnknown, nullptr)) || !pUnknown) return nullptr;
        void* pDispatch = nullptr;
        const HRESULT hr = pUnknown->QueryInterface(IID_IDispatch, &pDispatch);
        pUnknown->Release();
        if (FAILED(hr) || !pDispatch) return nullptr;
        // Held until the engine is reset or closed.
        m_arrItemObjects.push_back(static_cast<IDispatch*>(pDispatch));
        return static_cast<IDispatch*>(pDispatch);
    }
    bool HasSiteWindow() override
    {
        if (!m_pSite) return false;
        void* pWindow = nullptr;
        if (FAILED(m_pSite->QueryInterface(IID_IActiveScriptSiteWindow, &pWindow)) || !pWindow) return false;
        static_cast<IActiveScriptSiteWindow*>(pWindow)->Release();
        return true;
    }

    ULONG m_nRefs = 1;
    SCRIPTSTATE m_state = SCRIPTSTATE_UNINITIALIZED;
    bool m_bInitNew = false;
    IActiveScriptSite* m_pSite = nullptr;
    CVbInterpreter m_vm;
    CGlobalNamespace m_global;
    std::vector<SBlock> m_blocks;
    std::map<std::u16string, SItem> m_items;
    std::vector<IUnknown*> m_arrItemObjects;
};

IActiveScript* CreateVBScriptEngine()
{
    return new CVBScriptEngine();
}

void SetVBScriptEngineClock(IActiveScript* pEngine, std::function<ULONGLONG()> fnTicks, std::function<double()> fnNow)
{
    if (auto* p = dynamic_cast<CVBScriptEngine*>(pEngine)) p->SetClock(std::move(fnTicks), std::move(fnNow));
}
