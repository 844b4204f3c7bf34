/*
 * Converts the data of one interview to the VxCaseData document and back. ToXml appends escaped
 * text piece by piece; FromXml parses the document and fetches each value by element name, taking
 * zero, empty text or a null date where it is missing or unusable. WriteVxValue and ReadVxValue
 * share the type codes 0 text, 1 whole number, 2 floating point and 3 date-time, and must change
 * together. FromXml adds to the screen and response lists without clearing them, so a second
 * reading into the same object would add to the first.
 */
#include "model/tasks/vxscriptdata.h"

#include <cstdint>
#include <string_view>

#include "infra/xml/xdoc.h"
#include "platform/debug.h"
#include "tevcmn/numtext.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Whole seconds and no zone mark: the text alone does not tell which zone it is in.
constexpr const char16_t* kVxDateTimeFormat = u"%Y-%m-%dT%H:%M:%S";

// Plain XML escaping, for the interviewer clients' standard readers. CR is a reference so that a reader's
// line-end normalisation keeps it.
void AppendVxEscaped(CString& strOut, const CString& strText)
{
    // Each source character is looked at once, so the ampersand of a reference just written is not
    // escaped again. "A&B" grows from 3 to 7 characters.
    for (const char16_t ch : strText.view()) {
        switch (ch) {
        case u'&': strOut += u"&amp;"; break;
        case u'<': strOut += u"&lt;"; break;
        case u'>': strOut += u"&gt;"; break;
        case u'"': strOut += u"&quot;"; break;
        case u'\'': strOut += u"&apos;"; break;
        case u'\r': strOut += u"&#13;"; break;
        default: strOut += ch; break;
        }
    }
}

void AppendVxElement(CString& strOut, const char16_t* pszName, const CString& strValue)
{
    // The name goes out as it stands, so it must be a valid element name; only the value is
    // escaped.
    strOut.AppendFormat(u"<%s>", pszName);
    AppendVxEscaped(strOut, strValue);
    strOut.AppendFormat(u"</%s>", pszName);
}

void AppendVxElement(CString& strOut, const char16_t* pszName, LONG nValue)
{
    AppendVxElement(strOut, pszName, CStaticTools::ToString(static_cast<int32_t>(nValue)));
}

CString VxDateTimeText(const COleDateTime& odt)
{
    return odt.Format(kVxDateTimeFormat);
}

// The standard references (the five named ones and character numbers) are resolved; any other stays as
// it stands, so that nothing a sender declares is ever expanded.
CString VxText(const _tagXMLNode* pNode)
{
    // A missing node reads as empty text, so the helpers built on this cannot tell an absent
    // element from an empty one.
    return pNode ? CStaticTools::CStringFromHTMLCompatibleText(pNode->m_strValue.ToString()) : CString();
}

const _tagXMLNode* FindVxChild(const _tagXMLNode* pParent, const char16_t* pszName)
{
    // A null parent is accepted, so the result of one lookup can be passed to the next without a
    // test.
    if (!pParent)
        return nullptr;
    // Only direct children are searched, the first match wins, and case matters. The string view
    // makes this a comparison of the characters and not of pointers.
    for (const _tagXMLNode* pChild : pParent->m_arrChildren)
        if (pChild->m_nType == XML_NODE_ELEMENT && pChild->m_strName.view() == std::u16string_view(pszName))
            return pChild;
    return nullptr;
}

CString VxChildText(const _tagXMLNode* pParent, const char16_t* pszName)
{
    return VxText(FindVxChild(pParent, pszName));
}

LONG VxChildLong(const _tagXMLNode* pParent, const char16_t* pszName)
{
    LONG n = 0;
    // Failure answers 0 explicitly and does not rely on what the parser left in n. A missing
    // element and a real 0 look the same to the caller.
    return CStaticTools::IsLong(VxChildText(pParent, pszName), n) ? n : 0;
}

SHORT VxChildShort(const _tagXMLNode* pParent, const char16_t* pszName)
{
    int64_t n = 0;
    // The bounds are given to the parser, so a value that does not fit is refused and not cut:
    // 40000 gives 0, where a plain cast would give -25536.
    return tevcmn::ParseWholeInt(VxChildText(pParent, pszName).view(), INT16_MIN, INT16_MAX, n) ? static_cast<SHORT>(n) : 0;
}

CGuid VxChildGuid(const _tagXMLNode* pParent, const char16_t* pszName)
{
    return CGuid(VxChildText(pParent, pszName).GetString());
}

// Null when the element is absent or holds no date-time.
COleDateTime VxChildDateTime(const _tagXMLNode* pParent, const char16_t* pszName)
{
    COleDateTime odt;
    // A newly made COleDateTime counts as valid, so the failure has to be marked. ReadVxTime
    // relies on this null status to choose its fallback.
    if (!CStaticTools::IsDateTime(VxChildText(pParent, pszName), odt))
        odt.SetStatus(COleDateTime::null);
    return odt;
}

// The UTC time and its offset; without a UTC time, the local-time element in the server's zone and the
// server's offset now.
void ReadVxTime(const _tagXMLNode* pInterview, const char16_t* pszUtc, const char16_t* pszOffset,
                const char16_t* pszLocal, COleDateTime& odtUtc, LONG& nOffset)
{
    odtUtc = VxChildDateTime(pInterview, pszUtc);
    nOffset = VxChildLong(pInterview, pszOffset);
    // With a usable UTC time the offset just read stands, or 0 if its element is missing.
    if (odtUtc.GetStatus() != COleDateTime::null)
        return;
    // Time and offset are replaced together: an offset element that came without its UTC time is
    // overwritten.
    odtUtc = CTimeTools::DateTimeLocalToUTC(VxChildDateTime(pInterview, pszLocal));
    nOffset = CTimeTools::GetCurrentUTCOffsetLocal_system();
}

void ReadVxScreens(const _tagXMLNode* pList, const char16_t* pszEntry, std::vector<CString>& lstScreens)
{
    // A missing list element leaves the vector as it is. ToXml writes no element for an empty
    // list, so that is the usual case.
    if (!pList)
        return;
    for (const _tagXMLNode* pChild : pList->m_arrChildren)
        if (pChild->m_nType == XML_NODE_ELEMENT && pChild->m_strName.view() == std::u16string_view(pszEntry))
            lstScreens.push_back(VxText(pChild));
}

LONG VxAttributeLong(const _tagXMLNode* pNode, const char16_t* pszName)
{
    LONG n = 0;
    LPCTSTR pszValue = pNode->GetAttributeValue(pszName);
    // Unlike the child helpers this needs a node that is not null. A missing or unreadable
    // attribute gives 0, so a response without "Type" is read as text and one without "SubVar"
    // gets 0.
    return pszValue && CStaticTools::IsLong(CStaticTools::CStringFromHTMLCompatibleText(pszValue), n) ? n : 0;
}

// False when the text gives no value of the type.
bool ReadVxValue(LONG nType, const CString& strText, _variant_t& value)
{
    switch (nType) {
    // Text is accepted as it is, even when empty; the other types must parse.
    case 0: value = _variant_t(strText); return true;
    case 1: {
        LONG n = 0;
        if (!CStaticTools::IsLong(strText, n))
            return false;
        value = _variant_t(static_cast<int32_t>(n));
        return true;
    }
    case 2: {
        double d = 0;
        // WriteVxValue passes the same true flag when it formats a double; the two must stay alike
        // for the text to be read back.
        if (!CStaticTools::IsDouble(strText, d, true))
            return false;
        value = _variant_t(d);
        return true;
    }
    case 3: {
        COleDateTime odt;
        // Parsing alone is not enough: a date that does not have the valid status is refused too.
        if (!CStaticTools::IsDateTime(strText, odt) || odt.GetStatus() != COleDateTime::valid)
            return false;
        value = _variant_t(odt);
        return true;
    }
    // A code outside 0 to 3, such as 7, is asserted and gives no value, and FromXml then leaves
    // out that response.
    default: ASSERT(!"CVxScriptData::FromXml: a response of no known type"); return false;
    }
}

// The text and "Type" of a value; false for a variant type the document has no form for.
bool WriteVxValue(const _variant_t& value, CString& strText, int& nType)
{
    // The type tag tells which member of the variant holds the value, so each case reads only the
    // member that belongs to it.
    switch (value.vt) {
    case VT_BSTR: strText = value.GetString(); nType = 0; return true;
    case VT_I4:
    case VT_UI4:
    // The three integer types share one code, so all of them come back as a signed 32-bit value
    // and the original tag is lost.
    case VT_INT: strText = CStaticTools::ToString(static_cast<int32_t>(value.lVal)); nType = 1; return true;
    case VT_R8: strText = CStaticTools::ToString(value.dblVal, true); nType = 2; return true;
    case VT_DATE: strText = VxDateTimeText(COleDateTime(value.date)); nType = 3; return true;
    // An empty variant or a VT_BOOL ends here, with the text and the type left unchanged.
    default: return false;
    }
}

}  // namespace

bool CVxScriptData::ToXml(CString& strXml) const
{
    // The document is built in a local string and handed over at the end, so strXml never holds an
    // unfinished one.
    CString strOut = u"<VxCaseData><InterviewData>";
    AppendVxElement(strOut, u"TaskID", m_nTaskID);
    AppendVxElement(strOut, u"InterviewID", m_guidInterviewID.ToString());
    AppendVxElement(strOut, u"LastScreen", m_strLastScreen);
    AppendVxElement(strOut, u"StartInterview", VxDateTimeText(m_odtStartInterviewUTC));
    AppendVxElement(strOut, u"EndInterview", VxDateTimeText(m_odtEndInterviewUTC));
    AppendVxElement(strOut, u"Duration", m_nDuration);
    AppendVxElement(strOut, u"Language", m_strLanguage);
    AppendVxElement(strOut, u"RevisionID", m_guidRevisionID.ToString());
    if (!m_lstHiddenScreens.empty()) {
        strOut += u"<HiddenScreens>";
        for (const CString& strScreen : m_lstHiddenScreens)
            AppendVxElement(strOut, u"HiddenScreen", strScreen);
        strOut += u"</HiddenScreens>";
    }
    if (!m_lstLockedScreens.empty()) {
        strOut += u"<LockedScreens>";
        for (const CString& strScreen : m_lstLockedScreens)
            AppendVxElement(strOut, u"LockedScreen", strScreen);
        strOut += u"</LockedScreens>";
    }
    strOut += u"</InterviewData><Responses>";
    for (const Response& response : m_arrResponses) {
        CString strValue;
        int nType = 0;
        // One value without a document form costs only its own response: the others are still
        // written and the method still answers true. The test comes before the start tag is
        // appended, so nothing has to be taken back.
        if (!WriteVxValue(response.m_varValue, strValue, nType)) {
            ASSERT(!"CVxScriptData::ToXml: a response of a variant type the document has no form for");
            continue;
        }
        // Neither a number nor a GUID contains characters that need escaping, so these attributes
        // are formatted directly.
        strOut.AppendFormat(u"<Response Type=\"%d\" Var=\"%s\"", nType, response.m_guidVar.ToString().GetString());
        // The attribute is written only above 0; when it is absent, FromXml reads 0.
        if (response.m_nSubVar > 0)
            strOut.AppendFormat(u" SubVar=\"%ld\"", response.m_nSubVar);
        strOut += u'>';
        AppendVxEscaped(strOut, strValue);
        strOut += u"</Response>";
    }
    strOut += u"</Responses><ContactData>";
    AppendVxElement(strOut, u"ListID", m_nListID);
    AppendVxElement(strOut, u"ContactID", m_nContactID);
    strOut += u"</ContactData><CallData>";
    AppendVxElement(strOut, u"LastResult", m_nLastResult);
    AppendVxElement(strOut, u"LastSubResult", m_nLastSubResult);
    AppendVxElement(strOut, u"LastAgentID", m_nLastAgentID);
    AppendVxElement(strOut, u"LastCallID", m_nLastCallID);
    strOut += u"</CallData></VxCaseData>";
    strXml = strOut;
    return true;
}

bool CVxScriptData::FromXml(const CString& strXml)
{
    XDoc doc;
    XmlParseOptions options;
    // Interviewer texts may hold backslashes: they are text, not escapes.
    options.m_chEscape = 0;
    // The parser's result and its error flag must both be good. Members are first assigned further
    // down, so a false answer leaves the object unchanged.
    if (!doc.Parse(strXml, &options) || options.m_bError)
        return false;
    const _tagXMLNode* pRoot = FindVxChild(&doc, u"VxCaseData");
    if (!pRoot)
        return false;

    // The sections in the writer's order, each looked for after the one before.
    auto itNext = pRoot->m_arrChildren.begin();
    // The position moves on a hit only. If "ContactData" is missing, its search runs to the end,
    // but "CallData" is still looked for right after "Responses". A section that stands before one
    // already found is not seen.
    auto findSection = [&itNext, pRoot](const char16_t* pszName) -> const _tagXMLNode* {
        for (auto it = itNext; it != pRoot->m_arrChildren.end(); ++it) {
            const _tagXMLNode* pChild = *it;
            if (pChild->m_nType == XML_NODE_ELEMENT && pChild->m_strName.view() == std::u16string_view(pszName)) {
                // Stepping the iterator inside the loop is harmless because the function returns
                // at once; the next search then starts behind this section.
                itNext = ++it;
                return pChild;
            }
        }
        return nullptr;
    };

    // A missing section leaves its members as they were, while a missing element within a present
    // section sets its member to zero, empty or null. Inside a section the order is free, since
    // each lookup starts at the first child.
    if (const _tagXMLNode* pInterview = findSection(u"InterviewData")) {
        m_nTaskID = VxChildLong(pInterview, u"TaskID");
        m_guidInterviewID = VxChildGuid(pInterview, u"InterviewID");
        m_strLastScreen = VxChildText(pInterview, u"LastScreen");
        ReadVxTime(pInterview, u"StartInterviewUTC", u"StartInterviewUTCOffset", u"StartInterview",
                   m_odtStartInterviewUTC, m_nStartInterviewUTCOffset);
        ReadVxTime(pInterview, u"EndInterviewUTC", u"EndInterviewUTCOffset", u"EndInterview", m_odtEndInterviewUTC,
                   m_nEndInterviewUTCOffset);
        m_nDuration = VxChildLong(pInterview, u"Duration");
        m_strLanguage = VxChildText(pInterview, u"Language");
        m_guidRevisionID = VxChildGuid(pInterview, u"RevisionID");
        ReadVxScreens(FindVxChild(pInterview, u"HiddenScreens"), u"HiddenScreen", m_lstHiddenScreens);
        ReadVxScreens(FindVxChild(pInterview, u"LockedScreens"), u"LockedScreen", m_lstLockedScreens);
    }
    if (const _tagXMLNode* pResponses = findSection(u"Responses")) {
        for (const _tagXMLNode* pChild : pResponses->m_arrChildren) {
            if (pChild->m_nType != XML_NODE_ELEMENT || pChild->m_strName.view() != std::u16string_view(u"Response"))
                continue;
            Response response;
            LPCTSTR pszVar = pChild->GetAttributeValue(u"Var");
            // The temporary string lives until the end of the whole expression, so its character
            // pointer is still valid while the GUID is built from it.
            response.m_guidVar = CGuid(pszVar ? CStaticTools::CStringFromHTMLCompatibleText(pszVar).GetString() : u"");
            response.m_nSubVar = VxAttributeLong(pChild, u"SubVar");
            // A response without a usable value is dropped.
            if (ReadVxValue(VxAttributeLong(pChild, u"Type"), VxText(pChild), response.m_varValue))
                m_arrResponses.push_back(std::move(response));
        }
    }
    if (const _tagXMLNode* pContact = findSection(u"ContactData")) {
        m_nListID = VxChildLong(pContact, u"ListID");
        m_nContactID = VxChildLong(pContact, u"ContactID");
    }
    if (const _tagXMLNode* pCall = findSection(u"CallData")) {
        // The two results are 16-bit values and go through the range check of VxChildShort; the
        // ids below are read as LONG.
        m_nLastResult = VxChildShort(pCall, u"LastResult");
        m_nLastSubResult = VxChildShort(pCall, u"LastSubResult");
        m_nLastAgentID = VxChildLong(pCall, u"LastAgentID");
        m_nLastCallID = VxChildLong(pCall, u"LastCallID");
    }
    // True means that the text was parsed and had the root element; sections may be missing and
    // responses may have been dropped.
    return true;
}
