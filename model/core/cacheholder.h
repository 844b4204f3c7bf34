// CCacheHolder<K, V>: a fixed-capacity, thread-safe cache of heap objects with adaptive replacement.
// It keeps two histories of the last 2c accesses: one by recency with access counts, one ranked by a
// decaying frequency score. A full cache evicts the least recent slot of the recency-led group or the
// lowest-ranked slot of the frequency-led group, balanced against a target that moves with the misses.
//
// Values are lent: Get hands out a value until the caller gives it back with Release, and a lent value
// is never destroyed under its user (an evicted or removed value that is still lent is destroyed by
// the last Release). Nothing is allocated after construction.
//
// K is a small copyable value compared with ==; its value-initialised form fills the empty histories.
// V is destroyed with delete.
#pragma once

#include <vector>

#include "platform/debug.h"
#include "platform/synch.h"
#include "platform/types.h"

template <class K, class V>
class CCacheHolder {
public:
    CCacheHolder(UINT nCapacity, double dDecayFactor, bool bAdaptive)
        : m_nCapacity(nCapacity),
          m_nTarget(nCapacity / 2),
          m_nRecencyLength(2 * nCapacity),
          m_nRankingLength(2 * nCapacity),
          m_arrRecencyKeys(m_nRecencyLength, K{}),
          m_arrRecencyCounts(m_nRecencyLength, 0.0),
          m_arrRankingKeys(m_nRankingLength, K{}),
          m_arrRankingScores(m_nRankingLength, 0.0),
          m_arrValues(nCapacity, nullptr),
          m_arrSlotKeys(nCapacity, K{}),
          m_arrUseCounts(nCapacity, 0),
          m_arrDetached(nCapacity, false),
          m_bAdaptive(bAdaptive),
          m_dDecayFactor(dDecayFactor)
    {
    }
    CCacheHolder(const CCacheHolder&) = delete;
    CCacheHolder& operator=(const CCacheHolder&) = delete;

    virtual ~CCacheHolder()
    {
        for (UINT i = 0; i < m_nCapacity; ++i) {
            ASSERT(m_arrUseCounts[i] == 0);
            delete m_arrValues[i];
        }
    }

    // True with the value lent to the caller, who hands it back with Release.
    bool Get(const K& key, V*& pValue)
    {
        CSingleLock lock(&m_cs, TRUE);
        int nSlot = FindSlot(key);
        if (nSlot < 0)
            return false;
        ++m_arrUseCounts[nSlot];
        RecordAccess(key);
        pValue = m_arrValues[nSlot];
        return true;
    }

    // Hands a new value to the cache. With bInUse the caller keeps using it and hands it back with
    // Release; without it the caller must not touch it again. A value offered for a key that is cached
    // already is destroyed and the caller's pointer set to null.
    void Add(const K& key, V*& pValue, bool bInUse)
    {
        CSingleLock lock(&m_cs, TRUE);
        if (FindSlot(key) >= 0) {
            RecordAccess(key);
            delete pValue;
            pValue = nullptr;
            return;
        }
        for (UINT i = 0; i < m_nCapacity; ++i) {
            if (m_arrValues[i] == nullptr) {
                Store(i, key, pValue, bInUse);
                RecordAccess(key);
                return;
            }
        }
        if (m_bAdaptive)
            MoveTarget(key);
        int nSlot = ChooseSlot();
        if (nSlot >= 0) {
            Store(static_cast<UINT>(nSlot), key, pValue, bInUse);
        } else if (!bInUse) {
            // Every slot is lent to two or more holders: nothing can go.
            delete pValue;
            pValue = nullptr;
        }
        RecordAccess(key);
    }

    // Gives back a value from Get or from Add with bInUse. A value the cache no longer holds is destroyed.
    void Release(const K& key, V* pValue)
    {
        CSingleLock lock(&m_cs, TRUE);
        for (UINT i = 0; i < m_nCapacity; ++i) {
            if (m_arrValues[i] != pValue || !(m_arrSlotKeys[i] == key))
                continue;
            ASSERT(m_arrUseCounts[i] > 0);
            if (m_arrUseCounts[i] > 0)
                --m_arrUseCounts[i];
            if (m_arrDetached[i] && m_arrUseCounts[i] == 0)
                ClearSlot(i, true);
            return;
        }
        delete pValue;
    }

    // Drops every slot whose key satisfies the predicate; the histories stay as they are.
    template <class Predicate>
    void RemoveIf(Predicate predicate, ULONGLONG nArgument)
    {
        CSingleLock lock(&m_cs, TRUE);
        for (UINT i = 0; i < m_nCapacity; ++i) {
            if (m_arrValues[i] == nullptr || m_arrDetached[i] || !predicate(m_arrSlotKeys[i], nArgument))
                continue;
            if (m_arrUseCounts[i] == 0) {
                ClearSlot(i, true);
            } else if (m_arrUseCounts[i] == 1) {
                ClearSlot(i, false);  // its holder's Release destroys it
            } else {
                // Several holders read it: it stays in its slot, out of reach of Get, until the last
                // of them gives it back.
                ASSERT(!"CacheHolder: removing a value that several holders use");
                m_arrDetached[i] = true;
            }
        }
    }

    UINT GetCapacity() const { return m_nCapacity; }
    // For tests and diagnostics: the target and the recency and ranking histories.
    UINT GetTarget()
    {
        CSingleLock lock(&m_cs, TRUE);
        return m_nTarget;
    }
    void GetRecency(std::vector<K>& arrKeys, std::vector<double>& arrCounts)
    {
        CSingleLock lock(&m_cs, TRUE);
        arrKeys = m_arrRecencyKeys;
        arrCounts = m_arrRecencyCounts;
    }
    void GetRanking(std::vector<K>& arrKeys, std::vector<double>& arrScores)
    {
        CSingleLock lock(&m_cs, TRUE);
        arrKeys = m_arrRankingKeys;
        arrScores = m_arrRankingScores;
    }

private:
    int FindSlot(const K& key) const
    {
        for (UINT i = 0; i < m_nCapacity; ++i) {
            if (m_arrValues[i] != nullptr && !m_arrDetached[i] && m_arrSlotKeys[i] == key)
                return static_cast<int>(i);
        }
        return -1;
    }
    static int Position(const std::vector<K>& arrKeys, const K& key)
    {
        for (size_t i = 0; i < arrKeys.size(); ++i) {
            if (arrKeys[i] == key)
                return static_cast<int>(i);
        }
        return -1;
    }

    void RecordAccess(const K& key)
    {
        if (m_nRecencyLength == 0)
            return;
        int nFound = Position(m_arrRecencyKeys, key);
        size_t i = nFound >= 0 ? static_cast<size_t>(nFound) : m_nRecencyLength - 1;
        double dCount = nFound >= 0 ? m_arrRecencyCounts[i] + 1 : 1;
        for (; i > 0; --i) {
            m_arrRecencyKeys[i] = m_arrRecencyKeys[i - 1];
            m_arrRecencyCounts[i] = m_arrRecencyCounts[i - 1];
        }
        m_arrRecencyKeys[0] = key;
        m_arrRecencyCounts[0] = dCount;

        int nBelow = -1;
        int nRanked = -1;
        for (size_t k = 0; k < m_nRankingLength; ++k) {
            if (m_arrRankingKeys[k] == key) {
                nRanked = static_cast<int>(k);
                break;
            }
            if (nBelow < 0 && m_arrRankingScores[k] < dCount)
                nBelow = static_cast<int>(k);
        }
        if (nRanked >= 0) {
            size_t k = static_cast<size_t>(nRanked);
            double dScore = m_arrRankingScores[k] + 1;
            for (; k > 0 && !(m_arrRankingScores[k - 1] > dScore); --k) {
                m_arrRankingKeys[k] = m_arrRankingKeys[k - 1];
                m_arrRankingScores[k] = m_arrRankingScores[k - 1];
            }
            m_arrRankingKeys[k] = key;
            m_arrRankingScores[k] = dScore;
        } else if (nBelow >= 0) {
            for (size_t k = m_nRankingLength - 1; k > static_cast<size_t>(nBelow); --k) {
                m_arrRankingKeys[k] = m_arrRankingKeys[k - 1];
                m_arrRankingScores[k] = m_arrRankingScores[k - 1];
            }
            m_arrRankingKeys[static_cast<size_t>(nBelow)] = key;
            m_arrRankingScores[static_cast<size_t>(nBelow)] = dCount;
        }
        if (m_dDecayFactor != 1.0) {
            for (double& dScore : m_arrRankingScores)
                dScore *= m_dDecayFactor;
        }
    }

    void MoveTarget(const K& key)
    {
        int nRecency = Position(m_arrRecencyKeys, key);
        int nRanking = Position(m_arrRankingKeys, key);
        bool bRecencyLed = nRecency >= 0 && (nRanking < 0 || nRecency <= nRanking);
        bool bRankingLed = nRanking >= 0 && (nRecency < 0 || nRanking < nRecency);
        if (bRecencyLed && m_nTarget + 2 <= m_nCapacity)
            ++m_nTarget;
        else if (bRankingLed && m_nTarget >= 1)
            --m_nTarget;
    }

    // The slot for a new value in a full cache, or -1 when every value has two or more holders.
    int ChooseSlot() const
    {
        int nRecencyCandidate = -1, nRankingCandidate = -1;
        int nRecencyBest = -1, nRankingBest = -1;
        int nRecencyCount = 0, nRankingCount = 0;
        for (UINT i = 0; i < m_nCapacity; ++i) {
            bool bFree = m_arrUseCounts[i] <= 1;
            int nRecency = Position(m_arrRecencyKeys, m_arrSlotKeys[i]);
            int nRanking = Position(m_arrRankingKeys, m_arrSlotKeys[i]);
            if (nRecency < 0 && nRanking < 0) {
                if (bFree)
                    return static_cast<int>(i);
                continue;
            }
            if (nRanking >= 0 && (nRecency < 0 || nRanking < nRecency)) {
                ++nRankingCount;
                if (bFree && nRanking > nRankingBest) {
                    nRankingBest = nRanking;
                    nRankingCandidate = static_cast<int>(i);
                }
            } else {
                ++nRecencyCount;
                if (bFree && nRecency > nRecencyBest) {
                    nRecencyBest = nRecency;
                    nRecencyCandidate = static_cast<int>(i);
                }
            }
        }
        if (nRecencyCandidate < 0 || nRankingCandidate < 0)
            return nRecencyCandidate >= 0 ? nRecencyCandidate : nRankingCandidate;
        LONGLONG p = m_nTarget;
        LONGLONG c = m_nCapacity;
        return p - nRecencyCount < (c - p) - nRankingCount ? nRankingCandidate : nRecencyCandidate;
    }

    void Store(UINT nSlot, const K& key, V* pValue, bool bInUse)
    {
        // A value with one holder is left to it: its Release no longer finds it and destroys it.
        if (m_arrValues[nSlot] != nullptr && m_arrUseCounts[nSlot] == 0)
            delete m_arrValues[nSlot];
        m_arrValues[nSlot] = pValue;
        m_arrSlotKeys[nSlot] = key;
        m_arrUseCounts[nSlot] = bInUse ? 1 : 0;
        m_arrDetached[nSlot] = false;
    }

    void ClearSlot(UINT nSlot, bool bDestroy)
    {
        if (bDestroy)
            delete m_arrValues[nSlot];
        m_arrValues[nSlot] = nullptr;
        m_arrUseCounts[nSlot] = 0;
        m_arrDetached[nSlot] = false;
    }

    const UINT m_nCapacity;
    UINT m_nTarget;
    const size_t m_nRecencyLength;
    const size_t m_nRankingLength;
    std::vector<K> m_arrRecencyKeys;  // entry 0 is the most recent
    std::vector<double> m_arrRecencyCounts;
    std::vector<K> m_arrRankingKeys;  // in descending order of score
    std::vector<double> m_arrRankingScores;
    std::vector<V*> m_arrValues;  // owned; null for a free slot
    std::vector<K> m_arrSlotKeys;
    std::vector<int> m_arrUseCounts;
    // Removed while several holders read it: unreachable by key, destroyed by the last Release.
    std::vector<bool> m_arrDetached;
    CCriticalSection m_cs;
    const bool m_bAdaptive;
    const double m_dDecayFactor;
};
