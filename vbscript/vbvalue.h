// CVbValue: one VBScript variant: Empty, Null, the numeric subtypes (Byte, Integer, Long, Single, Double,
// Currency), Date, String, Boolean, Object (an automation object or Nothing), Error and arrays of
// variants. Arrays are values: a copy copies the elements. The text and array storage that values hold
// is counted per thread (VbHeapBytes) so that a run can be held to a memory limit.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/dispatch.h"
#include "platform/types.h"
#include "platform/variant.h"

// Bytes of text and array storage held by the values of the calling thread.
LONGLONG VbHeapBytes();

// The memory limit of the run on this thread: it may hold at most nLimit bytes more than nBase. The
// interpreter sets it for the length of a run (null: no run, no limit).
struct SVbMemoryLimit {
    LONGLONG nBase = 0;
    LONGLONG nLimit = 0;
};
const SVbMemoryLimit* VbSetMemoryLimit(const SVbMemoryLimit* pLimit);  // returns the one before
// Throws the fatal "Out of memory" (CVbError) when holding nBytes more would break the limit; called
// before anything large is built.
void VbReserve(LONGLONG nBytes);
// Whether the values of this thread hold more than the limit allows.
bool VbOverMemoryLimit();

class CVbArray;

class CVbValue {
public:
    CVbValue() = default;
    CVbValue(const CVbValue& other) { CopyFrom(other); }
    CVbValue(CVbValue&& other) noexcept { MoveFrom(other); }
    CVbValue& operator=(const CVbValue& other);
    CVbValue& operator=(CVbValue&& other) noexcept
    {
        if (this != &other) {
            // The source may live inside what is released (an element of this value's array).
            CVbValue moved(std::move(other));
            Release();
            MoveFrom(moved);
        }
        return *this;
    }
    ~CVbValue()
    {
        if (m_vt == VT_BSTR || m_vt == (VT_ARRAY | VT_VARIANT)) Release();
    }

    static CVbValue Null();
    static CVbValue Integer(SHORT n) { return Scalar(VT_I2, &CVbValue::m_i2, n); }
    static CVbValue Long(LONG n) { return Scalar(VT_I4, &CVbValue::m_i4, n); }
    static CVbValue Byte(BYTE n) { return Scalar(VT_UI1, &CVbValue::m_ui1, n); }
    static CVbValue Single(float f) { return Scalar(VT_R4, &CVbValue::m_r4, f); }
    static CVbValue Double(double d) { return Scalar(VT_R8, &CVbValue::m_r8, d); }
    static CVbValue Currency(LONGLONG nScaled) { return Scalar(VT_CY, &CVbValue::m_cy, nScaled); }  // value times 10000
    static CVbValue Date(double d) { return Scalar(VT_DATE, &CVbValue::m_r8, d); }
    static CVbValue Bool(bool b) { return Scalar(VT_BOOL, &CVbValue::m_bool, b); }
    static CVbValue String(CString str);
    static CVbValue Object(IDispatch* p) { return Scalar(VT_DISPATCH, &CVbValue::m_pdisp, p); }  // null: Nothing
    static CVbValue Error(HRESULT scode) { return Scalar(VT_ERROR, &CVbValue::m_scode, scode); }
    static CVbValue Array(std::unique_ptr<CVbArray> pArray);

    VARTYPE Type() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    bool IsNull() const { return m_vt == VT_NULL; }
    bool IsString() const { return m_vt == VT_BSTR; }
    bool IsObject() const { return m_vt == VT_DISPATCH; }
    bool IsArray() const { return m_vt == (VT_ARRAY | VT_VARIANT); }
    // Byte, Integer, Long, Single, Double, Currency, Boolean (and not Date).
    bool IsNumericType() const;

    SHORT GetInteger() const { return m_i2; }
    LONG GetLong() const { return m_i4; }
    BYTE GetByte() const { return m_ui1; }
    float GetSingle() const { return m_r4; }
    double GetDouble() const { return m_r8; }
    LONGLONG GetCurrency() const { return m_cy; }
    double GetDate() const { return m_r8; }
    bool GetBool() const { return m_bool; }
    // The text of a String; empty for every other subtype.
    const CString& GetString() const { return m_vt == VT_BSTR ? *m_pStr : EmptyString(); }
    IDispatch* GetObject() const { return m_pdisp; }
    HRESULT GetError() const { return m_scode; }
    const CVbArray* GetArray() const { return IsArray() ? m_pArray : nullptr; }
    CVbArray* GetArray() { return IsArray() ? m_pArray : nullptr; }

    // To and from the COM variant. Types without a script form (VT_I8, VT_DECIMAL, unsigned) become the
    // nearest script type; byte arrays become arrays of Bytes. ToVariant fails (false) for arrays.
    static CVbValue FromVariant(const _variant_t& v);
    bool ToVariant(_variant_t& v) const;

private:
    template <class T>
    static CVbValue Scalar(VARTYPE vt, T CVbValue::*pField, T value)
    {
        CVbValue v;
        v.m_vt = vt;
        v.*pField = value;
        return v;
    }
    static const CString& EmptyString();
    void Release();
    void CopyFrom(const CVbValue& other);
    void MoveFrom(CVbValue& other) noexcept
    {
        // The widest member carries every scalar and the pointers of texts and arrays.
        m_vt = other.m_vt;
        m_cy = other.m_cy;
        other.m_vt = VT_EMPTY;
        other.m_cy = 0;
    }

    VARTYPE m_vt = VT_EMPTY;
    union {
        SHORT m_i2;
        LONG m_i4;
        BYTE m_ui1;
        float m_r4;
        double m_r8;
        LONGLONG m_cy = 0;
        bool m_bool;
        HRESULT m_scode;
        IDispatch* m_pdisp;
        CString* m_pStr;      // VT_BSTR, owned
        CVbArray* m_pArray;   // VT_ARRAY | VT_VARIANT, owned
    };
};
static_assert(sizeof(LONGLONG) >= sizeof(void*), "the widest member must carry a pointer");

// A rectangular array of variants, lower bounds 0. A dynamic array (ReDim) may hold no dimensions yet;
// a fixed one (Dim a(3)) cannot be re-dimensioned. While an element is passed by reference the array is
// locked: it cannot be re-dimensioned, erased or replaced.
class CVbArray {
public:
    CVbArray() = default;
    CVbArray(const CVbArray& other);
    CVbArray& operator=(const CVbArray&) = delete;
    ~CVbArray();

    // Upper bounds per dimension; every bound >= -1. The caller has checked the size.
    static std::unique_ptr<CVbArray> Make(const std::vector<LONG>& arrUpper, bool bFixed);
    // Element count of these bounds, or -1 when it exceeds nMax.
    static LONGLONG CountElements(const std::vector<LONG>& arrUpper, LONGLONG nMax);

    int GetDims() const { return static_cast<int>(m_arrUpper.size()); }
    LONG GetUpper(int nDim) const { return m_arrUpper[static_cast<size_t>(nDim)]; }
    const std::vector<LONG>& GetUppers() const { return m_arrUpper; }
    size_t GetCount() const { return m_arrItems.size(); }
    CVbValue& At(size_t n) { return m_arrItems[n]; }
    const CVbValue& At(size_t n) const { return m_arrItems[n]; }
    // Flat index of the indices, or -1 when their number or one of them is out of range.
    LONGLONG Index(const LONG* pIndices, size_t nIndices) const;

    bool IsFixed() const { return m_bFixed; }
    bool IsLocked() const { return m_nLocks > 0; }
    void Lock() { ++m_nLocks; }
    void Unlock() { --m_nLocks; }

    // ReDim Preserve: only the last dimension may change; elements keep their indices.
    void Preserve(const std::vector<LONG>& arrUpper);
    // Erase: elements of a fixed array become Empty; a dynamic array loses its dimensions.
    void Erase();

private:
    void Account(LONGLONG nSign) const;

    std::vector<LONG> m_arrUpper;
    std::vector<CVbValue> m_arrItems;
    bool m_bFixed = false;
    int m_nLocks = 0;
};
