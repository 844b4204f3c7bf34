// Node tree of the small XML parser and writer. Values are kept and written exactly as they stand: no
// entity is converted, so callers escape and unescape themselves. Nodes own their children and
// attributes through plain pointers; every walk of the tree (parse, write, copy, destroy) runs without
// recursion, so the depth of a tree is bounded by memory only.
#pragma once

#include <cstddef>
#include <vector>

#include "infra/xml/xmloptions.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CXmlArena;
class XDoc;
class _tagXMLNode;

enum XmlNodeType : LONG {
    XML_NODE_ELEMENT = 0,
    XML_NODE_PI = 1,
    XML_NODE_COMMENT = 2,
    XML_NODE_CDATA = 3,
    XML_NODE_DOC = 4,
};

struct _tagXMLAttr {
    // Attributes of a parsed tree lie in the blocks of its parse (infra/xml/xmlarena.h); plain new and
    // delete work on both kinds.
    static void* operator new(size_t nSize);
    static void* operator new(size_t nSize, CXmlArena& arena);
    static void operator delete(void* p, size_t nSize) noexcept;
    static void operator delete(void* p, CXmlArena& arena) noexcept;

    CString m_strName;
    CString m_strValue;
    _tagXMLNode* m_pParent = nullptr;
};

// Lists handed out by the finders; they do not own what they point to.
using XmlNodeList = std::vector<_tagXMLNode*>;
using XmlAttrList = std::vector<_tagXMLAttr*>;

class _tagXMLNode {
public:
    _tagXMLNode() = default;
    _tagXMLNode(const _tagXMLNode&) = delete;
    _tagXMLNode& operator=(const _tagXMLNode&) = delete;
    virtual ~_tagXMLNode();

    // Nodes of a parsed tree lie in the blocks of its parse (infra/xml/xmlarena.h); plain new and delete
    // work on both kinds.
    static void* operator new(size_t nSize);
    static void* operator new(size_t nSize, CXmlArena& arena);
    static void operator delete(void* p, size_t nSize) noexcept;
    static void operator delete(void* p, CXmlArena& arena) noexcept;

    // Clears the node and parses one element into it; returns the position after it, or null. With no
    // options the process-wide defaults apply and an error stays with the parse.
    LPCTSTR Parse(LPCTSTR pszXml, XmlParseOptions* pOptions = nullptr);

    // The node and its subtree as text; null options give an empty text.
    CString ToXml(const XmlWriteOptions* pOptions = &g_xmlWriteOptions) const;
    CString CollectText(const XmlWriteOptions* pOptions = &g_xmlWriteOptions) const;

    static _tagXMLNode* CreateChildNode(const CString& strName, const CString& strValue = CString());
    _tagXMLNode* AddChild(const CString& strName, const CString& strValue = CString());
    _tagXMLNode* AppendChild(_tagXMLNode* pNode);
    static _tagXMLAttr* CreateAttribute(const CString& strName, const CString& strValue = CString());
    _tagXMLAttr* AddAttribute(const CString& strName, const CString& strValue = CString());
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

    CString m_strName;   // element name, PI target, "#COMMENT" or "#CDATA"
    CString m_strValue;  // text of an element, body of a comment or CDATA section
    _tagXMLNode* m_pParent = nullptr;
    std::vector<_tagXMLNode*> m_arrChildren;   // owned
    std::vector<_tagXMLAttr*> m_arrAttributes;  // owned
    XmlNodeType m_nType = XML_NODE_ELEMENT;
    XDoc* m_pDoc = nullptr;

private:
    void TakeContentFrom(_tagXMLNode& copy, const _tagXMLNode& other);
};
