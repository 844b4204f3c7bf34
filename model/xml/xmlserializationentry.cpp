#include "model/xml/xmlserializationentry.h"

#include "infra/xml/xmlnode.h"
#include "model/xml/xmlserializable.h"
#include "platform/carray.h"

void CXmlAttributeSerializationEntry::Write(CString& strOut, const CXmlSerializable* pObject) const
{
    // Member pointers are called through a local copy: g++ with the address sanitizer miscompiles the
    // call when the pointer is read from a member in the same expression.
    XmlAttributeWriter pfnWriter = m_pfnWriter;
    (pObject->*pfnWriter)(m_pMember ? this : nullptr, strOut);
}

void CXmlAttributeSerializationEntry::Read(CXmlSerializable* pObject, const CString& strValue) const
{
    XmlAttributeReader pfnReader = m_pfnReader;
    (pObject->*pfnReader)(m_pMember ? this : nullptr, strValue);
}

bool CXmlAttributeSerializationEntry::Compare(const CXmlSerializable* pObject,
                                              const CXmlAttributeSerializationEntry* pOtherEntry,
                                              const CXmlSerializable* pOther) const
{
    XmlAttributeComparer pfnComparer = m_pfnComparer;
    if (m_pMember && pOtherEntry->m_pMember)
        return (pObject->*pfnComparer)(this, pOtherEntry, pOther);
    return (pObject->*pfnComparer)(nullptr, nullptr, pOther);
}

bool CXmlAttributeSerializationEntry::IsWriteOnly() const
{
    return m_pfnReader == &CXmlSerializable::ReadXmlNothing;
}

bool CXmlChildSerializationEntry::HasDeltaCollector() const
{
    return m_pfnDeltaCollector != &CXmlSerializable::NoXmlDeltaCollector;
}

void CXmlChildSerializationEntry::Write(CString& strOut, const CXmlSerializable* pObject,
                                        const _tagXMLNode* pFilter) const
{
    if (m_bWrapsInElement) {
        strOut += u'<';
        strOut += m_strName;
        strOut += u'>';
    }
    if (auto pCustom = dynamic_cast<const CXmlChildRootCustomSerializationEntry*>(this)) {
        const_cast<CXmlChildRootCustomSerializationEntry*>(pCustom)->WriteEntry(strOut);
    } else {
        CDWordArray arrIds;
        XmlObjectList list;
        XmlSharedObjectList sharedList;
        XmlChildArgs args;
        if (m_bUsesIdFilter) {
            CXmlSerializable::ReadXmlIdsFilter(pFilter, arrIds);
            args.pIds = &arrIds;
        } else {
            args.pFilter = pFilter;
        }
        if (m_bWritesDirectly)
            args.pOut = &strOut;
        else if (m_bHoldsSharedPointers)
            args.pSharedList = &sharedList;
        else
            args.pList = &list;
        XmlChildWriter pfnWriter = m_pfnWriter;
        if (pfnWriter)
            (pObject->*pfnWriter)(args);
        if (!m_bWritesDirectly && (!list.empty() || !sharedList.empty())) {
            // The listed objects take the filter's first child element when the filter wraps them.
            const _tagXMLNode* pListFilter = nullptr;
            if (pFilter) {
                for (const _tagXMLNode* pChild : pFilter->m_arrChildren) {
                    if (pChild->m_nType == XML_NODE_ELEMENT) {
                        pListFilter = m_bWrapsInElement ? pChild : pFilter;
                        break;
                    }
                }
            }
            if (m_bHoldsSharedPointers)
                CXmlSerializable::AppendObjectListXml(strOut, sharedList, pListFilter, nullptr);
            else
                CXmlSerializable::AppendObjectListXml(strOut, list, pListFilter, nullptr);
        }
    }
    if (m_bWrapsInElement) {
        strOut += u"</";
        strOut += m_strName;
        strOut += u'>';
    }
}

CXmlChildRootCustomSerializationEntry::CXmlChildRootCustomSerializationEntry(const CString& strName,
                                                                             bool bUsesIdFilter, bool bWrapsInElement,
                                                                             bool bWritesDirectly,
                                                                             bool bHoldsSharedPointers)
    : CXmlChildSerializationEntry(nullptr, nullptr, &CXmlSerializable::NoXmlDeltaCollector, strName, bUsesIdFilter,
                                  bWrapsInElement, bWritesDirectly, bHoldsSharedPointers)
{
}
