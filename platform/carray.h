// CArray: the MFC array over std::vector. Indices are INT_PTR; InsertAt and SetAtGrow past the end grow
// the array with value-initialised elements (zero for numbers and pointers), as the original did.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/object.h"
#include "platform/types.h"

// ARG_TYPE is how elements are passed in: by const reference unless a named array below picks by
// value. Calls that grow the array may reallocate, so references, iterators and GetData pointers
// must not be kept across them. Elements that are pointers are only stored; removing them does not
// delete what they point to.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
    static_assert(!std::is_same_v<TYPE, bool>, "std::vector<bool> has no element addresses: use BOOL");

public:
    CArray() = default;
    // Whole-array copies must be spelled out with Copy or Append; passing an array by value from
    // an lvalue does not compile.
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    CArray(CArray&&) noexcept = default;
    CArray& operator=(CArray&&) noexcept = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    // Gives -1 for an empty array, so a signed loop up to and including it runs zero times.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    // nGrowBy is accepted for compatibility; std::vector decides the growth.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        (void)nGrowBy;
        ASSERT(nNewSize >= 0);
        // If ASSERT lets a negative size through, the array is emptied; the bare cast would ask
        // for a huge size.
        m_data.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0);
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    // Destroys the elements but keeps the capacity for reuse; FreeExtra afterwards asks for the
    // memory back.
    void RemoveAll() { m_data.clear(); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[Checked(nIndex)] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }

    // An emptied vector may still return a non-null data(), so the null for "no elements" is made
    // explicit.
    const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

    // With 2 elements, SetAtGrow(5, x) resizes to 6: indices 2 to 4 are value-initialised and 5
    // receives x. An index already in range is simply overwritten.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        ASSERT(nIndex >= 0);
        if (nIndex < 0) return;
        if (nIndex >= GetSize()) {
            // The resize may reallocate and leave such a reference dangling, so the value is saved
            // first.
            TYPE copy(newElement);  // newElement may live in this array
            m_data.resize(static_cast<size_t>(nIndex) + 1);
            m_data[static_cast<size_t>(nIndex)] = std::move(copy);
            return;
        }
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    INT_PTR Add(ARG_TYPE newElement)
    {
        // No saved copy is needed here: push_back itself copes with a reference into its own
        // vector.
        m_data.push_back(newElement);
        return GetSize() - 1;
    }
    // Returns the index of the first appended element.
    INT_PTR Append(const CArray& src)
    {
        // A vector may not insert a range of its own elements, so the source must be another
        // array.
        ASSERT(this != &src);
        INT_PTR nOldSize = GetSize();
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return nOldSize;
    }
    void Copy(const CArray& src)
    {
        if (this != &src) m_data = src.m_data;
    }

    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        ASSERT(nIndex >= 0 && nCount > 0);
        if (nIndex < 0 || nCount <= 0) return;
        TYPE copy(newElement);  // newElement may live in this array
        // Fills the gap up to nIndex first. With 2 elements, InsertAt(5, x, 2) resizes to 5, then
        // puts x at 5 and 6, for a final size of 7.
        if (nIndex >= GetSize()) m_data.resize(static_cast<size_t>(nIndex));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray)
    {
        ASSERT(pNewArray && pNewArray != this && nStartIndex >= 0);
        if (!pNewArray || pNewArray == this || nStartIndex < 0) return;
        // The gap is filled even when the source is empty: a start of 5 on 2 elements still leaves
        // 5.
        if (nStartIndex >= GetSize()) m_data.resize(static_cast<size_t>(nStartIndex));
        m_data.insert(m_data.begin() + nStartIndex, pNewArray->m_data.begin(), pNewArray->m_data.end());
    }
    // Out-of-range removals are refused (the original asserted and threw).
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        ASSERT(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= GetSize());
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize()) return;
        // The elements behind the gap move down by nCount, so a loop that removes as it goes
        // should run from the top index down. A count of 0 removes nothing.
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

    // For range-for.
    auto begin() { return m_data.begin(); }
    auto end() { return m_data.end(); }
    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

private:
    // Shared by the element accessors; the caller must keep the index within 0..GetSize()-1, and
    // ASSERT is the only check.
    size_t Checked(INT_PTR nIndex) const
    {
        ASSERT(nIndex >= 0 && nIndex < GetSize());
        return static_cast<size_t>(nIndex);
    }

    std::vector<TYPE> m_data;
};

// Named arrays are thin classes, not typedefs, so that headers can forward-declare them.
class CStringArray : public CArray<CString, const CString&> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
// Holds plain addresses, so the owner must free the targets before RemoveAll or destruction.
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
