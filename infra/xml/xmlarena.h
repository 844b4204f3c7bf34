// Storage of one parse: the copy of the parsed text, which the names and values of the tree view, and
// chunks in which the parse places its nodes and attributes one after another. A tree goes by giving
// back its chunks, not object by object.
//
// Chunks are made of slots of 1 KB, each starting with the arena's address, and no object crosses a
// slot's end: any placed object finds its arena from its own address. The arena lives while it has
// anchors: placed objects whose holder is not a placed node of the same arena (the root under its
// document, a node taken out of the tree, nodes parsed under a plain node). Nodes and attributes under
// a placed node of their own arena are covered by that node's anchor. A node taken out of a parsed tree
// may therefore outlive its document, on any thread; it keeps its arena alive until it is deleted.
//
// Texts set on placed objects after the parse are owned by the arena (under its lock, since objects of
// one arena may by then be used on several threads) and go with it, or earlier when replaced.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class CXmlArena {
public:
    static constexpr size_t SLOT = 1024;

    // A new arena with room for a text of up to nCapacity units and its terminator, held once by the
    // caller, who copies the text to Text() and sets its length.
    static CXmlArena* Create(size_t nCapacity);

    char16_t* Text() const noexcept { return m_pText; }
    void SetTextLength(size_t nLength) noexcept
    {
        m_pText[nLength] = 0;
        m_nTextLength = nLength;
    }
    bool HoldsText(const char16_t* p) const noexcept { return p >= m_pText && p <= m_pText + m_nTextLength; }

    // Room for one object (word-aligned, at most a slot less its header). Only the parse that made the
    // arena places objects, on its own thread.
    void* Allocate(size_t nSize)
    {
        const size_t nNeed = (nSize + 7) & ~size_t{7};
        if (static_cast<size_t>(m_pSlotEnd - m_pNext) < nNeed) NextSlot();
        void* p = m_pNext;
        m_pNext += nNeed;
        return p;
    }

    void AddRef(int64_t nCount = 1) noexcept { m_nRefs.fetch_add(nCount, std::memory_order_relaxed); }
    void Release(int64_t nCount = 1) noexcept
    {
        if (m_nRefs.fetch_sub(nCount, std::memory_order_acq_rel) == nCount) Destroy();
    }

    // Texts of placed objects, set after the parse: room for nLength units and a terminator.
    char16_t* AllocateText(size_t nLength);
    void FreeText(const char16_t* psz) noexcept;

private:
    struct Chunk {
        CXmlArena* pArena;  // the header of the chunk's first slot
        Chunk* pNext;
        size_t nBytes;
    };
    struct OwnedText {
        OwnedText* pPrev;
        OwnedText* pNext;
    };

    CXmlArena() = default;
    ~CXmlArena() = default;
    void NextSlot();
    Chunk* NewChunk(size_t nBytes);
    void Destroy() noexcept;

    std::atomic<int64_t> m_nRefs{1};
    Chunk* m_pChunks = nullptr;  // the chunk holding the arena itself comes last
    size_t m_nNextChunk = 0;     // bytes of the next chunk
    char* m_pNext = nullptr;
    char* m_pSlotEnd = nullptr;
    char* m_pChunkEnd = nullptr;
    char16_t* m_pText = nullptr;
    size_t m_nTextLength = 0;
    bool m_bTextInChunk = false;
    std::mutex m_mutex;  // guards the owned texts
    OwnedText* m_pOwned = nullptr;
};
