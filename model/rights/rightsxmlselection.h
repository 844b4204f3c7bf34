// Which entries of a rights table's map go into its XML: with a selection (the ids of a difference
// element), the selected keys that the map holds, from the last selected to the first; without one,
// every entry in ascending key order.
#pragma once

#include "model/core/stdmap.h"
#include "platform/carray.h"

template <class K, class V, class AV, class F>
void ForEachSelected(const CStdMap<K, K, V, AV>& map, const CDWordArray* pSelection, F&& fnEntry)
{
    if (pSelection && pSelection->GetSize() > 0) {
        for (INT_PTR i = pSelection->GetSize() - 1; i >= 0; --i) {
            const K key = static_cast<K>(static_cast<LONG>(pSelection->GetAt(i)));
            if (const auto* pPair = map.PLookup(key))
                fnEntry(pPair->key, pPair->value);
        }
        return;
    }
    for (const auto* pPair = map.PGetFirstAssoc(); pPair; pPair = map.PGetNextAssoc(pPair))
        fnEntry(pPair->key, pPair->value);
}
