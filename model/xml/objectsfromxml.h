// A list of objects of one class read from a stand-alone XML text: the child elements of its root, in
// order. Any child of another element name makes the whole list empty, as does a text that does not
// parse. The text's escape character is '§', not the backslash.
#pragma once

#include <memory>
#include <vector>

#include "infra/xml/xmlnode.h"
#include "infra/xml/xmloptions.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/debug.h"

template <class T>
std::vector<std::shared_ptr<T>> ObjectsFromXml(const CString& strXml)
{
    std::vector<std::shared_ptr<T>> arrObjects;
    _tagXMLNode root;
    XmlParseOptions options;
    options.m_chEscape = u'\u00a7';
    root.Parse(strXml, &options);
    if (options.m_bError) {
        ASSERT(!"object list text does not parse");
        return arrObjects;
    }
    for (const _tagXMLNode* pChild : root.m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        auto pObject = std::make_shared<T>();
        if (pChild->m_strName.CompareNoCase(pObject->GetXmlClassName().GetString()) != 0) {
            arrObjects.clear();
            return arrObjects;
        }
        CXmlSerializable::LoadObjectFromXml(pObject, pChild);
        arrObjects.push_back(pObject);
    }
    return arrObjects;
}
