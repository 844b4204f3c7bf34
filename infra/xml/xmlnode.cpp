#include "infra/xml/xmlnode.h"

#include <string>
#include <utility>

#include "infra/xml/xdoc.h"
#include "infra/xml/xmlarena.h"
#include "infra/xml/xmltreeaccess.h"
#include "platform/debug.h"

using xmltree::Bury;
using xmltree::CTreeAccess;

namespace {

// Whoever deletes a placed object holds it alone, so it is an anchor of its arena.
template <class T>
void DeleteObject(T* p) noexcept
{
    CXmlArena* pArena = CTreeAccess::ArenaOf(p);
    p->~T();
    if (!pArena) {
        ::operator delete(p);
        return;
    }
    Bury(p, sizeof(T));
    pArena->Release();
}

}  // namespace

void _tagXMLAttr::operator delete(_tagXMLAttr* p, std::destroying_delete_t) noexcept { DeleteObject(p); }

void _tagXMLNode::operator delete(_tagXMLNode* p, std::destroying_delete_t) noexcept
{
    if (CTreeAccess::IsDoc(p)) {
        // Documents are never placed.
        auto* pDoc = static_cast<XDoc*>(p);
        pDoc->~XDoc();
        ::operator delete(pDoc);
        return;
    }
    DeleteObject(p);
}

namespace {

bool NameIs(const CXmlText& text, LPCTSTR pszName) { return pszName && text.view() == std::u16string_view(pszName); }

// Destruction of what nodes held. Plain objects are deleted; placed ones that were anchors let go of
// their arena; a clean subtree placed in its holder's own arena is left to that arena. A node whose
// subtree must be visited waits on an explicit stack, so depth costs no recursion.
class CDestroyer {
public:
    // pOwner: the arena of the node that held the lists (null for a plain node).
    void Attributes(_tagXMLAttr* pAttr, CXmlArena* pOwner)
    {
        while (pAttr) {
            _tagXMLAttr* pNext = CTreeAccess::Next(pAttr);
            CXmlArena* pArena = CTreeAccess::ArenaOf(pAttr);
            if (!pArena) {
                delete pAttr;
            } else {
                Bury(pAttr, sizeof(_tagXMLAttr));
                if (pArena != pOwner) pArena->Release();
            }
            pAttr = pNext;
        }
    }

    void Children(_tagXMLNode* pChild, CXmlArena* pOwner)
    {
        while (pChild) {
            // Read first: letting go of an arena may free the node.
            _tagXMLNode* pNext = CTreeAccess::Next(pChild);
            CXmlArena* pArena = CTreeAccess::ArenaOf(pChild);
            if (pArena && !CTreeAccess::IsDirty(pChild)) {
                CTreeAccess::BuryTree(pChild);
                if (pArena != pOwner) pArena->Release();
            } else {
                m_stack.push_back({pChild, pOwner});
            }
            pChild = pNext;
        }
    }

    void Run()
    {
        while (!m_stack.empty()) {
            const Item item = m_stack.back();
            m_stack.pop_back();
            _tagXMLNode* pNode = item.pNode;
            if (!pNode) {
                item.pArena->Release();
                continue;
            }
            CXmlArena* pArena = CTreeAccess::ArenaOf(pNode);
            auto [pAttrs, pChildren] = CTreeAccess::TakeLists(pNode);
            if (!pArena) {
                Attributes(pAttrs, nullptr);
                Children(pChildren, nullptr);
                delete pNode;  // holds nothing any more
                continue;
            }
            // A placed node stays in its arena; as an anchor it lets go once its subtree is done.
            Bury(pNode, sizeof(_tagXMLNode));
            if (pArena != item.pArena) m_stack.push_back({nullptr, pArena});
            Attributes(pAttrs, pArena);
            Children(pChildren, pArena);
        }
    }

private:
    struct Item {
        _tagXMLNode* pNode;  // null: release pArena
        CXmlArena* pArena;   // the arena of the node's holder (null for a plain holder)
    };
    std::vector<Item> m_stack;
};

_tagXMLAttr* NewAttribute(const CXmlText& name, const CXmlText& value)
{
    auto* pAttr = new _tagXMLAttr;
    pAttr->m_strName = name.view();
    pAttr->m_strValue = value.view();
    return pAttr;
}

// Plain copies of the source's attributes, appended to the target (which has none).
void CopyAttributes(_tagXMLNode& target, const _tagXMLNode& source)
{
    _tagXMLAttr* pLast = nullptr;
    for (const _tagXMLAttr* pAttr : source.m_arrAttributes) {
        _tagXMLAttr* pCopy = NewAttribute(pAttr->m_strName, pAttr->m_strValue);
        CTreeAccess::Append(&target, pLast, pCopy);
        pLast = pCopy;
    }
}

// Appends plain copies of the source's subtree below the target (plain, without children), in order;
// the copies belong to pDoc.
void CopyChildren(_tagXMLNode& target, const _tagXMLNode& source, XDoc* pDoc)
{
    std::vector<std::pair<const _tagXMLNode*, _tagXMLNode*>> stack{{&source, &target}};
    while (!stack.empty()) {
        auto [pFrom, pTo] = stack.back();
        stack.pop_back();
        for (const _tagXMLNode* pChild : pFrom->m_arrChildren) {
            auto* pCopy = new _tagXMLNode;
            pCopy->m_strName = pChild->m_strName.view();
            pCopy->m_strValue = pChild->m_strValue.view();
            pCopy->m_nType = pChild->m_nType;
            CopyAttributes(*pCopy, *pChild);
            CTreeAccess::Append(pTo, pCopy);
            pCopy->m_pDoc = pDoc;
            stack.emplace_back(pChild, pCopy);
        }
    }
}

// Text output, or its length alone: the writer runs twice, once to size the text and once to fill it.
class CXmlSink {
public:
    explicit CXmlSink(std::u16string* pOut) : m_pOut(pOut) {}
    void Add(std::u16string_view sv)
    {
        if (m_pOut)
            m_pOut->append(sv);
        else
            m_nLength += sv.size();
    }
    void Add(TCHAR ch, size_t nCount = 1)
    {
        if (m_pOut)
            m_pOut->append(nCount, ch);
        else
            m_nLength += nCount;
    }
    size_t Length() const { return m_nLength; }

private:
    std::u16string* m_pOut;
    size_t m_nLength = 0;
};

class CXmlWriter {
public:
    CXmlWriter(const XmlWriteOptions& options, CXmlSink& sink) : m_options(options), m_out(sink) {}
    void Write(const _tagXMLNode* pRoot);

private:
    struct Frame {
        const _tagXMLNode* pNode;
        const _tagXMLNode* pNext;  // next child to write
        int nDepth;                // the node's own depth
        int nChildDepth;
    };
    void LineBreak(int nDepth)
    {
        if (!m_options.m_bNewLine) return;
        m_out.Add(u"\r\n");
        if (nDepth > 0) m_out.Add(u'\t', static_cast<size_t>(nDepth));
    }
    void Attributes(const _tagXMLNode* pNode)
    {
        for (const _tagXMLAttr* pAttr : pNode->m_arrAttributes) {
            m_out.Add(pAttr->m_strName.view());
            m_out.Add(u'=');
            m_out.Add(m_options.m_chQuote);
            m_out.Add(pAttr->m_strValue.view());
            m_out.Add(m_options.m_chQuote);
            m_out.Add(u' ');
        }
    }
    void Open(const _tagXMLNode* pNode, int nDepth);
    void Close(const Frame& frame);

    const XmlWriteOptions& m_options;
    CXmlSink& m_out;
    std::vector<Frame> m_stack;
};

// Writes a node up to its children; a node with children to write is pushed and closed later.
void CXmlWriter::Open(const _tagXMLNode* pNode, int nDepth)
{
    LineBreak(nDepth);
    switch (pNode->m_nType) {
    case XML_NODE_DOC:
        m_stack.push_back({pNode, pNode->m_arrChildren.front(), nDepth, nDepth});
        return;
    case XML_NODE_PI:
        m_out.Add(u"<?");
        m_out.Add(pNode->m_strName.view());
        if (!pNode->m_arrAttributes.empty()) m_out.Add(u' ');
        Attributes(pNode);
        m_out.Add(u"?>");
        return;
    case XML_NODE_COMMENT:
        m_out.Add(u"<!--");
        m_out.Add(pNode->m_strValue.view());
        m_out.Add(u"-->");
        return;
    case XML_NODE_CDATA:
        m_out.Add(u"<![CDATA[");
        m_out.Add(pNode->m_strValue.view());
        m_out.Add(u"]]>");
        return;
    default:
        break;
    }
    m_out.Add(u'<');
    m_out.Add(pNode->m_strName.view());
    if (!pNode->m_arrAttributes.empty()) {
        m_out.Add(u' ');
        Attributes(pNode);
    }
    if (pNode->m_arrChildren.empty()) {
        if (pNode->m_strValue.IsEmpty()) {
            m_out.Add(u"/>");
            return;
        }
        m_out.Add(u'>');
        m_out.Add(pNode->m_strValue.view());
        m_out.Add(u"</");
        m_out.Add(pNode->m_strName.view());
        m_out.Add(u'>');
        return;
    }
    m_out.Add(u'>');
    m_stack.push_back({pNode, pNode->m_arrChildren.front(), nDepth, m_options.m_bNewLine ? nDepth + 1 : nDepth});
}

void CXmlWriter::Close(const Frame& frame)
{
    const _tagXMLNode* pNode = frame.pNode;
    if (pNode->m_nType == XML_NODE_DOC) return;
    if (!pNode->m_strValue.IsEmpty()) {
        LineBreak(frame.nChildDepth);
        m_out.Add(pNode->m_strValue.view());
    }
    LineBreak(frame.nDepth);
    m_out.Add(u"</");
    m_out.Add(pNode->m_strName.view());
    m_out.Add(u'>');
}

void CXmlWriter::Write(const _tagXMLNode* pRoot)
{
    Open(pRoot, m_options.m_nTabDepth);
    while (!m_stack.empty()) {
        Frame& top = m_stack.back();
        if (const _tagXMLNode* pChild = top.pNext) {
            top.pNext = CTreeAccess::Next(pChild);
            Open(pChild, top.nChildDepth);
            continue;
        }
        const Frame frame = top;
        m_stack.pop_back();
        Close(frame);
    }
}

}  // namespace

void _tagXMLNode::Clear()
{
    auto [pAttrs, pChildren] = CTreeAccess::TakeLists(this);
    if (!pAttrs && !pChildren) return;
    CXmlArena* pArena = CTreeAccess::ArenaOf(this);
    // A clean placed node holds only clean objects of its own arena: they go with the arena.
    if (pArena && !CTreeAccess::IsDirty(this)) {
        for (_tagXMLAttr* pAttr = pAttrs; pAttr;) {
            _tagXMLAttr* pNext = CTreeAccess::Next(pAttr);
            Bury(pAttr, sizeof(_tagXMLAttr));
            pAttr = pNext;
        }
        for (_tagXMLNode* pChild = pChildren; pChild;) {
            _tagXMLNode* pNext = CTreeAccess::Next(pChild);
            CTreeAccess::BuryTree(pChild);
            pChild = pNext;
        }
        return;
    }
    CDestroyer destroyer;
    destroyer.Attributes(pAttrs, pArena);
    destroyer.Children(pChildren, pArena);
    destroyer.Run();
}

CString _tagXMLNode::ToXml(const XmlWriteOptions* pOptions) const
{
    if (!pOptions) return CString();
    CXmlSink counter(nullptr);
    CXmlWriter(*pOptions, counter).Write(this);
    std::u16string out;
    out.reserve(counter.Length());
    CXmlSink sink(&out);
    CXmlWriter(*pOptions, sink).Write(this);
    return CString(std::move(out));
}

// Elements give their children's texts, then their own value; CDATA sections their value.
CString _tagXMLNode::CollectText(const XmlWriteOptions*) const
{
    std::u16string out;
    std::vector<std::pair<const _tagXMLNode*, const _tagXMLNode*>> stack{{this, m_arrChildren.front()}};
    while (!stack.empty()) {
        auto& [pNode, pNext] = stack.back();
        if (pNode->m_nType == XML_NODE_CDATA) {
            out += pNode->m_strValue.view();
            stack.pop_back();
            continue;
        }
        const bool bDescends = pNode->m_nType != XML_NODE_PI && pNode->m_nType != XML_NODE_COMMENT;
        if (bDescends && pNext) {
            const _tagXMLNode* pChild = pNext;
            pNext = CTreeAccess::Next(pChild);
            stack.emplace_back(pChild, pChild->m_arrChildren.front());
            continue;
        }
        if (bDescends && pNode->m_nType != XML_NODE_DOC) out += pNode->m_strValue.view();
        stack.pop_back();
    }
    return CString(std::move(out));
}

_tagXMLNode* _tagXMLNode::CreateChildNode(const CString& strName, const CString& strValue)
{
    auto* pNode = new _tagXMLNode;
    pNode->m_strName = strName;
    pNode->m_strValue = strValue;
    return pNode;
}

_tagXMLNode* _tagXMLNode::AddChild(const CString& strName, const CString& strValue)
{
    return AppendChild(CreateChildNode(strName, strValue));
}

_tagXMLNode* _tagXMLNode::AppendChild(_tagXMLNode* pNode)
{
    if (CTreeAccess::IsLinked(pNode)) {
        ASSERT(!"node appended while another node holds it");
        return pNode;
    }
    CTreeAccess::Append(this, pNode);
    pNode->m_pDoc = m_pDoc;
    CXmlArena* pArena = CTreeAccess::ArenaOf(pNode);
    CXmlArena* pMine = CTreeAccess::ArenaOf(this);
    // Held by a node of its own arena it is no anchor any more; that node's anchor covers it.
    if (pArena && pArena == pMine) pArena->Release();
    if (pMine && (pArena != pMine || CTreeAccess::IsDirty(pNode))) CTreeAccess::MarkDirty(this);
    return pNode;
}

_tagXMLAttr* _tagXMLNode::CreateAttribute(const CString& strName, const CString& strValue)
{
    auto* pAttr = new _tagXMLAttr;
    pAttr->m_strName = strName;
    pAttr->m_strValue = strValue;
    return pAttr;
}

_tagXMLAttr* _tagXMLNode::AddAttribute(const CString& strName, const CString& strValue)
{
    return AppendAttribute(CreateAttribute(strName, strValue));
}

_tagXMLAttr* _tagXMLNode::AppendAttribute(_tagXMLAttr* pAttr)
{
    _tagXMLAttr* pLast = m_arrAttributes.front();
    while (pLast && CTreeAccess::Next(pLast)) pLast = CTreeAccess::Next(pLast);
    CTreeAccess::Append(this, pLast, pAttr);
    CXmlArena* pArena = CTreeAccess::ArenaOf(pAttr);
    CXmlArena* pMine = CTreeAccess::ArenaOf(this);
    if (pArena && pArena == pMine) pArena->Release();
    if (pMine && pArena != pMine) CTreeAccess::MarkDirty(this);
    return pAttr;
}

_tagXMLAttr* _tagXMLNode::GetAttribute(LPCTSTR pszName) const
{
    for (_tagXMLAttr* pAttr : m_arrAttributes)
        if (NameIs(pAttr->m_strName, pszName)) return pAttr;
    return nullptr;
}

LPCTSTR _tagXMLNode::GetAttributeValue(LPCTSTR pszName) const
{
    const _tagXMLAttr* pAttr = GetAttribute(pszName);
    return pAttr ? pAttr->m_strValue.GetString() : nullptr;
}

XmlAttrList _tagXMLNode::GetAttributesNamed(LPCTSTR pszName) const
{
    XmlAttrList list;
    for (_tagXMLAttr* pAttr : m_arrAttributes)
        if (NameIs(pAttr->m_strName, pszName)) list.push_back(pAttr);
    return list;
}

_tagXMLAttr* _tagXMLNode::AttributeAt(int nIndex) const
{
    if (nIndex < 0) return nullptr;
    for (_tagXMLAttr* pAttr : m_arrAttributes)
        if (nIndex-- == 0) return pAttr;
    return nullptr;
}

_tagXMLNode* _tagXMLNode::FindChild(LPCTSTR pszName) const
{
    for (_tagXMLNode* pChild : m_arrChildren)
        if (NameIs(pChild->m_strName, pszName)) return pChild;
    return nullptr;
}

LPCTSTR _tagXMLNode::FindChildValue(LPCTSTR pszName) const
{
    const _tagXMLNode* pChild = FindChild(pszName);
    return pChild ? pChild->m_strValue.GetString() : nullptr;
}

CString _tagXMLNode::FindChildText(LPCTSTR pszName, const XmlWriteOptions* pOptions) const
{
    const _tagXMLNode* pChild = FindChild(pszName);
    return pChild ? pChild->CollectText(pOptions) : CString();
}

XmlNodeList _tagXMLNode::GetChildrenNamed(LPCTSTR pszName) const
{
    XmlNodeList list;
    for (_tagXMLNode* pChild : m_arrChildren)
        if (NameIs(pChild->m_strName, pszName)) list.push_back(pChild);
    return list;
}

_tagXMLAttr* _tagXMLNode::FindChildAttribute(LPCTSTR pszChildName, LPCTSTR pszAttrName) const
{
    const _tagXMLNode* pChild = FindChild(pszChildName);
    return pChild ? pChild->GetAttribute(pszAttrName) : nullptr;
}

LPCTSTR _tagXMLNode::FindChildAttributeValue(LPCTSTR pszChildName, LPCTSTR pszAttrName) const
{
    const _tagXMLNode* pChild = FindChild(pszChildName);
    return pChild ? pChild->GetAttributeValue(pszAttrName) : nullptr;
}

// Each stack entry is the next node to visit on its level.
_tagXMLNode* _tagXMLNode::FindDescendant(LPCTSTR pszName) const
{
    std::vector<_tagXMLNode*> stack{m_arrChildren.front()};
    while (!stack.empty()) {
        _tagXMLNode* pNode = stack.back();
        if (!pNode) {
            stack.pop_back();
            continue;
        }
        stack.back() = CTreeAccess::Next(pNode);
        if (NameIs(pNode->m_strName, pszName)) return pNode;
        if (!pNode->m_arrChildren.empty()) stack.push_back(pNode->m_arrChildren.front());
    }
    return nullptr;
}

_tagXMLNode* _tagXMLNode::ChildAt(int nIndex) const
{
    if (nIndex < 0) return nullptr;
    for (_tagXMLNode* pChild : m_arrChildren)
        if (nIndex-- == 0) return pChild;
    return nullptr;
}

bool _tagXMLNode::DeleteChild(_tagXMLNode* pNode)
{
    if (!TakeChild(pNode)) return false;
    delete pNode;
    return true;
}

// A taken node is detached: it no longer points at its former parent or document. Taken from a node
// of its own arena it becomes an anchor of that arena.
_tagXMLNode* _tagXMLNode::TakeChild(_tagXMLNode* pNode)
{
    if (!pNode || !CTreeAccess::Unlink(this, pNode)) return nullptr;
    pNode->m_pParent = nullptr;
    pNode->m_pDoc = nullptr;
    CXmlArena* pArena = CTreeAccess::ArenaOf(pNode);
    if (pArena && pArena == CTreeAccess::ArenaOf(this)) pArena->AddRef();
    return pNode;
}

bool _tagXMLNode::DeleteAttribute(_tagXMLAttr* pAttr)
{
    if (!TakeAttribute(pAttr)) return false;
    delete pAttr;
    return true;
}

_tagXMLAttr* _tagXMLNode::TakeAttribute(_tagXMLAttr* pAttr)
{
    if (!pAttr || !CTreeAccess::Unlink(this, pAttr)) return nullptr;
    pAttr->m_pParent = nullptr;
    CXmlArena* pArena = CTreeAccess::ArenaOf(pAttr);
    if (pArena && pArena == CTreeAccess::ArenaOf(this)) pArena->AddRef();
    return pAttr;
}

namespace {

// Puts what the copies hold into the node, after clearing it. Name and value are read before the
// node is cleared: the other node may lie inside this node's subtree.
void TakeContent(_tagXMLNode& node, _tagXMLNode& copy, const _tagXMLNode& other)
{
    const std::u16string strName(other.m_strName.view());
    const std::u16string strValue(other.m_strValue.view());
    const XmlNodeType nType = other.m_nType;
    _tagXMLNode* pParent = other.m_pParent;
    XDoc* pDoc = other.m_pDoc;
    node.Clear();
    // Marked while the parent is still the node's true holder: later marks stop at this node.
    CTreeAccess::MarkDirty(&node);
    node.m_strName = std::u16string_view(strName);
    node.m_strValue = std::u16string_view(strValue);
    node.m_nType = nType;
    node.m_pParent = pParent;
    node.m_pDoc = pDoc;
    auto [pAttrs, pChildren] = CTreeAccess::TakeLists(&copy);
    _tagXMLAttr* pLast = nullptr;
    for (_tagXMLAttr* pAttr = pAttrs; pAttr;) {
        _tagXMLAttr* pNext = CTreeAccess::Next(pAttr);
        CTreeAccess::Append(&node, pLast, pAttr);
        pLast = pAttr;
        pAttr = pNext;
    }
    for (_tagXMLNode* pChild = pChildren; pChild;) {
        _tagXMLNode* pNext = CTreeAccess::Next(pChild);
        CTreeAccess::Append(&node, pChild);
        pChild = pNext;
    }
}

}  // namespace

void _tagXMLNode::CopyFrom(const _tagXMLNode& other)
{
    if (&other == this) return;
    _tagXMLNode copy;
    CopyAttributes(copy, other);
    TakeContent(*this, copy, other);
}

void _tagXMLNode::CopyTreeFrom(const _tagXMLNode& other)
{
    if (&other == this) return;
    _tagXMLNode copy;
    CopyAttributes(copy, other);
    CopyChildren(copy, other, other.m_pDoc);
    TakeContent(*this, copy, other);
}

void _tagXMLNode::AddCopyOfTree(const _tagXMLNode& other)
{
    auto* pCopy = new _tagXMLNode;
    pCopy->m_strName = other.m_strName.view();
    pCopy->m_strValue = other.m_strValue.view();
    pCopy->m_nType = other.m_nType;
    CopyAttributes(*pCopy, other);
    // Copied before it is appended, so a node may take a copy of its own tree.
    CopyChildren(*pCopy, other, m_pDoc);
    AppendChild(pCopy);
}
