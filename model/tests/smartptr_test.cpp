/*
 * Exercises the intrusive count behind CSmartPtr: every pointer to an object shares the count kept
 * inside that object, which is deleted when the last pointer lets go. A file-wide counter raised
 * by the test class's destructor shows when that happens, so the tests that read it zero it first.
 * Covered are self-assignment, copying the object itself, access through an empty pointer, and
 * releases that race on several threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/core/smartptr.h"
#include "model/xml/xmlserializable.h"
#include "xmltestutil.h"

namespace {

// Not atomic: each round of the threaded test deletes one object and joins its threads before the
// next round, so increments do not overlap.
int g_nDestroyed = 0;

// CSmartObject second among the bases, so its part does not start the object.
class CContactLike : public CXmlSerializable, public CSmartObject {
public:
    ~CContactLike() override { ++g_nDestroyed; }
    int m_nValue = 0;
};

}  // namespace

TEST(SmartPtr, CountsAndDeletesThroughTheSecondBase)
{
    g_nDestroyed = 0;
    CSmartPtr<CContactLike> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Get(), nullptr);
    empty.Release();

    auto pContact = new CContactLike;
    pContact->m_nValue = 4;
    {
        CSmartPtr<CContactLike> first(pContact);
        CSmartPtr<CContactLike> second = first;
        EXPECT_EQ(pContact->GetRefCount(), 2);
        EXPECT_EQ(second.Get(), pContact);
        EXPECT_EQ(second->m_nValue, 4);
        second = pContact;  // the object it already holds
        EXPECT_EQ(pContact->GetRefCount(), 2);
        const auto& self = second;
        second = self;
        EXPECT_EQ(pContact->GetRefCount(), 2);
        first.Release();
        EXPECT_EQ(g_nDestroyed, 0);
        EXPECT_EQ(pContact->GetRefCount(), 1);

        // The count belongs to the pointers, not to the value, so a copy starts at 0 while its
        // fields follow the source. Being a local, it is destroyed at the brace, just before the
        // last pointer deletes the contact.
        CContactLike copy(*pContact);
        EXPECT_EQ(copy.GetRefCount(), 0);
        EXPECT_EQ(copy.m_nValue, 4);
    }
    EXPECT_EQ(g_nDestroyed, 2);  // the copy and the contact

    CSmartPtr<CContactLike> a(new CContactLike), b(new CContactLike);
    // The object a held loses its only pointer and dies, taking the counter from 2 to 3.
    a = b;
    EXPECT_EQ(g_nDestroyed, 3);
    EXPECT_EQ(b->GetRefCount(), 2);
}

TEST(SmartPtr, AccessThroughAnEmptyPointerAsserts)
{
    CScopedAssertCount asserts;
    CSmartPtr<CContactLike> empty(nullptr);
    CContactLike* pRaw = empty;
    EXPECT_EQ(nullptr, pRaw);
    EXPECT_EQ(nullptr, empty.operator->());
    EXPECT_EQ(xmltest::AssertsInDebug(2), xmltest::g_nAsserts);

    CSmartPtr<CContactLike> full(new CContactLike);
    CContactLike& rContact = full;
    rContact.m_nValue = 7;
    EXPECT_EQ(7, (*full).m_nValue);
    EXPECT_EQ(xmltest::AssertsInDebug(2), xmltest::g_nAsserts);
}

TEST(SmartPtrThreads, TheLastPointerOnAnyThreadDestroysOnce)
{
    g_nDestroyed = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        CSmartPtr<CContactLike> pShared(new CContactLike);
        std::vector<std::thread> threads;
        // Each capture is made on this thread, so the count covers a worker before it starts. The
        // worker's last reference is the one in more, dropped as the lambda returns.
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([copy = pShared]() mutable {
                CSmartPtr<CContactLike> more = copy;
                copy.Release();
            });
        // Released before the joins, so this thread or any worker may turn out to hold the last
        // reference.
        pShared.Release();
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(kRounds, g_nDestroyed);
}
