// The child entry by which an owner declares a custom block written by a serializer T (derived from
// CXmlChildCustomSerializerBase). The framework hands it the writing, loading and difference writing
// of the block; each call uses fresh serializers that live only for that call. The block is T's own
// element, directly inside the owner's element; T's element name must equal the entry name.
//
//     if (pChildren)
//         (*pChildren)[u"PredictiveSettings"] = std::make_shared<
//             CXmlChildCustomSeriliazerSerializationEntry<CPredictiveSettingsSerializer>>(this, u"PredictiveSettings");
#pragma once

#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/xml/xmlchildcustomserializerbase.h"
#include "model/xml/xmlserializationentry.h"
#include "platform/debug.h"

template <class T>
class CXmlChildCustomSeriliazerSerializationEntry : public CXmlChildRootCustomSerializationEntry {
public:
    CXmlChildCustomSeriliazerSerializationEntry(const CXmlSerializable* pOwner, const CString& strName)
        : CXmlChildRootCustomSerializationEntry(strName, false, false, true, false),
          m_pOwner(const_cast<CXmlSerializable*>(pOwner))
    {
    }

    void WriteEntry(CString& strOut) override
    {
        T serializer;
        serializer.PrepareWrite(m_pOwner);
        strOut += CXmlSerializable::ObjectToXml(&serializer);
        serializer.FinishWrite(m_pOwner);
    }

    void LoadEntry(const _tagXMLNode* pNode) override
    {
        if (!pNode || pNode->m_strName.CompareNoCase(m_strName.GetString()) != 0) {
            ASSERT(!"custom block loaded from an element of another name");
            return;
        }
        T serializer;
        serializer.PrepareLoad(m_pOwner);
        serializer.LoadFromXml(pNode);
        serializer.FinishLoad(m_pOwner);
    }

    void WriteEntryDelta(CString& strOut, std::shared_ptr<CXmlChildRootCustomSerializationEntry> pOther) override
    {
        auto pOtherEntry = std::dynamic_pointer_cast<CXmlChildCustomSeriliazerSerializationEntry<T>>(pOther);
        if (!pOtherEntry) return;
        T serializer, otherSerializer;
        serializer.PrepareWrite(m_pOwner);
        otherSerializer.PrepareWrite(pOtherEntry->m_pOwner);
        if (serializer.IsEqual(&otherSerializer)) return;
        strOut += CXmlSerializable::ObjectToXml(&serializer);
    }

    CXmlSerializable* m_pOwner;  // not owned; used only during the framework call that made the entry
};
