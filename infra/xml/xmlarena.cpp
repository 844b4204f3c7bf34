#include "infra/xml/xmlarena.h"

#include <algorithm>
#include <new>

#include "infra/xml/xmltreeaccess.h"

namespace {

constexpr size_t SLOT = CXmlArena::SLOT;
// Chunks grow by doubling up to this size.
constexpr size_t MAX_CHUNK = 512 * 1024;

void* AllocateChunk(size_t nBytes) { return ::operator new(nBytes, std::align_val_t{SLOT}); }
void FreeChunk(void* p, size_t nBytes) noexcept
{
    xmltree::Unbury(p, nBytes);
    ::operator delete(p, std::align_val_t{SLOT});
}

constexpr size_t Rounded(size_t n) { return (n + 15) & ~size_t{15}; }

}  // namespace

CXmlArena::Chunk* CXmlArena::NewChunk(size_t nBytes)
{
    auto* pChunk = static_cast<Chunk*>(AllocateChunk(nBytes));
    pChunk->pArena = this;
    pChunk->pNext = m_pChunks;
    pChunk->nBytes = nBytes;
    m_pChunks = pChunk;
    m_pNext = reinterpret_cast<char*>(pChunk) + Rounded(sizeof(Chunk));
    m_pSlotEnd = reinterpret_cast<char*>(pChunk) + SLOT;
    m_pChunkEnd = reinterpret_cast<char*>(pChunk) + nBytes;
    return pChunk;
}

// Objects take about twice the room of the text they come from: the first chunk is sized so that a
// short message needs no other; long texts get doubling chunks.
CXmlArena* CXmlArena::Create(size_t nCapacity)
{
    const size_t nTextBytes = (nCapacity + 1) * sizeof(char16_t);
    size_t nFirst = SLOT;
    while (nFirst < MAX_CHUNK && nFirst < 2 * nTextBytes) nFirst *= 2;

    // The arena lies in its own first chunk.
    auto* pChunk = static_cast<Chunk*>(AllocateChunk(nFirst));
    auto* pArena = new (reinterpret_cast<char*>(pChunk) + Rounded(sizeof(Chunk))) CXmlArena;
    pChunk->pArena = pArena;
    pChunk->pNext = nullptr;
    pChunk->nBytes = nFirst;
    pArena->m_pChunks = pChunk;
    pArena->m_nNextChunk = std::min(2 * nFirst, MAX_CHUNK);
    pArena->m_pNext = reinterpret_cast<char*>(pArena) + Rounded(sizeof(CXmlArena));
    pArena->m_pSlotEnd = reinterpret_cast<char*>(pChunk) + SLOT;
    pArena->m_pChunkEnd = reinterpret_cast<char*>(pChunk) + nFirst;

    // A short text shares the first slot; a long one has a block of its own.
    char16_t* pCopy;
    if (nTextBytes <= static_cast<size_t>(pArena->m_pSlotEnd - pArena->m_pNext)) {
        pCopy = reinterpret_cast<char16_t*>(pArena->m_pNext);
        pArena->m_pNext += (nTextBytes + 7) & ~size_t{7};
        pArena->m_bTextInChunk = true;
    } else {
        pCopy = static_cast<char16_t*>(::operator new(nTextBytes));
    }
    pArena->m_pText = pCopy;
    pArena->SetTextLength(0);
    return pArena;
}

// The next slot of the chunk, or the first of a new chunk; every slot starts with the arena's address.
void CXmlArena::NextSlot()
{
    if (m_pSlotEnd < m_pChunkEnd) {
        *reinterpret_cast<CXmlArena**>(m_pSlotEnd) = this;
        m_pNext = m_pSlotEnd + sizeof(CXmlArena*);
        m_pSlotEnd += SLOT;
        return;
    }
    NewChunk(m_nNextChunk);
    m_nNextChunk = std::min(2 * m_nNextChunk, MAX_CHUNK);
}

char16_t* CXmlArena::AllocateText(size_t nLength)
{
    auto* pText = static_cast<OwnedText*>(::operator new(sizeof(OwnedText) + (nLength + 1) * sizeof(char16_t)));
    std::lock_guard<std::mutex> lock(m_mutex);
    pText->pPrev = nullptr;
    pText->pNext = m_pOwned;
    if (m_pOwned) m_pOwned->pPrev = pText;
    m_pOwned = pText;
    return reinterpret_cast<char16_t*>(pText + 1);
}

void CXmlArena::FreeText(const char16_t* psz) noexcept
{
    auto* pText = reinterpret_cast<OwnedText*>(const_cast<char16_t*>(psz)) - 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pText->pPrev)
            pText->pPrev->pNext = pText->pNext;
        else
            m_pOwned = pText->pNext;
        if (pText->pNext) pText->pNext->pPrev = pText->pPrev;
    }
    ::operator delete(pText);
}

void CXmlArena::Destroy() noexcept
{
    for (OwnedText* p = m_pOwned; p;) {
        OwnedText* pNext = p->pNext;
        ::operator delete(p);
        p = pNext;
    }
    if (!m_bTextInChunk) ::operator delete(m_pText);
    Chunk* pChunk = m_pChunks;
    this->~CXmlArena();
    // The arena lies in the last chunk of the list.
    while (pChunk) {
        Chunk* pNext = pChunk->pNext;
        FreeChunk(pChunk, pChunk->nBytes);
        pChunk = pNext;
    }
}
