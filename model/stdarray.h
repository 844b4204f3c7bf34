// CStdArray: the MFC array interface over a standard vector. Archive serialisation is not provided: the
// archive class does not exist yet, and only plain-data arrays were ever archived.
#pragma once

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

private:
    std::vector<TYPE> m_vec;
};
