// The XML form of a quota tree for one agent (docs/formats.md, "Quota XML").
#include "tevcmn/quota.h"

#include "tevcmn/statictools.h"

namespace {

// The two values ToXML accepts; the chosen one is also written to the AllocationType attribute.
constexpr int ALLOCATION_FEXA = 1;
constexpr int ALLOCATION_WEB = 2;

// Escapes for a value between double quotes, which is why an apostrophe can stay as it is.
CString Escaped(const CString& strText)
{
    CString str;
    for (char16_t ch : strText.view()) {
        switch (ch) {
        case u'&': str += u"&amp;"; break;
        case u'<': str += u"&lt;"; break;
        case u'>': str += u"&gt;"; break;
        case u'"': str += u"&quot;"; break;
        default:
            // Control characters become numeric references, so a tab is written as &#9;. An XML
            // parser would turn a raw tab or line break inside an attribute into a blank.
            if (ch < 0x20) {
                CString strRef;
                strRef.Format(u"&#%d;", static_cast<int>(ch));
                str += strRef;
            } else {
                str += ch;
            }
        }
    }
    return str;
}

// The leading blank lets calls be chained straight after an element name. Only the value is
// escaped, so names must already be valid XML.
CString Attribute(LPCTSTR pszName, const CString& strValue) { return CString(u" ") + pszName + u"=\"" + Escaped(strValue) + u"\""; }
CString Attribute(LPCTSTR pszName, LONG nValue) { return Attribute(pszName, CStaticTools::ToString(static_cast<int32_t>(nValue))); }
CString Attribute(LPCTSTR pszName, double dValue) { return Attribute(pszName, CStaticTools::ToString(dValue, true)); }

// Builds the subtree as text through mutual recursion: Questions calls Responses for each
// question, and Responses calls itself for sub-responses and Questions for nested questions. The
// agent and allocation type are fixed at construction, so each level picks allocations by the same
// key.
class CQuotaXmlWriter {
public:
    CQuotaXmlWriter(int nAllocationType, LONG nAgentId) : m_nAllocationType(nAllocationType), m_nAgentId(nAgentId) {}

    // The targets and counts of a line, as attributes.
    static CString LineAttributes(const CQuotaLine& line)
    {
        // Static because neither the agent nor the allocation type matters here; the quota and its
        // responses share these attributes.
        return Attribute(u"MinimumTargetType", line.GetMinimumTargetType()) +
               Attribute(u"MinimumTargetCount", line.GetMinimumTargetCount()) +
               Attribute(u"MinimumTargetPercentage", static_cast<double>(line.GetMinimumTargetPercentage())) +
               Attribute(u"MaximumTargetType", line.GetMaximumTargetType()) +
               Attribute(u"MaximumTargetCount", line.GetMaximumTargetCount()) +
               Attribute(u"MaximumTargetPercentage", static_cast<double>(line.GetMaximumTargetPercentage())) +
               Attribute(u"Completed", line.GetCompletedCount()) + Attribute(u"Incompleted", line.GetIncompletedCount()) +
               Attribute(u"Running", line.GetRunningCount()) + Attribute(u"Available", line.GetAvailableCount());
    }

    // The agent's allocation of the line, when it has one.
    CString Allocation(const CQuotaLine& line) const
    {
        // Anything other than ALLOCATION_FEXA reads the web map, so this relies on ToXML having
        // refused unknown types.
        const CQuotaAllocationMap& map =
            m_nAllocationType == ALLOCATION_FEXA ? line.GetAllocationForFexa() : line.GetAllocationForWeb();
        const auto it = map.find(m_nAgentId);
        // A missing agent and a null entry both give empty text, so no Allocation element appears
        // for them.
        if (it == map.end() || !it->second) return CString();
        const CQuotaAllocation& a = *it->second;
        return CString(u"<Allocation") + Attribute(u"MinimumIsPercentage", static_cast<LONG>(a.IsMinimumTargetPercentage())) +
               Attribute(u"MinimumTargetCount", a.GetMinimumTargetCount()) +
               Attribute(u"MinimumTargetPercentage", static_cast<double>(a.GetMinimumTargetPercentage())) +
               Attribute(u"MaximumIsPercentage", static_cast<LONG>(a.IsMaximumTargetPercentage())) +
               Attribute(u"MaximumTargetCount", a.GetMaximumTargetCount()) +
               Attribute(u"MaximumTargetPercentage", static_cast<double>(a.GetMaximumTargetPercentage())) +
               Attribute(u"Completed", a.GetCompletedCount()) + Attribute(u"Incompleted", a.GetIncompletedCount()) + u"/>";
    }

    // Null questions are skipped, and an empty set gives empty text. The question's responses are
    // nested inside its element.
    CString Questions(const CQuotaQuestionSet& set) const
    {
        CString str;
        for (int i = 0; i < set.GetQuestionCount(); ++i) {
            const CQuotaQuestion* pQuestion = set.GetQuestion(i);
            if (!pQuestion) continue;
            str += CString(u"<Question") + Attribute(u"Token", static_cast<LONG>(pQuestion->GetToken())) +
                   Attribute(u"Code", pQuestion->GetCodeQuestion()) + Attribute(u"Type", pQuestion->GetQuestionType()) +
                   Attribute(u"Shortcut", pQuestion->GetQuestionShortcut()) + u">" + Responses(*pQuestion) + u"</Question>";
        }
        return str;
    }

    CString Responses(const CQuotaResponseSet& set) const
    {
        CString str;
        for (int i = 0; i < set.GetResponseCount(); ++i) {
            const CQuotaResponse* pResponse = set.GetResponse(i);
            if (!pResponse) continue;
            // Stays empty for a response that is neither a group nor a numeric range, which then
            // has no extra attributes.
            CString strKind;
            if (const auto* pGroup = dynamic_cast<const CQuotaResponseGroup*>(pResponse))
                strKind = Attribute(u"Name", pGroup->GetName());
            if (const auto* pRange = dynamic_cast<const CQuotaResponseNumeric*>(pResponse))
                strKind = Attribute(u"RangeMin", pRange->GetRangeMin()) + Attribute(u"RangeMax", pRange->GetRangeMax());
            // Attributes have to be complete before the closing bracket of the start tag. The
            // children then follow in a fixed order: the response's own allocation, its
            // sub-responses, and the questions nested under it.
            str += CString(u"<Response") + Attribute(u"Token", static_cast<LONG>(pResponse->GetToken())) +
                   Attribute(u"Kind", static_cast<LONG>(pResponse->GetKind())) + Attribute(u"Code", pResponse->GetCodeResponse()) +
                   Attribute(u"Caption", pResponse->GetResponseShortCaption()) + strKind + LineAttributes(*pResponse) + u">" +
                   Allocation(*pResponse) + Responses(*pResponse) + Questions(*pResponse) + u"</Response>";
        }
        return str;
    }

private:
    // Selects which allocation map of a line is read.
    int m_nAllocationType;
    // The key looked up in that map.
    LONG m_nAgentId;
};

}  // namespace

// Returns false for an unknown allocation type and leaves strXml as it was. An agent without
// allocations is no failure: the tree is written without Allocation elements.
bool CQuota::ToXML(CString& strXml, int nAllocationType, LONG nAgentId) const
{
    if (nAllocationType != ALLOCATION_FEXA && nAllocationType != ALLOCATION_WEB) return false;
    const CQuotaXmlWriter writer(nAllocationType, nAgentId);
    // Replaces the former content of strXml. The root carries line attributes and an allocation
    // just as a response does, because the quota is passed as a line itself.
    strXml = CString(u"<Quota") + Attribute(u"AllocationType", static_cast<LONG>(nAllocationType)) +
             Attribute(u"AgentId", nAgentId) + Attribute(u"Revision", GetTreeRevisionNumber()) +
             Attribute(u"SingleTarget", static_cast<LONG>(IsSingleTarget())) +
             Attribute(u"ShowInClient", static_cast<LONG>(IsShowQuotaInTevraClient())) +
             CQuotaXmlWriter::LineAttributes(*this) + u">" + writer.Allocation(*this) + writer.Questions(*this) + u"</Quota>";
    return true;
}
