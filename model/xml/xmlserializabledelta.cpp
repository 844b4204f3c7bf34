// Differences between two versions of an object, key comparison, and the "Dictionary" form of property
// lists.
#include "infra/xml/xmlnode.h"
#include "model/xml/xmlserializable.h"
#include "model/xml/xmlentrycache.h"
#include "platform/carray.h"
#include "platform/debug.h"
#include "platform/textcase.h"
#include "tevcmn/propertylist.h"

namespace {

// Tells whether two lists hold matching elements, whatever their order. Each element of listA
// looks for a counterpart in listB, so A,B against B,A matches, while lists of different length
// fail before any element is compared.
template <class List>
bool ElementsMatch(const List& listA, const List& listB)
{
    if (listA.size() != listB.size())
        return false;
    if (listA.empty())
        return true;
    // The first element of listA decides for the whole list whether elements pair by key. Passing
    // no map with bDeclare true makes the count build its own attribute declarations.
    bool bKeyed = listA.front() && listA.front()->CountXmlKeyAttributes(nullptr, true) > 0;
    for (auto itA = listA.rbegin(); itA != listA.rend(); ++itA) {
        const auto& pA = *itA;
        bool bFound = false;
        for (auto itB = listB.rbegin(); itB != listB.rend() && !bFound; ++itB) {
            const auto& pB = *itB;
            // A null element pairs only with another null; this test also keeps the comparisons
            // below from dereferencing one.
            if (!pA || !pB) {
                bFound = !pA && !pB;
            } else if (bKeyed) {
                if (CXmlSerializable::HasEqualXmlKeys(&*pA, &*pB)) {
                    // Once the keys pair, no other element of listB is considered: the same key
                    // with different contents means the lists differ.
                    if (!pA->IsEqual(&*pB))
                        return false;
                    bFound = true;
                }
            } else {
                bFound = pA->IsEqual(&*pB);
            }
        }
        if (!bFound)
            return false;
    }
    return true;
}

// One list child of the difference: appends the list to strChild when it must be written and tells
// whether it counts as a change.
template <class List>
bool CollectListDelta(const CXmlSerializable* pA, const CXmlSerializable* pB, const CXmlChildSerializationEntry& entryA,
                      const CXmlChildSerializationEntry& entryB, List* XmlChildArgs::*pmList, CString& strChild,
                      bool& bListsEqual)
{
    CDWordArray arrIds;
    List listA, listB;
    XmlChildArgs argsA;
    // An empty id array stands in for the id filter of children that expect one. argsB is copied
    // before the list pointers are set, so both calls share that array but fill separate lists.
    if (entryA.m_bUsesIdFilter)
        argsA.pIds = &arrIds;
    XmlChildArgs argsB = argsA;
    argsA.*pmList = &listA;
    argsB.*pmList = &listB;
    if (!entryA.HasDeltaCollector()) {
        // Written in full whenever there is a difference, never a difference by itself.
        XmlChildWriter pfnWriter = entryA.m_pfnWriter;
        if (pfnWriter)
            (pA->*pfnWriter)(argsA);
        // strChild is filled although the result is false, so the caller writes this list only
        // when something else has raised its count of changes.
        CXmlSerializable::AppendObjectListXml(strChild, listA, nullptr, nullptr);
        return false;
    }
    XmlChildWriter pfnCollectA = entryA.m_pfnDeltaCollector;
    XmlChildWriter pfnCollectB = entryB.m_pfnDeltaCollector;
    (pA->*pfnCollectA)(argsA);
    (pB->*pfnCollectB)(argsB);
    if (ElementsMatch(listA, listB))
        return false;
    // Needed when listA is empty: if the reference holds two elements and the object none,
    // strChild stays empty, and this flag alone keeps the caller from skipping the child.
    bListsEqual = false;
    CXmlSerializable::AppendObjectListXml(strChild, listA, nullptr, nullptr);
    return true;
}

// The full text a direct child writes for an object.
CString DirectChildText(const CXmlSerializable* pObject, const CXmlChildSerializationEntry& entry)
{
    CString strOut;
    CDWordArray arrIds;
    XmlChildArgs args;
    if (entry.m_bUsesIdFilter)
        args.pIds = &arrIds;
    args.pOut = &strOut;
    // A child without a writer yields an empty text, the same as a child that has nothing to
    // write.
    XmlChildWriter pfnWriter = entry.m_pfnWriter;
    if (pfnWriter)
        (pObject->*pfnWriter)(args);
    return strOut;
}

// A direct child with a difference of its own (a delta collector) that the object writes empty and
// the reference does not.
bool IsEmptied(const CXmlSerializable* pA, const CXmlSerializable* pB, const CXmlChildSerializationEntry& entryA,
               const CXmlChildSerializationEntry& entryB)
{
    // A child whose collector is CollectXmlNothing, or that has none, is never reported as
    // emptied; returning here also avoids writing both objects in full.
    if (entryA.m_pfnDeltaCollector == &CXmlSerializable::CollectXmlNothing || !entryA.HasDeltaCollector())
        return false;
    return DirectChildText(pA, entryA).IsEmpty() && !DirectChildText(pB, entryB).IsEmpty();
}

}  // namespace

CString CXmlSerializable::WriteDeltaXml(std::shared_ptr<const CXmlSerializable> pObject,
                                        std::shared_ptr<const CXmlSerializable> pReference)
{
    return WriteDeltaXml(pObject.get(), pReference.get());
}

// Returns pA's values where they differ from pB, plus pA's key attributes, as one element named
// after pA. The direction matters: swapping the arguments gives the other object's values. An
// empty string means no counted change, and is also returned for a null object or for entries that
// don't correspond.
CString CXmlSerializable::WriteDeltaXml(const CXmlSerializable* pA, const CXmlSerializable* pB)
{
    if (!pA || !pB) {
        ASSERT(!"difference of a missing object");
        return CString();
    }
    CXmlEntrySet entriesA(*pA);
    CXmlEntrySet entriesB(*pB);
    const XmlEntryMap* pAttrsA = entriesA.Attributes();
    const XmlEntryMap* pChildrenA = entriesA.Children();
    const XmlEntryMap* pAttrsB = entriesB.Attributes();
    const XmlEntryMap* pChildrenB = entriesB.Children();

    // Counts the differences that justify any output. Text may gather in strAttributes and
    // strChildren while this stays 0, and is then dropped.
    int nChanged = 0;
    CString strAttributes;
    for (const auto& [strName, pEntry] : *pAttrsA) {
        // Entries are paired by name, and a name of pA that pB lacks ends the whole difference
        // rather than leaving out one attribute.
        auto it = pAttrsB->find(strName);
        if (it == pAttrsB->end()) {
            ASSERT(!"difference of objects of different classes");
            return CString();
        }
        auto pAttrA = pEntry->AsAttribute();
        auto pAttrB = it->second->AsAttribute();
        if (!pAttrA || !pAttrB) {
            ASSERT(!"difference of objects of different classes");
            return CString();
        }
        // Compare gives true for equal values, hence the negation. A differing write-only
        // attribute is written but not counted, so it goes out only along with some other change.
        bool bDiffers = !pAttrA->Compare(pA, pAttrB, pB);
        if (bDiffers && !pAttrA->IsWriteOnly())
            ++nChanged;
        // Keys are written even when equal, so that the element still identifies its object. With
        // an equal key Id and a changed Name, both are written and nChanged is 1.
        if (bDiffers || pAttrA->m_bKey)
            pAttrA->Write(strAttributes, pA);
    }

    CString strChildren;
    for (const auto& [strName, pEntry] : *pChildrenA) {
        auto it = pChildrenB->find(strName);
        if (it == pChildrenB->end()) {
            ASSERT(!"difference of objects of different classes");
            return CString();
        }
        auto pChildA = pEntry->AsChild();
        auto pChildB = it->second->AsChild();
        if (!pChildA || !pChildB) {
            ASSERT(!"difference of objects of different classes");
            return CString();
        }
        CString strChild;
        bool bListsEqual = true;  // false: the child changed even where its text is empty
        // Three kinds of child follow: those that write their own text, lists of shared pointers
        // and lists of plain pointers. Each leaves its text in strChild, and all but the first
        // report changes through the result of CollectListDelta.
        if (pChildA->m_bWritesDirectly) {
            if (auto pCustom = dynamic_cast<CXmlChildRootCustomSerializationEntry*>(pEntry.get())) {
                // The cast gives a null pointer when pB's entry of this name is of another kind,
                // so WriteEntryDelta can receive null for the reference.
                pCustom->WriteEntryDelta(strChild,
                                         std::dynamic_pointer_cast<CXmlChildRootCustomSerializationEntry>(it->second));
            } else {
                XmlChildArgs args;
                // The collector runs on pA alone and finds the reference in pOther, unlike the
                // list collectors, which run once on each object.
                args.pOther = pB;
                args.pOut = &strChild;
                XmlChildWriter pfnCollect = pChildA->m_pfnDeltaCollector;
                (pA->*pfnCollect)(args);
                // Nothing to write may also mean nothing left: that is a change, sent as the empty child
                // (wrapped, its empty element) so that a receiver empties it too.
                if (strChild.IsEmpty() && IsEmptied(pA, pB, *pChildA, *pChildB)) {
                    // strChild is empty here, so the count after this block doesn't add a second
                    // change; clearing bListsEqual gets the empty child past the skip below.
                    ++nChanged;
                    bListsEqual = false;
                }
            }
            if (!strChild.IsEmpty())
                ++nChanged;
        } else if (pChildA->m_bHoldsSharedPointers) {
            // The result is added as 0 or 1: a changed list counts once, however many of its
            // elements differ.
            nChanged += CollectListDelta(pA, pB, *pChildA, *pChildB, &XmlChildArgs::pSharedList, strChild, bListsEqual);
        } else {
            nChanged += CollectListDelta(pA, pB, *pChildA, *pChildB, &XmlChildArgs::pList, strChild, bListsEqual);
        }
        if (strChild.IsEmpty() && bListsEqual)
            continue;
        // An emptied child that isn't wrapped adds no text here, though its change is still
        // counted.
        if (pChildA->m_bWrapsInElement)
            strChildren.AppendFormat(u"<%s>%s</%s>", pChildA->m_strName, strChild, pChildA->m_strName);
        else
            strChildren += strChild;
    }

    // Reached with text in hand when only uncounted parts were collected, such as a list without a
    // delta collector; these alone don't make a difference.
    if (nChanged == 0)
        return CString();
    CString strOut;
    strOut.Format(u"<%s %s", pA->GetXmlName(), strAttributes);
    if (strChildren.IsEmpty())
        strOut += u"/>";
    else
        strOut.AppendFormat(u">%s</%s>", strChildren, pA->GetXmlName());
    return strOut;
}

// Compares only the attributes pA declares as keys; a key that pB lacks makes the objects unequal.
// When pA has no key attribute the result is true, so ElementsMatch checks for keys before relying
// on it.
bool CXmlSerializable::HasEqualXmlKeys(const CXmlSerializable* pA, const CXmlSerializable* pB)
{
    // The flags ask for attribute entries but not child entries, since keys are found among the
    // attributes only.
    CXmlEntrySet entriesA(*pA, true, false);
    CXmlEntrySet entriesB(*pB, true, false);
    const XmlEntryMap* pAttrsA = entriesA.Attributes();
    const XmlEntryMap* pAttrsB = entriesB.Attributes();
    for (const auto& [strName, pEntry] : *pAttrsA) {
        auto pAttrA = pEntry->AsAttribute();
        if (!pAttrA || !pAttrA->m_bKey)
            continue;
        auto it = pAttrsB->find(strName);
        auto pAttrB = it == pAttrsB->end() ? nullptr : it->second->AsAttribute();
        if (!pAttrB || !pAttrA->Compare(pA, pAttrB, pB))
            return false;
    }
    return true;
}

// Counts key attributes among the given declarations. With a null or empty map the result is 0
// unless bDeclare is set, in which case the object declares its attributes first; an empty map
// passed in by the caller is filled by this.
int CXmlSerializable::CountXmlKeyAttributes(XmlEntryMapPtr pAttributes, bool bDeclare) const
{
    if ((!pAttributes || pAttributes->empty()) && !bDeclare)
        return 0;
    if (!pAttributes || pAttributes->empty()) {
        if (!pAttributes)
            pAttributes = MakeXmlEntryMap();
        DefineXmlEntries(pAttributes, nullptr);
    }
    int nKeys = 0;
    for (const auto& [strName, pEntry] : *pAttributes) {
        auto pAttr = pEntry->AsAttribute();
        nKeys += pAttr && pAttr->m_bKey;
    }
    return nKeys;
}

// Reads each child element of the root as one property, whatever the element's name. False means
// unreadable XML or a bad entry, and properties set before the bad entry remain in the list.
bool CXmlSerializable::DictionaryToPropertyList(LPCTSTR pszXml, CPropertyList& list)
{
    // Backslashes in values are plain characters here.
    XmlParseOptions options;
    options.m_chEscape = u'\u00A7';
    _tagXMLNode root;
    root.Parse(pszXml, &options);
    if (options.m_bError)
        return false;
    CStringArray arrSelected;
    XmlChildFilter childFilter;
    // The filter parser serves here only to group the child elements by name; the attribute names
    // it collects from the root aren't used. Properties are therefore set group by group, in
    // document order only within a group.
    ParseXmlFilter(&root, arrSelected, childFilter);
    for (const auto& [strName, nodes] : childFilter) {
        for (const _tagXMLNode* pEntry : nodes) {
            if (pEntry->m_arrAttributes.size() < 2) {
                ASSERT(!"dictionary entry without key and value");
                return false;
            }
            const CXmlText* pKey = nullptr;
            const CXmlText* pValue = nullptr;
            int nFound = 0;
            for (const _tagXMLAttr* pAttr : pEntry->m_arrAttributes) {
                if (CompareNoCase16(pAttr->m_strName.view(), u"Key") == 0) {
                    pKey = &pAttr->m_strValue;
                    ++nFound;
                } else if (CompareNoCase16(pAttr->m_strName.view(), u"Value") == 0) {
                    pValue = &pAttr->m_strValue;
                    ++nFound;
                }
            }
            // Exactly one Key and one Value are required, in any letter case. Key, Key, Value
            // counts 3 and is refused, as is Key, Key, which counts 2 but leaves pValue null.
            // Attributes with other names are ignored.
            if (nFound != 2 || !pKey || !pValue) {
                ASSERT(!"dictionary entry without key and value");
                return false;
            }
            list.SetProperty(pKey->ToString(), pValue->ToString());
        }
    }
    return true;
}

// Writes one Entry per property, with names and values escaped so that quotes and markup
// characters survive in the attributes. A list without properties gives an empty string, not an
// empty Dictionary element.
CString CXmlSerializable::PropertyListToDictionary(const CPropertyList& list)
{
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    CString strOut;
    // The loop indexes both arrays with one counter, so their sizes must agree.
    if (arrNames.GetSize() == 0 || arrNames.GetSize() != arrValues.GetSize())
        return strOut;
    strOut = u"<Dictionary>\n";
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        strOut.AppendFormat(u"<Entry Key=\"%s\" Value=\"%s\" />\n", XmlEscape(arrNames[i]), XmlEscape(arrValues[i]));
    strOut += u"</Dictionary>";
    return strOut;
}
