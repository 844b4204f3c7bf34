// Links of the node tree, for the tree's own code (the node operations and the parser): appending,
// the arena a node or attribute lies in, and the mark of subtrees that a destruction must walk.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "infra/xml/xmlarena.h"
#include "infra/xml/xmlnode.h"
#include "platform/sanitizer.h"

#if defined(QEL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace xmltree {

// Placed objects that went stay in their arena's memory until it goes: under the address sanitizer
// they are marked, so that a use of them is reported.
inline void Bury([[maybe_unused]] const void* p, [[maybe_unused]] size_t nSize) noexcept
{
#if defined(QEL_ASAN)
    ASAN_POISON_MEMORY_REGION(p, nSize);
#endif
}
inline void Unbury([[maybe_unused]] const void* p, [[maybe_unused]] size_t nSize) noexcept
{
#if defined(QEL_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, nSize);
#endif
}

class CTreeAccess {
public:
    static CXmlArena* ArenaOf(const _tagXMLNode* p) noexcept { return p->m_strName.Arena(); }
    static CXmlArena* ArenaOf(const _tagXMLAttr* p) noexcept { return p->m_strName.Arena(); }
    static bool IsPlaced(const _tagXMLNode* p) noexcept { return p->m_strName.IsInArena(); }
    static bool IsDirty(const _tagXMLNode* p) noexcept { return (p->m_nFlags & _tagXMLNode::DIRTY) != 0; }
    static bool IsLinked(const _tagXMLNode* p) noexcept { return (p->m_nFlags & _tagXMLNode::LINKED) != 0; }
    static bool IsDoc(const _tagXMLNode* p) noexcept { return (p->m_nFlags & _tagXMLNode::IS_DOC) != 0; }
    static _tagXMLNode* Next(const _tagXMLNode* p) noexcept { return p->m_pNext; }
    static _tagXMLNode* Last(const _tagXMLNode* p) noexcept { return p->m_arrChildren.m_pLast; }

    // Marks a placed node and its placed ancestors: their subtrees now hold something a destruction
    // must visit. A node already marked has marked ancestors, and so has a plain node's placed parent.
    static void MarkDirty(_tagXMLNode* p) noexcept
    {
        while (p && IsPlaced(p) && !IsDirty(p)) {
            p->m_nFlags |= _tagXMLNode::DIRTY;
            p = p->m_pParent;
        }
    }

    // A node or attribute placed in the arena's current block.
    template <class T>
    static T* NewPlaced(CXmlArena& arena)
    {
        T* p = ::new (arena.Allocate(sizeof(T))) T;
        p->m_strName.MarkPlaced();
        p->m_strValue.MarkPlaced();
        return p;
    }

    // Appends a child that no node holds; the caller sees to anchors and marks.
    static void Append(_tagXMLNode* pParent, _tagXMLNode* pChild) noexcept
    {
        CXmlChildList& list = pParent->m_arrChildren;
        pChild->m_pNext = nullptr;
        if (list.m_pLast)
            list.m_pLast->m_pNext = pChild;
        else
            list.m_pFirst = pChild;
        list.m_pLast = pChild;
        pChild->m_nFlags |= _tagXMLNode::LINKED;
        pChild->m_pParent = pParent;
    }

    // Appends an attribute that no node holds, after pLast (null: the node has none yet).
    static void Append(_tagXMLNode* pNode, _tagXMLAttr* pLast, _tagXMLAttr* pAttr) noexcept
    {
        pAttr->m_pNext = nullptr;
        if (pLast)
            pLast->m_pNext = pAttr;
        else
            pNode->m_arrAttributes.m_pFirst = pAttr;
        pAttr->m_pParent = pNode;
    }
    static _tagXMLAttr* Next(const _tagXMLAttr* p) noexcept { return p->m_pNext; }

    // Unlinks a child or attribute of the node; false when the node does not hold it.
    static bool Unlink(_tagXMLNode* pNode, _tagXMLNode* pChild) noexcept
    {
        CXmlChildList& list = pNode->m_arrChildren;
        _tagXMLNode* pPrev = nullptr;
        for (_tagXMLNode* p = list.m_pFirst; p; pPrev = p, p = p->m_pNext) {
            if (p != pChild) continue;
            (pPrev ? pPrev->m_pNext : list.m_pFirst) = p->m_pNext;
            if (list.m_pLast == p) list.m_pLast = pPrev;
            p->m_pNext = nullptr;
            p->m_nFlags &= ~uint32_t{_tagXMLNode::LINKED};
            return true;
        }
        return false;
    }
    static bool Unlink(_tagXMLNode* pNode, _tagXMLAttr* pAttr) noexcept
    {
        _tagXMLAttr* pPrev = nullptr;
        for (_tagXMLAttr* p = pNode->m_arrAttributes.m_pFirst; p; pPrev = p, p = p->m_pNext) {
            if (p != pAttr) continue;
            (pPrev ? pPrev->m_pNext : pNode->m_arrAttributes.m_pFirst) = p->m_pNext;
            p->m_pNext = nullptr;
            return true;
        }
        return false;
    }

    // Marks a placed node whose subtree went with it: all of it lies in its arena (a clean subtree).
    static void BuryTree([[maybe_unused]] _tagXMLNode* pNode)
    {
#if defined(QEL_ASAN)
        std::vector<_tagXMLNode*> stack{pNode};
        while (!stack.empty()) {
            _tagXMLNode* p = stack.back();
            stack.pop_back();
            for (_tagXMLAttr* pAttr = p->m_arrAttributes.m_pFirst; pAttr;) {
                _tagXMLAttr* pNext = pAttr->m_pNext;
                Bury(pAttr, sizeof(_tagXMLAttr));
                pAttr = pNext;
            }
            for (_tagXMLNode* pChild = p->m_arrChildren.m_pFirst; pChild; pChild = pChild->m_pNext)
                stack.push_back(pChild);
            Bury(p, sizeof(_tagXMLNode));
        }
#endif
    }

    // Takes both lists away from a node without destroying what they hold.
    static std::pair<_tagXMLAttr*, _tagXMLNode*> TakeLists(_tagXMLNode* pNode) noexcept
    {
        std::pair<_tagXMLAttr*, _tagXMLNode*> lists{pNode->m_arrAttributes.m_pFirst, pNode->m_arrChildren.m_pFirst};
        pNode->m_arrAttributes.m_pFirst = nullptr;
        pNode->m_arrChildren.m_pFirst = nullptr;
        pNode->m_arrChildren.m_pLast = nullptr;
        return lists;
    }
};

}  // namespace xmltree
