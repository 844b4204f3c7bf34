#include "model/registry/readguard.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace lfobjectmap {

namespace {

// Slots are never freed: a thread that ends gives its slot back for the next thread to take.
std::atomic<CReadGuard::CSlot*> g_pSlots{nullptr};

struct CRetired {
    void* pObject;
    void (*pfnFree)(void*);
    uint64_t nTag;  // the epoch current after the unlink
};

// Moving the epoch on once this many items wait lets readers that open later free them. A retirement
// collects when it is the only item waiting (so a change nobody reads is freed at once) and each time
// this many more wait, so that the fence of the collection is paid once per batch of a busy writer.
constexpr size_t kAdvanceAt = 64;

// Registers the process for membarrier once; the answer is whether readers may open with a plain store.
bool RegisterPlainOpen()
{
#ifdef QEL_READGUARD_FENCED
    return false;
#else
    static const bool s_bPlain = [] {
        const long nCommands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        const bool bPlain = nCommands > 0 && (nCommands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                            syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        CReadGuard::s_epoch.m_bPlainOpen.store(bPlain, std::memory_order_release);
        return bPlain;
    }();
    return s_bPlain;
#endif
}

// Between the unlinks of the items waiting and the scan of the slots: whether the scan may be trusted.
bool FenceReaders()
{
    if (!RegisterPlainOpen()) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return true;
    }
    // Every thread of the process that runs passes a full fence; one that does not run passed one when
    // it was switched out.
    return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Items come in tag order (tags are read under the lock and the epoch only grows), so what can be
// freed is always a run at the front.
struct CRetiredList {
    std::mutex m_mtx;
    std::deque<CRetired> m_items;
};

// Never destroyed: writers may still retire into it while static objects are being destroyed at exit.
CRetiredList& Retired()
{
    static CRetiredList* s_pList = new CRetiredList;
    return *s_pList;
}

// Gives the thread's slot back when the thread ends.
struct CSlotRelease {
    bool m_bArmed = false;
    ~CSlotRelease()
    {
        if (m_bArmed)
            CReadGuard::ReleaseSlot();
    }
};
thread_local CSlotRelease t_release;

// Moves what no open guard can reach from the list into vecFree. With the list's lock held.
void Collect(CRetiredList& list, std::vector<CRetired>& vecFree)
{
    if (list.m_items.empty())
        return;
    // Without the fence nothing can be told safely: everything waits for a later collection.
    if (!FenceReaders())
        return;
    // A slot read as closed, or added to the list after this load (the push and the load are
    // sequentially consistent), belongs to a reader whose reads come after every unlink made before.
    uint64_t nOldest = std::numeric_limits<uint64_t>::max();
    for (CReadGuard::CSlot* pSlot = g_pSlots.load(std::memory_order_seq_cst); pSlot != nullptr;
         pSlot = pSlot->m_pNext) {
        const uint64_t nEpoch = pSlot->m_nEpoch.load(std::memory_order_seq_cst);
        if (nEpoch != 0 && nEpoch < nOldest)
            nOldest = nEpoch;
    }
    while (!list.m_items.empty() && list.m_items.front().nTag < nOldest) {
        vecFree.push_back(list.m_items.front());
        list.m_items.pop_front();
    }
    if (list.m_items.size() >= kAdvanceAt)
        CReadGuard::s_epoch.m_nEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void Free(std::vector<CRetired>& vecFree)
{
    // Outside the list's lock: freeing a version may end in another retirement.
    for (const CRetired& item : vecFree)
        item.pfnFree(item.pObject);
}

}  // namespace

CReadGuard::CSlot* CReadGuard::TakeSlot()
{
    // Before the thread's first opening: writers fence through membarrier from the moment any reader may
    // open with the plain store.
    RegisterPlainOpen();
    CSlot* pSlot = nullptr;
    for (CSlot* p = g_pSlots.load(std::memory_order_acquire); p != nullptr && pSlot == nullptr; p = p->m_pNext) {
        bool bFree = false;
        if (p->m_bTaken.compare_exchange_strong(bFree, true, std::memory_order_acq_rel))
            pSlot = p;
    }
    if (pSlot == nullptr) {
        pSlot = new CSlot;
        pSlot->m_bTaken.store(true, std::memory_order_relaxed);
        CSlot* pHead = g_pSlots.load(std::memory_order_relaxed);
        do {
            pSlot->m_pNext = pHead;
        } while (!g_pSlots.compare_exchange_weak(pHead, pSlot, std::memory_order_seq_cst, std::memory_order_relaxed));
    }
    t_release.m_bArmed = true;
    t_pSlot = pSlot;
    return pSlot;
}

void CReadGuard::ReleaseSlot()
{
    CSlot* pSlot = t_pSlot;
    t_pSlot = nullptr;
    if (pSlot != nullptr)
        pSlot->m_bTaken.store(false, std::memory_order_release);
}

void Retire(void* pObject, void (*pfnFree)(void*))
{
    if (pObject == nullptr)
        return;
    CRetiredList& list = Retired();
    std::vector<CRetired> vecFree;
    {
        std::lock_guard<std::mutex> lock(list.m_mtx);
        // The tag is read after the unlink: a reader showing a later epoch opened its guard after it.
        list.m_items.push_back({pObject, pfnFree, CReadGuard::s_epoch.m_nEpoch.load(std::memory_order_relaxed)});
        if (list.m_items.size() == 1 || list.m_items.size() % kAdvanceAt == 0)
            Collect(list, vecFree);
    }
    Free(vecFree);
}

void CollectRetired()
{
    CRetiredList& list = Retired();
    std::vector<CRetired> vecFree;
    {
        std::lock_guard<std::mutex> lock(list.m_mtx);
        Collect(list, vecFree);
    }
    Free(vecFree);
}

bool ReadersOpenPlain()
{
    return RegisterPlainOpen();
}

size_t GetRetiredCount()
{
    CRetiredList& list = Retired();
    std::lock_guard<std::mutex> lock(list.m_mtx);
    return list.m_items.size();
}

}  // namespace lfobjectmap
