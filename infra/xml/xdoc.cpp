/*
 * Makes a document node its own document and finds its root among its children.
 */
#include "infra/xml/xdoc.h"

XDoc::XDoc()
{
    m_nType = XML_NODE_DOC;
    m_pDoc = this;
    m_nFlags |= IS_DOC;
}

_tagXMLNode* XDoc::GetRootElement() const
{
    for (_tagXMLNode* pChild : m_arrChildren)
        if (pChild->m_nType == XML_NODE_ELEMENT) return pChild;
    return nullptr;
}
