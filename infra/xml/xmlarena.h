// Storage of the nodes and attributes a parse makes. A parse builds many small objects at once and a
// tree mostly goes at once, so they are placed one after another in large blocks instead of each in a
// heap block of its own. Every object, placed or not, carries one word in front of it: the block it
// lies in, or null for an object alone on the heap. A block goes with its last object, whichever tree,
// owner or thread that object has reached by then, so a node taken out of a parsed tree may outlive
// its document; it keeps its block alive until it is deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CXmlArena {
    struct Block;

public:
    CXmlArena() = default;
    CXmlArena(const CXmlArena&) = delete;
    CXmlArena& operator=(const CXmlArena&) = delete;
    ~CXmlArena() { Retire(); }

    // Room for one object in the current block.
    void* Allocate(size_t nSize);

    // Room for one object alone on the heap.
    static void* AllocateAlone(size_t nSize);
    // Gives back an object of either kind; nSize is what it was allocated with.
    static void Free(void* pObject, size_t nSize) noexcept;

    // Whether an object lies in a block.
    static bool IsPlaced(const void* pObject) noexcept { return BlockOf(pObject) != nullptr; }

    // Gives back objects, already destroyed, that lie in blocks: a run of objects of one block costs
    // one update of its count.
    class CRelease {
    public:
        CRelease() = default;
        CRelease(const CRelease&) = delete;
        CRelease& operator=(const CRelease&) = delete;
        ~CRelease() { Flush(); }
        void Add(void* pObject, size_t nSize) noexcept
        {
            Block* pBlock = BlockOf(pObject);
            Unusable(pObject, nSize);
            if (pBlock != m_pBlock) {
                Flush();
                m_pBlock = pBlock;
            }
            ++m_nCount;
        }
        void Flush() noexcept;

    private:
        Block* m_pBlock = nullptr;
        int64_t m_nCount = 0;
    };

private:
    void Retire() noexcept;
    static Block* BlockOf(const void* pObject) noexcept
    {
        Block* pBlock;
        std::memcpy(&pBlock, static_cast<const char*>(pObject) - sizeof(Block*), sizeof(Block*));
        return pBlock;
    }
    // Marks a given-back object for the address sanitizer, where it runs.
    static void Unusable(void* pObject, size_t nSize) noexcept;
    static void Drop(Block* pBlock, int64_t nCount) noexcept;

    Block* m_pBlock = nullptr;
    char* m_pNext = nullptr;
    char* m_pEnd = nullptr;
    int64_t m_nPlaced = 0;  // objects placed in the current block
};
