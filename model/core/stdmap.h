// CStdMap: the MFC map interface (positions, GetNextAssoc, Lookup, subscript) over an ordered standard
// map, so walks come in ascending key order. Each pair keeps the iterator of its own node, which lets a
// position step to the next pair without a search. Not thread-safe: owners lock around it.
#pragma once

#include <map>
#include <memory>

#include "platform/position.h"
#include "platform/types.h"

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CStdMap {
public:
    class CPair;
    // Pairs live in nodes of their own so that a position (a pair's address) stays put while the map
    // changes elsewhere, and so that a pair can hold the iterator of the map it lives in.
    using Map = std::map<KEY, std::unique_ptr<CPair>>;

    class CPair {
    public:
        CPair() = default;
        CPair(ARG_KEY keyArg, ARG_VALUE valueArg) : key(keyArg), value(valueArg) {}
        CPair(const CPair&) = default;

        KEY key{};
        VALUE value{};
        typename Map::iterator m_it{};
    };

    CStdMap() = default;
    // The MFC maps' block size: accepted for their callers, no use here.
    explicit CStdMap(INT_PTR nBlockSize) { (void)nBlockSize; }
    CStdMap(const CStdMap&) = delete;
    CStdMap& operator=(const CStdMap&) = delete;
    virtual ~CStdMap() = default;

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    bool IsEmpty() const { return m_map.empty(); }

    POSITION GetStartPosition() const { return m_map.empty() ? nullptr : ToPosition(m_map.begin()->second.get()); }

    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        const CPair* pPair = reinterpret_cast<const CPair*>(rNextPosition);
        rKey = pPair->key;
        rValue = pPair->value;
        auto it = pPair->m_it;
        ++it;
        rNextPosition = it == m_map.end() ? nullptr : ToPosition(it->second.get());
    }

    bool Lookup(ARG_KEY key, VALUE& rValue) const
    {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return false;
        rValue = it->second->value;
        return true;
    }

    // The pair of a key, or null; valid until that pair is removed.
    const CPair* PLookup(ARG_KEY key) const
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    CPair* PLookup(ARG_KEY key)
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    // Walks the pairs in place, in ascending key order, without copying values.
    const CPair* PGetFirstAssoc() const { return m_map.empty() ? nullptr : m_map.begin()->second.get(); }
    const CPair* PGetNextAssoc(const CPair* pPair) const
    {
        auto it = pPair->m_it;
        ++it;
        return it == m_map.end() ? nullptr : it->second.get();
    }

    VALUE& operator[](ARG_KEY key)
    {
        auto it = m_map.find(key);
        if (it != m_map.end())
            return it->second->value;
        it = m_map.emplace(key, std::make_unique<CPair>()).first;
        it->second->key = key;
        it->second->m_it = it;
        return it->second->value;
    }

    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    bool RemoveKey(ARG_KEY key) { return m_map.erase(key) != 0; }
    void RemoveAll() { m_map.clear(); }

private:
    static POSITION ToPosition(const CPair* pPair) { return reinterpret_cast<POSITION>(const_cast<CPair*>(pPair)); }

    Map m_map;
};
