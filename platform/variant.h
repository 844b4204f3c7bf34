// The COM variant as the database code meets it: a type tag (OLE numbering) and one value. _variant_t
// and MFC's COleVariant are the same class here. Text is UTF-16; byte arrays (VT_ARRAY | VT_UI1) own
// their bytes; VT_BYREF | VT_UI1 points at bytes the caller keeps alive. VT_DISPATCH holds an automation
// object without a reference of its own: the objects that scripts see are kept alive by their owners.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class COleDateTime;
class IDispatch;

typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
    VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_DECIMAL = 14, VT_I1 = 16,
    VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
};

constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);

// A 96-bit unsigned integer with a sign and a decimal scale (value = (-1)^sign * Hi32:Lo64 / 10^scale).
struct DECIMAL {
    BYTE scale = 0;
    BYTE sign = 0;  // 0x80: negative
    ULONG Hi32 = 0;
    ULONGLONG Lo64 = 0;
};

class _variant_t {
public:
    _variant_t() = default;
    _variant_t(SHORT n) : vt(VT_I2) { iVal = n; }
    // VT_I4 or VT_INT (LONG and int are the same type here).
    _variant_t(int32_t n, VARTYPE vtSrc = VT_I4) : vt(vtSrc == VT_INT ? VT_INT : VT_I4) { lVal = n; }
    // VT_UI4 or VT_UINT.
    _variant_t(uint32_t n, VARTYPE vtSrc = VT_UI4) : vt(vtSrc == VT_UINT ? VT_UINT : VT_UI4) { ulVal = n; }
    _variant_t(int64_t n) : vt(VT_I8) { llVal = n; }
    _variant_t(uint64_t n) : vt(VT_UI8) { ullVal = n; }
    _variant_t(float f) : vt(VT_R4) { fltVal = f; }
    // VT_R8 or VT_DATE.
    _variant_t(double d, VARTYPE vtSrc = VT_R8) : vt(vtSrc == VT_DATE ? VT_DATE : VT_R8) { dblVal = d; }
    _variant_t(bool b) : vt(VT_BOOL) { boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; }
    _variant_t(const CString& str) : vt(VT_BSTR), m_str(str) {}
    _variant_t(LPCTSTR psz) : vt(VT_BSTR), m_str(psz) {}
    _variant_t(const DECIMAL& dec) : vt(VT_DECIMAL), decVal(dec) {}
    // A valid date-time gives VT_DATE; a null or invalid one VT_NULL.
    _variant_t(const COleDateTime& odt);
    // VT_ARRAY | VT_UI1.
    _variant_t(std::vector<BYTE> bytes) : vt(VT_ARRAY | VT_UI1), m_bytes(std::move(bytes)) {}

    static _variant_t Null() { _variant_t v; v.vt = VT_NULL; return v; }
    // ADO's marker for an omitted argument.
    static _variant_t Missing() { _variant_t v; v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; return v; }
    static _variant_t Char(signed char c) { _variant_t v; v.vt = VT_I1; v.cVal = c; return v; }
    static _variant_t Byte(BYTE b) { _variant_t v; v.vt = VT_UI1; v.bVal = b; return v; }
    static _variant_t UShort(USHORT n) { _variant_t v; v.vt = VT_UI2; v.uiVal = n; return v; }
    static _variant_t ByRefBytes(const BYTE* p) { _variant_t v; v.vt = VT_BYREF | VT_UI1; v.pbVal = p; return v; }
    static _variant_t Dispatch(IDispatch* p) { _variant_t v; v.vt = VT_DISPATCH; v.pdispVal = p; return v; }

    void Clear() { *this = _variant_t(); }
    bool IsNull() const { return vt == VT_NULL; }
    // VT_BSTR's text (empty for other types).
    const CString& GetString() const { return m_str; }
    // VT_ARRAY | VT_UI1's bytes (empty for other types).
    const std::vector<BYTE>& GetBytes() const { return m_bytes; }

    friend bool operator==(const _variant_t& a, const _variant_t& b);

    VARTYPE vt = VT_EMPTY;
    union {
        SHORT iVal;
        LONG lVal;
        INT intVal;
        ULONG ulVal;
        UINT uintVal;
        LONGLONG llVal = 0;
        ULONGLONG ullVal;
        float fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        signed char cVal;
        BYTE bVal;
        USHORT uiVal;
        HRESULT scode;
        const BYTE* pbVal;
        IDispatch* pdispVal;
    };
    DECIMAL decVal;

private:
    CString m_str;
    std::vector<BYTE> m_bytes;
};

class COleVariant : public _variant_t {
public:
    using _variant_t::_variant_t;
    COleVariant() = default;
    COleVariant(const _variant_t& v) : _variant_t(v) {}
};
