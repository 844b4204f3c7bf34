/*
 * Turns an HRESULT into readable text: a fixed table is tried first, then the range of IDispatch
 * errors, then a plain hexadecimal form.
 */
#include "platform/comerror.h"

#include <cstdio>
#include "platform/lasterror.h"

CString _com_error::ErrorMessage() const
{
    struct Known {
        HRESULT hr;
        const char16_t* psz;
    };
    static const Known s_known[] = {
        {E_FAIL, u"Unspecified error"},
        {E_INVALIDARG, u"The parameter is incorrect."},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
        {E_NOTIMPL, u"Not implemented"},
    };
    for (const Known& k : s_known)
        if (k.hr == m_hr) return CString(k.psz);
    const DWORD n = static_cast<DWORD>(m_hr);
    char sz[48];
    // Covers 0x80040200 to 0x8004FFFF. For 0x80040E14 the low word is 3604, and less 512 it gives
    // "IDispatch error #3092".
    if ((n & 0xFFFF0000u) == 0x80040000u && (n & 0xFFFFu) >= 0x200)
        std::snprintf(sz, sizeof(sz), "IDispatch error #%u", (n & 0xFFFFu) - 0x200);
    else
        std::snprintf(sz, sizeof(sz), "Unknown error 0x%0X", n);
    return CString::FromUtf8(sz);
}
