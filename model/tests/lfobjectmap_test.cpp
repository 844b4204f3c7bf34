/*
 * Exercises the registry that maps Ids to shared versions of objects, read and changed by several
 * threads. An object enters through Add; a change copies the stored version, alters the copy and
 * hands both to Replace, which swaps only if the old one is still stored. The first tests fix the
 * rules for queries, names, tokens and states, the later ones run racing writers and readers
 * against them. Validation can be slowed or parked through static switches in the item class,
 * which makes the overlap of threads repeatable. The registry of CRegItem is static too, so the
 * fixture clears it around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::U8;

// A kind with a run-time state: its Lock makes the state for a positive Id, as the server kinds do.
class CRegItemState : public CQelObjectState {
public:
    using CQelObjectState::CQelObjectState;
};

// The two switches at the end are static and act on every instance, so a test that sets one
// changes validation for all threads at once.
class CRegItem : public CQelObject, public CLFObjectMapClass<CRegItem, CRegItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CRegItem, CRegItem>::GetName;

    CRegItem() : CQelObject(SHORT(2)) {}
    CRegItem(LONG nId, const CString& strName, bool bDeleted = false) : CQelObject(SHORT(2))
    {
        m_nId = nId;
        m_strName = strName;
        m_bDeleted = bDeleted;
    }
    CRegItem(const CRegItem&) = default;

    void Lock() override
    {
        // Ids of 0 and below stay without a state; the test that adds negative Ids meets the
        // reports this leads to.
        if (m_nId > 0)
            SetObjectState(std::make_shared<CRegItemState>(m_nId));
        CQelObject::Lock();
    }
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override
    {
        // The pointer is read once into a local, so a test may clear s_pGate while this thread is
        // parked: the thread goes on using the gate it has already picked up.
        if (CGate* pGate = s_pGate.load())
            pGate->Pass();
        if (s_bYield.load())
            std::this_thread::yield();
        return CQelObject::ValidateAgainst(candidate, nError);
    }

    // Two halves written together: a reader that sees them differ saw a torn version.
    LONG m_nValueA = 0;
    LONG m_nValueB = 0;

    // Parks ValidateAgainst until opened, to show which locks a writer holds while it validates.
    struct CGate {
        std::mutex m_mtx;
        std::condition_variable m_cv;
        // Guarded by m_mtx, unlike m_bReached, which is atomic because a test polls it without
        // taking the mutex.
        bool m_bOpen = false;
        std::atomic<bool> m_bReached{false};
        void Pass()
        {
            // Set before the wait, so a test that sees it knows that the writer is inside its
            // validation and not merely on the way there.
            m_bReached = true;
            std::unique_lock<std::mutex> lock(m_mtx);
            // The condition is tested before sleeping, so a gate opened earlier lets the thread
            // straight through, and a spurious wake-up does not.
            m_cv.wait(lock, [this] { return m_bOpen; });
        }
        void Open()
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_bOpen = true;
            m_cv.notify_all();
        }
    };
    static inline std::atomic<CGate*> s_pGate{nullptr};
    // Makes validation slow, so that racing writers overlap in it.
    static inline std::atomic<bool> s_bYield{false};
};

// A kind without run-time state and without a binding, in a registry of its own.
class CRegPlain : public CQelObject {
public:
    CRegPlain(LONG nId, LPCTSTR pszName, bool bDeleted = false) : CQelObject(SHORT(12))
    {
        m_nId = nId;
        m_strName = pszName;
        m_bDeleted = bDeleted;
        // Set in the constructor, so the object is already marked as working without a shared
        // state when it is first added.
        m_bUseSharedState = false;
    }
};

namespace {

class CRegCheckApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    // Read at each call, so one test can try the same registry call with and without the checks.
    bool m_bCheck = true;
};

using CItems = CLFObjectMapClass<CRegItem, CRegItem>;

class RegistryTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CItems::EraseAll();
    }
    void TearDown() override
    {
        // Reset here and not at the end of the test that sets it, because a failing ASSERT leaves
        // the test body early and the slow validation would carry over to the next test.
        CRegItem::s_bYield = false;
        CItems::EraseAll();
        CAssertCounter::TearDown();
    }
    // Adds as the loaders do: with state creation.
    static std::shared_ptr<CRegItem> Put(LONG nId, const CString& strName, bool bDeleted = false)
    {
        // Returns the very instance that was stored, so tests can use it as the expected old
        // version for Replace and compare it by pointer.
        auto p = std::make_shared<CRegItem>(nId, strName, bDeleted);
        EXPECT_TRUE(CItems::Add(p, true)) << nId;
        return p;
    }
    static std::vector<LONG> Ids(bool bIncludeDeleted)
    {
        CList<LONG, LONG> list;
        CItems::GetIds(list, bIncludeDeleted);
        std::vector<LONG> vec;
        // GetNext returns the element at pos and moves pos on; it becomes null after the last one.
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
        return vec;
    }
    // Starts where the loop stands and leaves it at its end, so a loop has to be Reset before it
    // is read a second time.
    static std::vector<LONG> LoopIds(CLFObjectLoop<CRegItem>& loop)
    {
        std::vector<LONG> vec;
        while (loop.HasNext()) vec.push_back(loop.GetNextId());
        return vec;
    }

    CRegCheckApp m_app;
};

TEST_F(RegistryTest, QueriesByIdOverTheFourConditionsOfAnId)
{
    CLFObjectMap<CRegItem>& reg = CItems::GetRegistry();
    EXPECT_EQ(0, reg.GetCount());
    EXPECT_TRUE(reg.IsEmpty());
    EXPECT_EQ(nullptr, reg.Lookup(1));

    Put(1, u"live");
    Put(2, u"gone", true);
    // Held until the end of the test to show that a version outlives its entry.
    auto pLive = reg.Lookup(1);
    auto pGone = reg.Lookup(2);
    // An entry without object: a Replace of an Id that was never stored leaves one.
    EXPECT_FALSE(reg.Replace(std::make_shared<CRegItem>(3, u"x"), std::make_shared<CRegItem>(3, u"x")));

    // Id 3 is the odd one: no object can be found, yet the Id is not free, because the refused
    // Replace left an entry for it. Id 2 shows that a deleted object is still found and contained,
    // only not active.
    const struct {
        LONG nId;
        bool bLookup, bContains, bActive, bFree;
    } s_cases[] = {{1, true, true, true, false}, {2, true, true, false, false}, {3, false, false, false, false},
                   {4, false, false, false, true}};
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.bLookup, reg.Lookup(c.nId) != nullptr) << c.nId;
        EXPECT_EQ(c.bContains, CItems::Exists(c.nId)) << c.nId;
        EXPECT_EQ(c.bActive, CItems::ExistsNotDeleted(c.nId)) << c.nId;
        EXPECT_EQ(c.bFree, CItems::IsIdFree(c.nId)) << c.nId;
    }
    EXPECT_EQ(3, reg.GetCount());
    // GetIds with deleted entries included lists the entry without object as well, while the loop
    // below leaves Id 3 out.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Ids(true));
    EXPECT_EQ((std::vector<LONG>{1}), Ids(false));
    CLFObjectLoop<CRegItem> all(reg, true);
    EXPECT_EQ((std::vector<LONG>{1, 2}), LoopIds(all));

    EXPECT_EQ("gone", CItems::GetName(2, false).ToUtf8());
    // With the flag set, the name of a deleted object is withheld; the live object below still
    // gives its name.
    EXPECT_EQ("", CItems::GetName(2, true).ToUtf8());
    EXPECT_EQ("", CItems::GetName(3, false).ToUtf8());
    EXPECT_EQ("live", CItems::GetName(1, true).ToUtf8());

    // A version handed out stays valid and unchanged after its entry went.
    EXPECT_TRUE(CItems::Erase(1));
    // Erase answers true for an Id that is already gone. Remove counts instead: 0 for Id 1, and 1
    // for the entry of Id 3 although it has no object, which leaves only Id 2.
    EXPECT_TRUE(CItems::Erase(1));
    EXPECT_EQ("live", pLive->GetName().ToUtf8());
    EXPECT_EQ(0, CItems::Remove(1));
    EXPECT_EQ(1, CItems::Remove(3));
    EXPECT_EQ(1, reg.GetCount());
}

TEST_F(RegistryTest, AddRefusesAStoredIdOnlyInACheckBuild)
{
    Put(5, u"first");
    // The names differ, so the refusal can only come from the Id.
    auto pSecond = std::make_shared<CRegItem>(5, u"second");
    m_app.m_bCheck = true;
    EXPECT_FALSE(CItems::Add(pSecond, true));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (ID: 5, ObjectType: RegItem) already in map!", m_app.Errors()[0]);
    EXPECT_EQ("first", CItems::GetObject(5)->GetName().ToUtf8());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);

    // Unchecked, the same call replaces the entry.
    m_app.m_bCheck = false;
    EXPECT_TRUE(CItems::Add(pSecond, true));
    EXPECT_EQ("second", CItems::GetObject(5)->GetName().ToUtf8());
    EXPECT_EQ(1u, m_app.Errors().size());
    EXPECT_FALSE(CItems::Add(nullptr, true));
}

TEST_F(RegistryTest, AddChecksStateRequestsAndSharingButStoresAnyway)
{
    // State creation gives token and state, the state owned by the new Id.
    auto p7 = Put(7, u"seven");
    EXPECT_TRUE(p7->IsLocked());
    EXPECT_TRUE(p7->OwnsState());
    EXPECT_TRUE(m_app.Errors().empty());

    // Without state creation and without token: reported, stored.
    auto pBare = std::make_shared<CRegItem>(8, u"bare");
    EXPECT_TRUE(CItems::Add(pBare, false));
    // A copy of a stored object under another Id shares its token and state: reported, stored.
    auto pCopy = std::make_shared<CRegItem>(*p7);
    // The copy constructor took over token and state of p7, and a new Id does not part them.
    pCopy->SetId(9);
    pCopy->SetName(u"copy");
    EXPECT_TRUE(CItems::Add(pCopy, false));
    // The same instance again under a second key (Replace keeps the key of the version it replaces).
    auto pSame = std::make_shared<CRegItem>(*p7);
    pSame->SetName(u"renamed");
    ASSERT_TRUE(CItems::Replace(p7, pSame));
    // The entry keeps key 7 while its object now calls itself 10, which is what the next Add runs
    // into.
    pSame->SetId(10);  // a stored version must not be changed; done here only to make the finding
    EXPECT_TRUE(CItems::Add(pSame, false));

    // In the order of the Add calls, with two findings for the last one. The instance is already
    // stored under key 7, hence the different ID; the copy under 9 still holds the same state,
    // hence the other ID 9.
    std::vector<std::string> expected = {
        "Object (Type: RegItem, ID:8) requested no state creation while no state exists!",
        "Object (Type: RegItem, ID:9) seems to share state with other object (Other ID: 7)",
        "Object (Type: RegItem, ID:10) was already in our global object map with different ID!",
        "Object (Type: RegItem, ID:10) seems to share state with other object (Other ID: 9)",
    };
    EXPECT_EQ(expected, m_app.Errors());
    // Each finding was only reported; all four keys are in the map.
    EXPECT_EQ((std::vector<LONG>{7, 8, 9, 10}), Ids(true));

    // A locked object that owns its state, added with state creation again: its Lock then offers a
    // second state, which the object refuses.
    CItems::EraseAll();
    auto pOwner = std::make_shared<CRegItem>(*p7);
    // Kept to show that the object still has its first state after the second one was offered.
    auto pState = pOwner->GetState();
    EXPECT_TRUE(CItems::Add(pOwner, true));
    EXPECT_EQ(pState, pOwner->GetState());
    // One call gives two messages: first the registry's finding, then the refusal by the object
    // itself when its Lock offers a new state.
    expected.push_back("Object (Type: RegItem, ID:7) requested state creation while it already exists!");
    expected.push_back("SetObjectState: Object (ID: 7, ObjectType: 2) tried to reset a state while we already have a "
                       "valid state. Extra info requested Parent ID (7), current Parent ID (7)");
    EXPECT_EQ(expected, m_app.Errors());
}

TEST_F(RegistryTest, NameLookupIgnoresCaseWhileUniquenessIsExact)
{
    struct CCase {
        std::vector<CRegItem> items;
        const char16_t* pszQuery;
        LONG nExpected;  // 0: nothing
    };
    // The results fit a walk in ascending Id order that stops at the first live bearer and
    // otherwise keeps the last deleted one: live 7 wins over deleted 3, deleted 9 over deleted 4,
    // live 5 over live 8. An empty name finds nothing. Case is matched letter by letter, so Ä
    // finds ä, but ß does not find SS.
    const CCase s_cases[] = {
        {{{3, u"Sales", true}, {7, u"SALES"}}, u"sales", 7},
        {{{4, u"Night", true}, {9, u"Night", true}}, u"Night", 9},
        {{{5, u"Twin"}, {8, u"twin"}}, u"TWIN", 5},
        {{{5, u"Alpha", true}, {9, u"ALPHA"}}, u"alpha", 9},
        {{{1, u""}}, u"", 0},
        {{{1, u"Straße"}}, u"STRASSE", 0},
        {{{1, u"Ärger"}}, u"äRGER", 1},
    };
    for (const CCase& c : s_cases) {
        CItems::EraseAll();
        // The rows hold only patterns; Put builds a new object from each, so no state is shared
        // between rows.
        for (const CRegItem& item : c.items) Put(item.GetId(), item.GetName(), item.IsDeleted());
        auto p = CItems::GetObjectByName(c.pszQuery);
        EXPECT_EQ(c.nExpected, p ? p->GetId() : 0) << CString(c.pszQuery).ToUtf8();
    }

    CItems::EraseAll();
    Put(5, u"Alpha");
    // Another case is another name; the same name on another Id clashes (601); a deleted bearer does not.
    EXPECT_TRUE(CItems::Add(std::make_shared<CRegItem>(6, u"alpha"), true));
    EXPECT_FALSE(CItems::Add(std::make_shared<CRegItem>(7, u"Alpha"), true));
    // The refused add must not leave an entry behind.
    EXPECT_TRUE(CItems::IsIdFree(7));
    Put(8, u"Beta", true);
    EXPECT_TRUE(CItems::Add(std::make_shared<CRegItem>(9, u"Beta"), true));
    // Starts at a value that neither call below leaves, so both the 601 and the 0 are seen to be
    // written by ValidateObject.
    int nError = -1;
    // True means that a clash was found, not that the object is valid. The same name under Id 5 is
    // no clash, because Id 5 is its bearer.
    EXPECT_TRUE(CItems::ValidateObject(CRegItem(12, u"Alpha"), nError));
    EXPECT_EQ(601, nError);
    EXPECT_FALSE(CItems::ValidateObject(CRegItem(5, u"Alpha"), nError));
    EXPECT_EQ(0, nError);

    // The given Id is left out of the search: Alpha belongs to 5, so it is used by another from
    // the view of 6 but not from that of 5.
    EXPECT_FALSE(CItems::IsNameUsedByOther(u"Alpha", 5));
    EXPECT_TRUE(CItems::IsNameUsedByOther(u"Alpha", 6));
    EXPECT_FALSE(CItems::IsNameUsedByOther(u"ALPHA", 6));
    EXPECT_FALSE(CItems::IsNameUsedByOther(u"Beta", 9));  // the other bearer is deleted
    EXPECT_TRUE(CItems::IsNameUsed(u"Beta"));
    EXPECT_FALSE(CItems::IsNameUsed(u"BETA"));

    EXPECT_EQ("Gamma", CItems::GetUniqueName(u"Gamma").ToUtf8());
    CItems::EraseAll();
    Put(1, u"Alpha", true);
    // Here a deleted bearer does count: only the deleted Id 1 has the name, and still a number is
    // added.
    EXPECT_EQ("Alpha (2)", CItems::GetUniqueName(u"Alpha").ToUtf8());
    Put(2, u"Alpha (2)");
    Put(3, u"Alpha (3)");
    Put(5, u"Alpha (5)");
    // Numbers are tried upwards from 2 and the first gap is taken: 2 and 3 are in use, so 4 is the
    // answer and the 5 does not matter.
    EXPECT_EQ("Alpha (4)", CItems::GetUniqueName(u"Alpha").ToUtf8());
    // A number already in the name is not counted up; the whole text is treated as the name and
    // gets its own suffix.
    EXPECT_EQ("Alpha (2) (2)", CItems::GetUniqueName(u"Alpha (2)").ToUtf8());
}

TEST_F(RegistryTest, ListsAscendByIdAfterConcurrentAdds)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Seeded with the thread number, so each thread's insertion order is the same in every
            // run of one build.
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<LONG> ids;
            // The remainder t keeps the threads' Ids apart, so no add can meet a taken Id. With 6
            // threads of 60 the values run without a gap from -100 (i=0, t=0) to 259 (i=59, t=5),
            // which also puts negative Ids and 0 into the ordering.
            for (int i = 0; i < kPerThread; ++i) ids.push_back(static_cast<LONG>(i * kThreads + t) - 100);
            std::shuffle(ids.begin(), ids.end(), rng);
            for (LONG nId : ids) {
                CString strName;
                strName.Format(u"n%ld", nId);
                EXPECT_TRUE(CItems::Add(std::make_shared<CRegItem>(nId, strName), true));
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<LONG> ids = Ids(false);
    ASSERT_EQ(size_t(kThreads * kPerThread), ids.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(-100, ids.front());
    CItems::Loop loop(false);
    // The loop must give the same Ids in the same order as the list.
    EXPECT_EQ(ids, LoopIds(loop));
    // Objects of Id 0 and below get no state, so in a check build they seem to share one (both none).
    for (const std::string& str : m_app.Errors())
        EXPECT_NE(std::string::npos, str.find("seems to share state")) << str;
}

TEST_F(RegistryTest, ReplaceIsACompareAndExchangeOfTheVersion)
{
    auto pStored = Put(1, u"one");
    auto pOld = CItems::GetObject(1);
    // Both copies start from the same stored version, as two editors working at the same time
    // would have it.
    auto pA = std::make_shared<CRegItem>(*pOld);
    auto pB = std::make_shared<CRegItem>(*pOld);
    pA->m_nValueA = 1;
    pB->m_nValueA = 2;
    EXPECT_TRUE(CItems::Replace(pOld, pA));
    // B started from the same version, which is no longer stored.
    EXPECT_FALSE(CItems::Replace(pOld, pB));
    // B was refused, so the value is A's 1 and not 2: the second writer cannot silently overwrite
    // the first.
    EXPECT_EQ(1, CItems::GetObject(1)->m_nValueA);
    // An equal but distinct object is not the stored version either.
    EXPECT_FALSE(CItems::Replace(std::make_shared<CRegItem>(*pA), pB));
    EXPECT_TRUE(m_app.Errors().empty());

    // A renaming to another object's name is refused before any swap.
    Put(2, u"two");
    auto pRename = std::make_shared<CRegItem>(*pA);
    pRename->SetName(u"two");
    EXPECT_FALSE(CItems::Replace(pA, pRename));
    // Compared by pointer: the refused renaming left the stored version itself in place, not an
    // equal one.
    EXPECT_EQ(pA, CItems::GetObject(1));

    // A new object that is no version of the stored one: reported, swapped all the same.
    auto pStranger = std::make_shared<CRegItem>(1, u"one");
    EXPECT_TRUE(CItems::Replace(pA, pStranger));
    EXPECT_EQ("Object (Type: RegItem, ID:1) replace failed because state change detected!", m_app.Errors().back());
    EXPECT_FALSE(CItems::Replace(nullptr, pStranger));
    EXPECT_FALSE(CItems::Replace(pStranger, nullptr));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

// Two editors rename two different objects to one name at the same moment: the name check and the swap
// are one step, so exactly one of them gets the name.
TEST_F(RegistryTest, RacingRenamesToOneNameLetOnlyOneThrough)
{
    // The yield widens the gap between name check and swap; if the two were separate steps, both
    // threads could pass the check in that gap.
    CRegItem::s_bYield = true;
    for (int nRound = 0; nRound < 200; ++nRound) {
        CItems::EraseAll();
        // Rebuilt in each round, since the round before left one object renamed. Id 3 takes no
        // part in the race.
        std::shared_ptr<CRegItem> vecStored[] = {Put(1, u"one"), Put(2, u"two"), Put(3, u"three")};
        std::atomic<int> nReady{0};
        auto rename = [&nReady](std::shared_ptr<CRegItem> pStored) {
            auto pRenamed = std::make_shared<CRegItem>(*pStored);
            pRenamed->SetName(u"same");
            // Each thread announces itself and waits for the other, so both enter Replace at
            // nearly the same time.
            ++nReady;
            while (nReady.load() < 2) std::this_thread::yield();
            return CItems::Replace(pStored, pRenamed);
        };
        std::future<bool> first = std::async(std::launch::async, rename, vecStored[0]);
        std::future<bool> second = std::async(std::launch::async, rename, vecStored[1]);
        // The two threads replace different Ids, so the comparison of versions would let both
        // through; only the name check can refuse one.
        const int nWon = (first.get() ? 1 : 0) + (second.get() ? 1 : 0);
        ASSERT_EQ(1, nWon) << "round " << nRound;
        CItems::Loop loop(false);
        int nSame = 0;
        while (loop.HasNext()) nSame += loop.GetNext()->GetName() == u"same" ? 1 : 0;
        // Checks the stored objects too, so that an answer of false really means that the new name
        // was not stored.
        ASSERT_EQ(1, nSame) << "round " << nRound;
    }
}

TEST_F(RegistryTest, ConcurrentEditorsLoseNoUpdate)
{
    Put(1, u"counter");
    constexpr int kThreads = 6;
    constexpr int kEdits = 300;
    std::atomic<int> nFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEdits; ++i) {
                for (;;) {
                    // Read again in every attempt: a copy of the old version would be refused each
                    // time, and its count would miss the other threads' steps.
                    auto pCurrent = CItems::GetObject(1);
                    auto pCopy = std::make_shared<CRegItem>(*pCurrent);
                    ++pCopy->m_nValueA;
                    ++pCopy->m_nValueB;
                    if (CItems::Replace(pCurrent, pCopy))
                        break;
                    ++nFailures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    auto pFinal = CItems::GetObject(1);
    // 6 threads with 300 edits give 1800 however many attempts failed, because a refused attempt
    // stores nothing and is repeated.
    EXPECT_EQ(kThreads * kEdits, pFinal->m_nValueA);
    EXPECT_EQ(pFinal->m_nValueA, pFinal->m_nValueB);
    EXPECT_TRUE(m_app.Errors().empty());  // every copy was a version of what it replaced
}

TEST_F(RegistryTest, SnapshotLoopIgnoresLaterChanges)
{
    Put(1, u"a");
    Put(2, u"b", true);
    Put(3, u"c");
    CItems::Loop live(false);
    CItems::Loop all(true);
    // Fetched before the changes, as it is the version Replace must find stored.
    auto pOld3 = CItems::GetObject(3);

    Put(4, u"d");
    CItems::Erase(1);
    auto pNew3 = std::make_shared<CRegItem>(*pOld3);
    pNew3->SetName(u"c2");
    ASSERT_TRUE(CItems::Replace(pOld3, pNew3));

    std::vector<std::string> names;
    while (live.HasNext()) names.push_back(live.GetNext()->GetName().ToUtf8());
    // The loop was filled before the changes: it still gives the erased Id 1 and the old name of
    // Id 3, and knows nothing of Id 4.
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), names);
    // Rewinds the same snapshot and does not take a new one, so the Ids are still 1 and 3.
    live.Reset();
    EXPECT_EQ((std::vector<LONG>{1, 3}), LoopIds(live));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), LoopIds(all));
    CItems::Loop fresh(false);
    // A loop made now sees the changes: 1 is gone, 2 is left out as deleted, and 4 has been added.
    EXPECT_EQ((std::vector<LONG>{3, 4}), LoopIds(fresh));

    // The read above left the loop at its end.
    fresh.Reset();
    fresh.Sort([](const auto& a, const auto& b) { return a->GetId() > b->GetId(); });
    EXPECT_EQ((std::vector<LONG>{4, 3}), LoopIds(fresh));
    CItems::EraseAll();
    CItems::Loop empty(true);
    EXPECT_FALSE(empty.HasNext());
    // Sorting a loop without elements must do no harm and leave it empty.
    empty.Sort([](const auto&, const auto&) { return false; });
    EXPECT_FALSE(empty.HasNext());
}

TEST_F(RegistryTest, GetObjectCreatesOnRequestOnly)
{
    EXPECT_EQ(nullptr, CItems::GetObject(42));
    // The plain query before this must not leave an entry behind, or the Id would no longer be
    // free.
    EXPECT_TRUE(CItems::IsIdFree(42));
    // With the flag set, a missing object is made and stored complete with lock and state. The
    // second call finds it and returns the same instance, so the count stays at 1.
    auto p = CItems::GetObject(42, true);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(42, p->GetId());
    EXPECT_TRUE(p->IsLocked());
    EXPECT_TRUE(p->OwnsState());
    EXPECT_EQ(p, CItems::GetObject(42, true));
    EXPECT_EQ(1, CItems::GetRegistry().GetCount());
    EXPECT_TRUE(m_app.Errors().empty());
}

TEST_F(RegistryTest, KindWithoutStateFollowsTheSameRules)
{
    // A local registry, apart from the static one of CRegItem and gone at the end of the test.
    CLFObjectMap<CRegPlain> reg;
    auto p1 = std::make_shared<CRegPlain>(1, u"Disk full");
    EXPECT_TRUE(reg.Add(p1, true));
    // Compared with an object that was never stored, this shows that Add gave p1 a token even
    // though it has no state.
    EXPECT_TRUE(p1->HasOtherToken(CRegPlain(0, u"")));
    EXPECT_FALSE(p1->IsLocked());  // a stored Id without state is never IsLocked
    EXPECT_FALSE(reg.Add(std::make_shared<CRegPlain>(2, u"Disk full"), true));
    auto pCopy = std::make_shared<CRegPlain>(*p1);
    pCopy->SetId(3);
    pCopy->SetName(u"Other");
    // Without states it is the copied token that makes the two objects seem to share; as with the
    // other kind, this is reported and the object stored.
    EXPECT_TRUE(reg.Add(pCopy, false));
    std::vector<std::string> expected = {
        "Object (Type: RegPlain, ID:3) requested no state creation while no state exists!",
        "Object (Type: RegPlain, ID:3) seems to share state with other object (Other ID: 1)",
    };
    EXPECT_EQ(expected, m_app.Errors());
    EXPECT_EQ(2, reg.GetCount());
}

// A Replace validates a new name while it holds the writer side (so that no other writer can store the
// name meanwhile): readers pass while it validates, other writers wait for it.
TEST_F(RegistryTest, ReadersPassWhileAReplaceValidates)
{
    auto pStored = Put(1, u"one");
    Put(2, u"two");
    CRegItem::CGate gate;
    auto pRenamed = std::make_shared<CRegItem>(*pStored);
    pRenamed->SetName(u"uno");
    // Set only after both Puts: Add validates as well, and an open switch would park the test's
    // own thread with no one left to open the gate.
    CRegItem::s_pGate = &gate;
    std::future<bool> replaced = std::async(std::launch::async, [&] { return CItems::Replace(pStored, pRenamed); });
    while (!gate.m_bReached) std::this_thread::yield();
    // Cleared once the writer is parked, so that no other validation stops at the gate.
    CRegItem::s_pGate = nullptr;

    // The writer is parked inside its validation.
    std::future<void> readers = std::async(std::launch::async, [] {
        // Until the writer is let go, readers get the old version with its old name.
        EXPECT_EQ("one", CItems::GetObject(1)->GetName().ToUtf8());
        EXPECT_NE(nullptr, CItems::GetObjectByName(u"TWO"));
        CItems::Loop loop(true);
        EXPECT_EQ(2, loop.GetCount());
    });
    // The ten seconds are only an upper limit. The check must not leave the test early: the future
    // of a std::async call waits in its destructor, and the parked writer would never end with the
    // gate still closed.
    EXPECT_EQ(std::future_status::ready, readers.wait_for(std::chrono::seconds(10)));
    std::future<int> removed = std::async(std::launch::async, [] { return CItems::Remove(2); });
    // Here the timeout is the expected result: Remove has to be still waiting for the parked
    // writer after 50 ms.
    EXPECT_EQ(std::future_status::timeout, removed.wait_for(std::chrono::milliseconds(50)));
    // Must come before the get calls, since both other threads depend on the gate.
    gate.Open();
    EXPECT_TRUE(replaced.get());
    EXPECT_EQ(1, removed.get());
    readers.get();
    EXPECT_EQ("uno", CItems::GetObject(1)->GetName().ToUtf8());
}

// Add validates while it holds the writer side: other writers wait for it, readers do not.
TEST_F(RegistryTest, ReadersPassWhileAnAddValidates)
{
    Put(1, u"one");
    Put(2, u"two");
    CRegItem::CGate gate;
    // Set after the two Puts for the same reason as in the test above: they would stop at the gate
    // themselves.
    CRegItem::s_pGate = &gate;
    std::future<bool> added =
        std::async(std::launch::async, [] { return CItems::Add(std::make_shared<CRegItem>(3, u"three"), true); });
    while (!gate.m_bReached) std::this_thread::yield();
    CRegItem::s_pGate = nullptr;

    std::future<void> readers = std::async(std::launch::async, [] {
        EXPECT_EQ("one", CItems::GetObject(1)->GetName().ToUtf8());
        EXPECT_NE(nullptr, CItems::GetObjectByName(u"two"));
        // Until its validation has ended, the new object leaves no trace: Id 3 is free and the
        // loop counts two objects.
        EXPECT_TRUE(CItems::IsIdFree(3));
        CItems::Loop loop(true);
        EXPECT_EQ(2, loop.GetCount());
    });
    EXPECT_EQ(std::future_status::ready, readers.wait_for(std::chrono::seconds(10)));
    std::future<int> removed = std::async(std::launch::async, [] { return CItems::Remove(2); });
    EXPECT_EQ(std::future_status::timeout, removed.wait_for(std::chrono::milliseconds(50)));
    gate.Open();
    EXPECT_TRUE(added.get());
    EXPECT_EQ(1, removed.get());
    readers.get();
    // Both writers got through once the gate was open: 3 was added and 2 removed.
    EXPECT_EQ((std::vector<LONG>{1, 3}), Ids(true));
}

TEST_F(RegistryTest, ReadersSeeWholeVersionsWhileAWriterReplaces)
{
    for (LONG n = 1; n <= 16; ++n) {
        CString strName;
        strName.Format(u"item%ld", n);
        Put(n, strName);
    }
    std::atomic<bool> bStop{false};
    std::atomic<long long> nReads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            // Each reader starts at another Id, so the four are spread over the map.
            LONG nId = 1 + t;
            while (!bStop) {
                auto p = CItems::GetObject(nId);
                // A failure here ends only this thread's function, not the test.
                ASSERT_NE(nullptr, p);
                EXPECT_EQ(p->m_nValueA, p->m_nValueB);
                EXPECT_NE(nullptr, CItems::GetObjectByName(p->GetName()));
                // Runs through 1 to 16 and round again: 16 % 16 + 1 = 1.
                nId = nId % 16 + 1;
                ++nReads;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        LONG nId = i % 16 + 1;
        auto pCurrent = CItems::GetObject(nId);
        auto pNew = std::make_shared<CRegItem>(*pCurrent);
        // Both halves are set on the private copy before Replace makes it visible, so a reader can
        // see only equal halves.
        pNew->m_nValueA = pNew->m_nValueB = i;
        // This is the only writer, so the version just read is still the stored one and no retry
        // is needed.
        EXPECT_TRUE(CItems::Replace(pCurrent, pNew));
    }
    bStop = true;
    for (auto& t : readers) t.join();
    EXPECT_GT(nReads.load(), 0);
}

TEST_F(RegistryTest, EditFailureReportNamesClassCopyAndStack)
{
    CString strMessage = u"Save of an new object failed! Continuing as is!";
    // A null text stands for a missing working copy and gives the NOTHING line.
    lfobjectmap::ReportEditFailure(strMessage, typeid(CRegItem), nullptr);
    CString strText = u"tp=1";
    CString strSecond = u"Saving of an object repeatedly failed!";
    lfobjectmap::ReportEditFailure(strSecond, typeid(CRegItem), &strText);
    ASSERT_EQ(2u, m_app.Errors().size());
    const std::string strFirst = m_app.Errors()[0];
    EXPECT_EQ(0u, strFirst.find("Save of an new object failed! Continuing as is!\n\tClass: RegItem\n\t(*this)."
                                "ToString(): NOTHING (*this == NULL)\n\tStack Trace:\n\t\t"))
        << strFirst;
    EXPECT_EQ('\n', strFirst.back());
    size_t nFrames = 0;
    // Counts the stack frames: only their lines start with two tabs, the headings have one. The
    // trace must hold between 1 and 10 of them.
    for (size_t n = strFirst.find("\n\t\t"); n != std::string::npos; n = strFirst.find("\n\t\t", n + 1)) ++nFrames;
    EXPECT_GE(nFrames, 1u);
    EXPECT_LE(nFrames, 10u);
    EXPECT_NE(std::string::npos, m_app.Errors()[1].find("(*this).ToString(): tp=1\n"));
    // The caller's string was completed in place with the same text that was logged.
    EXPECT_EQ(m_app.Errors()[0], U8(strMessage));
}

// Insertions and removals change the map's structure under readers that walk it and search it: every
// read must see a whole map (the sanitizer build catches a walk over a freed node).
TEST_F(RegistryTest, ReadersSeeAWholeMapWhileAWriterAddsAndRemoves)
{
    for (LONG n = 1; n <= 8; ++n) {
        CString strName;
        strName.Format(u"stable%ld", n);
        // The fixed objects have the Ids 100 to 800 and the changing ones 1 to 97, so the writer
        // never touches a multiple of 100.
        Put(n * 100, strName);
    }
    std::atomic<bool> bStop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            while (!bStop) {
                EXPECT_NE(nullptr, CItems::GetObject(100 * (1 + t)));
                CItems::Loop loop(true);
                // Lower than any Id in use, so the first comparison holds; after that each Id must
                // be greater than the one before.
                LONG nLast = INT32_MIN;
                int nStable = 0;
                while (loop.HasNext()) {
                    LONG nId = loop.GetNextId();
                    EXPECT_LT(nLast, nId);
                    nLast = nId;
                    nStable += nId % 100 == 0 ? 1 : 0;
                }
                // However the other entries change during the walk, every loop must show all eight
                // fixed objects.
                EXPECT_EQ(8, nStable);
            }
        });
    }
    for (int i = 0; i < 3000; ++i) {
        LONG nId = 1 + i % 97;
        // With a single writer nothing can change between this question and the Add or Remove that
        // follows. Each Id alternates: the first 97 rounds add, the next 97 remove again.
        if (!CItems::Exists(nId)) {
            CString strName;
            // Named after the round and not the Id, so no name comes twice and no add is refused
            // for a clash.
            strName.Format(u"churn%d", i);
            EXPECT_TRUE(CItems::Add(std::make_shared<CRegItem>(nId, strName), true));
        } else {
            EXPECT_EQ(1, CItems::Remove(nId));
        }
    }
    bStop = true;
    for (auto& t : readers) t.join();
}

}  // namespace
