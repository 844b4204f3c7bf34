/*
 * Builds a variant from a date-time, and compares variants by type tag first and then by the
 * member that the tag selects.
 */
#include "platform/variant.h"

#include "platform/oledatetime.h"

_variant_t::_variant_t(const COleDateTime& odt)
{
    if (odt.GetStatus() != COleDateTime::valid) {
        vt = VT_NULL;
        return;
    }
    vt = VT_DATE;
    date = static_cast<DATE>(odt);
}

bool operator==(const _variant_t& a, const _variant_t& b)
{
    // Nothing is converted: a VT_I4 of 5 and a VT_INT of 5 differ.
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    // These types share the union's 32 bits, so a signed comparison also decides equality for the
    // unsigned ones.
    case VT_ERROR: return a.lVal == b.lVal;
    case VT_I8:
    case VT_UI8: return a.llVal == b.llVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE: return a.dblVal == b.dblVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I1:
    case VT_UI1: return a.bVal == b.bVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    case VT_BSTR: return a.m_str == b.m_str;
    case VT_DECIMAL:
        // Compares the representation, not the number: 1.0 (Lo64 10, scale 1) differs from 1 (Lo64
        // 1, scale 0).
        return a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign && a.decVal.Hi32 == b.decVal.Hi32 &&
               a.decVal.Lo64 == b.decVal.Lo64;
    case VT_ARRAY | VT_UI1: return a.m_bytes == b.m_bytes;
    case VT_BYREF | VT_UI1: return a.pbVal == b.pbVal;
    case VT_DISPATCH: return a.pdispVal == b.pdispVal;
    default: return false;
    }
}
