/*
 * Turns contact search criteria into SQL condition text. FromXmlText reads a tree of conditions
 * from XML, and BuildCondition walks it through GetDBCriterium against one contact list whose
 * connection must already be open. A leaf first tries GetOwnCriterium; when that leaves its text
 * empty, the base class builder takes over, with GetDBColumn and GetValueKind naming the column,
 * the rewritten value and the way to compare it. The search context is shared by the whole walk:
 * conditions on encrypted fields are collected there while the SQL is built, to be tested on the
 * decrypted rows.
 */
#include "server/lists/contactlistdb.h"
#include "server/lists/findcontactconditions.h"

#include "db/dialect.h"
#include "infra/xml/xmlnode.h"
#include "infra/xml/xmloptions.h"
#include "model/lists/contactlist.h"
#include "server/lists/listsql.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// How a type's value is rewritten before the generic builder reads it.
enum ERewrite { rewriteNone, rewriteStateMask, rewriteModeMask, rewriteEmptyToZero, rewriteOne, rewriteTimeZone };

// One row of the table below, found at index type minus 1, so the rows must stay in the order of
// the type numbers.
struct SContactParam {
    const char16_t* pszColumn;  // {name} quoted, %ld the invalid time zone; null: the type builds its own criterion
    ERewrite eRewrite;
    // A FIND_VALUE_ constant telling how the value is compared; 0 in the rows that have no column.
    int nValueKind;
};

// Types 4 and 33 are handled apart: the first is refused, the second's column is a list field.
// clang-format off
constexpr SContactParam s_params[CFindContactCondition::PARAM_LAST] = {
    /*  1 */ {u"{TevInterview}", rewriteNone, FIND_VALUE_ID_LIST},
    /*  2 */ {nullptr, rewriteNone, 0},
    /*  3 */ {u"{TevState}", rewriteStateMask, FIND_VALUE_ID_LIST},
    /*  4 */ {nullptr, rewriteNone, 0},
    /*  5 */ {u"COALESCE({TevMode},0)", rewriteModeMask, FIND_VALUE_ID_LIST},
    /*  6 */ {u"{TevCurrentTelephone}", rewriteNone, FIND_VALUE_TEXT},
    /*  7 */ {nullptr, rewriteNone, 0},
    /*  8 */ {u"{TevCurrentEmail}", rewriteNone, FIND_VALUE_TEXT},
    /*  9 */ {u"{TevCurrentExternalUniqueID}", rewriteNone, FIND_VALUE_NUMBER},
    /* 10 */ {u"{TevSurveyInterviewId}", rewriteNone, FIND_VALUE_NUMBER},
    /* 11 */ {u"COALESCE({TevPriority},1)", rewriteNone, FIND_VALUE_NUMBER},
    /* 12 */ {u"COALESCE({TevCallCount},0)", rewriteNone, FIND_VALUE_NUMBER},
    /* 13 */ {nullptr, rewriteNone, 0},
    /* 14 */ {u"COALESCE({TevLastTelephonyShift},0)", rewriteNone, FIND_VALUE_NUMBER},
    /* 15 */ {u"{TevLastTelephonyResponseUTC}", rewriteNone, FIND_VALUE_DATETIME},
    /* 16 */ {nullptr, rewriteNone, 0},
    /* 17 */ {nullptr, rewriteNone, 0},
    /* 18 */ {u"COALESCE({TevLastWebResult},-1)", rewriteNone, FIND_VALUE_ID_LIST},
    /* 19 */ {u"{TevLastWebResponseUTC}", rewriteNone, FIND_VALUE_DATETIME},
    /* 20 */ {u"COALESCE({TevDoNotCallListId},0)", rewriteEmptyToZero, FIND_VALUE_ID_LIST},
    /* 21 */ {u"COALESCE({TevDoNotMailListId},0)", rewriteEmptyToZero, FIND_VALUE_ID_LIST},
    /* 22 */ {nullptr, rewriteNone, 0},
    /* 23 */ {u"{TevAppManual}", rewriteNone, FIND_VALUE_NUMBER},
    /* 24 */ {u"{TevAppTimeUTC}", rewriteNone, FIND_VALUE_DATETIME},
    /* 25 */ {u"{TevAppImportance}", rewriteNone, FIND_VALUE_NUMBER},
    /* 26 */ {u"{TevAppMessage}", rewriteNone, FIND_VALUE_TEXT},
    /* 27 */ {u"{TevAppAgentId}", rewriteNone, FIND_VALUE_ID_LIST},
    /* 28 */ {u"{TevAppForAgentOnly}", rewriteNone, FIND_VALUE_NUMBER},
    /* 29 */ {u"{TevCallAcknowledgementMessage}", rewriteNone, FIND_VALUE_TEXT},
    /* 30 */ {nullptr, rewriteNone, 0},
    /* 31 */ {u"COALESCE({TevInterviewFiltered},0)", rewriteOne, FIND_VALUE_NUMBER},
    /* 32 */ {u"COALESCE({TevTimeZoneId},%ld)", rewriteTimeZone, FIND_VALUE_NUMBER},
    /* 33 */ {nullptr, rewriteNone, 0},
};
// clang-format on

// The value kind of a list field's type; 0 for a type that is not compared.
int FieldValueKind(LONG nType)
{
    switch (nType) {
    case CContactListField::TYPE_BOOLEAN:
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG:
    case CContactListField::TYPE_CURRENCY:
    case CContactListField::TYPE_DOUBLE:
    case CContactListField::TYPE_BIGINT: return FIND_VALUE_NUMBER;
    case CContactListField::TYPE_DATE: return FIND_VALUE_DATETIME;
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: return FIND_VALUE_TEXT;
    default: return 0;
    }
}

// The pieces of a separated text, trimmed, empty ones left out.
std::vector<CString> Pieces(const CString& strText, TCHAR chSep)
{
    // For example "3, ,5" split at the comma gives "3" and "5": the blank middle piece is trimmed
    // to nothing and dropped.
    std::vector<CString> pieces;
    int nStart = 0;
    // The start may equal the length, so an empty text or a trailing separator gives one last
    // empty piece, which is dropped; the step to nEnd + 1 then passes the length and ends the
    // loop.
    while (nStart <= strText.GetLength()) {
        int nEnd = strText.Find(chSep, nStart);
        if (nEnd < 0) nEnd = strText.GetLength();
        CString str = strText.Mid(nStart, nEnd - nStart);
        str.Trim();
        if (!str.IsEmpty()) pieces.push_back(str);
        nStart = nEnd + 1;
    }
    return pieces;
}

// Integers of a separated text; false when a piece is none.
bool ReadIntegers(const CString& strText, TCHAR chSep, std::vector<long long>& numbers)
{
    // Numbers read before a bad piece stay in the vector, so a caller must not use it after false.
    // A text without pieces returns true and adds nothing; a caller that needs at least one number
    // has to test for that itself.
    for (const CString& str : Pieces(strText, chSep)) {
        LONG n = 0;
        if (!CStaticTools::IsLong(str, n)) return false;
        numbers.push_back(n);
    }
    return true;
}

}  // namespace

// ---- CFindContactCondition ----------------------------------------------------------------------------------

void CFindContactCondition::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CFindInStatsCondition::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Details", m_strFieldName);
}

void CFindContactCondition::CopyFrom(const CFindInStatsCondition& other)
{
    // The base copies what it knows of; the field name exists in this class alone, so it is taken
    // over separately, and just when the source really is a contact condition.
    CFindInStatsCondition::CopyFrom(other);
    // A copied field condition keeps its field.
    if (const auto* pOther = dynamic_cast<const CFindContactCondition*>(&other); pOther && pOther != this)
        m_strFieldName = pOther->m_strFieldName;
}

// Looks the field up by name in the list being searched. False means that either the list or the
// field does not exist; callers must not read the field then.
bool CFindContactCondition::FindField(const CFindContactOptions& options, CContactListField& field) const
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(options.GetListId());
    return pList && pList->GetFieldByName(m_strFieldName, field);
}

// For a list field the kind depends on the field's own type, so the list has to be looked up; for
// other types the table has the answer. An unknown field or a type out of range gives 0.
int CFindContactCondition::GetValueKind(const CFindInStatsOption& options) const
{
    if (m_nParam == PARAM_FIELD) {
        const auto* pOptions = dynamic_cast<const CFindContactOptions*>(&options);
        CContactListField field;
        return pOptions && FindField(*pOptions, field) ? FieldValueKind(field.GetType()) : 0;
    }
    if (m_nParam < 1 || m_nParam > PARAM_LAST) return 0;
    return s_params[m_nParam - 1].nValueKind;
}

// Fills in the left side of the comparison and may replace strValue, which the caller passes in
// holding the condition's value. For an encrypted field the call also records the condition in the
// search context, so it is more than a lookup.
int CFindContactCondition::GetDBColumn(CString& strColumn, CString& strValue, CFindInStatsOption& options) const
{
    // This range check also guards the table index below, where type 1 is row 0.
    if (m_nParam < 1 || m_nParam > PARAM_LAST || m_nParam == PARAM_NONE) return FIND_IN_STATS_REFUSED_PARAM;
    const CDbDialect& dialect = options.GetDialect();
    if (m_nParam == PARAM_FIELD) {
        auto* pOptions = dynamic_cast<CFindContactOptions*>(&options);
        CContactListField field;
        if (!pOptions || !FindField(*pOptions, field)) return CContactListDB::findUnknownField;
        if (!field.IsEncrypted()) {
            strColumn = dialect.QuoteIdentifier(field.GetName());
            return FIND_IN_STATS_OK;
        }
        // Compared after decryption, and only where a row that fails can simply be dropped.
        const LONG nOperator = options.m_nGroupOperator;
        // In a nested group, or under another operator, a row failing this test might still be
        // wanted: with "A or B", dropping the rows that fail A would lose those that match B. Such
        // criteria are refused.
        if (!options.m_bTopLevel || (nOperator != 0 && nOperator != 2 && nOperator != 3)) return FIND_IN_STATS_REFUSED_PARAM;
        // The real value and relation go into the context, because the SQL gets a constant in
        // their place. The last member is false under a NOT root.
        pOptions->GetContext().encrypted.emplace(field.GetName(), CContactListDB::SEncryptedCondition{m_strValue, m_nRelation, nOperator != 2});
        strColumn = u"1";
        // Gives 1=1, or 1=0 under NOT, which the NOT turns into true. Either way the SQL lets the
        // rows through to the decrypted comparison.
        strValue = nOperator == 2 ? u"0" : u"1";
        return FIND_IN_STATS_OK;
    }
    const SContactParam& param = s_params[m_nParam - 1];
    if (!param.pszColumn) return FIND_IN_STATS_UNKNOWN_VALUE_KIND;
    const auto* pOptions = dynamic_cast<const CFindContactOptions*>(&options);
    if (!pOptions || !pOptions->GetDb()) return FIND_IN_STATS_UNKNOWN_VALUE_KIND;
    // Resolves the {name} parts for the list's database; a %ld in the text stays until the time
    // zone case fills it in.
    strColumn = pOptions->GetDb()->MailSql()(param.pszColumn);
    switch (param.eRewrite) {
    case rewriteNone: break;
    case rewriteStateMask:
    case rewriteModeMask: {
        LONG nMask = 0;
        // The value holds a bit mask in one number, while the column is compared with a list of
        // codes, so the mask is expanded first. A value that is no integer becomes an empty list.
        strValue = CStaticTools::IsLong(strValue, nMask) ? CContactListDB::FindMaskCodes(nMask, param.eRewrite == rewriteModeMask) : CString();
        break;
    }
    case rewriteEmptyToZero:
        // COALESCE makes 0 of a missing list id, so an empty value compares with the contacts that
        // are on no such list.
        if (strValue.IsEmpty()) strValue = u"0";
        break;
    // Whatever value was given is ignored; the column is compared with 1.
    case rewriteOne: strValue = u"1"; break;
    case rewriteTimeZone: {
        // A name no zone has would be compared as the number the builder makes of "-1", another zone's id.
        const int nZone = CTimeTools::FindTimeZone(strValue);
        if (nZone == CTimeTools::invalid_tz) return FIND_IN_STATS_BAD_VALUE;
        // A contact without a zone counts as invalid_tz, which cannot equal nZone after the check
        // above. The format is a copy because Format writes into strColumn itself.
        strColumn.Format(CString(strColumn), static_cast<LONG>(CTimeTools::invalid_tz));
        strValue.Format(u"%ld", static_cast<LONG>(nZone));
        break;
    }
    }
    return FIND_IN_STATS_OK;
}

// Appends to strText. An empty text with an OK code from GetOwnCriterium means "not mine" and
// leads to the base builder; an error code returns at once with strText unchanged.
int CFindContactCondition::GetDBCriterium(CString& strText, CFindInStatsOption& options) const
{
    if (auto* pOptions = dynamic_cast<CFindContactOptions*>(&options)) {
        CString strOwn;
        const int nCode = GetOwnCriterium(strOwn, *pOptions);
        if (nCode != FIND_IN_STATS_OK) return nCode;
        if (!strOwn.IsEmpty()) {
            strText += strOwn;
            return FIND_IN_STATS_OK;
        }
    }
    return CFindInStatsCondition::GetDBCriterium(strText, options);
}

// Builds the types that do not fit a plain column comparison. Leaving strText empty with
// FIND_IN_STATS_OK hands the condition to the base builder, so a case that must match nothing has
// to write a false term instead.
int CFindContactCondition::GetOwnCriterium(CString& strText, CFindContactOptions& options) const
{
    CContactListDB* pDb = options.GetDb();
    if (!pDb) return FIND_IN_STATS_OK;
    // Stands before the test for an empty value because this type needs no value.
    if (m_nParam == PARAM_APPOINTMENT) {
        strText = pDb->AppointmentCondition();
        return FIND_IN_STATS_OK;
    }
    if (m_nParam == PARAM_FIELD) {
        CContactListField field;
        // A plain field is compared by the base builder. An unknown one goes there too, and
        // GetDBColumn answers findUnknownField for it.
        if (!FindField(options, field) || !field.IsEncrypted()) return FIND_IN_STATS_OK;
        // A term that selects every row (under a NOT root: none, which the NOT turns round), whatever the
        // field's kind and the relation: the comparison itself is made on the decrypted rows.
        CString strColumn, strValue = m_strValue;
        const int nCode = GetDBColumn(strColumn, strValue, options);
        if (nCode == FIND_IN_STATS_OK) strText = strColumn + u"=" + strValue;
        return nCode;
    }
    if (m_strValue.IsEmpty()) return FIND_IN_STATS_OK;
    switch (m_nParam) {
    // The search runs on a single list, so this term is the same for all its rows: on list 7 the
    // value "3,7" gives 7 IN (3,7), which is true. Pieces that are no integers are skipped; if
    // none remain, the term is false.
    case PARAM_LIST: {
        CString strIds;
        for (const CString& str : Pieces(m_strValue, u',')) {
            LONG n = 0;
            if (CStaticTools::IsLong(str, n)) strIds += (strIds.IsEmpty() ? CString() : CString(u",")) + SqlNumber(n);
        }
        strText = strIds.IsEmpty() ? CString(u"1=0") : SqlNumber(options.GetListId()) + u" IN (" + strIds + u")";
        return FIND_IN_STATS_OK;
    }
    case PARAM_ANY_PHONE:
        if (!CContactList::GetObject(options.GetListId())) return FIND_IN_STATS_OK;
        strText = pDb->AnyPhoneCondition(FindValueToLikePattern(m_strValue, m_nRelation), options.GetValues());
        return FIND_IN_STATS_OK;
    case PARAM_CALL_HISTORY: {
        std::vector<long long> states, combined;
        for (const CString& strEntry : Pieces(m_strValue, u';')) {
            // Split by hand because Pieces drops empty parts: "5:" must count as two parts, not
            // pass as the plain state 5. The loop runs at least once, so numbers[0] exists.
            std::vector<CString> numbers;
            int nStart = 0;
            while (nStart <= strEntry.GetLength()) {
                int nEnd = strEntry.Find(u':', nStart);
                if (nEnd < 0) nEnd = strEntry.GetLength();
                numbers.push_back(strEntry.Mid(nStart, nEnd - nStart));
                nStart = nEnd + 1;
            }
            LONG nState = 0, nSubState = 0;
            if (numbers.size() > 2 || !CStaticTools::IsLong(numbers[0], nState) ||
                (numbers.size() == 2 && !CStaticTools::IsLong(numbers[1], nSubState)))
                return FIND_IN_STATS_BAD_VALUE;
            // An entry with state -1 adds no restriction, whatever its sub-state.
            if (nState == -1) continue;
            if (numbers.size() == 1)
                states.push_back(nState);
            else
                combined.push_back(static_cast<long long>(nSubState) * 100 + nState);
        }
        CString strTest = pDb->CallResultsTest(states, combined, false);
        // CallHistoryCondition needs a test to embed, so an empty one becomes a test that is true
        // for any call.
        if (strTest.IsEmpty()) strTest = u"(1=1)";
        strText = pDb->CallHistoryCondition(strTest);
        return FIND_IN_STATS_OK;
    }
    case PARAM_TELEPHONY_STATE: {
        std::vector<long long> codes;
        bool bUnknown = false;
        if (!ReadIntegers(m_strValue, u',', codes)) return FIND_IN_STATS_BAD_VALUE;
        // bUnknown reports a code the database class does not know. The text may be filled even
        // then, but GetDBCriterium discards it on an error code.
        strText = pDb->TelephonyStateCondition(codes, &bUnknown);
        return bUnknown ? FIND_IN_STATS_BAD_VALUE : FIND_IN_STATS_OK;
    }
    case PARAM_MAIL_STATE: {
        const int nColon = m_strValue.Find(u':');
        LONG nMailType = 0;
        std::vector<long long> codes;
        bool bUnknown = false;
        // The expected form is "type:code,code", so "2:1,4" means mail type 2 with codes 1 and 4.
        // A position below 1 covers both a missing colon and nothing before it, and is tested
        // first so that Left gets a valid length.
        if (nColon < 1 || !CStaticTools::IsLong(m_strValue.Left(nColon), nMailType) || !ReadIntegers(m_strValue.Mid(nColon + 1), u',', codes) ||
            codes.empty())
            return FIND_IN_STATS_BAD_VALUE;
        strText = pDb->MailStateCondition(nMailType, codes, &bUnknown);
        return bUnknown ? FIND_IN_STATS_BAD_VALUE : FIND_IN_STATS_OK;
    }
    case PARAM_QUOTA_TOKENS: {
        // The categories that count in a token, bound; none without the list, its survey or the survey's quota.
        std::vector<long long> tokens;
        for (const CString& str : Pieces(m_strValue, u',')) {
            LONG n = 0;
            // A token that is no integer is skipped and does not fail the search.
            if (CStaticTools::IsLong(str, n)) tokens.push_back(n);
        }
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(options.GetListId());
        if (pList) strText = pDb->QuotaTokensCondition(*pList, tokens, options.GetValues(), u"CFindContactCondition::GetDBCriterium");
        // Left empty, the text would send this condition to the base builder; the false term makes
        // it match no contact.
        if (strText.IsEmpty()) strText = u"(1=0)";
        return FIND_IN_STATS_OK;
    }
    // The remaining types are compared through their column in s_params.
    default: return FIND_IN_STATS_OK;
    }
}

// ---- CFindContactNestedCondition -----------------------------------------------------------------------------

CFindContactNestedCondition::CFindContactNestedCondition(const CFindContactNestedCondition& other)
    : CFindInStatsNestedCondition(other), CContactListDB::IFindCriteria()
{
    // Called from this body, where virtual calls already reach this class's CreateCondition and
    // CreateNestedCondition; during the base constructor they would not.
    CopyChildren(other);
}

CFindContactNestedCondition& CFindContactNestedCondition::operator=(const CFindContactNestedCondition& other)
{
    // Keeps CopyChildren from being given this object's own children as its source.
    if (this == &other) return *this;
    m_nOperator = other.m_nOperator;
    CopyChildren(other);
    return *this;
}

std::shared_ptr<CFindInStatsCondition> CFindContactNestedCondition::CreateCondition() const
{
    // Leaves must be of this type, since it is the one that carries the field name and knows the
    // contact columns.
    return std::make_shared<CFindContactCondition>();
}

std::shared_ptr<CFindInStatsNestedCondition> CFindContactNestedCondition::CreateNestedCondition() const
{
    return std::make_shared<CFindContactNestedCondition>();
}

// Builds the WHERE text for the whole tree. The context receives the root operator and the
// encrypted conditions, so the caller needs it after the call as well as strWhere.
int CFindContactNestedCondition::BuildCondition(CString& strWhere, CContactListDB::SFindContext& context, CBoundStatement& st) const
{
    // The statement's dialect is the list connection's, which the search opened.
    if (!context.pDb || !context.pDb->GetListConnection().GetConnection()) return CContactListDB::findDatabaseError;
    CFindContactOptions options(context.pDb->MailSql().Dialect(), context, st);
    context.nRootOperator = m_nOperator;
    return GetDBCriterium(strWhere, options);
}

std::shared_ptr<CFindContactNestedCondition> CFindContactNestedCondition::FromXmlText(const CString& strXml)
{
    XmlParseOptions options;
    _tagXMLNode root;
    root.Parse(strXml, &options);
    // A text that does not parse, or whose root is another element, gives null, so callers must
    // test the result.
    if (options.m_bError || root.m_strName != u"FindContactNestedCondition") return nullptr;
    auto pCriteria = std::make_shared<CFindContactNestedCondition>();
    pCriteria->LoadFromXml(&root);
    return pCriteria;
}
