// A child entry that writes an owner's map from 32-bit keys to shared objects as one element: per item,
// in ascending key order, an element named by the value's class element name with a "Key" attribute,
// holding the value written as "Value". Loading replaces the whole map. A map never takes part in a
// difference text.
//
// The values' instance element names are set and cleared while writing: one map must not be written by
// two threads at once.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "infra/xml/xmlnode.h"
#include "model/xml/xmlserializable.h"
#include "model/xml/xmlserializationentry.h"
#include "platform/debug.h"

// The key text of a map item: decimal, and nothing else converts.
bool XmlMapKeyFromText(const CString& strText, LONG& nKey);

template <class K, class V, class T>
class CXmlChildMapWithXmlSerializeableEntriesSerializationEntry : public CXmlChildRootCustomSerializationEntry {
    static_assert(std::is_same_v<V, std::shared_ptr<T>>, "values are shared pointers to T");

public:
    using Map = std::map<K, V>;

    CXmlChildMapWithXmlSerializeableEntriesSerializationEntry(const Map* pMap, const CString& strName)
        : CXmlChildRootCustomSerializationEntry(strName, false, false, true, true), m_pMap(const_cast<Map*>(pMap))
    {
    }

    void WriteEntry(CString& strOut) override
    {
        strOut.AppendFormat(u"<%s>", m_strName);
        for (const auto& [nKey, pValue] : *m_pMap) {
            CXmlSerializable* pObject = pValue.get();
            if (!pObject) continue;
            pObject->SetXmlName(u"Value");
            const CString strClass = pObject->GetXmlClassName();
            const CString strValue = CXmlSerializable::ObjectToXml(pObject);
            strOut.AppendFormat(u"<%s %s=\"%ld\">%s</%s>", strClass, u"Key", static_cast<LONG>(nKey), strValue, strClass);
            pObject->SetXmlName(CString());
        }
        strOut.AppendFormat(u"</%s>", m_strName);
    }

    void LoadEntry(const _tagXMLNode* pNode) override
    {
        m_pMap->clear();
        if (!pNode || pNode->m_strName.CompareNoCase(m_strName.GetString()) != 0) {
            ASSERT(!"map block loaded from an element of another name");
            return;
        }
        const CString strClass = T().GetXmlClassName();
        for (_tagXMLNode* pItem : pNode->m_arrChildren) {
            if (pItem->m_arrChildren.size() != 1 || pItem->m_arrChildren.front()->m_nType != XML_NODE_ELEMENT ||
                pItem->m_strName.CompareNoCase(strClass.GetString()) != 0) {
                ASSERT(!"map item of another shape");
                continue;
            }
            const _tagXMLAttr* pKey = nullptr;
            for (const _tagXMLAttr* pAttr : pItem->m_arrAttributes)
                if (!pKey && pAttr->m_strName.CompareNoCase(u"Key") == 0) pKey = pAttr;
            LONG nKey = 0;
            if (!pKey || !XmlMapKeyFromText(pKey->m_strValue.ToString(), nKey)) {
                ASSERT(!"map item without a numeric key");
                continue;
            }
            _tagXMLNode* pInner = pItem->m_arrChildren.front();
            pInner->m_strName = pItem->m_strName;
            auto pValue = std::make_shared<T>();
            pValue->LoadFromXml(pInner);
            (*m_pMap)[static_cast<K>(nKey)] = pValue;
        }
    }

    Map* m_pMap;  // the owner's; used only during the framework call that made the entry
};
