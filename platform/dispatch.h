// Automation objects as scripts see them: IUnknown and IDispatch with their call records, and run-time
// type information built from a member table (CreateDispTypeInfo) through which names become DISPIDs.
// Only what the script host and its objects use. Texts are CStrings instead of BSTRs, so EXCEPINFO and
// the names passed around own their text; nothing is freed by hand.
#pragma once

#include <initializer_list>

#include "platform/cstring.h"
#include "platform/guid.h"
#include "platform/lasterror.h"
#include "platform/types.h"
#include "platform/variant.h"

typedef GUID IID;
typedef const GUID& REFIID;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD LCID;

// Interface ids of our own objects; the values only have to differ.
constexpr IID IID_NULL = GUID_NULL;
constexpr IID IID_IUnknown = {0x7d1c0001, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x00, 0x01}};
constexpr IID IID_IDispatch = {0x7d1c0002, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x00, 0x02}};
constexpr IID IID_ITypeInfo = {0x7d1c0003, 0x51a3, 0x4e0b, {0x9a, 0x10, 0x3c, 0x55, 0x00, 0x00, 0x00, 0x03}};

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

// The arguments of a call, last argument first (rgvarg[0] is the last one); a property put carries its
// value as the one named argument DISPID_PROPERTYPUT.
struct DISPPARAMS {
    _variant_t* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

// What a failed call reports: wCode (an application code) or scode (an HRESULT), never both.
struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    CString bstrSource;
    CString bstrDescription;
    CString bstrHelpFile;
    DWORD dwHelpContext = 0;
    HRESULT scode = 0;
};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class ITypeInfo : public IUnknown {
public:
    // rgszNames[0] is a member, the others its parameters (by position); unknown names give
    // DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in their place. Names compare without regard to case.
    virtual HRESULT GetIDsOfNames(LPCTSTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;

protected:
    ~ITypeInfo() = default;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPCTSTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           _variant_t* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

// QueryInterface of an object that is one interface: p answers IID_IUnknown and the ids given.
template <class I>
HRESULT QueryInterfaceOf(I* p, REFIID riid, std::initializer_list<IID> ids, void** ppv)
{
    if (!ppv) return E_POINTER;
    bool bKnown = riid == IID_IUnknown;
    for (const IID& id : ids) bKnown = bKnown || riid == id;
    if (!bKnown) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = p;
    p->AddRef();
    return S_OK;
}

enum CALLCONV { CC_CDECL = 1, CC_STDCALL = 4 };

struct PARAMDATA {
    LPCTSTR szName;
    VARTYPE vt;
};

struct METHODDATA {
    LPCTSTR szName;
    PARAMDATA* ppdata;
    DISPID dispid;
    UINT iMeth;
    CALLCONV cc;
    UINT cArgs;
    WORD wFlags;
    VARTYPE vtReturn;
};

struct INTERFACEDATA {
    METHODDATA* pmethdata;
    UINT cMembers;
};

// Type information over the members of pidata (names copied). The first member of a name answers for
// that name. E_INVALIDARG for a null table or a member without a name. The caller owns one reference.
HRESULT CreateDispTypeInfo(const INTERFACEDATA* pidata, LCID lcid, ITypeInfo** pptinfo);
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPCTSTR* rgszNames, UINT cNames, DISPID* rgdispid);
