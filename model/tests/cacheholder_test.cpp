#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "model/core/cacheholder.h"

namespace {

// A cached value that counts its destructions.
struct CValue {
    explicit CValue(int nKey, int* pDestroyed = nullptr) : m_nKey(nKey), m_pDestroyed(pDestroyed) {}
    ~CValue()
    {
        if (m_pDestroyed != nullptr)
            ++*m_pDestroyed;
    }
    int m_nKey;
    int* m_pDestroyed;
};

using CCache = CCacheHolder<int, CValue>;

// A request as the survey resources make it: Get, and on a miss Add without keeping the value.
bool Request(CCache& cache, int nKey)
{
    CValue* pValue = nullptr;
    if (cache.Get(nKey, pValue)) {
        EXPECT_EQ(nKey, pValue->m_nKey);
        cache.Release(nKey, pValue);
        return true;
    }
    pValue = new CValue(nKey);
    cache.Add(nKey, pValue, false);
    return false;
}

std::set<int> Resident(CCache& cache, const std::set<int>& setCandidates)
{
    std::set<int> setResident;
    for (int nKey : setCandidates) {
        CValue* pValue = nullptr;
        if (cache.Get(nKey, pValue)) {
            setResident.insert(nKey);
            cache.Release(nKey, pValue);
        }
    }
    return setResident;
}

}  // namespace

// Capacity 2, no ageing. Worked out from the replacement rule: the fifth request is the one where the
// frequency-led slot (key 1, ranked above its recency) gives way because the target fell to 0.
TEST(CacheHolder, ReplacementFollowsTheAccessTable)
{
    CCache cache(2, 1.0, true);
    struct {
        int nKey;
        bool bHit;
        std::set<int> setResident;  // after the request
        UINT nTarget;
    } const arrSteps[] = {
        {1, false, {1}, 1},    {2, false, {1, 2}, 1}, {1, true, {1, 2}, 1}, {3, false, {1, 3}, 1},
        {2, false, {2, 3}, 0}, {1, false, {1, 2}, 0}, {2, true, {1, 2}, 0}, {4, false, {2, 4}, 0},
    };
    int nStep = 0;
    for (const auto& step : arrSteps) {
        ++nStep;
        EXPECT_EQ(step.bHit, Request(cache, step.nKey)) << "step " << nStep;
        // Looking the keys up records accesses too, so compare on a twin cache replaying the same steps.
        CCache twin(2, 1.0, true);
        for (int i = 0; i < nStep; ++i)
            Request(twin, arrSteps[i].nKey);
        EXPECT_EQ(step.nTarget, twin.GetTarget()) << "step " << nStep;
        EXPECT_EQ(step.setResident, Resident(twin, {1, 2, 3, 4})) << "step " << nStep;
    }
    std::vector<int> arrKeys;
    std::vector<double> arrScores;
    CCache last(2, 1.0, true);
    for (const auto& step : arrSteps)
        Request(last, step.nKey);
    last.GetRanking(arrKeys, arrScores);
    EXPECT_EQ((std::vector<int>{2, 1, 3, 4}), arrKeys);
    EXPECT_EQ((std::vector<double>{3, 3, 1, 1}), arrScores);
    last.GetRecency(arrKeys, arrScores);
    EXPECT_EQ((std::vector<int>{4, 2, 1, 3}), arrKeys);
    EXPECT_EQ((std::vector<double>{1, 3, 3, 1}), arrScores);
}

TEST(CacheHolder, ScoresAgeUnlessTheFactorIsOne)
{
    for (auto [dFactor, dExpected] : {std::pair{1.0, 2.0}, {0.5, 0.75}}) {
        CCache cache(1, dFactor, true);
        Request(cache, 5);  // ranked with score 1, then aged
        Request(cache, 5);  // +1, then aged
        std::vector<int> arrKeys;
        std::vector<double> arrScores;
        cache.GetRanking(arrKeys, arrScores);
        EXPECT_EQ(5, arrKeys[0]);
        EXPECT_DOUBLE_EQ(dExpected, arrScores[0]) << dFactor;
        cache.GetRecency(arrKeys, arrScores);
        EXPECT_EQ(2.0, arrScores[0]);  // the recency count is never aged
    }
}

TEST(CacheHolder, CapacityOneReplacesUnlessLentTwice)
{
    int nDestroyed = 0;
    CCache cache(1, 0.9, true);
    EXPECT_EQ(0u, cache.GetTarget());
    CValue* pFirst = new CValue(1, &nDestroyed);
    cache.Add(1, pFirst, false);
    CValue* pOther = new CValue(2, &nDestroyed);
    cache.Add(2, pOther, false);
    EXPECT_EQ(1, nDestroyed);  // the first one made room

    CValue *pLent1 = nullptr, *pLent2 = nullptr;
    ASSERT_TRUE(cache.Get(2, pLent1));
    ASSERT_TRUE(cache.Get(2, pLent2));
    CValue* pThird = new CValue(3, &nDestroyed);
    cache.Add(3, pThird, false);  // every slot lent twice: the offer is dropped
    EXPECT_EQ(2, nDestroyed);
    EXPECT_EQ(nullptr, pThird);
    cache.Release(2, pLent1);
    cache.Release(2, pLent2);
    EXPECT_EQ(2, nDestroyed);
}

TEST(CacheHolder, LentValuesOutliveEvictionAndRemoval)
{
    int nDestroyed = 0;
    CCache cache(1, 0.9, true);
    CValue* pValue = new CValue(1, &nDestroyed);
    cache.Add(1, pValue, true);  // kept in use by the caller
    CValue* pNext = new CValue(2, &nDestroyed);
    cache.Add(2, pNext, false);  // evicts 1 while lent
    EXPECT_EQ(0, nDestroyed);
    EXPECT_EQ(1, pValue->m_nKey);
    cache.Release(1, pValue);  // the evicted value goes with its last holder
    EXPECT_EQ(1, nDestroyed);
    CValue* pCached = nullptr;
    ASSERT_TRUE(cache.Get(2, pCached));
    EXPECT_EQ(2, pCached->m_nKey);  // the slot's new value is untouched
    cache.Release(2, pCached);

    // Adding a key that is cached destroys the offer and nulls the pointer.
    CValue* pDuplicate = new CValue(2, &nDestroyed);
    cache.Add(2, pDuplicate, false);
    EXPECT_EQ(nullptr, pDuplicate);
    EXPECT_EQ(2, nDestroyed);

    // Removal while two holders read a value: it stays alive until the second one gives it back.
    CValue *pA = nullptr, *pB = nullptr;
    ASSERT_TRUE(cache.Get(2, pA));
    ASSERT_TRUE(cache.Get(2, pB));
    cache.RemoveIf([](const int& nKey, ULONGLONG nArg) { return static_cast<ULONGLONG>(nKey) == nArg; }, 2);
    EXPECT_FALSE(cache.Get(2, pCached));
    cache.Release(2, pA);
    EXPECT_EQ(2, nDestroyed);
    EXPECT_EQ(2, pB->m_nKey);
    cache.Release(2, pB);
    EXPECT_EQ(3, nDestroyed);

    // A removal that matches nothing changes nothing.
    CValue* pLast = new CValue(4, &nDestroyed);
    cache.Add(4, pLast, false);
    cache.RemoveIf([](const int& nKey, ULONGLONG nArg) { return static_cast<ULONGLONG>(nKey) == nArg; }, 9);
    EXPECT_TRUE(cache.Get(4, pCached));
    cache.Release(4, pCached);
}

TEST(CacheHolder, ValueLentTwiceIsNeverEvicted)
{
    CCache cache(2, 1.0, false);
    Request(cache, 1);
    Request(cache, 2);
    CValue *pLent1 = nullptr, *pLent2 = nullptr;
    // Key 2 lent twice cannot go; 1 is the only candidate whatever the histories say.
    ASSERT_TRUE(cache.Get(2, pLent1));
    ASSERT_TRUE(cache.Get(2, pLent2));
    Request(cache, 3);
    EXPECT_EQ((std::set<int>{2, 3}), Resident(cache, {1, 2, 3}));
    cache.Release(2, pLent1);
    cache.Release(2, pLent2);
    EXPECT_EQ(1u, cache.GetTarget());  // not adaptive: the target stays
}
