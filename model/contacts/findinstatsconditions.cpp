/*
 * Compiles a tree of search conditions into the text of an SQL WHERE clause, and copies, compares
 * and moves that tree to and from XML. A group builds its own conditions first and then its
 * subgroups; a leaf asks its subclass for a column and a value kind and hands both, with the
 * value, to AppendFindInStatsCriterium. One options object travels through the whole build and
 * carries marks from one step to the next, so the order in which children are built matters. A
 * code other than FIND_IN_STATS_OK stops the build and goes up unchanged; the text is then
 * incomplete and must not be run.
 */
#include "model/contacts/findinstatsconditions.h"

#include <string_view>

#include "db/dialect.h"
#include "infra/xml/xmlnode.h"
#include "platform/debug.h"
#include "platform/oledatetime.h"
#include "tevcmn/statictools.h"

namespace {

// Digits with at most one point: a number literal of both dialects, sign and exponent excluded.
bool IsPlainNumber(const CString& str)
{
    int nDigits = 0, nPoints = 0;
    for (int i = 0; i < str.GetLength(); ++i) {
        const TCHAR ch = str[i];
        if (ch >= u'0' && ch <= u'9') ++nDigits;
        else if (ch == u'.') ++nPoints;
        else return false;
    }
    // A lone point is refused for want of a digit, while "5." and ".5" pass.
    return nDigits > 0 && nPoints <= 1;
}

// Drops the other characters instead of refusing them, so "1 200.5" with the point kept becomes
// "1200.5". The result can still be empty or hold several points, which is why callers check it
// with IsPlainNumber afterwards.
CString KeepOnly(const CString& str, const char16_t* pszKept)
{
    CString strOut;
    for (int i = 0; i < str.GetLength(); ++i) {
        const TCHAR ch = str[i];
        if ((ch >= u'0' && ch <= u'9') || std::u16string_view(pszKept).find(ch) != std::u16string_view::npos)
            strOut += ch;
    }
    return strOut;
}

// Null stands for a relation without an operator, such as begins or contains, which make sense for
// text alone; callers must test for it before they concatenate.
const char16_t* ComparisonOperator(int nRelation)
{
    switch (nRelation) {
    case FIND_RELATION_EQUAL: return u"=";
    case FIND_RELATION_LESS: return u"<";
    case FIND_RELATION_GREATER: return u">";
    default: return nullptr;
    }
}

}  // namespace

CString FindValueToLikePattern(const CString& strValue, int nRelation)
{
    const CString strHold(u"\f");
    CString v = strValue;
    // The user's own "_" and "%" are escaped before "?" and "*" turn into those same characters;
    // done later, this would escape the wildcards too. For example "a_b?" with
    // FIND_RELATION_BEGINS becomes "a\_b_%".
    v.Replace(u"_", u"\\_");
    v.Replace(u"%", u"\\%");
    // The escaped question mark is parked as a form feed while the bare ones become "_", then put
    // back as a plain "?". The asterisk goes through the same three steps below.
    v.Replace(u"\\?", strHold);
    v.Replace(u"?", u"_");
    v.Replace(strHold, u"?");
    v.Replace(u"\\*", strHold);
    v.Replace(u"*", u"%");
    v.Replace(strHold, u"*");
    // Contains meets both tests and gets a "%" at each end. Any relation other than begins, ends
    // and contains adds none, so the pattern must match the whole text.
    if (nRelation == FIND_RELATION_BEGINS || nRelation == FIND_RELATION_CONTAINS) v += u"%";
    if (nRelation == FIND_RELATION_ENDS || nRelation == FIND_RELATION_CONTAINS) v = u"%" + v;
    return v;
}

int AppendFindInStatsCriterium(const CDbDialect& dialect, const CString& c, int nValueKind, int nRelation,
                               const CString& strValue, CString& strOut)
{
    // The kind is checked before anything is appended. This is the one exit that assigns strOut
    // instead of adding to it, so text already collected there is replaced by a condition that
    // matches no row.
    if (nValueKind < FIND_VALUE_NUMBER || nValueKind > FIND_VALUE_ID_LIST) {
        strOut = u"1=0";
        return FIND_IN_STATS_UNKNOWN_VALUE_KIND;
    }
    // An empty value is a search for rows without a value, and the relation plays no part in it.
    // The OR is written without parentheses, so the caller has to wrap the text before joining it
    // with others, as the groups do.
    if (strValue.IsEmpty()) {
        if (nValueKind == FIND_VALUE_NUMBER)
            strOut += c + u" IS NULL OR " + c + u"=0";
        else if (nValueKind == FIND_VALUE_TEXT)
            strOut += c + u" IS NULL OR qel_len(CAST(" + c + u" AS TEXT))=0";
        else
            strOut += c + u" IS NULL";
        return FIND_IN_STATS_OK;
    }
    switch (nValueKind) {
    case FIND_VALUE_NUMBER: {
        CString v = strValue;
        // The comma becomes a point before the filter, which would otherwise drop it and turn
        // "1,5" into 15. A value with both marks, such as "1.234,5", ends up with two points and
        // is refused.
        v.Replace(u",", u".");
        v = KeepOnly(v, u".");
        if (!IsPlainNumber(v)) return FIND_IN_STATS_BAD_VALUE;
        const char16_t* pszOp = ComparisonOperator(nRelation);
        ASSERT(pszOp);
        if (pszOp) strOut += c + pszOp + v;
        return FIND_IN_STATS_OK;
    }
    case FIND_VALUE_TEXT:
        // Letter case does not count, as in the original database's collation.
        strOut += u"LOWER(CAST(" + c + u" AS TEXT)) LIKE LOWER(" +
                  dialect.QuoteText(FindValueToLikePattern(strValue, nRelation)) + u") ESCAPE " +
                  dialect.QuoteText(u"\\");
        return FIND_IN_STATS_OK;
    case FIND_VALUE_DATETIME: {
        COleDateTime odt;
        // The text is parsed to a date first and the literal is written from the parsed date, so
        // none of the user's characters reach the SQL here.
        if (!CStaticTools::IsDateTime(strValue, odt)) return FIND_IN_STATS_BAD_VALUE;
        const char16_t* pszOp = ComparisonOperator(nRelation);
        ASSERT(pszOp);
        if (pszOp) strOut += c + pszOp + dialect.DateTimeLiteral(odt.m_dt);
        return FIND_IN_STATS_OK;
    }
    default: {
        // Blanks and other characters fall out first, so "3, 7" is checked and written as "3,7".
        // The relation is not used for a list.
        const CString v = KeepOnly(strValue, u",.");
        int nStart = 0;
        // The bound includes the length itself so that the piece after a last comma is checked as
        // well: "3," gives "3" and then an empty piece, which is refused. A value with nothing
        // left after the filter fails in the same way on its first pass.
        while (nStart <= v.GetLength()) {
            int nEnd = v.Find(u',', nStart);
            if (nEnd < 0) nEnd = v.GetLength();
            if (!IsPlainNumber(v.Mid(nStart, nEnd - nStart))) return FIND_IN_STATS_BAD_VALUE;
            nStart = nEnd + 1;
        }
        // NULL counts as 0, so a list that contains 0 also finds the rows without a value.
        strOut += u"COALESCE(" + c + u",0) IN (" + v + u")";
        return FIND_IN_STATS_OK;
    }
    }
}

// ---- CFindInStatsCondition ------------------------------------------------------------------------------

CFindInStatsCondition::CFindInStatsCondition(const CFindInStatsCondition& other)
    : CXmlSerializable(), m_nParam(other.m_nParam), m_nRelation(other.m_nRelation), m_strValue(other.m_strValue)
{
}

// Copies just the three base fields, also when both objects are of a subclass; a subclass with
// fields of its own must override this for CopyChildren to carry them over.
void CFindInStatsCondition::CopyFrom(const CFindInStatsCondition& other)
{
    if (this == &other)
        return;
    m_nParam = other.m_nParam;
    m_nRelation = other.m_nRelation;
    m_strValue = other.m_strValue;
}

bool CFindInStatsCondition::IsEqualTo(const CFindInStatsCondition& other) const
{
    return m_nParam == other.m_nParam && m_nRelation == other.m_nRelation && m_strValue == other.m_strValue;
}

bool CFindInStatsCondition::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for an object of another class, and both
    // count as unequal.
    const auto* pCondition = dynamic_cast<const CFindInStatsCondition*>(pOther);
    return pCondition && IsEqualTo(*pCondition);
}

void CFindInStatsCondition::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Param", m_nParam, XML_KEY);
    DeclareXmlLong(pAttributes, u"Relation", m_nRelation);
    DeclareXmlString(pAttributes, u"Value", m_strValue);
}

int CFindInStatsCondition::GetDBCriterium(CString& strText, CFindInStatsOption& options) const
{
    CString strColumn;
    // GetDBColumn may rewrite the value for the SQL, so it works on a copy and the condition keeps
    // what the user entered. If it returns an error, nothing is appended to strText.
    CString strValue = m_strValue;
    const int nCode = GetDBColumn(strColumn, strValue, options);
    if (nCode != FIND_IN_STATS_OK)
        return nCode;
    return AppendFindInStatsCriterium(options.GetDialect(), strColumn, GetValueKind(options), m_nRelation, strValue,
                                      strText);
}

// ---- CFindInStatsNestedCondition ------------------------------------------------------------------------

CFindInStatsNestedCondition::CFindInStatsNestedCondition(const CFindInStatsNestedCondition& other)
    : CXmlSerializable(), m_nOperator(other.m_nOperator)
{
}

// Works through CopyChildren, whose factories are virtual, so the children get the class this
// group creates, not necessarily that of the source's children.
CFindInStatsNestedCondition& CFindInStatsNestedCondition::operator=(const CFindInStatsNestedCondition& other)
{
    if (this == &other)
        return *this;
    m_nOperator = other.m_nOperator;
    CopyChildren(other);
    return *this;
}

void CFindInStatsNestedCondition::CopyChildren(const CFindInStatsNestedCondition& source)
{
    // Without this test the clear below would empty the source before it is read.
    if (this == &source)
        return;
    m_NestedConditions.clear();
    for (const auto& pSource : source.m_NestedConditions) {
        if (!pSource) continue;
        // The assignment that follows runs operator= of the new group, which calls CopyChildren
        // again; in this way the whole subtree is copied and no child is shared with the source.
        auto pGroup = CreateNestedCondition();
        *pGroup = *pSource;
        m_NestedConditions.push_back(std::move(pGroup));
    }
    m_Conditions.clear();
    for (const auto& pSource : source.m_Conditions) {
        if (!pSource) continue;
        auto pCondition = CreateCondition();
        pCondition->CopyFrom(*pSource);
        m_Conditions.push_back(std::move(pCondition));
    }
}

// The group shares ownership of the object it is given, so later changes through the caller's
// pointer show up in the group. Null is ignored, which lets the loops over the lists dereference
// their elements.
void CFindInStatsNestedCondition::AddCondition(std::shared_ptr<CFindInStatsCondition> pCondition)
{
    if (pCondition) m_Conditions.push_back(std::move(pCondition));
}

void CFindInStatsNestedCondition::AddNestedCondition(std::shared_ptr<CFindInStatsNestedCondition> pGroup)
{
    if (pGroup) m_NestedConditions.push_back(std::move(pGroup));
}

bool CFindInStatsNestedCondition::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pGroup = dynamic_cast<const CFindInStatsNestedCondition*>(pOther);
    if (!pGroup)
        return false;
    if (pGroup == this)
        return true;
    // The sizes must agree before the loops below, since they use one index for both lists.
    if (m_nOperator != pGroup->m_nOperator || m_Conditions.size() != pGroup->m_Conditions.size() ||
        m_NestedConditions.size() != pGroup->m_NestedConditions.size())
        return false;
    // Children are compared by position, so the same conditions in another order make an unequal
    // group.
    for (size_t i = m_NestedConditions.size(); i-- > 0;) {
        if (!m_NestedConditions[i]->IsEqual(pGroup->m_NestedConditions[i].get()))
            return false;
    }
    for (size_t i = m_Conditions.size(); i-- > 0;) {
        // Uses the base comparison and not IsEqual, so what a subclass adds, such as the Action of
        // a call condition, does not make two groups differ.
        if (!m_Conditions[i]->IsSameCondition(*pGroup->m_Conditions[i]))
            return false;
    }
    return true;
}

void CFindInStatsNestedCondition::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                   const XmlEntryMapPtr& pChildren) const
{
    using Self = CFindInStatsNestedCondition;
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Operator", m_nOperator);
    // The pointers name virtual members, so a subclass that overrides a reader or writer is called
    // without declaring the entry again.
    DeclareXmlChild(pChildren, u"Conditions", static_cast<XmlChildWriter>(&Self::GetConditionsForXml),
                    static_cast<XmlChildReader>(&Self::SetConditionsFromXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"NestedConditions", static_cast<XmlChildWriter>(&Self::GetNestedConditionsForXml),
                    static_cast<XmlChildReader>(&Self::SetNestedConditionsFromXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CFindInStatsNestedCondition::GetConditionsForXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    // The list receives the shared pointers themselves and not copies, so the writer sees the live
    // conditions.
    for (const auto& pCondition : m_Conditions)
        args.pSharedList->push_back(pCondition);
}

void CFindInStatsNestedCondition::GetNestedConditionsForXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    for (const auto& pGroup : m_NestedConditions)
        args.pSharedList->push_back(pGroup);
}

namespace {

// Each element child of the node as a new object of the factory, loaded from it, in order.
template <class T, class TFactory>
void ReadChildObjects(const _tagXMLNode* pNode, UINT_PTR nContext, std::vector<std::shared_ptr<T>>& children, TFactory create)
{
    // The list is emptied before the node is looked at, so a missing node leaves no children
    // behind from an earlier load.
    children.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text and other nodes between the elements must not become empty conditions.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        std::shared_ptr<T> pObject = create();
        CXmlSerializable::LoadObjectFromXml(pObject, pChild, nContext);
        children.push_back(std::move(pObject));
    }
}

}  // namespace

void CFindInStatsNestedCondition::SetConditionsFromXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The factory is virtual: the subclass decides the class of the objects, whatever the element
    // is called.
    ReadChildObjects(pNode, nContext, m_Conditions, [this] { return CreateCondition(); });
}

void CFindInStatsNestedCondition::SetNestedConditionsFromXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    ReadChildObjects(pNode, nContext, m_NestedConditions, [this] { return CreateNestedCondition(); });
}

int CFindInStatsNestedCondition::AppendConditionCriterium(const CFindInStatsCondition& condition, CString& strText,
                                                          CFindInStatsOption& options)
{
    // A lone "*" matches anything and so asks for nothing. Leaving before GetDBCriterium also
    // keeps the options free of marks, so this condition does not make the caller join a table.
    if (condition.GetValue() == u"*")
        return FIND_IN_STATS_OK;
    CString strCondition;
    const int nCode = condition.GetDBCriterium(strCondition, options);
    strText += strCondition;
    return nCode;
}

// A code of FIND_IN_STATS_OK with no text added is a valid result and means that the group
// restricts nothing; the callers here test for it before they write a separator or a NOT.
int CFindInStatsNestedCondition::GetDBCriterium(CString& strText, CFindInStatsOption& options) const
{
    // Stored before the children are built, so they can read it. As OPERATOR_AND is 0, the first
    // AND group fixes the value for the rest of the build: OR with an AND inside leaves 0, and a
    // later OR group no longer changes it.
    if (options.m_nGroupOperator != 0)
        options.m_nGroupOperator = m_nOperator;
    if (m_nOperator < OPERATOR_AND || m_nOperator > OPERATOR_AND_ALIASES)
        return FIND_IN_STATS_OK;
    // Null in a search that is not over calls; the marks for NOT and for annotation aliases are
    // then skipped.
    auto* pCallOptions = dynamic_cast<CFindCallOptions*>(&options);

    if (m_nOperator == OPERATOR_NOT) {
        // Must be set before the child is built, because its conditions look at it to report an
        // annotation column through m_bAnnotationInNot.
        if (pCallOptions) pCallOptions->m_bInNot = true;
        CString strInner;
        int nCode = FIND_IN_STATS_OK;
        if (!m_Conditions.empty()) {
            ASSERT(m_Conditions.size() == 1 && m_NestedConditions.empty());
            nCode = AppendConditionCriterium(*m_Conditions.front(), strInner, options);
        } else if (!m_NestedConditions.empty()) {
            ASSERT(m_NestedConditions.size() == 1);
            options.m_bTopLevel = false;
            nCode = m_NestedConditions.front()->GetDBCriterium(strInner, options);
        } else {
            nCode = FIND_IN_STATS_BAD_VALUE;
        }
        // A child left empty by "*" gives no text, and the NOT then disappears with it instead of
        // becoming an invalid "NOT()". On an error the inner text is dropped and strText stays as
        // it was.
        if (nCode == FIND_IN_STATS_OK && !strInner.IsEmpty()) {
            if (pCallOptions && pCallOptions->m_bAnnotationInNot) {
                // The calls without such an annotation. Annotations without a call are passed over: one
                // NULL in a NOT IN list would leave no call at all.
                const CDbDialect& dialect = options.GetDialect();
                CString strAlias;
                // The subquery declares the alias whose number the options hold at this point, so
                // the inner text has to refer to that one, for example san1 when the count is 1.
                strAlias.Format(u"san%ld", pCallOptions->m_nAnnotationAliases);
                const CString strCallId = strAlias + u"." + dialect.QuoteIdentifier(u"CallId");
                strText += u"(sc." + dialect.QuoteIdentifier(u"CallID") + u" NOT IN (SELECT " + strCallId + u" FROM " +
                           dialect.QuoteIdentifier(u"Statistic_Annotation") + u" " + strAlias + u" WHERE " + strCallId +
                           u" IS NOT NULL AND (" + strInner + u")))";
            } else {
                // Without an annotation the condition concerns the row itself, and a plain
                // negation is enough. Over joined annotations it would still find a call that has
                // the unwanted annotation next to another one.
                strText += u"NOT(" + strInner + u")";
            }
        }
        // Also reached after an error, so that conditions built later with the same options are
        // not taken for part of a NOT.
        if (pCallOptions) pCallOptions->m_bInNot = pCallOptions->m_bAnnotationInNot = false;
        return nCode;
    }

    // A group that never had a child is an error, unlike one whose children all turn out empty,
    // which returns FIND_IN_STATS_OK without text.
    if (m_Conditions.empty() && m_NestedConditions.empty())
        return FIND_IN_STATS_BAD_VALUE;
    const char16_t* pszSeparator = m_nOperator == OPERATOR_OR ? u" OR " : u" AND ";
    bool bFirst = true;
    // Appends one child's text in parentheses; a child without text is left out with its separator.
    auto append = [&](const CString& strChild, int nCode) {
        // The parenthesis stays open after a failed child, and the loops below return at once with
        // its code.
        if (nCode != FIND_IN_STATS_OK) {
            strText += u"(" + strChild;
            return;
        }
        if (strChild.IsEmpty()) return;
        // The separator depends on text already written and not on the child's position: A, "*"
        // and B under OR give "(A) OR (B)".
        if (!bFirst) strText += pszSeparator;
        strText += u"(" + strChild + u")";
        bFirst = false;
    };
    for (const auto& pCondition : m_Conditions) {
        // Raised again for each child, so that two annotation conditions can be met by two
        // different annotations of a call. Under plain AND it is not raised here, and they may
        // have to hold for one and the same annotation.
        if (pCallOptions && m_nOperator == OPERATOR_AND_ALIASES) pCallOptions->m_bNewAnnotationAlias = true;
        CString strChild;
        const int nCode = AppendConditionCriterium(*pCondition, strChild, options);
        append(strChild, nCode);
        if (nCode != FIND_IN_STATS_OK) return nCode;
    }
    // Cleared only after the group's own conditions, so those of the outermost group are still
    // built as top level. It is not set again on the way back.
    options.m_bTopLevel = false;
    for (const auto& pGroup : m_NestedConditions) {
        // Raised once for the whole subgroup, ahead of the first annotation column in it.
        if (pCallOptions && m_nOperator == OPERATOR_AND_ALIASES) pCallOptions->m_bNewAnnotationAlias = true;
        CString strChild;
        const int nCode = pGroup->GetDBCriterium(strChild, options);
        append(strChild, nCode);
        if (nCode != FIND_IN_STATS_OK) return nCode;
    }
    return FIND_IN_STATS_OK;
}
