// The contract between a script host and a script engine, in the Active Scripting shape: the engine
// (IActiveScript with its parser IActiveScriptParse) runs code, the host's site (IActiveScriptSite)
// supplies named objects and receives errors (IActiveScriptError), and the script's global namespace is
// an IDispatchEx through which the host reads and writes variables. IActiveScriptRunLimits is our own
// addition: the time and memory a run may use.
#pragma once

#include <cstddef>

#include "platform/dispatch.h"
#include "platform/window.h"

enum SCRIPTSTATE {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

typedef DWORD SCRIPTTHREADID;
constexpr SCRIPTTHREADID SCRIPTTHREADID_CURRENT = static_cast<SCRIPTTHREADID>(-1);
constexpr SCRIPTTHREADID SCRIPTTHREADID_BASE = static_cast<SCRIPTTHREADID>(-2);
constexpr SCRIPTTHREADID SCRIPTTHREADID_ALL = static_cast<SCRIPTTHREADID>(-3);

constexpr DWORD SCRIPTITEM_ISVISIBLE = 0x2;
constexpr DWORD SCRIPTITEM_ISSOURCE = 0x4;
constexpr DWORD SCRIPTITEM_GLOBALMEMBERS = 0x8;
constexpr DWORD SCRIPTITEM_ISPERSISTENT = 0x40;

constexpr DWORD SCRIPTTEXT_ISVISIBLE = 0x2;
constexpr DWORD SCRIPTTEXT_ISEXPRESSION = 0x20;
constexpr DWORD SCRIPTTEXT_ISPERSISTENT = 0x40;

constexpr DWORD SCRIPTINFO_IUNKNOWN = 0x1;
constexpr DWORD SCRIPTINFO_ITYPEINFO = 0x2;

constexpr DWORD SCRIPTINTERRUPT_DEBUG = 0x1;
constexpr DWORD SCRIPTINTERRUPT_RAISEEXCEPTION = 0x2;

// IDispatchEx::GetDispID flags.
constexpr DWORD fdexNameCaseSensitive = 0x1;
constexpr DWORD fdexNameEnsure = 0x2;
constexpr DWORD fdexNameImplicit = 0x4;
constexpr DWORD fdexNameCaseInsensitive = 0x8;

// A failure the engine has already reported to the site's OnScriptError.
constexpr HRESULT SCRIPT_E_REPORTED = static_cast<HRESULT>(0x80020101u);

constexpr IID IID_IActiveScript = {0x7d1c0101, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x01}};
constexpr IID IID_IActiveScriptParse = {0x7d1c0102, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x02}};
constexpr IID IID_IActiveScriptSite = {0x7d1c0103, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x03}};
constexpr IID IID_IActiveScriptSiteWindow = {0x7d1c0104, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x04}};
constexpr IID IID_IActiveScriptError = {0x7d1c0105, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x05}};
constexpr IID IID_IDispatchEx = {0x7d1c0106, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x06}};
constexpr IID IID_IActiveScriptRunLimits = {0x7d1c0107, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x01, 0x07}};

class IDispatchEx : public IDispatch {
public:
    // fdexNameEnsure creates a missing name (as a variable) instead of failing with DISP_E_UNKNOWNNAME.
    virtual HRESULT GetDispID(LPCTSTR pszName, DWORD grfdex, DISPID* pid) = 0;
    virtual HRESULT InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS* pdp, _variant_t* pvarRes,
                             EXCEPINFO* pei, IUnknown* pspCaller) = 0;

protected:
    ~IDispatchEx() = default;
};

class IActiveScriptError : public IUnknown {
public:
    virtual HRESULT GetExceptionInfo(EXCEPINFO* pexcepinfo) = 0;
    // Line counted from the starting line the code was parsed with; character position from 0.
    virtual HRESULT GetSourcePosition(DWORD_PTR* pdwSourceContext, ULONG* pulLineNumber, LONG* plCharacterPosition) = 0;
    virtual HRESULT GetSourceLineText(CString* pbstrSourceLine) = 0;

protected:
    ~IActiveScriptError() = default;
};

class IActiveScriptSite : public IUnknown {
public:
    virtual HRESULT GetLCID(LCID* plcid) = 0;
    virtual HRESULT GetItemInfo(LPCTSTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem, ITypeInfo** ppti) = 0;
    virtual HRESULT GetDocVersionString(CString* pbstrVersion) = 0;
    virtual HRESULT OnScriptTerminate(const _variant_t* pvarResult, const EXCEPINFO* pexcepinfo) = 0;
    virtual HRESULT OnStateChange(SCRIPTSTATE ssScriptState) = 0;
    virtual HRESULT OnScriptError(IActiveScriptError* pscripterror) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;

protected:
    ~IActiveScriptSite() = default;
};

class IActiveScriptSiteWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;

protected:
    ~IActiveScriptSiteWindow() = default;
};

class IActiveScript : public IUnknown {
public:
    virtual HRESULT SetScriptSite(IActiveScriptSite* pass) = 0;
    virtual HRESULT GetScriptSite(REFIID riid, void** ppvObject) = 0;
    virtual HRESULT SetScriptState(SCRIPTSTATE ss) = 0;
    virtual HRESULT GetScriptState(SCRIPTSTATE* pssState) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT AddNamedItem(LPCTSTR pstrName, DWORD dwFlags) = 0;
    // The global namespace for a null or empty item name, else the namespace of that named item.
    virtual HRESULT GetScriptDispatch(LPCTSTR pstrItemName, IDispatch** ppdisp) = 0;
    // May be called from any thread; the running script fails with the exception described.
    virtual HRESULT InterruptScriptThread(SCRIPTTHREADID stidThread, const EXCEPINFO* pexcepinfo, DWORD dwFlags) = 0;

protected:
    ~IActiveScript() = default;
};

class IActiveScriptParse : public IUnknown {
public:
    virtual HRESULT InitNew() = 0;
    virtual HRESULT ParseScriptText(LPCTSTR pstrCode, LPCTSTR pstrItemName, IUnknown* punkContext,
                                    LPCTSTR pstrDelimiter, DWORD_PTR dwSourceContextCookie, ULONG ulStartingLineNumber,
                                    DWORD dwFlags, _variant_t* pvarResult, EXCEPINFO* pexcepinfo) = 0;

protected:
    ~IActiveScriptParse() = default;
};

class IActiveScriptRunLimits : public IUnknown {
public:
    // 0 restores the engine's default. A run past its time fails with wCode 1001 "TimeOut"; one that
    // holds more memory than allowed with "Out of memory".
    virtual HRESULT SetTimeLimit(DWORD dwMilliseconds) = 0;
    virtual HRESULT SetMemoryLimit(size_t nBytes) = 0;

protected:
    ~IActiveScriptRunLimits() = default;
};
