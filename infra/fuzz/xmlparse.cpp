// The XML node tree on any text: parsed under several option sets, then written, collected, copied
// and written again. The input is UTF-8. A result or error position outside the text, an error record
// without code or text, or any sanitizer report is a failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

void Exercise(const _tagXMLNode& node, size_t nSize)
{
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
    _tagXMLNode node;
    CheckResult(text, node.Parse(text, &plain), plain);
    Exercise(node, nSize);
    return 0;
}
