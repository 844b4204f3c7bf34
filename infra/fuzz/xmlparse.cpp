// The XML node tree on any text: parsed under several option sets, then written, collected, copied
// and written again. The input is UTF-8. A result or error position outside the text, an error record
// without code or text, a name or value not terminated right at its end, or any sanitizer report is a
// failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "infra/xml/xdoc.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void CheckResult(const CString& text, LPCTSTR pResult, const XmlParseOptions& options)
{
    LPCTSTR pBegin = text.GetString();
    LPCTSTR pEnd = pBegin + text.view().size();
    Check(!pResult || (pResult >= pBegin && pResult <= pEnd));
    if (!options.m_bError) return;
    Check(options.m_nErrorCode >= XML_PARSE_ALONE_NOT_CLOSED && options.m_nErrorCode <= XML_PARSE_ATTR_NO_VALUE);
    Check(!options.m_strError.IsEmpty());
    Check(options.m_pszErrorPos >= pBegin && options.m_pszErrorPos <= pEnd);
}

bool IsTerminated(const CXmlText& text) { return std::u16string_view(text.GetString()) == text.view(); }

void CheckTexts(const _tagXMLNode& root)
{
    std::vector<const _tagXMLNode*> stack{&root};
    while (!stack.empty()) {
        const _tagXMLNode* pNode = stack.back();
        stack.pop_back();
        Check(IsTerminated(pNode->m_strName) && IsTerminated(pNode->m_strValue));
        for (const _tagXMLAttr* pAttr : pNode->m_arrAttributes)
            Check(IsTerminated(pAttr->m_strName) && IsTerminated(pAttr->m_strValue));
        for (const _tagXMLNode* pChild : pNode->m_arrChildren) stack.push_back(pChild);
    }
}

void Exercise(const _tagXMLNode& node, size_t nSize)
{
    CheckTexts(node);
    XmlWriteOptions flat;
    flat.m_bNewLine = false;
    const CString xml = node.ToXml(&flat);
    // Indentation grows with the square of the depth: only small inputs are written indented.
    if (nSize < 2048) node.ToXml();
    node.CollectText();
    node.FindDescendant(u"a");

    _tagXMLNode copy;
    copy.CopyTreeFrom(node);
    Check(copy.ToXml(&flat) == xml);

    XDoc again;
    XmlParseOptions options;
    CheckResult(xml, again.Parse(xml, &options), options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString text = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(pData), nSize));

    XmlParseOptions lenient;
    lenient.m_bTrim = true;
    lenient.m_bForce = true;
    lenient.m_chEscape = u'\xA7';
    XmlParseOptions plain;
    plain.m_chEscape = 0;
    for (XmlParseOptions options : {XmlParseOptions(), lenient}) {
        XDoc doc;
        CheckResult(text, doc.Parse(text, &options), options);
        Exercise(doc, nSize);
    }
    // Given by pointer: the text is measured up to its terminator.
    _tagXMLNode node;
    CheckResult(text, node.Parse(text.GetString(), &plain), plain);
    Exercise(node, nSize);
    return 0;
}
