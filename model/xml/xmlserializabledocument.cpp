// Writing objects and object lists as XML, field filters, and loading from the parsed node tree.
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "infra/xml/xmlnode.h"
#include "model/core/qxsharedapp.h"
#include "model/xml/xmlserializable.h"
#include "model/xml/xmlentrycache.h"
#include "platform/carray.h"
#include "platform/cmap.h"
#include "platform/debug.h"
#include "platform/textcase.h"
#include "tevcmn/statictools.h"

namespace {

// The loader reports unknown names only in debug and pre-release builds.
bool IsXmlCheckBuild()
{
    CQxSharedApp* pApp = GetSharedApp();
    // Without an application object the answer is false, so unknown names are then skipped without
    // a report.
    return pApp && pApp->IsCheckBuild();
}

// The format must take two strings, the unknown name first and the object's name second. Nothing
// is logged when there is no application object.
void LogXmlError(LPCTSTR pszFormat, const CString& strName, const CString& strObject)
{
    if (CQxSharedApp* pApp = GetSharedApp())
        pApp->LogSharedError(pszFormat, strName, strObject);
}

// Which attributes of an element to apply: the last of each name (names compare exactly). Few
// attributes are compared pairwise; many go through a hash set, so that any element loads in time
// linear in its size.
class CXmlAttributeSet {
public:
    // Keeps pointers to the node's attributes, so the node must outlive this set and its attribute
    // list must not change meanwhile. Up to c_nPairwise attributes no set is built, and
    // IsLastOfItsName searches the list itself.
    explicit CXmlAttributeSet(const _tagXMLNode* pNode)
    {
        const size_t nCount = pNode->m_arrAttributes.size();
        m_nCount = nCount;
        if (nCount <= c_nPairwise)
            return;
        std::unordered_map<std::u16string_view, const _tagXMLAttr*> mapLast;
        mapLast.reserve(nCount);
        // A later attribute overwrites an earlier one of the same name, which leaves the last. The
        // views used as keys are needed only until the constructor ends.
        for (const _tagXMLAttr* pAttr : pNode->m_arrAttributes)
            mapLast[pAttr->m_strName.view()] = pAttr;
        for (const auto& [name, pAttr] : mapLast)
            m_setLast.insert(pAttr);
    }

    bool IsEmpty() const { return m_nCount == 0; }

    // The attribute must belong to the node given to the constructor. For A=1, B=2, A=3 the first
    // A gives false because a later A follows; B and the second A give true.
    bool IsLastOfItsName(const _tagXMLAttr* pAttr) const
    {
        if (m_nCount > c_nPairwise)
            return m_setLast.count(pAttr) != 0;
        // An iterator can start from the attribute itself, so the scan covers only what follows
        // it. The const_cast serves the iterator's type; nothing is modified. A default iterator
        // marks the end.
        auto it = CXmlList<_tagXMLAttr>::iterator(const_cast<_tagXMLAttr*>(pAttr));
        for (++it; it != CXmlList<_tagXMLAttr>::iterator(); ++it)
            if ((*it)->m_strName == pAttr->m_strName)
                return false;
        return true;
    }

private:
    // At this limit the pairwise scans need at most 15+14+...+1 = 120 name comparisons for a whole
    // element.
    static constexpr size_t c_nPairwise = 16;
    size_t m_nCount = 0;
    std::unordered_set<const _tagXMLAttr*> m_setLast;
};

// Without a selection all attributes are written in map order. With one, the selected attributes
// come first, in the order of the selection, followed by keys not yet written, so a filtered
// element still identifies its object. Selecting Name twice on an object with key Id writes Name,
// then Id.
void WriteXmlAttributes(const CStringArray& arrSelected, CString& strOut, const CXmlSerializable* pObject,
                        const XmlEntryMap& attributes)
{
    if (arrSelected.GetSize() == 0) {
        for (const auto& [strName, pEntry] : attributes) {
            if (auto pAttr = pEntry->AsAttribute())
                pAttr->Write(strOut, pObject);
        }
        return;
    }
    std::set<const CXmlSerializationEntry*> written;
    for (INT_PTR i = 0; i < arrSelected.GetSize(); ++i) {
        // Names the object doesn't declare are passed over silently.
        auto it = attributes.find(arrSelected[i].str());
        // A name the filter repeats is written once: twice would make the element malformed.
        if (it == attributes.end() || !written.insert(it->second.get()).second)
            continue;
        if (auto pAttr = it->second->AsAttribute())
            pAttr->Write(strOut, pObject);
    }
    for (const auto& [strName, pEntry] : attributes) {
        auto pAttr = pEntry->AsAttribute();
        if (pAttr && pAttr->m_bKey && !written.count(pAttr))
            pAttr->Write(strOut, pObject);
    }
}

void TrimTrailingSpace(CString& strOut)
{
    std::u16string& str = strOut.str();
    while (!str.empty() && IsSpace16(str.back()))
        str.pop_back();
}

// Shared by the raw and the shared pointer lists. The filter is parsed once and applies to each
// element; a null filter leaves both selections empty, which writes the objects in full. Text is
// appended, so strOut may already hold output.
template <class List>
void AppendList(CString& strOut, const List& list, const _tagXMLNode* pFilter, const CString* pWrapper)
{
    CStringArray arrSelected;
    XmlChildFilter childFilter;
    CXmlSerializable::ParseXmlFilter(pFilter, arrSelected, childFilter);
    bool bWrap = pWrapper && !pWrapper->IsEmpty();
    if (bWrap) {
        strOut += u'<';
        strOut += *pWrapper;
        strOut += u'>';
    }
    // Long lists reserve room after the first element, so that the text is not copied at each growth.
    size_t nCount = 0;
    for (const auto& pObject : list) {
        // Null elements leave no trace in the output and don't count as the first element for the
        // reservation below.
        if (!pObject)
            continue;
        size_t nBefore = strOut.str().size();
        pObject->WriteXml(strOut, arrSelected, childFilter);
        // The estimate takes the first element's length for all, plus an eighth. With 40 elements
        // and a first one of 200 characters, room is added for 200 * (40 + 5) = 9000. It affects
        // speed only, not the text.
        if (++nCount == 1 && list.size() > 16)
            strOut.str().reserve(strOut.str().size() + (strOut.str().size() - nBefore) * (list.size() + list.size() / 8));
    }
    if (bWrap) {
        strOut += u"</";
        strOut += *pWrapper;
        strOut += u'>';
    }
}

}  // namespace

// Writes this object as one element. Two empty filters write everything; attribute names alone
// leave out the children; child names alone keep all attributes, because WriteXmlAttributes takes
// an empty selection as no restriction.
void CXmlSerializable::WriteXml(CString& strOut, const CStringArray& arrSelected,
                                const XmlChildFilter& childFilter) const
{
    CString strName = GetXmlName();
    strOut += u'<';
    strOut += strName;
    strOut += u' ';
    CXmlEntrySet entries(*this);
    const XmlEntryMap* pChildren = entries.Children();
    WriteXmlAttributes(arrSelected, strOut, this, *entries.Attributes());

    bool bChildFilter = !childFilter.empty();
    bool bSomeFilter = bChildFilter || arrSelected.GetSize() > 0;
    if (pChildren->empty() || (bSomeFilter && !bChildFilter)) {
        strOut += u"/>";
        return;
    }
    // Removes the blank left after the name or the last attribute. The self-closing form above
    // keeps it in front of the slash.
    TrimTrailingSpace(strOut);
    strOut += u'>';
    if (bChildFilter) {
        for (const auto& [strChild, nodes] : childFilter) {
            // A filter must name each child once, since its node becomes the filter for that
            // child; a name given several times is left out.
            ASSERT(nodes.size() == 1);
            if (nodes.size() != 1)
                continue;
            auto it = pChildren->find(strChild);
            if (it == pChildren->end())
                continue;
            if (auto pEntry = it->second->AsChild())
                pEntry->Write(strOut, this, nodes.front());
        }
    } else {
        for (const auto& [strChild, pEntry] : *pChildren) {
            if (auto pChildEntry = pEntry->AsChild())
                pChildEntry->Write(strOut, this, nullptr);
        }
    }
    strOut += u"</";
    strOut += strName;
    strOut += u'>';
}

// Goes through a list of one, so a null object gives an empty string, or just the empty wrapper
// element when a wrapper name is passed.
CString CXmlSerializable::ObjectToXml(const CXmlSerializable* pObject, const CString* pWrapper)
{
    return ObjectListToXml(XmlObjectList{pObject}, nullptr, pWrapper);
}

CString CXmlSerializable::ObjectToXml(const std::shared_ptr<const CXmlSerializable>& pObject, const CString* pWrapper)
{
    return ObjectToXml(pObject.get(), pWrapper);
}

CString CXmlSerializable::ObjectListToXml(const XmlObjectList& list, const _tagXMLNode* pFilter,
                                          const CString* pWrapper)
{
    CString strOut;
    AppendList(strOut, list, pFilter, pWrapper);
    return strOut;
}

CString CXmlSerializable::ObjectListToXml(const XmlSharedObjectList& list, const _tagXMLNode* pFilter,
                                          const CString* pWrapper)
{
    CString strOut;
    AppendList(strOut, list, pFilter, pWrapper);
    return strOut;
}

void CXmlSerializable::AppendObjectListXml(CString& strOut, const XmlObjectList& list, const _tagXMLNode* pFilter,
                                           const CString* pWrapper)
{
    AppendList(strOut, list, pFilter, pWrapper);
}

void CXmlSerializable::AppendObjectListXml(CString& strOut, const XmlSharedObjectList& list,
                                           const _tagXMLNode* pFilter, const CString* pWrapper)
{
    AppendList(strOut, list, pFilter, pWrapper);
}

// Takes the filter as XML text. With null or empty text the filter node has no attributes or
// children, which restricts nothing. The node lives until the call returns, as the parsed filter
// points into it.
CString CXmlSerializable::ObjectListToXmlFiltered(LPCTSTR pszFilter, const XmlSharedObjectList& list,
                                                  const CString* pWrapper)
{
    _tagXMLNode filter;
    if (pszFilter && *pszFilter)
        filter.Parse(pszFilter);
    return ObjectListToXml(list, &filter, pWrapper);
}

// Splits a filter element into the attribute names to write and the child elements to descend
// into; attribute values play no part. An element with attributes Id and Name and a child Items
// selects those two attributes and that child. Results are added to the outputs without clearing
// them, and childFilter points into pFilter's tree, which must outlive it.
void CXmlSerializable::ParseXmlFilter(const _tagXMLNode* pFilter, CStringArray& arrSelected,
                                      XmlChildFilter& childFilter)
{
    if (!pFilter)
        return;
    for (const _tagXMLAttr* pAttr : pFilter->m_arrAttributes)
        arrSelected.Add(pAttr->m_strName.ToString());
    for (const _tagXMLNode* pChild : pFilter->m_arrChildren) {
        // Text and other nodes that aren't elements name no child. Repeated names collect in one
        // list, which WriteXml and DictionaryToPropertyList treat differently.
        if (pChild->m_nType == XML_NODE_ELEMENT)
            childFilter[pChild->m_strName.str()].push_back(pChild);
    }
}

// Clears arrIds first, then fills it only if the filter has exactly one attribute and that is Ids,
// in any letter case. Ids="3,7" gives 3 and 7; a second attribute of any name leaves the array
// empty.
void CXmlSerializable::ReadXmlIdsFilter(const _tagXMLNode* pFilter, CDWordArray& arrIds)
{
    arrIds.RemoveAll();
    if (!pFilter || pFilter->m_arrAttributes.size() != 1)
        return;
    const _tagXMLAttr* pAttr = pFilter->m_arrAttributes.front();
    if (CompareNoCase16(pAttr->m_strName.view(), u"Ids") != 0)
        return;
    CLongArray ids;
    CStaticTools::LireChaineSeparateurLong(pAttr->m_strValue, u',', ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        arrIds.Add(static_cast<DWORD>(ids[i]));
}

// Adds to mapOut without clearing it: a name already there is overwritten, and for a repeated
// attribute the last value stays.
void CXmlSerializable::XmlAttributesToMap(const _tagXMLNode* pNode, std::map<std::u16string, std::u16string>& mapOut)
{
    if (!pNode)
        return;
    for (const _tagXMLAttr* pAttr : pNode->m_arrAttributes)
        mapOut[pAttr->m_strName.str()] = pAttr->m_strValue.str();
}

void CXmlSerializable::LoadObjectFromXml(const std::shared_ptr<CXmlSerializable>& pObject, const _tagXMLNode* pNode,
                                         UINT_PTR nContext)
{
    if (pObject)
        pObject->LoadFromXml(pNode, nContext);
}

// Applies the node's attributes first, then its child elements in document order. Only what the
// node names is passed to a reader, and unknown names are skipped rather than stopping the load. A
// refused element name leaves the object untouched, and the caller gets no result telling so.
void CXmlSerializable::LoadFromXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    if (!pNode)
        return;
    CStringArray arrNames;
    // An object may accept several element names, compared without regard to case.
    GetXmlElementName(arrNames);
    bool bAccepted = false;
    for (INT_PTR i = 0; i < arrNames.GetSize() && !bAccepted; ++i)
        bAccepted = CompareNoCase16(arrNames[i].view(), pNode->m_strName.view()) == 0;
    if (!bAccepted) {
        ASSERT(!"element name not accepted by this object");
        return;
    }

    // The attributes are applied once per name, in document order: a repeated attribute keeps its
    // last value. Names and values are read where the tree holds them.
    CXmlAttributeSet attributes(pNode);
    // Text between elements doesn't count, so a node holding only text needs no child entries.
    bool bHasChildren = false;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren)
        bHasChildren = bHasChildren || pChild->m_nType == XML_NODE_ELEMENT;

    // Asks only for the kinds of entry this node can use. The map pointers below come from this
    // set, so it must stay in scope until the last child is read.
    CXmlEntrySet entries(*this, !attributes.IsEmpty(), bHasChildren);
    const XmlEntryMap* pAttributes = attributes.IsEmpty() ? nullptr : entries.Attributes();
    const XmlEntryMap* pChildren = bHasChildren ? entries.Children() : nullptr;

    if (pAttributes) {
        CString strValue;
        for (const _tagXMLAttr* pAttr : pNode->m_arrAttributes) {
            // Skipping the earlier duplicates means each entry is read at most once, so a setter
            // with side effects doesn't run for values that would be replaced.
            if (!attributes.IsLastOfItsName(pAttr))
                continue;
            auto it = pAttributes->find(pAttr->m_strName.view());
            if (it == pAttributes->end()) {
                ASSERT(!"unknown XML attribute");
                if (IsXmlCheckBuild())
                    LogXmlError(u"XmlSerializable: Unknown xml attribute [%s] received for Object [%s]!",
                                pAttr->m_strName.ToString(), GetXmlName());
                continue;
            }
            if (auto pEntry = it->second->AsAttribute()) {
                // One text for all values: its room is reused.
                strValue.str().assign(pAttr->m_strValue.view());
                pEntry->Read(this, strValue);
            }
        }
    }

    if (!pChildren)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        auto it = pChildren->find(pChild->m_strName.view());
        if (it == pChildren->end()) {
            ASSERT(!"unknown XML element");
            if (IsXmlCheckBuild())
                LogXmlError(u"XmlSerializable: Unknown xml element [%s] received for Object [%s]!",
                            pChild->m_strName.ToString(), GetXmlName());
            continue;
        }
        // Custom root entries load the node themselves and must be handled before the general
        // reader; they receive neither this object nor nContext.
        if (auto pCustom = dynamic_cast<CXmlChildRootCustomSerializationEntry*>(it->second.get())) {
            pCustom->LoadEntry(pChild);
            continue;
        }
        auto pEntry = it->second->AsChild();
        if (!pEntry) {
            ASSERT(!"child element declared as an attribute");
            continue;
        }
        XmlChildReader pfnReader = pEntry->m_pfnReader;
        // A declared child without a reader is accepted and ignored, without the report given for
        // unknown elements. nContext is passed on to the reader unchanged.
        if (pfnReader)
            (this->*pfnReader)(pChild, nContext);
    }
}
