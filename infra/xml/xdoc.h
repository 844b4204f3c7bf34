// A document: a node of type document that is its own document. Its children are the top-level nodes
// of a text: processing instructions, comments and CDATA sections outside the root, and the root.
#pragma once

#include "infra/xml/xmlnode.h"

class XDoc final : public _tagXMLNode {
public:
    XDoc();

    // Parses a whole text into a new root element and the top-level nodes after it; returns the position
    // after the last consumed node, or null. With no options the document's own record is used.
    LPCTSTR Parse(LPCTSTR pszXml, XmlParseOptions* pOptions = nullptr);
    LPCTSTR Parse(const CString& strXml, XmlParseOptions* pOptions = nullptr);

    // The first child of element type, or null.
    _tagXMLNode* GetRootElement() const;

    XmlParseOptions m_parseOptions;
};
