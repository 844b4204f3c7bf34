// Node tree of the small XML parser and writer. Values are kept and written exactly as they stand: no
// entity is converted, so callers escape and unescape themselves.
//
// A node owns its children and attributes, linked in document order (first child, next sibling); the
// lists read like containers (range-for, size, front). A parse copies the text once: the names and
// values of its tree are views into that copy (infra/xml/xmltext.h), its nodes and attributes lie in the
// parse's arena (infra/xml/xmlarena.h), and a whole parsed tree goes by giving back the arena's chunks.
// Nodes made by hand are plain heap objects; both kinds mix freely in one tree. Every walk of the tree
// (parse, write, copy, destroy) runs without recursion, so the depth of a tree is bounded by memory
// only. Counting (ChildCount, size) and indexing (ChildAt, AttributeAt) walk the list.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "infra/xml/xmloptions.h"
#include "infra/xml/xmltext.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CXmlArena;
class XDoc;
class _tagXMLNode;
struct _tagXMLAttr;
namespace xmltree {
class CTreeAccess;
}

enum XmlNodeType : LONG {
    XML_NODE_ELEMENT = 0,
    XML_NODE_PI = 1,
    XML_NODE_COMMENT = 2,
    XML_NODE_CDATA = 3,
    XML_NODE_DOC = 4,
};

// A list of nodes or attributes linked through their next pointers. It does not own what it lists;
// the node holding it does.
template <class T>
class CXmlList {
public:
    class iterator {
    public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(T* p) : m_p(p) {}
        T* operator*() const { return m_p; }
        iterator& operator++()
        {
            m_p = m_p->m_pNext;
            return *this;
        }
        iterator operator++(int)
        {
            iterator it = *this;
            ++*this;
            return it;
        }
        bool operator==(const iterator& other) const = default;

    private:
        T* m_p = nullptr;
    };

    iterator begin() const { return iterator(m_pFirst); }
    iterator end() const { return iterator(); }
    bool empty() const { return !m_pFirst; }
    T* front() const { return m_pFirst; }
    size_t size() const
    {
        size_t n = 0;
        for (T* p = m_pFirst; p; p = p->m_pNext) ++n;
        return n;
    }

protected:
    friend class _tagXMLNode;
    friend class xmltree::CTreeAccess;
    T* m_pFirst = nullptr;
};

// Children also know their last one, so that appending is immediate; attributes are few and are
// appended by a walk.
class CXmlChildList : public CXmlList<_tagXMLNode> {
private:
    friend class _tagXMLNode;
    friend class xmltree::CTreeAccess;
    _tagXMLNode* m_pLast = nullptr;
};

struct _tagXMLAttr {
    _tagXMLAttr() noexcept = default;
    _tagXMLAttr(const _tagXMLAttr&) = delete;
    _tagXMLAttr& operator=(const _tagXMLAttr&) = delete;

    // An attribute of a parse stays in its arena: deleting it lets go of the arena instead.
    static void* operator new(size_t nSize) { return ::operator new(nSize); }
    static void operator delete(_tagXMLAttr* p, std::destroying_delete_t) noexcept;
    // Pairs with operator new should a construction fail; delete expressions take the one above.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    CXmlText m_strName;
    CXmlText m_strValue;
    _tagXMLNode* m_pParent = nullptr;

private:
    friend class CXmlList<_tagXMLAttr>;
    friend class _tagXMLNode;
    friend class xmltree::CTreeAccess;
    _tagXMLAttr* m_pNext = nullptr;
};

// Lists handed out by the finders; they do not own what they point to.
using XmlNodeList = std::vector<_tagXMLNode*>;
using XmlAttrList = std::vector<_tagXMLAttr*>;

class _tagXMLNode {
public:
    _tagXMLNode() noexcept = default;
    _tagXMLNode(const _tagXMLNode&) = delete;
    _tagXMLNode& operator=(const _tagXMLNode&) = delete;
    ~_tagXMLNode() { Clear(); }

    // A node of a parse stays in its arena: deleting it lets go of the arena instead. Deleting through
    // this class reaches a document's destructor too.
    static void* operator new(size_t nSize) { return ::operator new(nSize); }
    static void operator delete(_tagXMLNode* p, std::destroying_delete_t) noexcept;
    // Pairs with operator new should a construction fail; delete expressions take the one above.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    // Clears the node and parses one element into it; returns the position after it, or null. With no
    // options the process-wide defaults apply and an error stays with the parse. The text ends at its
    // first zero unit, also when given as a CString.
    LPCTSTR Parse(LPCTSTR pszXml, XmlParseOptions* pOptions = nullptr);
    LPCTSTR Parse(const CString& strXml, XmlParseOptions* pOptions = nullptr);

    // The node and its subtree as text; null options give an empty text.
    CString ToXml(const XmlWriteOptions* pOptions = &g_xmlWriteOptions) const;
    CString CollectText(const XmlWriteOptions* pOptions = &g_xmlWriteOptions) const;

    static _tagXMLNode* CreateChildNode(const CString& strName, const CString& strValue = CString());
    _tagXMLNode* AddChild(const CString& strName, const CString& strValue = CString());
    // The node must not be held by another node.
    _tagXMLNode* AppendChild(_tagXMLNode* pNode);
    static _tagXMLAttr* CreateAttribute(const CString& strName, const CString& strValue = CString());
    _tagXMLAttr* AddAttribute(const CString& strName, const CString& strValue = CString());
    // The attribute must not be held by another node.
    _tagXMLAttr* AppendAttribute(_tagXMLAttr* pAttr);

    // Names compare case-sensitively throughout.
    _tagXMLAttr* GetAttribute(LPCTSTR pszName) const;
    LPCTSTR GetAttributeValue(LPCTSTR pszName) const;
    XmlAttrList GetAttributesNamed(LPCTSTR pszName) const;
    _tagXMLAttr* AttributeAt(int nIndex) const;

    _tagXMLNode* FindChild(LPCTSTR pszName) const;
    LPCTSTR FindChildValue(LPCTSTR pszName) const;
    CString FindChildText(LPCTSTR pszName, const XmlWriteOptions* pOptions = &g_xmlWriteOptions) const;
    XmlNodeList GetChildrenNamed(LPCTSTR pszName) const;
    _tagXMLAttr* FindChildAttribute(LPCTSTR pszChildName, LPCTSTR pszAttrName) const;
    LPCTSTR FindChildAttributeValue(LPCTSTR pszChildName, LPCTSTR pszAttrName) const;
    // Depth first, each child before its own subtree; the node itself is not tested.
    _tagXMLNode* FindDescendant(LPCTSTR pszName) const;
    int ChildCount() const { return static_cast<int>(m_arrChildren.size()); }
    _tagXMLNode* ChildAt(int nIndex) const;

    bool DeleteChild(_tagXMLNode* pNode);
    _tagXMLNode* TakeChild(_tagXMLNode* pNode);
    bool DeleteAttribute(_tagXMLAttr* pAttr);
    _tagXMLAttr* TakeAttribute(_tagXMLAttr* pAttr);

    // Document, parent, name, value, type and attributes; no children.
    void CopyFrom(const _tagXMLNode& other);
    void CopyTreeFrom(const _tagXMLNode& other);
    void AddCopyOfTree(const _tagXMLNode& other);

    // Destroys children and attributes; name and value stay.
    void Clear();

    CXmlText m_strName;   // element name, PI target, "#COMMENT" or "#CDATA"
    CXmlText m_strValue;  // text of an element, body of a comment or CDATA section
    _tagXMLNode* m_pParent = nullptr;
    CXmlChildList m_arrChildren;            // owned
    CXmlList<_tagXMLAttr> m_arrAttributes;  // owned
    XmlNodeType m_nType = XML_NODE_ELEMENT;

private:
    friend class CXmlList<_tagXMLNode>;
    friend class xmltree::CTreeAccess;
    friend class XDoc;

    enum : uint32_t {
        DIRTY = 0x01,   // placed node whose subtree may hold objects other than clean ones of its arena
        LINKED = 0x02,  // held in a node's list
        IS_DOC = 0x04,  // an XDoc
    };
    uint32_t m_nFlags = 0;

public:
    XDoc* m_pDoc = nullptr;

private:
    _tagXMLNode* m_pNext = nullptr;  // next sibling
};
