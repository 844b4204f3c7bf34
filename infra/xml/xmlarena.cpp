#include "infra/xml/xmlarena.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_XML_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QEL_XML_ASAN)
#define QEL_XML_ASAN 1
#endif

#if defined(QEL_XML_ASAN)
#include <sanitizer/asan_interface.h>
#define QEL_XML_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QEL_XML_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QEL_XML_POISON(p, n) ((void)(p), (void)(n))
#define QEL_XML_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t HEADER = sizeof(void*);
constexpr size_t BLOCK_SIZE = 64 * 1024 - 64;  // stays below the heap's direct-mapping threshold
// While the arena still places objects in a block, the block's count holds this bias on top of the
// live objects: objects deleted meanwhile (on any thread) can never bring it to zero. Leaving the block,
// the arena takes the bias off and counts in what it placed.
constexpr int64_t BIAS = int64_t{1} << 48;

size_t Rounded(size_t nSize) { return (nSize + HEADER - 1) & ~(HEADER - 1); }

}  // namespace

struct CXmlArena::Block {
    std::atomic<int64_t> nRefs;
    size_t nSize;
};

static_assert(sizeof(void*) == HEADER);

void CXmlArena::Unusable(void* pObject, size_t nSize) noexcept
{
    QEL_XML_POISON(static_cast<char*>(pObject) - HEADER, HEADER + Rounded(nSize));
}

void* CXmlArena::Allocate(size_t nSize)
{
    const size_t nNeed = HEADER + Rounded(nSize);
    if (static_cast<size_t>(m_pEnd - m_pNext) < nNeed) {
        Retire();
        const size_t nFirst = Rounded(sizeof(Block));
        const size_t nBlock = std::max(BLOCK_SIZE, nFirst + nNeed);
        char* pMem = static_cast<char*>(::operator new(nBlock));
        m_pBlock = new (pMem) Block{{BIAS}, nBlock};
        m_pNext = pMem + nFirst;
        m_pEnd = pMem + nBlock;
        QEL_XML_POISON(m_pNext, static_cast<size_t>(m_pEnd - m_pNext));
    }
    char* p = m_pNext;
    m_pNext += nNeed;
    ++m_nPlaced;
    QEL_XML_UNPOISON(p, nNeed);
    std::memcpy(p, &m_pBlock, HEADER);
    return p + HEADER;
}

void CXmlArena::Retire() noexcept
{
    if (!m_pBlock) return;
    Block* pBlock = m_pBlock;
    const int64_t nPlaced = m_nPlaced;
    m_pBlock = nullptr;
    m_pNext = m_pEnd = nullptr;
    m_nPlaced = 0;
    // The bias goes; the objects placed stay counted.
    Drop(pBlock, BIAS - nPlaced);
}

void* CXmlArena::AllocateAlone(size_t nSize)
{
    char* p = static_cast<char*>(::operator new(HEADER + nSize));
    const Block* pNone = nullptr;
    std::memcpy(p, &pNone, HEADER);
    return p + HEADER;
}

void CXmlArena::Drop(Block* pBlock, int64_t nCount) noexcept
{
    if (pBlock->nRefs.fetch_sub(nCount, std::memory_order_acq_rel) != nCount) return;
    const size_t nBlock = pBlock->nSize;
    QEL_XML_UNPOISON(pBlock, nBlock);
    pBlock->~Block();
    ::operator delete(pBlock);
}

void CXmlArena::Free(void* pObject, size_t nSize) noexcept
{
    if (!pObject) return;
    char* p = static_cast<char*>(pObject) - HEADER;
    Block* pBlock = BlockOf(pObject);
    if (!pBlock) {
        ::operator delete(p);
        return;
    }
    QEL_XML_POISON(p, HEADER + Rounded(nSize));
    Drop(pBlock, 1);
}

void CXmlArena::CRelease::Flush() noexcept
{
    if (m_nCount > 0) Drop(m_pBlock, m_nCount);
    m_pBlock = nullptr;
    m_nCount = 0;
}
