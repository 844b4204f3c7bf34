// Option records of the XML node tree. The parser converts no entities: the entity table maps each
// listed character to itself, so values are read and written exactly as they stand.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class XmlEntityTable {
public:
    struct Entry {
        TCHAR ch;
        LPCTSTR pszRef;  // the text that stands for ch
    };
    static constexpr int ENTRY_COUNT = 5;

    Entry m_entries[ENTRY_COUNT] = {
        {u'&', u"&"}, {u'"', u"\""}, {u'\'', u"'"}, {u'<', u"<"}, {u'>', u">"},
    };
};

// Process-wide entity table.
extern const XmlEntityTable g_xmlEntityTable;

enum XmlParseError : LONG {
    XML_PARSE_NO_ERROR = 0,
    XML_PARSE_ALONE_NOT_CLOSED = 1,  // empty-element tag not closed with "/>"
    XML_PARSE_NOT_CLOSED = 2,        // element not closed
    XML_PARSE_NOT_NESTED = 3,        // closing tag does not match
    XML_PARSE_ATTR_NO_VALUE = 4,     // attribute name without a following blank or "="
};

struct XmlParseOptions {
    bool m_bTrim = false;
    bool m_bEntityConversion = true;  // has no effect (see XmlEntityTable)
    const XmlEntityTable* m_pEntityTable = &g_xmlEntityTable;
    TCHAR m_chEscape = u'\\';  // 0 = none
    bool m_bForce = false;     // tolerate a closing tag that does not match
    LPCTSTR m_pszSource = nullptr;  // reserved

    // The first error a parse met; a reused record keeps its first error.
    bool m_bError = false;
    LPCTSTR m_pszErrorPos = nullptr;
    LONG m_nErrorCode = XML_PARSE_NO_ERROR;
    CString m_strError;
};

struct XmlWriteOptions {
    bool m_bNewLine = true;
    bool m_bEntityConversion = true;  // has no effect
    TCHAR m_chQuote = u'"';
    const XmlEntityTable* m_pEntityTable = &g_xmlEntityTable;
    int m_nTabDepth = 0;  // indentation depth of the node written
};

// Process-wide defaults. They are const: a parse given no record of its own keeps its error to itself,
// so threads sharing the defaults never disturb each other.
extern const XmlParseOptions g_xmlParseOptions;
extern const XmlWriteOptions g_xmlWriteOptions;
