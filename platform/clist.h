// CList: the MFC doubly linked list. A POSITION is the address of a node, so a saved position stays valid
// until that node is removed: removing the current node while walking with GetNext is safe.
#pragma once

#include <utility>

#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/object.h"
#include "platform/position.h"
#include "platform/types.h"

// The list owns its nodes, but not what pointer elements point to. The head's pPrev and the tail's
// pNext are null, and an empty list has both end pointers null and a count of 0. Link, Unlink and
// the two Insert methods keep this true, so new code that rewires nodes must do the same.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    // Nodes are built with brace lists, so the member order next, previous, data matters.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted for compatibility; nodes are allocated one by one.
    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CList() override { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    // This list starts empty from its member initialisers, so the swap leaves the source empty.
    // The nodes stay where they are: saved positions remain valid and now belong to this list.
    CList(CList&& other) noexcept { Swap(other); }
    CList& operator=(CList&& other) noexcept
    {
        if (this != &other) {
            // Emptied first, so that the swap hands an empty list to the source.
            RemoveAll();
            Swap(other);
        }
        return *this;
    }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The list must not be empty, here and in GetTail, RemoveHead and RemoveTail: a null position
    // has no node behind it.
    TYPE& GetHead() { return Node(GetHeadPosition())->data; }
    const TYPE& GetHead() const { return Node(GetHeadPosition())->data; }
    TYPE& GetTail() { return Node(GetTailPosition())->data; }
    const TYPE& GetTail() const { return Node(GetTailPosition())->data; }

    TYPE RemoveHead()
    {
        CNode* pNode = Node(GetHeadPosition());
        // The value is moved out first because Unlink deletes the node.
        TYPE value(std::move(pNode->data));
        Unlink(pNode);
        return value;
    }
    TYPE RemoveTail()
    {
        CNode* pNode = Node(GetTailPosition());
        TYPE value(std::move(pNode->data));
        Unlink(pNode);
        return value;
    }

    // The new node already points at the old head; Link sets the pointer back, the ends and the
    // count.
    POSITION AddHead(ARG_TYPE newElement) { return Link(new CNode{m_pHead, nullptr, TYPE(newElement)}); }
    POSITION AddTail(ARG_TYPE newElement) { return Link(new CNode{nullptr, m_pTail, TYPE(newElement)}); }
    void AddHead(const CList* pNewList)
    {
        ASSERT(pNewList && pNewList != this);
        if (!pNewList || pNewList == this) return;
        // Walks the source backwards because each element goes to the front. Adding 1, 2 to a list
        // of 3, 4 gives 1, 2, 3, 4.
        for (CNode* pNode = pNewList->m_pTail; pNode; pNode = pNode->pPrev) AddHead(pNode->data);
    }
    void AddTail(const CList* pNewList)
    {
        ASSERT(pNewList && pNewList != this);
        if (!pNewList || pNewList == this) return;
        for (CNode* pNode = pNewList->m_pHead; pNode; pNode = pNode->pNext) AddTail(pNode->data);
    }

    void RemoveAll()
    {
        for (CNode* pNode = m_pHead; pNode;) {
            // Read before the delete, since the node is gone afterwards.
            CNode* pNext = pNode->pNext;
            delete pNode;
            pNode = pNext;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }

    // Return the element at rPosition and move rPosition to the next (previous) one, null at the end.
    TYPE& GetNext(POSITION& rPosition)
    {
        // The position must not be null on entry, so loops test it before each call. It moves on
        // before the element is returned.
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pNext);
        return pNode->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pNext);
        return pNode->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pPrev);
        return pNode->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pPrev);
        return pNode->data;
    }

    TYPE& GetAt(POSITION position) { return Node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) { Node(position)->data = newElement; }
    // The position and references to its element are dead after this; other positions stay valid.
    void RemoveAt(POSITION position) { Unlink(Node(position)); }

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (!position) return AddHead(newElement);
        CNode* pOld = Node(position);
        CNode* pNew = new CNode{pOld, pOld->pPrev, TYPE(newElement)};
        (pOld->pPrev ? pOld->pPrev->pNext : m_pHead) = pNew;
        // Comes after the line above, which still needs the old pPrev to find the left neighbour;
        // with no neighbour, the new node becomes the head.
        pOld->pPrev = pNew;
        ++m_nCount;
        return Pos(pNew);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position) return AddTail(newElement);
        CNode* pOld = Node(position);
        CNode* pNew = new CNode{pOld->pNext, pOld, TYPE(newElement)};
        (pOld->pNext ? pOld->pNext->pPrev : m_pTail) = pNew;
        // Mirror of InsertBefore: the old pNext must be used before it is overwritten.
        pOld->pNext = pNew;
        ++m_nCount;
        return Pos(pNew);
    }

    // Searches from the node after startAfter (from the head when null); compares with operator==.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // Passing the last hit back in continues the search behind it; starting after the tail
        // returns null.
        CNode* pNode = startAfter ? Node(startAfter)->pNext : m_pHead;
        for (; pNode; pNode = pNode->pNext)
            if (pNode->data == searchValue) return Pos(pNode);
        return nullptr;
    }
    // Null for an index outside 0..GetCount()-1.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        // Follows nIndex links from the head, so the cost grows with the index; walking a whole
        // list is cheaper with GetNext.
        CNode* pNode = m_pHead;
        while (nIndex--) pNode = pNode->pNext;
        return Pos(pNode);
    }

private:
    static POSITION Pos(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* Node(POSITION position)
    {
        // Only null is checked. The position must come from this list and its node must still
        // exist.
        ASSERT(position != nullptr);
        return reinterpret_cast<CNode*>(position);
    }
    POSITION Link(CNode* pNew)
    {
        // pNew already points at its neighbour on the open side (head or tail).
        if (pNew->pNext) pNew->pNext->pPrev = pNew;
        else if (pNew->pPrev) pNew->pPrev->pNext = pNew;
        // In an empty list both pointers of the new node are null, so it becomes head and tail at
        // once.
        if (!pNew->pPrev) m_pHead = pNew;
        if (!pNew->pNext) m_pTail = pNew;
        ++m_nCount;
        return Pos(pNew);
    }
    void Unlink(CNode* pNode)
    {
        (pNode->pPrev ? pNode->pPrev->pNext : m_pHead) = pNode->pNext;
        (pNode->pNext ? pNode->pNext->pPrev : m_pTail) = pNode->pPrev;
        // Deleted only after both sides bypass it. A missing neighbour means that m_pHead or
        // m_pTail moved instead; removing the only node sets both to null.
        delete pNode;
        --m_nCount;
    }
    void Swap(CList& other) noexcept
    {
        std::swap(m_pHead, other.m_pHead);
        std::swap(m_pTail, other.m_pTail);
        std::swap(m_nCount, other.m_nCount);
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

// The inherited constructors keep the optional block size argument usable in the named lists.
class CStringList : public CList<CString, const CString&> {
public:
    using CList::CList;
};
class CPtrList : public CList<void*, void*> {
public:
    using CList::CList;
};
// Removing an entry or destroying the list does not delete the CObject; its owner must.
class CObList : public CList<CObject*, CObject*> {
public:
    using CList::CList;
};
