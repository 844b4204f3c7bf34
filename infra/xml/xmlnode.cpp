#include "infra/xml/xmlnode.h"

#include <utility>

#include "infra/xml/xdoc.h"
#include "infra/xml/xmlarena.h"

// The arena places objects one word apart; nothing here needs more than a word's alignment.
static_assert(alignof(_tagXMLNode) <= alignof(void*) && alignof(XDoc) <= alignof(void*));
static_assert(alignof(_tagXMLAttr) <= alignof(void*));

void* _tagXMLNode::operator new(size_t nSize) { return CXmlArena::AllocateAlone(nSize); }
void* _tagXMLNode::operator new(size_t nSize, CXmlArena& arena) { return arena.Allocate(nSize); }
void _tagXMLNode::operator delete(void* p, size_t nSize) noexcept { CXmlArena::Free(p, nSize); }
void _tagXMLNode::operator delete(void* p, CXmlArena&) noexcept { CXmlArena::Free(p, 0); }

void* _tagXMLAttr::operator new(size_t nSize) { return CXmlArena::AllocateAlone(nSize); }
void* _tagXMLAttr::operator new(size_t nSize, CXmlArena& arena) { return arena.Allocate(nSize); }
void _tagXMLAttr::operator delete(void* p, size_t nSize) noexcept { CXmlArena::Free(p, nSize); }
void _tagXMLAttr::operator delete(void* p, CXmlArena&) noexcept { CXmlArena::Free(p, 0); }

namespace {

bool NameIs(const CString& str, LPCTSTR pszName) { return pszName && str == pszName; }

// Deletes what a node owns. Objects a parse placed go back to their blocks in batches; the rest are
// deleted one by one.
void DeleteAttributes(std::vector<_tagXMLAttr*>& arrAttrs, CXmlArena::CRelease& release)
{
    for (_tagXMLAttr* pAttr : arrAttrs) {
        if (CXmlArena::IsPlaced(pAttr)) {
            pAttr->~_tagXMLAttr();
            release.Add(pAttr, sizeof(_tagXMLAttr));
        } else {
            delete pAttr;
        }
    }
    arrAttrs.clear();
}

// Deletes whole subtrees without recursion: each node's children are taken over before it goes. Nodes go
// in the order a parse made them (each before its subtree, first child first), so the walk runs forward
// through memory.
void DestroyNodes(std::vector<_tagXMLNode*>&& arrNodes, CXmlArena::CRelease& release)
{
    std::vector<_tagXMLNode*> stack;
    stack.reserve(arrNodes.size());
    stack.insert(stack.end(), arrNodes.rbegin(), arrNodes.rend());
    arrNodes = {};
    while (!stack.empty()) {
        _tagXMLNode* pNode = stack.back();
        stack.pop_back();
        stack.insert(stack.end(), pNode->m_arrChildren.rbegin(), pNode->m_arrChildren.rend());
        pNode->m_arrChildren.clear();
        DeleteAttributes(pNode->m_arrAttributes, release);
        // Only a parse places nodes, and only plain ones.
        if (CXmlArena::IsPlaced(pNode)) {
            pNode->~_tagXMLNode();
            release.Add(pNode, sizeof(_tagXMLNode));
        } else {
            delete pNode;
        }
    }
}

void CopyAttributes(_tagXMLNode& target, const _tagXMLNode& source)
{
    target.m_arrAttributes.reserve(source.m_arrAttributes.size());
    for (const _tagXMLAttr* pAttr : source.m_arrAttributes)
        target.AddAttribute(pAttr->m_strName, pAttr->m_strValue);
}

// Appends copies of the source's subtree below the target, in order; the copies belong to pDoc.
void CopyChildren(_tagXMLNode& target, const _tagXMLNode& source, XDoc* pDoc)
{
    std::vector<std::pair<const _tagXMLNode*, _tagXMLNode*>> stack{{&source, &target}};
    while (!stack.empty()) {
        auto [pFrom, pTo] = stack.back();
        stack.pop_back();
        pTo->m_arrChildren.reserve(pFrom->m_arrChildren.size());
        for (const _tagXMLNode* pChild : pFrom->m_arrChildren) {
            auto* pCopy = new _tagXMLNode;
            pCopy->m_strName = pChild->m_strName;
            pCopy->m_strValue = pChild->m_strValue;
            pCopy->m_nType = pChild->m_nType;
            CopyAttributes(*pCopy, *pChild);
            pCopy->m_pParent = pTo;
            pCopy->m_pDoc = pDoc;
            pTo->m_arrChildren.push_back(pCopy);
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
        size_t iNext;    // next child to write
        int nDepth;      // the node's own depth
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
        m_stack.push_back({pNode, 0, nDepth, nDepth});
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
    m_stack.push_back({pNode, 0, nDepth, m_options.m_bNewLine ? nDepth + 1 : nDepth});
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
        if (top.iNext < top.pNode->m_arrChildren.size()) {
            const _tagXMLNode* pChild = top.pNode->m_arrChildren[top.iNext++];
            Open(pChild, top.nChildDepth);
            continue;
        }
        const Frame frame = top;
        m_stack.pop_back();
        Close(frame);
    }
}

}  // namespace

_tagXMLNode::~_tagXMLNode() { Clear(); }

void _tagXMLNode::Clear()
{
    if (m_arrAttributes.empty() && m_arrChildren.empty()) return;
    CXmlArena::CRelease release;
    DeleteAttributes(m_arrAttributes, release);
    if (!m_arrChildren.empty()) DestroyNodes(std::exchange(m_arrChildren, {}), release);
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
    std::vector<std::pair<const _tagXMLNode*, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [pNode, iNext] = stack.back();
        if (pNode->m_nType == XML_NODE_CDATA) {
            out += pNode->m_strValue.view();
            stack.pop_back();
            continue;
        }
        const bool bDescends = pNode->m_nType != XML_NODE_PI && pNode->m_nType != XML_NODE_COMMENT;
        if (bDescends && iNext < pNode->m_arrChildren.size()) {
            const _tagXMLNode* pChild = pNode->m_arrChildren[iNext++];
            stack.emplace_back(pChild, 0);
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
    pNode->m_pParent = this;
    pNode->m_pDoc = m_pDoc;
    m_arrChildren.push_back(pNode);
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
    pAttr->m_pParent = this;
    m_arrAttributes.push_back(pAttr);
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
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrAttributes.size()) return nullptr;
    return m_arrAttributes[static_cast<size_t>(nIndex)];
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

_tagXMLNode* _tagXMLNode::FindDescendant(LPCTSTR pszName) const
{
    std::vector<_tagXMLNode*> stack(m_arrChildren.rbegin(), m_arrChildren.rend());
    while (!stack.empty()) {
        _tagXMLNode* pNode = stack.back();
        stack.pop_back();
        if (NameIs(pNode->m_strName, pszName)) return pNode;
        stack.insert(stack.end(), pNode->m_arrChildren.rbegin(), pNode->m_arrChildren.rend());
    }
    return nullptr;
}

_tagXMLNode* _tagXMLNode::ChildAt(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrChildren.size()) return nullptr;
    return m_arrChildren[static_cast<size_t>(nIndex)];
}

bool _tagXMLNode::DeleteChild(_tagXMLNode* pNode)
{
    if (!TakeChild(pNode)) return false;
    CXmlArena::CRelease release;
    DestroyNodes({pNode}, release);
    return true;
}

// A taken node is detached: it no longer points at its former parent or document.
_tagXMLNode* _tagXMLNode::TakeChild(_tagXMLNode* pNode)
{
    for (auto it = m_arrChildren.begin(); it != m_arrChildren.end(); ++it) {
        if (*it != pNode) continue;
        m_arrChildren.erase(it);
        pNode->m_pParent = nullptr;
        pNode->m_pDoc = nullptr;
        return pNode;
    }
    return nullptr;
}

bool _tagXMLNode::DeleteAttribute(_tagXMLAttr* pAttr)
{
    if (!TakeAttribute(pAttr)) return false;
    delete pAttr;
    return true;
}

_tagXMLAttr* _tagXMLNode::TakeAttribute(_tagXMLAttr* pAttr)
{
    for (auto it = m_arrAttributes.begin(); it != m_arrAttributes.end(); ++it) {
        if (*it != pAttr) continue;
        m_arrAttributes.erase(it);
        pAttr->m_pParent = nullptr;
        return pAttr;
    }
    return nullptr;
}

// Both copies read the other node in full before this one is cleared, so the other node may lie inside
// this node's own subtree.
void _tagXMLNode::CopyFrom(const _tagXMLNode& other)
{
    if (&other == this) return;
    _tagXMLNode copy;
    CopyAttributes(copy, other);
    TakeContentFrom(copy, other);
}

void _tagXMLNode::CopyTreeFrom(const _tagXMLNode& other)
{
    if (&other == this) return;
    _tagXMLNode copy;
    CopyAttributes(copy, other);
    CopyChildren(copy, other, other.m_pDoc);
    TakeContentFrom(copy, other);
}

void _tagXMLNode::TakeContentFrom(_tagXMLNode& copy, const _tagXMLNode& other)
{
    CString strName = other.m_strName;
    CString strValue = other.m_strValue;
    const XmlNodeType nType = other.m_nType;
    _tagXMLNode* pParent = other.m_pParent;
    XDoc* pDoc = other.m_pDoc;
    Clear();
    m_strName = std::move(strName);
    m_strValue = std::move(strValue);
    m_nType = nType;
    m_pParent = pParent;
    m_pDoc = pDoc;
    m_arrAttributes = std::exchange(copy.m_arrAttributes, {});
    for (_tagXMLAttr* pAttr : m_arrAttributes) pAttr->m_pParent = this;
    m_arrChildren = std::exchange(copy.m_arrChildren, {});
    for (_tagXMLNode* pChild : m_arrChildren) pChild->m_pParent = this;
}

void _tagXMLNode::AddCopyOfTree(const _tagXMLNode& other)
{
    auto* pCopy = new _tagXMLNode;
    pCopy->m_strName = other.m_strName;
    pCopy->m_strValue = other.m_strValue;
    pCopy->m_nType = other.m_nType;
    CopyAttributes(*pCopy, other);
    // Copied before it is appended, so a node may take a copy of its own tree.
    CopyChildren(*pCopy, other, m_pDoc);
    AppendChild(pCopy);
}
