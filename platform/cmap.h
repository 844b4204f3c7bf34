// CMap: the MFC hash map, kept bucket for bucket because its iteration order reaches the wire in places.
// The original's behaviour, reproduced here:
//  - a chained hash table of 17 buckets unless InitHashTable sets another size; the table is made on the
//    first insertion;
//  - bucket = HashKey(key) % table size. HashKey of an integer, enum or pointer key is the key widened to
//    64 bits (signed keys sign-extended) shifted right by 4, truncated to 32 bits; of a string key
//    hash = hash * 33 + unit over the UTF-16 units (hash = (hash << 5) + hash + unit);
//  - a new key goes to the front of its bucket's chain;
//  - GetNextAssoc walks the buckets in ascending order and each chain from the front: buckets ascending,
//    newest first inside a bucket.
// Other key types need a HashKey specialisation, as they did in the original.
// Removing the entry that GetNextAssoc just returned is safe: the position already names the next one.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/object.h"
#include "platform/position.h"
#include "platform/types.h"

inline UINT HashStringKey(const char16_t* key)
{
    UINT nHash = 0;
    for (; key && *key; ++key) nHash = (nHash << 5) + nHash + *key;
    return nHash;
}

template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    using K = std::remove_cvref_t<ARG_KEY>;
    if constexpr (std::is_same_v<K, CString>) {
        return HashStringKey(key.GetString());
    } else if constexpr (std::is_same_v<K, const char16_t*> || std::is_same_v<K, char16_t*>) {
        return HashStringKey(key);
    } else if constexpr (std::is_pointer_v<K>) {
        return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4);
    } else if constexpr (std::is_enum_v<K>) {
        return static_cast<UINT>(static_cast<uint64_t>(static_cast<std::underlying_type_t<K>>(key)) >> 4);
    } else {
        static_assert(std::is_integral_v<K>, "specialise HashKey for this key type");
        return static_cast<UINT>(static_cast<uint64_t>(key) >> 4);
    }
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    class CPair {
    public:
        const KEY key;
        VALUE value;

    protected:
        explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
    };

private:
    class CAssoc : public CPair {
    public:
        CAssoc(ARG_KEY keyval, UINT nBucket) : CPair(keyval), nHashBucket(nBucket) {}
        CAssoc* pNext = nullptr;
        UINT nHashBucket;
    };

public:
    // The block size is accepted for compatibility; entries are allocated one by one.
    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    CMap(CMap&& other) noexcept { Swap(other); }
    CMap& operator=(CMap&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            Swap(other);
        }
        return *this;
    }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        const CAssoc* pAssoc = Find(key);
        if (!pAssoc) return FALSE;
        rValue = pAssoc->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const { return Find(key); }
    CPair* PLookup(ARG_KEY key) { return Find(key); }

    // Adds the key with a value-initialised value when it is missing.
    VALUE& operator[](ARG_KEY key)
    {
        if (CAssoc* pAssoc = Find(key)) return pAssoc->value;
        if (!m_pHashTable) AllocTable(m_nHashTableSize);
        UINT nBucket = HashKey<ARG_KEY>(key) % m_nHashTableSize;
        CAssoc* pAssoc = new CAssoc(key, nBucket);
        pAssoc->pNext = m_pHashTable[nBucket];
        m_pHashTable[nBucket] = pAssoc;
        ++m_nCount;
        return pAssoc->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key)
    {
        if (!m_pHashTable) return FALSE;
        CAssoc** ppPrev = &m_pHashTable[HashKey<ARG_KEY>(key) % m_nHashTableSize];
        for (CAssoc* pAssoc = *ppPrev; pAssoc; ppPrev = &pAssoc->pNext, pAssoc = pAssoc->pNext) {
            if (pAssoc->key == key) {
                *ppPrev = pAssoc->pNext;
                delete pAssoc;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    // Frees the table too; the next insertion makes a new one of the same size.
    void RemoveAll()
    {
        if (m_pHashTable) {
            for (UINT n = 0; n < m_nHashTableSize; ++n) {
                for (CAssoc* pAssoc = m_pHashTable[n]; pAssoc;) {
                    CAssoc* pNext = pAssoc->pNext;
                    delete pAssoc;
                    pAssoc = pNext;
                }
            }
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
    }

    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        const CAssoc* pAssoc = Current(rNextPosition);
        if (!pAssoc) return;
        rNextPosition = reinterpret_cast<POSITION>(const_cast<CAssoc*>(After(pAssoc)));
        rKey = pAssoc->key;
        rValue = pAssoc->value;
    }
    const CPair* PGetFirstAssoc() const { return First(); }
    CPair* PGetFirstAssoc() { return First(); }
    const CPair* PGetNextAssoc(const CPair* pPair) const { return After(static_cast<const CAssoc*>(pPair)); }
    CPair* PGetNextAssoc(const CPair* pPair) { return After(static_cast<const CAssoc*>(pPair)); }

    // The original required an empty map here. A filled map is rehashed instead of losing its entries:
    // the entries are re-inserted in their old iteration order, each to the front of its new bucket.
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE)
    {
        ASSERT(nHashSize > 0);
        if (nHashSize == 0) return;
        if (m_nCount == 0) {
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
            m_nHashTableSize = nHashSize;
            if (bAllocNow) AllocTable(nHashSize);
            return;
        }
        CAssoc* pOrder = nullptr;  // old iteration order, reversed, chained through pNext
        for (CAssoc* pAssoc = First(); pAssoc;) {
            CAssoc* pNext = After(pAssoc);
            pAssoc->pNext = pOrder;
            pOrder = pAssoc;
            pAssoc = pNext;
        }
        CAssoc* pForward = nullptr;  // back to the old iteration order
        while (pOrder) {
            CAssoc* pNext = pOrder->pNext;
            pOrder->pNext = pForward;
            pForward = pOrder;
            pOrder = pNext;
        }
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nHashTableSize = nHashSize;
        AllocTable(nHashSize);
        while (pForward) {
            CAssoc* pNext = pForward->pNext;
            pForward->nHashBucket = HashKey<ARG_KEY>(pForward->key) % nHashSize;
            pForward->pNext = m_pHashTable[pForward->nHashBucket];
            m_pHashTable[pForward->nHashBucket] = pForward;
            pForward = pNext;
        }
    }

private:
    void AllocTable(UINT nSize) { m_pHashTable = new CAssoc*[nSize](); }

    CAssoc* Find(ARG_KEY key) const
    {
        if (!m_pHashTable) return nullptr;
        for (CAssoc* pAssoc = m_pHashTable[HashKey<ARG_KEY>(key) % m_nHashTableSize]; pAssoc; pAssoc = pAssoc->pNext)
            if (pAssoc->key == key) return pAssoc;
        return nullptr;
    }
    CAssoc* FirstFrom(UINT nBucket) const
    {
        if (!m_pHashTable) return nullptr;
        for (; nBucket < m_nHashTableSize; ++nBucket)
            if (m_pHashTable[nBucket]) return m_pHashTable[nBucket];
        return nullptr;
    }
    CAssoc* First() const { return FirstFrom(0); }
    CAssoc* After(const CAssoc* pAssoc) const
    {
        return pAssoc->pNext ? pAssoc->pNext : FirstFrom(pAssoc->nHashBucket + 1);
    }
    const CAssoc* Current(POSITION position) const
    {
        ASSERT(position != nullptr);
        if (!position) return nullptr;
        if (position == BEFORE_START_POSITION) return First();
        return reinterpret_cast<const CAssoc*>(position);
    }
    void Swap(CMap& other) noexcept
    {
        std::swap(m_pHashTable, other.m_pHashTable);
        std::swap(m_nHashTableSize, other.m_nHashTableSize);
        std::swap(m_nCount, other.m_nCount);
    }

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
};

// Named maps are thin classes, not typedefs, so that headers can forward-declare them.
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
public:
    using CMap::CMap;
};
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
public:
    using CMap::CMap;
};
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
public:
    using CMap::CMap;
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
public:
    using CMap::CMap;
};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
public:
    using CMap::CMap;
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
public:
    using CMap::CMap;
};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
public:
    using CMap::CMap;
};
