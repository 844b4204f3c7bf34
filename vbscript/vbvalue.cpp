#include "vbscript/vbvalue.h"

#include <cmath>
#include <limits>

#include "vbscript/vberror.h"

namespace {

thread_local LONGLONG t_nHeapBytes = 0;
thread_local const SVbMemoryLimit* t_pLimit = nullptr;

// No single text or array beyond this, whatever the limit: lengths are 32-bit.
constexpr LONGLONG kMaxSingleAllocation = 1LL << 30;

LONGLONG TextBytes(const CString& str)
{
    return static_cast<LONGLONG>(str.GetLength()) * static_cast<LONGLONG>(sizeof(char16_t));
}

}  // namespace

LONGLONG VbHeapBytes()
{
    return t_nHeapBytes;
}

const SVbMemoryLimit* VbSetMemoryLimit(const SVbMemoryLimit* pLimit)
{
    const SVbMemoryLimit* pBefore = t_pLimit;
    t_pLimit = pLimit;
    return pBefore;
}

void VbReserve(LONGLONG nBytes)
{
    if (nBytes < 0) return;
    const bool bOver = nBytes > kMaxSingleAllocation ||
                       (t_pLimit && t_nHeapBytes - t_pLimit->nBase > t_pLimit->nLimit - nBytes);
    if (!bOver) return;
    CVbError error = VbRuntimeError(VBE_OUT_OF_MEMORY);
    error.bFatal = true;
    throw error;
}

bool VbOverMemoryLimit()
{
    return t_pLimit && t_nHeapBytes - t_pLimit->nBase > t_pLimit->nLimit;
}

const CString& CVbValue::EmptyString()
{
    static const CString kEmpty;
    return kEmpty;
}

CVbValue& CVbValue::operator=(const CVbValue& other)
{
    if (this != &other) {
        // The source may live inside what is released (an element of this value's array).
        CVbValue copy(other);
        Release();
        MoveFrom(copy);
    }
    return *this;
}

void CVbValue::Release()
{
    if (m_vt == VT_BSTR) {
        t_nHeapBytes -= TextBytes(*m_pStr);
        delete m_pStr;
    } else if (m_vt == (VT_ARRAY | VT_VARIANT)) {
        delete m_pArray;
    }
    m_vt = VT_EMPTY;
    m_cy = 0;
}

void CVbValue::CopyFrom(const CVbValue& other)
{
    if (other.m_vt == VT_BSTR) {
        m_pStr = new CString(*other.m_pStr);
        t_nHeapBytes += TextBytes(*m_pStr);
    } else if (other.m_vt == (VT_ARRAY | VT_VARIANT)) {
        m_pArray = new CVbArray(*other.m_pArray);
    } else {
        m_cy = other.m_cy;
    }
    m_vt = other.m_vt;
}

CVbValue CVbValue::Null()
{
    CVbValue v;
    v.m_vt = VT_NULL;
    return v;
}

CVbValue CVbValue::String(CString str)
{
    CVbValue v;
    v.m_pStr = new CString(std::move(str));
    v.m_vt = VT_BSTR;
    t_nHeapBytes += TextBytes(*v.m_pStr);
    return v;
}

CVbValue CVbValue::Array(std::unique_ptr<CVbArray> pArray)
{
    CVbValue v;
    v.m_pArray = pArray.release();
    v.m_vt = VT_ARRAY | VT_VARIANT;
    return v;
}

bool CVbValue::IsNumericType() const
{
    switch (m_vt) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL: return true;
    default: return false;
    }
}

CVbValue CVbValue::FromVariant(const _variant_t& v)
{
    switch (v.vt) {
    case VT_EMPTY: return CVbValue();
    case VT_NULL: return Null();
    case VT_I2: return Integer(v.iVal);
    case VT_I4:
    case VT_INT: return Long(v.lVal);
    case VT_UI1: return Byte(v.bVal);
    case VT_I1: return Integer(v.cVal);
    case VT_UI2: return Long(v.uiVal);
    case VT_UI4:
    case VT_UINT:
        if (v.ulVal <= static_cast<ULONG>(std::numeric_limits<LONG>::max())) return Long(static_cast<LONG>(v.ulVal));
        return Double(static_cast<double>(v.ulVal));
    case VT_I8:
        if (v.llVal >= std::numeric_limits<LONG>::min() && v.llVal <= std::numeric_limits<LONG>::max())
            return Long(static_cast<LONG>(v.llVal));
        return Double(static_cast<double>(v.llVal));
    case VT_UI8:
        if (v.ullVal <= static_cast<ULONGLONG>(std::numeric_limits<LONG>::max())) return Long(static_cast<LONG>(v.ullVal));
        return Double(static_cast<double>(v.ullVal));
    case VT_R4: return Single(v.fltVal);
    case VT_R8: return Double(v.dblVal);
    case VT_CY: return Currency(v.llVal);
    case VT_DATE: return Date(v.date);
    case VT_BSTR: return String(v.GetString());
    case VT_BOOL: return Bool(v.boolVal != VARIANT_FALSE);
    case VT_ERROR: return Error(v.scode);
    case VT_DISPATCH: return Object(v.pdispVal);
    case VT_DECIMAL: {
        const double dMagnitude =
            (static_cast<double>(v.decVal.Hi32) * 18446744073709551616.0 + static_cast<double>(v.decVal.Lo64)) /
            std::pow(10.0, v.decVal.scale);
        return Double(v.decVal.sign & 0x80 ? -dMagnitude : dMagnitude);
    }
    case VT_ARRAY | VT_UI1: {
        const std::vector<BYTE>& bytes = v.GetBytes();
        auto pArray = CVbArray::Make({static_cast<LONG>(bytes.size()) - 1}, false);
        for (size_t i = 0; i < bytes.size(); ++i)
            pArray->At(i) = Byte(bytes[i]);
        return Array(std::move(pArray));
    }
    default: return Error(DISP_E_BADVARTYPE);
    }
}

bool CVbValue::ToVariant(_variant_t& v) const
{
    switch (m_vt) {
    case VT_EMPTY: v = _variant_t(); return true;
    case VT_NULL: v = _variant_t::Null(); return true;
    case VT_I2: v = _variant_t(m_i2); return true;
    case VT_I4: v = _variant_t(static_cast<int32_t>(m_i4)); return true;
    case VT_UI1: v = _variant_t::Byte(m_ui1); return true;
    case VT_R4: v = _variant_t(m_r4); return true;
    case VT_R8: v = _variant_t(m_r8); return true;
    case VT_CY:
        v = _variant_t();
        v.vt = VT_CY;
        v.llVal = m_cy;
        return true;
    case VT_DATE: v = _variant_t(m_r8, VT_DATE); return true;
    case VT_BSTR: v = _variant_t(*m_pStr); return true;
    case VT_BOOL: v = _variant_t(m_bool); return true;
    case VT_ERROR:
        v = _variant_t();
        v.vt = VT_ERROR;
        v.scode = m_scode;
        return true;
    case VT_DISPATCH: v = _variant_t::Dispatch(m_pdisp); return true;
    default: return false;
    }
}

CVbArray::CVbArray(const CVbArray& other)
    : m_arrUpper(other.m_arrUpper), m_arrItems(other.m_arrItems), m_bFixed(other.m_bFixed)
{
    Account(1);
}

CVbArray::~CVbArray()
{
    Account(-1);
}

void CVbArray::Account(LONGLONG nSign) const
{
    t_nHeapBytes += nSign * static_cast<LONGLONG>(m_arrItems.size() * sizeof(CVbValue));
}

std::unique_ptr<CVbArray> CVbArray::Make(const std::vector<LONG>& arrUpper, bool bFixed)
{
    auto pArray = std::make_unique<CVbArray>();
    pArray->m_arrUpper = arrUpper;
    pArray->m_bFixed = bFixed;
    const LONGLONG nCount = CountElements(arrUpper, std::numeric_limits<LONGLONG>::max());
    pArray->m_arrItems.resize(static_cast<size_t>(nCount < 0 ? 0 : nCount));
    pArray->Account(1);
    return pArray;
}

LONGLONG CVbArray::CountElements(const std::vector<LONG>& arrUpper, LONGLONG nMax)
{
    if (arrUpper.empty()) return 0;
    LONGLONG nCount = 1;
    for (LONG nUpper : arrUpper) {
        const LONGLONG nSize = static_cast<LONGLONG>(nUpper) + 1;
        if (nSize <= 0) return 0;
        if (nCount > nMax / nSize) return -1;
        nCount *= nSize;
    }
    return nCount;
}

LONGLONG CVbArray::Index(const LONG* pIndices, size_t nIndices) const
{
    if (nIndices != m_arrUpper.size() || nIndices == 0) return -1;
    // The first index varies slowest; any fixed order serves since elements are only reached by index.
    LONGLONG nFlat = 0;
    for (size_t i = 0; i < nIndices; ++i) {
        if (pIndices[i] < 0 || pIndices[i] > m_arrUpper[i]) return -1;
        nFlat = nFlat * (static_cast<LONGLONG>(m_arrUpper[i]) + 1) + pIndices[i];
    }
    return nFlat;
}

void CVbArray::Preserve(const std::vector<LONG>& arrUpper)
{
    Account(-1);
    if (m_arrUpper.empty()) {
        m_arrUpper = arrUpper;
        m_arrItems.clear();
        m_arrItems.resize(static_cast<size_t>(CountElements(arrUpper, std::numeric_limits<LONGLONG>::max())));
        Account(1);
        return;
    }
    // With the last dimension varying fastest, each leading index owns one run of the last dimension.
    const size_t nOldRun = static_cast<size_t>(m_arrUpper.back()) + 1;
    const size_t nNewRun = static_cast<size_t>(arrUpper.back()) + 1;
    const size_t nRuns = nOldRun == 0 ? 0 : m_arrItems.size() / nOldRun;
    std::vector<CVbValue> arrItems(nRuns * nNewRun);
    for (size_t r = 0; r < nRuns; ++r) {
        for (size_t i = 0; i < std::min(nOldRun, nNewRun); ++i)
            arrItems[r * nNewRun + i] = std::move(m_arrItems[r * nOldRun + i]);
    }
    m_arrItems = std::move(arrItems);
    m_arrUpper = arrUpper;
    Account(1);
}

void CVbArray::Erase()
{
    if (m_bFixed) {
        for (CVbValue& item : m_arrItems)
            item = CVbValue();
        return;
    }
    Account(-1);
    m_arrItems.clear();
    m_arrItems.shrink_to_fit();
    m_arrUpper.clear();
}
