// CStdArray: the MFC array interface over a standard vector. Archive serialisation is not provided: the
// archive class does not exist yet, and only plain-data arrays were ever archived.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/object.h"
#include "platform/types.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CStdArray : public CObject {
public:
    CStdArray() = default;
    CStdArray(const CStdArray&) = default;
    CStdArray& operator=(const CStdArray&) = default;
    ~CStdArray() override = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_vec.size()); }
    // Appends a copy and answers its index.
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_vec.push_back(newElement);
        return GetSize() - 1;
    }
    const TYPE& GetAt(INT_PTR nIndex) const { return m_vec.at(static_cast<size_t>(nIndex)); }
    void RemoveAll() { m_vec.clear(); }
    TYPE* GetData() { return m_vec.empty() ? nullptr : m_vec.data(); }
    const TYPE* GetData() const { return m_vec.empty() ? nullptr : m_vec.data(); }
    TYPE& ElementAt(int nIndex) { return m_vec.at(static_cast<size_t>(nIndex)); }
    const TYPE& ElementAt(int nIndex) const { return m_vec.at(static_cast<size_t>(nIndex)); }
    // The growth argument is accepted for the MFC callers; the vector grows on its own terms.
    void SetSize(int nNewSize, int nGrowBy = -1)
    {
        (void)nGrowBy;
        m_vec.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0);
    }
    TYPE& operator[](INT_PTR nIndex) { return m_vec.at(static_cast<size_t>(nIndex)); }
    const TYPE& operator[](INT_PTR nIndex) const { return m_vec.at(static_cast<size_t>(nIndex)); }
    // Appends copies of the other array's elements and answers the index of the first.
    INT_PTR Append(const CStdArray& other)
    {
        INT_PTR nFirst = GetSize();
        m_vec.insert(m_vec.end(), other.m_vec.begin(), other.m_vec.end());
        return nFirst;
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        auto it = m_vec.begin() + nIndex;
        m_vec.erase(it, it + nCount);
    }
    // A stable sort: elements that compare equivalent keep their order.
    template <class Less>
    void Sort(Less less)
    {
        std::stable_sort(m_vec.begin(), m_vec.end(), less);
    }
    auto begin() { return m_vec.begin(); }
    auto end() { return m_vec.end(); }
    auto begin() const { return m_vec.begin(); }
    auto end() const { return m_vec.end(); }

private:
    std::vector<TYPE> m_vec;
};
