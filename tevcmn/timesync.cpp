/*
 * Holds one process-wide millisecond offset in an atomic, so threads can replace it from a
 * strictly parsed text and read it back without a lock.
 */
#include <atomic>

#include "tevcmn/timetools.h"

namespace {
std::atomic<LONGLONG> g_nSyncOffsetMs{0};
}  // namespace

CString CTimeTools::GetSyncData()
{
    CString str;
    str.Format(u"%lld", static_cast<long long>(g_nSyncOffsetMs.load()));
    return str;
}

bool CTimeTools::SetSyncData(LPCTSTR pszData)
{
    if (!pszData)
        return false;
    const char16_t* p = pszData;
    bool bNegative = false;
    if (*p == u'+' || *p == u'-')
        bNegative = *p++ == u'-';
    LONGLONG nValue = 0;
    int nDigits = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        // At most 15 digits also keeps nValue far inside 64 bits, so the line below cannot
        // overflow.
        if (++nDigits > 15)
            return false;  // beyond any real clock difference
        nValue = nValue * 10 + (*p - u'0');
    }
    if (nDigits == 0 || *p != 0)
        return false;
    g_nSyncOffsetMs = bNegative ? -nValue : nValue;
    return true;
}
