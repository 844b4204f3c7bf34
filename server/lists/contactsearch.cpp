// The contact search of a list: one statement over the list table with each contact's computed state, read
// page by page by contact id; conditions on encrypted fields are checked after decryption. Also the
// mail-state subquery that classifies every contact for one mail type.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The object type handed to the supervisor's rights check for a contact's appointment agent.
constexpr SHORT kObjectTypeAgent = 2;

// The columns a search reads before the list's fields, in reading order.
constexpr const char16_t* kSearchColumns[] = {
    u"TevInterview", u"TevState", u"TevQuotaCategory", u"TevQuotaReached", u"TevSkillCategory", u"TevPriority",
    u"TevDoNotCallListId", u"TevDoNotMailListId", u"TevInterviewFiltered", u"TevMode", u"TevTimeZoneId",
    u"TevTimeAvailableUTC", u"TevShiftAvailable", u"TevSurveyId", u"TevSurveyPosition", u"TevSurveyInterviewId",
    u"TevTaskInterviewGuid", u"TevAppManual", u"TevAppTimeUTC", u"TevAppImportance", u"TevAppMessage", u"TevAppAgentId",
    u"TevAppForAgentOnly", u"TevCallAcknowledgementMessage", u"TevLastTelephonyResult", u"TevLastTelephonySubResult",
    u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponseUTCOffsetAgent", u"TevLastTelephonyResponseUTCOffsetRespondent",
    u"TevLastTelephonyShift", u"TevLastTelephonyShiftPercentage", u"TevLastWebResult", u"TevLastWebResponseUTC",
    u"TevLastWebResponseUTCOffsetRespondent", u"TevDerivation", u"TevLastRecoverUTC", u"TevCallNow", u"TevCallCount"};

// A value that is not a byte array, NULL included, gives a default-constructed category.
CContactCategory CategoryOf(const _variant_t& v)
{
    CContactCategory category;
    if (v.vt == (VT_ARRAY | VT_UI1)) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
    return category;
}

// The "*" and "?" wildcards of a whole text, case as given.
bool Wildcard(const std::u16string& s, size_t i, const std::u16string& p, size_t j)
{
    // Iterative with one back-track point: linear in practice, never exponential.
    size_t nStar = std::u16string::npos, nMatch = 0;
    // Matching "abcbd" against "a*bd": after "a" the star first stands for nothing, and "b"
    // matches, but "d" fails on "c". The star then takes "b" and next "c", after which "bd"
    // matches the rest and the result is true.
    while (i < s.size()) {
        if (j < p.size() && (p[j] == u'?' || p[j] == s[i])) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == u'*') {
            // Remembers the star and the text position where it began, with the star standing for
            // no characters at first.
            nStar = j++;
            nMatch = i;
        } else if (nStar != std::u16string::npos) {
            // Returns to just behind the latest star and lets it take one more character. Earlier
            // stars need no second try, since the latest one can absorb whatever they would have.
            j = nStar + 1;
            i = ++nMatch;
        } else {
            // Without a star to fall back on, one mismatch decides the whole text.
            return false;
        }
    }
    while (j < p.size() && p[j] == u'*') ++j;
    // The text is used up here, so the pattern matches only if nothing but stars was left of it.
    return j == p.size();
}

}  // namespace

// Compares case-sensitively; CheckEncryptedCondition lowers both sides before it calls this.
bool CContactListDB::MatchWildcard(const CString& strText, const CString& strPattern)
{
    return Wildcard(strText.str(), 0, strPattern.str(), 0);
}

// Compares one decrypted value by the field's type. The comparisons are 0 equal, 1 less, 2
// greater, and for text 3 begins with, 4 ends with and 5 contains. bHolds has a meaning only when
// findOk is returned. For booleans, numbers and dates the search value is parsed first, so an
// unreadable value is reported even if the comparison is not supported either.
int CContactListDB::CheckEncryptedCondition(const CContactListField& field, const _variant_t& value, const SEncryptedCondition& cond,
                                            bool& bHolds)
{
    const CString& strValue = cond.strValue;
    const int nCond = cond.nCond;
    // Shared by numbers and dates, with the field's value on the left: comparison 1 holds when the
    // field is less than the search value.
    auto order = [&](auto a, auto b) -> int {
        switch (nCond) {
        case 0: bHolds = a == b; return findOk;
        case 1: bHolds = a < b; return findOk;
        case 2: bHolds = a > b; return findOk;
        default: return findBadComparison;
        }
    };
    const bool bNull = value.vt == VT_NULL || value.vt == VT_EMPTY;
    switch (field.GetType()) {
    case CContactListField::TYPE_BOOLEAN: {
        bool b = false;
        if (!CStaticTools::IsBool(strValue, b)) return findBadValue;
        if (nCond != 0) return findBadComparison;
        // A NULL field equals neither true nor false, so searching for false does not find it.
        bHolds = !bNull && BoolFromVariant(value, false) == b;
        return findOk;
    }
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG:
    case CContactListField::TYPE_BIGINT: {
        const std::string str = strValue.ToUtf8();
        char* pEnd = nullptr;
        // strtoll reports an overflow only through errno and never clears it, so an old value
        // would make a good number look bad.
        errno = 0;
        const long long n = std::strtoll(str.c_str(), &pEnd, 10);
        // The whole text has to be a number: an empty text, "12a" and a number beyond 64 bits all
        // give findBadValue.
        if (str.empty() || *pEnd || errno) return findBadValue;
        // NULL is neither equal to, less than nor greater than a number, so the condition simply
        // fails. The text comparisons are still refused, as they are for a field with a value.
        if (bNull) return nCond <= 2 ? (bHolds = false, findOk) : findBadComparison;
        return order(Int64FromVariant(value, 0), static_cast<LONGLONG>(n));
    }
    case CContactListField::TYPE_DOUBLE: {
        const std::string str = strValue.ToUtf8();
        char* pEnd = nullptr;
        const double d = std::strtod(str.c_str(), &pEnd);
        // As with integers, anything left over after the number, as in "1.5x", makes the value
        // bad.
        if (str.empty() || *pEnd) return findBadValue;
        if (bNull) return nCond <= 2 ? (bHolds = false, findOk) : findBadComparison;
        return order(DoubleFromVariant(value, 0), d);
    }
    case CContactListField::TYPE_DATE: {
        COleDateTime odt;
        if (!CStaticTools::IsDateTime(strValue, odt)) return findBadValue;
        if (bNull) return nCond <= 2 ? (bHolds = false, findOk) : findBadComparison;
        const COleDateTime odtField = DateTimeFromVariant(value, NullDateTime());
        // Equal within half a second.
        const double dDiff = (odtField.m_dt - odt.m_dt) * 86400.0;
        // m_dt counts days, so the difference is turned into seconds by 86400. Fields 0.3 seconds
        // apart from the search value count as equal, which absorbs rounding in the fractional
        // days. Less and greater use the exact numbers without this tolerance.
        if (nCond == 0) return bHolds = dDiff > -0.5 && dDiff < 0.5, findOk;
        return order(odtField.m_dt, odt.m_dt);
    }
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: {
        // Each text comparison becomes one wildcard pattern: "Ann" gives "ann" for 0, "ann*" for
        // 3, "*ann" for 4 and "*ann*" for 5. Wildcards typed in the search value keep their effect
        // in all four.
        CString strPattern = strValue;
        strPattern.MakeLower();
        switch (nCond) {
        case 0: break;
        case 3: strPattern += u"*"; break;
        case 4: strPattern = u"*" + strPattern; break;
        case 5: strPattern = u"*" + strPattern + u"*"; break;
        default: return findBadComparison;
        }
        // Unlike numbers and dates, a NULL text counts as empty, so an equality search with an
        // empty value finds it.
        CString strText = bNull ? CString() : StringFromVariant(value, CString());
        strText.MakeLower();
        bHolds = MatchWildcard(strText, strPattern);
        return findOk;
    }
    default: return findBadValue;
    }
}

// Builds the text of a query with two halves joined by UNION ALL: contacts still to be mailed with
// this type, whose state is NULL and who carry a reason code, and contacts with their latest mail
// of the type. Both halves have to return the same five columns in the same order. The text is
// empty when the list is not found or there is no connection.
CString CContactListDB::GetMailStateQuery(int nMailType)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList || !m_connection.GetConnection()) return CString();
    const CListSql sql = MailSql();
    // Mail and contact belong to the same recovery cycle when their recovery times are equal or
    // both NULL. The text uses the aliases m and l, so it fits only where the mail table and the
    // list table carry these names.
    const CString strSameCycle = sql(u"((m.{TevLastRecoverUTC} IS NULL AND l.{TevLastRecoverUTC} IS NULL) OR m.{TevLastRecoverUTC}=l.{TevLastRecoverUTC})");
    // The first matching reason wins: a contact without an e-mail address whose quota is also
    // reached gets 4, not 2, and 1 is left for a contact with no obstacle. The columns are
    // qualified with the list table itself, so the outer query must not give that table an alias.
    const CString strReason =
        sql(u"CASE WHEN COALESCE({L}.{TevPriority},1)<=0 THEN 6 WHEN {L}.{TevMode}=1 THEN 5 WHEN NOT ") + m_strEmailPresentCondition +
        sql(u" THEN 4 WHEN {L}.{TevDoNotMailListId}>0 THEN 3 WHEN {L}.{TevQuotaReached}=1 THEN 2 ELSE 1 END");
    // Not yet mailed with the type in the current cycle, failed sends aside.
    auto noMail = [&](LONG nType) {
        // The subquery opens the list table a second time as l and ties it to the outer row by
        // contact id, which lets the cycle condition be reused unchanged.
        return sql(u" NOT EXISTS (SELECT 1 FROM {L} l JOIN {M} m ON l.{TevInterview}=m.{TevInterview} WHERE l.{TevInterview}={L}.{TevInterview} AND m.{TevType}=") +
               SqlNumber(nType) + sql(u" AND m.{TevState}<>2 AND ") + strSameCycle + u")";
    };
    CString strBlank;
    if (nMailType < 1) {
        // The first mail type has no predecessor, so lacking this mail in the current cycle is
        // enough.
        strBlank = sql(u"SELECT {L}.{TevInterview},NULL AS {TevState},") + strReason +
                   sql(u" AS {BlankReason},NULL AS {LastResult},NULL AS {LastReadTimeUTC} FROM {L} WHERE") + noMail(0);
    } else {
        // Received the mail before, and neither read and answered it nor got a result that closes.
        strBlank = sql(u"SELECT {L}.{TevInterview},NULL AS {TevState},") + strReason +
                   sql(u" AS {BlankReason},NULL AS {LastResult},NULL AS {LastReadTimeUTC} FROM {L} JOIN {M} m ON {L}.{TevInterview}=m.{TevInterview}"
                       u" WHERE m.{TevType}=") +
                   SqlNumber(nMailType - 1) +
                   sql(u" AND m.{TevState}=0 AND ((m.{TevLastRecoverUTC} IS NULL AND {L}.{TevLastRecoverUTC} IS NULL) OR m.{TevLastRecoverUTC}={L}.{TevLastRecoverUTC})"
                       u" AND (m.{LastReadTimeUTC} IS NULL OR m.{LastResponseTimeUTC} IS NULL OR m.{LastResult} IN (1000,1001,1003)) AND") +
                   noMail(nMailType);
    }
    // The inner grouping finds the time of each contact's newest mail of the type, and the join
    // back fetches that row: of mails at 10:00 and 12:00 only the one at 12:00 counts. The cycle
    // condition is applied after that choice, so a contact whose newest mail is from an earlier
    // cycle does not appear in this half.
    return strBlank +
           sql(u" UNION ALL SELECT l.{TevInterview},m.{TevState},NULL AS {BlankReason},m.{LastResult},m.{LastReadTimeUTC} FROM (SELECT m1.* FROM {M} m1"
               u" JOIN (SELECT {TevInterview},MAX({TevTimeUTC}) AS qel_time FROM {M} WHERE {TevType}=") +
           SqlNumber(nMailType) +
           sql(u" GROUP BY {TevInterview}) m2 ON m1.{TevInterview}=m2.{TevInterview} AND m1.{TevTimeUTC}=m2.qel_time) m JOIN {L} l ON m.{TevInterview}=l.{TevInterview} AND ") +
           strSameCycle;
}

// Makes one pass: builds the condition, reads the rows after nStartAfterId in id order, fills a
// contact from each and appends those that meet the encrypted conditions to result. When both
// pOptions and pConditions are given, pOptions is used. pnLastId gets the id of the last row
// handled, dropped rows included, and stays as it was if no row was read. findRowsDropped is a
// success that tells the caller the pass may hold fewer contacts than asked for.
int CContactListDB::FindContacts(int nSupervisorId, const CFindContactOptionsPtr& pOptions, const CPropertyList* pConditions,
                                 int nStartAfterId, int nMaxCount, CContactArray& result, int* pnLastId)
{
    const CString strCaller(u"CContactListDB::FindContacts");
    // A count of -1 asks for all contacts and is not capped; other counts are limited by the
    // setting, so 500 becomes 200 if the setting is 200.
    if (nMaxCount != -1) nMaxCount = std::min(nMaxCount, CSettings::GetInt(GS_MAXIMUM_NR_OF_RESULTS_IN_FIND_EDIT_CONTACT));
    std::shared_ptr<const CAgent> pSupervisor = nSupervisorId >= 0 ? CAgent::GetObject(nSupervisorId, false) : nullptr;
    // Without a supervisor, or with one that has no restriction, the appointment agents are shown
    // as stored.
    const bool bRights = pSupervisor && pSupervisor->GetRestrictionId() > 0;
    if (!EnsureConnection(strCaller)) return findDatabaseError;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return findListUnknown;
    const bool bDoNotContact = pList->IsDoNotContactList();
    const CListSql sql = MailSql();

    // The context is filled before the criteria run, since they may read the list, the database
    // object and the quota text from it. The same quota text goes into the state expression below,
    // so conditions and computed state follow one rule.
    SFindContext context;
    context.nListId = m_nListId;
    context.pDb = this;
    context.strQuotaOverride = QuotaOverrideText(*pList);
    CBoundStatement st;
    CString strCondition;
    if (pOptions || pConditions) {
        // The quota tokens read the list's categories while the conditions are built.
        int nCode = findOk;
        try {
            // Besides the condition's text this binds its values in st and collects the encrypted
            // conditions in the context, which SQL cannot check and the reading loop does.
            nCode = pOptions ? pOptions->BuildCondition(strCondition, context, st)
                             : CompileFindConditions(*pConditions, *pList, context, st, strCondition);
        } catch (...) {
            ReportCaughtError(strCaller);
            CloseConnections(true);
            return findDatabaseError;
        }
        if (nCode != findOk) {
            if (pOptions)
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogError(u"%s(%ld): Error %ld when creating WHERE condition for find contact", strCaller, m_nListId,
                                   static_cast<LONG>(nCode));
            // Nothing has been read at this point, so result is unchanged.
            return nCode;
        }
    }
    CString strWhere;
    // Continuing behind the last id instead of skipping a number of rows keeps the pages stable
    // when contacts are added or removed in between. A negative start reads from the beginning.
    if (nStartAfterId >= 0) strWhere = sql(u" WHERE {TevInterview}>") + SqlNumber(nStartAfterId);
    // The parentheses keep an OR inside the condition from bypassing the start id.
    if (!strCondition.IsEmpty()) strWhere += (strWhere.IsEmpty() ? CString(u" WHERE ") : CString(u" AND ")) + u"(" + strCondition + u")";
    // The limit counts rows before the encrypted conditions are checked, which is why a pass can
    // return fewer contacts than nMaxCount although more would match.
    const CString strLimit = nMaxCount > 0 ? u" LIMIT " + SqlNumber(nMaxCount) : CString();

    CString strSql;
    if (bDoNotContact) {
        // A do-not-contact list is read with its id and fields only, and the reading loop skips
        // the other columns under the same flag.
        strSql = sql(u"SELECT {TevInterview}") + m_strFieldColumns + sql(u" FROM {L}") + strWhere + sql(u" ORDER BY {TevInterview}") + strLimit;
    } else {
        CString strColumns;
        for (const char16_t* psz : kSearchColumns) strColumns += (strColumns.IsEmpty() ? CString() : CString(u",")) + sql.Dialect().QuoteIdentifier(psz);
        // A list without such a field still gets the column, as an empty text, so conditions that
        // name it remain valid SQL.
        auto fieldOrEmpty = [&](INT_PTR nIndex) {
            return nIndex >= 0 ? sql.Dialect().QuoteIdentifier(m_arrFields[static_cast<size_t>(nIndex)].GetName()) : CString(u"''");
        };
        // The state and the current phone, e-mail and external id are computed in an inner query
        // because a WHERE clause cannot use names defined in its own SELECT list. Outside, the
        // conditions treat them as ordinary columns.
        strSql = u"SELECT " + strColumns + m_strFieldColumns + u" FROM (SELECT *," +
                 (m_strCurrentPhoneExpression.IsEmpty() ? CString(u"''") : m_strCurrentPhoneExpression) + sql(u" AS {TevCurrentTelephone},") +
                 fieldOrEmpty(m_nEmailFieldIndex) + sql(u" AS {TevCurrentEmail},") + fieldOrEmpty(m_nExternalUniqueIdFieldIndex) +
                 sql(u" AS {TevCurrentExternalUniqueID},") + ContactStateCase(context.strQuotaOverride) + sql(u" AS {TevState} FROM {L}) qel_temp") +
                 strWhere + sql(u" ORDER BY {TevInterview}") + strLimit;
    }
    // The values were bound while the condition was built. The start id and the limit are written
    // into the text as numbers, so they add no markers to those of the condition.
    st.m_strText = strSql;

    // Has the length of m_arrFields; entries of unencrypted fields stay null, and the loop below
    // tells the two kinds apart by that.
    std::vector<std::shared_ptr<CEncryptionKey>> keys(m_arrFields.size());
    for (size_t i = 0; i < m_arrFields.size(); ++i)
        if (m_arrFields[i].IsEncrypted()) keys[i] = OpenFieldKey(m_arrFields[i]);
    // The vector may already hold contacts of earlier passes, and a failure must take back only
    // those of this one.
    const size_t nFirst = result.size();
    int nResult = findOk;
    try {
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CSmartPtr<CContact> pContact(new CContact);
            CContact& c = *pContact;
            // Counts columns in reading order. The reads below follow kSearchColumns one by one,
            // so a column added there needs its read at the same place here, or every later value
            // shifts.
            SHORT p = 0;
            c.SetId(GetFieldLong(*pRs, p++, 0));
            if (!bDoNotContact) {
                c.SetState(GetFieldLong(*pRs, p++, 0));
                c.SetQuotaCategory(CategoryOf(GetFieldVariant(*pRs, p++)));
                c.SetQuotaReached(GetFieldBool(*pRs, p++, false));
                c.SetSkillCategory(CategoryOf(GetFieldVariant(*pRs, p++)));
                c.SetPriority(GetFieldDouble(*pRs, p++, 1));
                c.SetDoNotCallListId(GetFieldLong(*pRs, p++, 0));
                c.SetDoNotMailListId(GetFieldLong(*pRs, p++, 0));
                c.SetInterviewFiltered(GetFieldBool(*pRs, p++, false));
                c.SetMode(GetFieldLong(*pRs, p++, 0));
                c.SetTimeZoneId(GetFieldLong(*pRs, p++, 0));
                c.SetTimeTelephonyAvailable(GetFieldDateTime(*pRs, p++, NullDateTime()));
                c.SetShiftAvailable(GetFieldLong(*pRs, p++, 0));
                c.SetTaskId(GetFieldLong(*pRs, p++, 0));
                c.SetSurveyPosition(GetFieldLong(*pRs, p++, 0));
                c.SetSurveyInterviewId(GetFieldLong(*pRs, p++, 0));
                const _variant_t guid = GetFieldVariant(*pRs, p++);
                // The index has already moved on, so the value is read again from p - 1. The NULL
                // check comes first, and such a row gets the all-zero identifier.
                c.SetTaskInterviewGuid(guid.vt == VT_NULL || guid.vt == VT_EMPTY ? GUID_NULL : GetFieldGuid(*pRs, static_cast<SHORT>(p - 1)));
                c.SetAppointmentManual(GetFieldBool(*pRs, p++, false));
                c.SetAppointmentTime(GetFieldDateTime(*pRs, p++, NullDateTime()));
                c.SetAppointmentImportance(GetFieldShort(*pRs, p++, -1));
                c.SetAppointmentMessage(GetFieldString(*pRs, p++, CString()));
                // An agent outside the supervisor's rights is replaced by -2 if it can still be
                // found and by -1 if it cannot, so the real id does not reach the caller.
                LONG nAgent = GetFieldLong(*pRs, p++, 0);
                // A supervisor sees only the appointment agents its rights cover.
                if (bRights && nAgent > 0 && !pSupervisor->IsObjectAllowed(kObjectTypeAgent, nAgent))
                    nAgent = CAgent::GetObject(nAgent, false) ? -2 : -1;
                c.SetAppointmentAgentId(nAgent);
                c.SetAppointmentForAgentOnly(GetFieldBool(*pRs, p++, false));
                c.SetCallAcknowledgementMessage(GetFieldString(*pRs, p++, CString()));
                // NULL becomes -1 rather than 0, because 0 is a result of its own: the state
                // expression gives such a contact state 2.
                c.SetLastTelephonyResult(GetFieldShort(*pRs, p++, -1));
                c.SetLastTelephonySubResult(GetFieldShort(*pRs, p++, 0));
                c.SetLastTelephonyResponse(GetFieldDateTime(*pRs, p++, NullDateTime()));
                c.SetLastTelephonyResponseOffsetAgent(GetFieldLong(*pRs, p++, 0));
                c.SetLastTelephonyResponseOffsetRespondent(GetFieldLong(*pRs, p++, 0));
                c.SetLastTelephonyShift(GetFieldLong(*pRs, p++, 0));
                c.SetLastTelephonyShiftPercentage(GetFieldLong(*pRs, p++, -1));
                c.SetLastWebResult(GetFieldLong(*pRs, p++, -1));
                c.SetLastWebResponse(GetFieldDateTime(*pRs, p++, NullDateTime()));
                c.SetLastWebResponseOffsetRespondent(GetFieldLong(*pRs, p++, 0));
                c.SetDerivation(GetFieldLong(*pRs, p++, 0));
                c.SetRecoverTime(GetFieldDateTime(*pRs, p++, NullDateTime()));
                c.SetCallNow(GetFieldBool(*pRs, p++, false));
                c.SetCallCount(GetFieldLong(*pRs, p++, 0));
            }
            // The column index moves with every field, also when an encrypted field has no key.
            // That field is then left unset instead of receiving undecrypted bytes.
            for (size_t i = 0; i < m_arrFields.size(); ++i, ++p) {
                const CContactListField& field = m_arrFields[i];
                if (keys[i])
                    c.SetFieldValue(static_cast<INT_PTR>(i), DecryptFieldValue(*keys[i], GetFieldVariant(*pRs, p), field.GetType()));
                else if (!field.IsEncrypted())
                    c.SetFieldValue(static_cast<INT_PTR>(i), ReadFieldValue(*pRs, p, field.GetType()));
            }
            c.SetListId(m_nListId);
            c.SetPhoneNumberPrefix(pList->GetPhoneNumberPrefix());
            c.SetExternalUniqueIdFieldIndex(m_nExternalUniqueIdFieldIndex);
            c.SetPhoneFieldIndex(m_nPhoneFieldIndex);
            c.SetEmailFieldIndex(m_nEmailFieldIndex);
            c.SetCliFieldIndex(m_nCliFieldIndex);
            c.SetTimeZoneFieldIndex(m_nTimeZoneFieldIndex, m_vtTimeZoneField);
            pList->SetCurrentPhoneNumber(c, c.GetDerivation());

            // Conditions on encrypted fields: a later error replaces an earlier one; the first miss drops the row.
            bool bDrop = false;
            int nError = findOk;
            for (const auto& [strName, cond] : context.encrypted) {
                const INT_PTR nIndex = FindFieldIndex(strName);
                // The name is looked up among the fields in use; an unknown one is noted as an
                // error and the remaining conditions are still looked at.
                if (nIndex < 0) {
                    nError = findUnknownField;
                    continue;
                }
                bool bHolds = false;
                // The row is kept only if the outcome equals bExpectHolds: a condition that fails
                // although it should hold drops the row, and so does one that holds although it
                // should not. With a NOT root the expectation is not consulted.
                const int nCode = CheckEncryptedCondition(m_arrFields[static_cast<size_t>(nIndex)], c.GetFieldValue(nIndex), cond, bHolds);
                if (nCode != findOk) {
                    nError = nCode;
                    continue;
                }
                // Under a NOT root a condition that holds drops the row.
                if ((context.nRootOperator == 2 ? bHolds : bHolds != cond.bExpectHolds) && !bDrop) bDrop = true;
                // Conditions after the first miss are not evaluated, so an error in one of them
                // does not show up for this row.
                if (bDrop) break;
            }
            // An error in a condition ends the pass rather than just the row. Contacts already
            // added stay in result, and FindContactsPaged discards them.
            if (nError != findOk) {
                nResult = nError;
                break;
            }
            // One dropped row marks the whole pass, since later rows that are kept do not reset
            // the code.
            if (bDrop)
                nResult = findRowsDropped;
            else
                result.push_back(pContact);
            // Set for dropped rows too; otherwise the next pass would read the same rows again.
            if (pnLastId) *pnLastId = c.GetId();
        }
        if (pRs) pRs->Close();
        return nResult;
    } catch (const _com_error& e) {
        // The log gets the statement's text, in which bound values appear only as markers.
        ReportDatabaseError(strCaller, FormatComError(e) + u"\r\nFull Query:\r\n" + st.m_strText);
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e) + u"\r\nFull Query:\r\n" + st.m_strText);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
    }
    // Removes what this pass added and leaves the contacts that were there before.
    result.erase(result.begin() + static_cast<std::ptrdiff_t>(nFirst), result.end());
    CloseConnections(true);
    return findDatabaseError;
}

// Repeats FindContacts until enough contacts are found or the list is exhausted, as encrypted
// conditions can thin out a page. On an error pResult is null and the code is returned; otherwise
// it owns the contacts, possibly none.
int CContactListDB::FindContactsPaged(int nSupervisorId, const CFindContactOptionsPtr& pOptions, const CPropertyList* pConditions,
                                      int nStartAfterId, int nMaxCount, std::unique_ptr<CContactArray>& pResult)
{
    pResult = std::make_unique<CContactArray>();
    int nLastId = 0;
    int nCode = FindContacts(nSupervisorId, pOptions, pConditions, nStartAfterId, nMaxCount, *pResult, &nLastId);
    // For 100 contacts, a first pass that reads 100 and drops 30 leaves 70, so another pass starts
    // behind the last id read. A pass that dropped nothing ends the loop, and one that finds no
    // more rows does so as well, since it returns findOk.
    while (nCode == findRowsDropped && (nMaxCount < 1 || static_cast<int>(pResult->size()) < nMaxCount)) {
        const int nBefore = nLastId;
        // The new contacts are appended to the same vector, and the start id moves past dropped
        // rows.
        nCode = FindContacts(nSupervisorId, pOptions, pConditions, nLastId, nMaxCount, *pResult, &nLastId);
        // A pass that read nothing ends the paging.
        if (nLastId == nBefore && nCode == findRowsDropped) break;
    }
    // Contacts of earlier, successful passes are given up as well, so the caller never gets a
    // partial result with an error.
    if (nCode != findOk && nCode != findRowsDropped) {
        pResult.reset();
        return nCode;
    }
    // The last pass may bring more than were missing: 70 and then 40 contacts are cut to 100.
    if (nMaxCount >= 0 && static_cast<int>(pResult->size()) > nMaxCount) pResult->resize(static_cast<size_t>(nMaxCount));
    return findOk;
}

// The first matching branch decides, so their order is part of the rule. strQuotaOverride is
// placed inside the parentheses of the quota test and has to be empty or start with OR. A mode 1
// contact with priority 1, its quota reached and TevCallNow set gets state 1 through the override;
// without the text it would fall through to state 4. COALESCE keeps a contact without a result
// from failing the comparisons with 0.
CString CContactListDB::ContactStateCase(const CString& strQuotaOverride) const
{
    const CListSql sql = MailSql();
    return sql(u"(CASE"
               u" WHEN ({TevInCall}=1 AND COALESCE({TevIsOverCallback},0)=0 AND COALESCE({TevQuotaReached},0)=0 AND COALESCE({TevLastTelephonyResult},-1)<>0) THEN 5"
               u" WHEN (({TevMode}=2 AND COALESCE({TevPriority},1)<>0 AND ({TevLastWebResult} IS NULL OR {TevLastWebResult}=1000)) OR ({TevMode}=1 AND"
               u" (COALESCE({TevPriority},1)<>0 OR {TevCallNow}=1) AND COALESCE({TevIsOverCallback},0)=0 AND (COALESCE({TevQuotaReached},0)=0") +
           strQuotaOverride +
           sql(u") AND COALESCE({TevLastTelephonyResult},-1)<>0)) THEN 1"
               u" WHEN ({TevLastTelephonyResult}=0 OR {TevLastWebResult}=0) THEN 2"
               u" WHEN (({TevMode}=1 AND {TevIsOverCallback}=1) OR ({TevMode}=2 AND {TevLastWebResult} IN (1001,1003,1004,1005))) THEN 3"
               u" WHEN (COALESCE({TevPriority},1)=0 AND COALESCE({TevCallNow},0)=0) THEN 6"
               u" WHEN ({TevQuotaReached}=1 OR ({TevMode}=2 AND {TevLastWebResult}=1002)) THEN 4"
               u" ELSE 0 END)");
}

// Returns the exceptions that let a contact count as available although its quota is reached, as
// text to be appended to a condition. Without appointment settings there are none and the text is
// empty.
CString CContactListDB::QuotaOverrideText(const CContactListBase& list) const
{
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetAppointmentSettings(pSettings);
    if (!pSettings) return CString();
    const CListSql sql = MailSql();
    CString str = sql(u" OR COALESCE({TevCallNow},0)=1");
    // A negative minimum switches the importance exception off, leaving only TevCallNow. With a
    // minimum of 3, importance 3 and above pass; a contact without importance counts as -1 and
    // cannot reach any minimum used here.
    if (pSettings->GetIgnoreQuotaImportanceMin() >= 0)
        str += sql(u" OR COALESCE({TevAppImportance},-1)>=") + SqlNumber(pSettings->GetIgnoreQuotaImportanceMin());
    return str;
}
