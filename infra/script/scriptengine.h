// CScriptEngine: one script engine for one language behind a small synchronous interface: add code, run
// it, evaluate an expression, set and read variables, expose objects (CScriptEngineObject), and read the
// last error with its line, column, code, description, source and line text. It logs nothing; callers
// turn the error record into their own messages. A host belongs to the thread that made it.
//
// Every run is held to a time limit: SetTimeOut's, else the engine's own default. A run past it fails
// with Code 1001 and Description "TimeOut".
#pragma once

#include "platform/cstring.h"
#include "platform/guid.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "vbscript/activescript.h"

class CScriptEngineObject;

class CScriptEngine : public CObject {
public:
    // The last error; each operation that calls into the engine clears it first.
    class ScriptError {
    public:
        void Clear();
        void Set(HRESULT nCode, LPCTSTR pszText);
        bool HasError() const { return !(Code == -1 && Line == -1); }

        int Line = -1;    // 1-based line in the parsed text
        int Column = -1;  // 1-based character position in that line
        HRESULT Code = -1;
        CString Description;
        CString Source;
        CString LineText;
    };

    // The engine's view of its host: named items, errors, and (when enabled) a window for the script's
    // user interface. Release never deletes it: its life is the host's.
    class ActiveScriptSite final : public IActiveScriptSite, public IActiveScriptSiteWindow {
    public:
        explicit ActiveScriptSite(CScriptEngine* pEngine) : m_pEngine(pEngine) {}
        ~ActiveScriptSite() = default;

        HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT GetLCID(LCID* plcid) override;
        HRESULT GetItemInfo(LPCTSTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem, ITypeInfo** ppti) override;
        HRESULT GetDocVersionString(CString* pbstrVersion) override;
        HRESULT OnScriptTerminate(const _variant_t* pvarResult, const EXCEPINFO* pexcepinfo) override;
        HRESULT OnStateChange(SCRIPTSTATE ssScriptState) override;
        HRESULT OnScriptError(IActiveScriptError* pscripterror) override;
        HRESULT OnEnterScript() override;
        HRESULT OnLeaveScript() override;
        HRESULT GetWindow(HWND* phwnd) override;
        HRESULT EnableModeless(BOOL fEnable) override;

    private:
        ULONG m_nRefs = 1;
        CScriptEngine* m_pEngine;
    };

    explicit CScriptEngine(LPCTSTR pszLanguage);
    ~CScriptEngine() override;
    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    bool Init();
    bool Close();
    // bKeep: back to the initialised state (code and items that are not persistent are dropped);
    // otherwise Close.
    bool Reset(bool bKeep);
    bool AddCode(LPCTSTR pszCode, bool bPersistent);
    bool Run();
    // Reset(true), AddCode (not persistent), Run.
    bool Execute(LPCTSTR pszCode);
    bool Evaluate(LPCTSTR pszExpression, _variant_t& varResult);
    bool AddNamedItem(LPCTSTR pszName, bool bPersistent);
    // An empty item name is the global namespace. SetVariable creates a missing variable; GetVariable
    // fails on a name the script does not know.
    bool SetVariable(LPCTSTR pszItemName, LPCTSTR pszName, const _variant_t& varValue);
    bool GetVariable(LPCTSTR pszItemName, LPCTSTR pszName, _variant_t& varValue);
    bool SetGlobalVariable(LPCTSTR pszName, const _variant_t& varValue) { return SetVariable(u"", pszName, varValue); }
    bool GetGlobalVariable(LPCTSTR pszName, _variant_t& varValue) { return GetVariable(u"", pszName, varValue); }
    // Builds the object's type information and stores it as a global variable; false (nothing added)
    // when the type information cannot be built. The caller keeps the object alive until Close.
    bool AddObject(LPCTSTR pszName, CScriptEngineObject* pObject);
    // Milliseconds; 0 leaves the engine's own limit.
    void SetTimeOut(int nMilliseconds);
    int GetTimeOut() const { return m_nTimeOut; }
    void EnableSiteWindow(bool bEnable) { m_bSiteWindow = bEnable; }
    bool IsSiteWindowEnabled() const { return m_bSiteWindow; }
    const ScriptError& GetScriptError() const { return m_error; }

private:
    friend class ActiveScriptSite;

    bool LookupClsid();
    bool StartLazily();
    void ApplyTimeOut();

    CString m_strLanguage;
    GUID m_clsid = GUID_NULL;
    bool m_bInitialized = false;
    IActiveScript* m_pScript = nullptr;
    IActiveScriptParse* m_pParse = nullptr;
    ActiveScriptSite* m_pSite = nullptr;
    ScriptError m_error;
    bool m_bSiteWindow = false;
    int m_nTimeOut = 0;
};

// A value in another subtype by the script language's own coercions, where COM has VariantChangeType:
// VT_I2, VT_I4, VT_R8, VT_BOOL, VT_DATE or VT_BSTR. S_OK, or DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW (or
// the language's error) with its text in pstrDescription; DISP_E_BADVARTYPE for another target type.
HRESULT ScriptChangeType(const _variant_t& varIn, VARTYPE vt, _variant_t& varOut, CString* pstrDescription = nullptr);
