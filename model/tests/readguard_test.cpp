// Borrowed reads: a version found inside a read guard stays valid until the guard closes, however the
// registry changes meanwhile; what no open guard can reach any more is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "model/registry/readguard.h"
#include "testapp.h"

// Counts its destructions, so a test sees when the registry's reference really goes.
class CGuardItem : public CQelObject, public CLFObjectMapClass<CGuardItem, CGuardItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CGuardItem, CGuardItem>::GetName;

    CGuardItem() : CQelObject(SHORT(2)) {}
    CGuardItem(LONG nId, const CString& strName) : CQelObject(SHORT(2))
    {
        m_nId = nId;
        m_strName = strName;
    }
    CGuardItem(const CGuardItem&) = default;
    ~CGuardItem() override { ++s_nDestroyed; }
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }

    // Written together: a reader that sees them differ saw a torn or freed version.
    LONG m_nValueA = 0;
    LONG m_nValueB = 0;
    static inline std::atomic<int> s_nDestroyed{0};
};

namespace {

using lfobjectmap::CReadGuard;

class ReadGuardTest : public testing::Test {
protected:
    void SetUp() override { CGuardItem::EraseAll(); }
    void TearDown() override
    {
        CGuardItem::EraseAll();
        lfobjectmap::CollectRetired();
    }
    static void Put(LONG nId, const CString& strName)
    {
        ASSERT_TRUE(CGuardItem::Add(std::make_shared<CGuardItem>(nId, strName), true));
    }
    static void Rename(LONG nId, const char16_t* pszName)
    {
        auto pCurrent = CGuardItem::GetObject(nId);
        auto pNew = std::make_shared<CGuardItem>(*pCurrent);
        pNew->SetName(pszName);
        ASSERT_TRUE(CGuardItem::Replace(pCurrent, pNew));
    }

    CTestSharedApp m_app;
};

TEST_F(ReadGuardTest, GuardsNestAndBorrowedReadsAnswerAsLookups)
{
    Put(1, u"one");
    EXPECT_FALSE(CReadGuard::IsHeld());
    {
        CReadGuard outer;
        {
            CReadGuard inner;
            EXPECT_TRUE(CReadGuard::IsHeld());
        }
        EXPECT_TRUE(CReadGuard::IsHeld());
        EXPECT_EQ(CGuardItem::GetObject(1).get(), CGuardItem::Borrow(1));
        EXPECT_EQ(nullptr, CGuardItem::Borrow(2));
    }
    EXPECT_FALSE(CReadGuard::IsHeld());
}

// Another thread holds a borrowed version while the registry replaces and then erases it: the version
// lives until that thread's guard closes, and goes as soon as nothing can reach it.
TEST_F(ReadGuardTest, AVersionIsFreedOnlyAfterTheGuardsThatMayHoldItClose)
{
    Put(1, u"one");
    lfobjectmap::CollectRetired();
    const int nBefore = CGuardItem::s_nDestroyed;
    std::promise<void> borrowed, changed;
    std::future<void> changedFuture = changed.get_future();
    std::future<void> reader = std::async(std::launch::async, [&] {
        CReadGuard guard;
        const CGuardItem* pItem = CGuardItem::Borrow(1);
        ASSERT_NE(nullptr, pItem);
        borrowed.set_value();
        changedFuture.wait();
        // Replaced and erased meanwhile, still whole (the sanitizer build catches a read of freed memory).
        EXPECT_EQ("one", pItem->GetName().ToUtf8());
        EXPECT_EQ(nullptr, CGuardItem::Borrow(1));
    });
    borrowed.get_future().wait();
    Rename(1, u"uno");
    EXPECT_TRUE(CGuardItem::Erase(1));
    EXPECT_EQ(nBefore, CGuardItem::s_nDestroyed);
    EXPECT_LE(1u, lfobjectmap::GetRetiredCount());
    changed.set_value();
    reader.get();
    lfobjectmap::CollectRetired();
    EXPECT_EQ(nBefore + 2, CGuardItem::s_nDestroyed);

    // Nobody reading: a removed version goes at once.
    Put(2, u"two");
    EXPECT_TRUE(CGuardItem::Erase(2));
    EXPECT_EQ(nBefore + 3, CGuardItem::s_nDestroyed);
}

// A reader that holds its guard through many changes keeps every version they replaced; once it has
// closed, the writer's further changes free them all within a batch, and then each one at once again.
TEST_F(ReadGuardTest, VersionsKeptByALongGuardGoWithTheWritersNextBatch)
{
    Put(1, u"one");
    lfobjectmap::CollectRetired();
    const int nBefore = CGuardItem::s_nDestroyed;
    std::promise<void> opened, done;
    std::future<void> doneFuture = done.get_future();
    std::future<void> reader = std::async(std::launch::async, [&] {
        CReadGuard guard;
        opened.set_value();
        doneFuture.wait();
    });
    opened.get_future().wait();
    constexpr int kHeld = 200;
    for (int n = 0; n < kHeld; ++n)
        Rename(1, n % 2 == 0 ? u"uno" : u"one");
    EXPECT_EQ(nBefore, CGuardItem::s_nDestroyed);
    EXPECT_EQ(static_cast<size_t>(kHeld), lfobjectmap::GetRetiredCount());
    done.set_value();
    reader.get();

    int nMore = 0;
    while (CGuardItem::s_nDestroyed == nBefore && nMore < 1000) {
        Rename(1, nMore % 2 == 0 ? u"uno" : u"one");
        ++nMore;
    }
    EXPECT_GE(128, nMore);  // two batches at most
    EXPECT_EQ(0u, lfobjectmap::GetRetiredCount());
    EXPECT_EQ(nBefore + kHeld + nMore, CGuardItem::s_nDestroyed);
    Rename(1, u"eins");
    EXPECT_EQ(nBefore + kHeld + nMore + 1, CGuardItem::s_nDestroyed);
}

// A writer may hold a guard itself: its own borrowed version stays valid across its change, and the
// change does not wait for the guard.
TEST_F(ReadGuardTest, AWriterInsideAGuardKeepsWhatItBorrowed)
{
    Put(1, u"one");
    CReadGuard guard;
    const CGuardItem* pItem = CGuardItem::Borrow(1);
    Rename(1, u"uno");
    EXPECT_TRUE(CGuardItem::Erase(1));
    CGuardItem::EraseAll();
    EXPECT_EQ("one", pItem->GetName().ToUtf8());
}

// Readers borrow by Id and walk while a writer adds, replaces and removes, and the Id index grows and
// shrinks under them: every version read is whole.
TEST_F(ReadGuardTest, BorrowedReadsStayWholeUnderChurn)
{
    constexpr LONG kStable = 64;
    for (LONG nId = 1; nId <= kStable; ++nId)
        Put(nId, lfobjectmap::NumberedName(u"stable", nId));
    std::atomic<bool> bStop{false};
    std::atomic<long long> nTorn{0};
    std::vector<std::thread> vecReaders;
    for (int t = 0; t < 4; ++t) {
        vecReaders.emplace_back([&, t] {
            LONG nId = 1 + t;
            while (!bStop.load()) {
                CReadGuard guard;
                for (int i = 0; i < 16; ++i) {
                    const CGuardItem* pItem = CGuardItem::Borrow(nId);
                    if (pItem == nullptr || pItem->m_nValueA != pItem->m_nValueB)
                        ++nTorn;
                    if (const CGuardItem* pChurn = CGuardItem::Borrow(1000 + nId % 300); pChurn != nullptr)
                        nTorn += pChurn->m_nValueA != pChurn->m_nValueB ? 1 : 0;
                    nId = nId % kStable + 1;
                }
                if (t == 0) {
                    CGuardItem::Loop loop(true);
                    nTorn += loop.GetCount() < kStable ? 1 : 0;
                }
            }
        });
    }
    for (int nRound = 0; nRound < 4000; ++nRound) {
        const LONG nId = 1 + nRound % kStable;
        auto pCurrent = CGuardItem::GetObject(nId);
        auto pNew = std::make_shared<CGuardItem>(*pCurrent);
        pNew->m_nValueA = pNew->m_nValueB = nRound;
        ASSERT_TRUE(CGuardItem::Replace(pCurrent, pNew));
        const LONG nChurn = 1000 + nRound % 300;
        if (CGuardItem::Exists(nChurn))
            ASSERT_EQ(1, CGuardItem::Remove(nChurn));
        else
            ASSERT_TRUE(CGuardItem::Add(std::make_shared<CGuardItem>(nChurn, lfobjectmap::NumberedName(u"churn", nChurn)),
                                        true));
    }
    bStop = true;
    for (auto& thread : vecReaders)
        thread.join();
    EXPECT_EQ(0, nTorn.load());
}

}  // namespace
