#include "server/lists/listcounts.h"

#include <functional>

#include "db/connectstring.h"
#include "db/dialect.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"

namespace {

const CDbDialect& DialectOf(const CContactListDB& db)
{
    CString strFile;
    return CDbDialect::Get(IsSQLiteConnectString(db.GetConnectionString(), strFile) ? DbDialectKind::SQLite : DbDialectKind::PgSql);
}

CListSql Sql(const CContactListDB& db)
{
    return CListSql(DialectOf(db), db.GetListTableName(), db.GetEmailTableName());
}

CContactCategory CategoryOf(ado::Recordset& rs, SHORT nIndex)
{
    CContactCategory category;
    const _variant_t v = CADODatabase::GetFieldVariant(rs, nIndex);
    if (v.vt == (VT_ARRAY | VT_UI1)) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
    return category;
}

// The contacts a channel can reach, whatever their time, quota, skills and appointment agent.
CString CallableTerms(const CListSql& sql, int nChannel)
{
    const CString strNotInCall = sql(u" AND ({TevInCall} IS NULL OR {TevInCall}=0)"
                                     u" AND ({TevLastTelephonyResult} IS NULL OR {TevLastTelephonyResult}<>0)"
                                     u" AND ({TevLastWebResult} IS NULL OR {TevLastWebResult}<>0)");
    if (nChannel == 2)
        return sql(u"({TevMode} IS NULL OR {TevMode} IN (0,2)) AND {TevWebWorkingPriority}>0") + strNotInCall;
    CString str = sql(u"{TevTelephonyWorkingPriority}>0") + strNotInCall +
                  sql(u" AND ({TevIsOverCallback} IS NULL OR {TevIsOverCallback}=0 OR ({TevIsOverCallback}=1 AND "
                      u"({TevCallCount} IS NULL OR {TevCallCount}=0)))");
    if (nChannel == 1) str = sql(u"({TevMode} IS NULL OR {TevMode} IN (0,1)) AND ") + str;
    return str;
}

CString NotHeld(const CListSql& sql, const std::vector<LONG>& arrHeldIds)
{
    if (arrHeldIds.empty()) return CString();
    CString str = sql(u" AND {TevInterview} NOT IN (");
    for (size_t i = 0; i < arrHeldIds.size(); ++i) str += (i ? CString(u",") : CString()) + SqlNumber(arrHeldIds[i]);
    return str + u")";
}

CString CategoryColumn(bool bSkill)
{
    return bSkill ? CString(u"{TevSkillCategory}") : CString(u"{TevQuotaCategory}");
}

CADOConnection Connection(CContactListDB& db, const CString& strCaller)
{
    return CADOConnection(db.GetConnection(strCaller));
}

}  // namespace

bool listcounts::GetCategorySize(CContactListDB& db, bool bSkill, int nChannel, const std::vector<LONG>& arrHeldIds,
                                 std::map<CContactCategory, LONGLONG>& sizes)
{
    const CString strCaller(u"CContactListDB::GetCategorySize");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        const CString strColumn = sql(CategoryColumn(bSkill));
        CBoundStatement st;
        st.m_strText = u"SELECT " + strColumn + u",COUNT(*) FROM " + sql.List() + u" WHERE " + CallableTerms(sql, nChannel) +
                       NotHeld(sql, arrHeldIds) + u" AND " + strColumn + u" IS NOT NULL GROUP BY " + strColumn;
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) sizes[CategoryOf(*pRs, 0)] = CADODatabase::GetFieldInt64(*pRs, 1, 0);
        if (pRs) pRs->Close();
        return true;
    });
}

bool listcounts::GetCategorySizesNow(CContactListDB& db, const std::vector<LONG>& arrHeldIds, const COleDateTime& odtNow,
                                     SHORT nIgnoreQuotaImportanceMin,
                                     std::map<CContactCategory, CContactListTypes::CategorySizes>& sizes)
{
    const CString strCaller(u"CContactListDB::GetCategorySizesNow");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        const CString strNow = sql(u"({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<=?)");
        const CString strTelephony = u"(" + CallableTerms(sql, 1) + u" AND " + strNow + u")";
        const CString strWeb = u"(" + CallableTerms(sql, 2) + u")";
        CString strIgnoringQuota = sql(u"{TevCallNow}=1");
        if (nIgnoreQuotaImportanceMin >= 0) strIgnoringQuota += sql(u" OR {TevAppImportance}>=") + SqlNumber(nIgnoreQuotaImportanceMin);
        CBoundStatement st;
        st.m_strText = sql(u"SELECT {TevQuotaCategory},SUM(CASE WHEN ") + strTelephony + u" THEN 1 ELSE 0 END),SUM(CASE WHEN " +
                       strTelephony + u" AND (" + strIgnoringQuota + u") THEN 1 ELSE 0 END),SUM(CASE WHEN " + strWeb +
                       u" THEN 1 ELSE 0 END),SUM(CASE WHEN " + strTelephony + u" OR " + strWeb + u" THEN 1 ELSE 0 END) FROM " +
                       sql.List() + sql(u" WHERE {TevQuotaCategory} IS NOT NULL") + NotHeld(sql, arrHeldIds) +
                       sql(u" GROUP BY {TevQuotaCategory}");
        for (int i = 0; i < 3; ++i) st.AddTime(odtNow);
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CContactListTypes::CategorySizes entry;
            entry.nTelephony = CADODatabase::GetFieldLong(*pRs, 1, 0);
            entry.nTelephonyIgnoringQuota = CADODatabase::GetFieldLong(*pRs, 2, 0);
            entry.nWeb = CADODatabase::GetFieldLong(*pRs, 3, 0);
            entry.nTotal = CADODatabase::GetFieldLong(*pRs, 4, 0);
            if (entry.nTotal > 0) sizes[CategoryOf(*pRs, 0)] = entry;
        }
        if (pRs) pRs->Close();
        return true;
    });
}

bool listcounts::GetNextTimeAvailable(CContactListDB& db, const COleDateTime& odtNow, COleDateTime& odtNext)
{
    const CString strCaller(u"CContactListDB::GetNextTimeAvailable");
    odtNext.SetStatus(COleDateTime::null);
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        CBoundStatement st;
        st.m_strText = sql(u"SELECT MIN({TevTimeAvailableUTC}) FROM {L} WHERE ") + CallableTerms(sql, 1) +
                       sql(u" AND {TevTimeAvailableUTC}>?");
        st.AddTime(odtNow);
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        if (pRs && !pRs->IsEOF()) {
            const COleDateTime odt = CADODatabase::GetFieldDateTime(*pRs, 0);
            if (odt.GetStatus() == COleDateTime::valid) odtNext = odt;
        }
        if (pRs) pRs->Close();
        return true;
    });
}

bool listcounts::HasContactsAvailableIgnoringQuota(CContactListDB& db, const COleDateTime& odtNow)
{
    const CString strCaller(u"CContactListDB::HasContactsAvailableIgnoringQuota");
    bool bFound = false;
    db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        CBoundStatement st;
        st.m_strText = sql(u"SELECT 1 FROM {L} WHERE ") + CallableTerms(sql, 1) +
                       sql(u" AND ({TevCallNow}=1 OR {TevAppImportance}>=0) AND ({TevTimeAvailableUTC} IS NULL OR "
                           u"{TevTimeAvailableUTC}<=?) LIMIT 1");
        st.AddTime(odtNow);
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        bFound = pRs && !pRs->IsEOF();
        if (pRs) pRs->Close();
        return true;
    });
    return bFound;
}

bool listcounts::GetCategoryTimeAvailable(CContactListDB& db, bool bSkill, int nChannel, const std::vector<LONG>& arrHeldIds,
                                          std::map<CContactCategory, COleDateTime>& times)
{
    if (times.empty()) return true;
    const CString strCaller(u"CContactListDB::GetCategoryTimeAvailable");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        const CString strColumn = sql(CategoryColumn(bSkill));
        CBoundStatement st;
        // A contact without a time is available from the earliest time there is.
        st.m_strText = u"SELECT " + strColumn + sql(u",MIN(COALESCE({TevTimeAvailableUTC},?)) FROM {L} WHERE ") +
                       CallableTerms(sql, nChannel) + NotHeld(sql, arrHeldIds) + u" AND " + strColumn + u" IN (";
        st.AddTime(COleDateTime(1900, 1, 1, 0, 0, 0));
        bool bFirst = true;
        for (const auto& entry : times) {
            st.m_strText += bFirst ? u"?" : u",?";
            st.AddCategory(entry.first);
            bFirst = false;
        }
        st.m_strText += u") GROUP BY " + strColumn;
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const auto it = times.find(CategoryOf(*pRs, 0));
            const COleDateTime odt = CADODatabase::GetFieldDateTime(*pRs, 1);
            if (it != times.end() && odt.GetStatus() == COleDateTime::valid) it->second = odt;
        }
        if (pRs) pRs->Close();
        return true;
    });
}

bool listcounts::GetCategoryTimesPerAgent(CContactListDB& db, bool bSkill, const CContactCategory& category, int nChannel,
                                          const std::vector<LONG>& arrHeldIds, std::vector<std::pair<LONG, COleDateTime>>& times)
{
    const CString strCaller(u"CContactListDB::SetCategoryTimeAvailableAgentDependent");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        // An appointment bound to its agent is that agent's; every other contact is anybody's.
        const CString strAgent = sql(u"CASE WHEN {TevAppImportance}>=0 AND ({TevCallNow} IS NULL OR {TevCallNow}=0) AND "
                                     u"{TevAppAgentId}>0 THEN {TevAppAgentId} ELSE 0 END");
        CBoundStatement st;
        st.m_strText = u"SELECT " + strAgent + sql(u",MIN(COALESCE({TevTimeAvailableUTC},?)) FROM {L} WHERE ") +
                       CallableTerms(sql, nChannel) + NotHeld(sql, arrHeldIds) + u" AND " + sql(CategoryColumn(bSkill)) +
                       u"=? GROUP BY " + strAgent;
        st.AddTime(COleDateTime(1900, 1, 1, 0, 0, 0));
        st.AddCategory(category);
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        std::vector<std::pair<LONG, COleDateTime>> agents;
        COleDateTime odtAll;
        odtAll.SetStatus(COleDateTime::null);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const LONG nAgentId = CADODatabase::GetFieldLong(*pRs, 0, 0);
            const COleDateTime odt = CADODatabase::GetFieldDateTime(*pRs, 1);
            if (odt.GetStatus() != COleDateTime::valid) continue;
            if (nAgentId == 0)
                odtAll = odt;
            else
                agents.emplace_back(nAgentId, odt);
        }
        if (pRs) pRs->Close();
        std::sort(agents.begin(), agents.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        times = std::move(agents);
        if (odtAll.GetStatus() == COleDateTime::valid) times.emplace_back(0, odtAll);
        return true;
    });
}

bool listcounts::GetContactFutureAvailableForTelephony(CContactListDB& db, LONG nAgentId, const COleDateTime& odtAfter, LONG nCount,
                                                       const std::vector<LONG>& arrHeldIds,
                                                       std::vector<CSmartPtr<CContact>>& arrContacts)
{
    if (nCount < 1) return true;
    const CString strCaller(u"CContactListDB::GetContactFutureAvailableForTelephony");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        CBoundStatement st;
        st.m_strText = sql(u"SELECT {TevInterview},") + db.GetContactColumns() + db.GetFieldColumns() + sql(u" FROM {L} WHERE ") +
                       CallableTerms(sql, 1) + NotHeld(sql, arrHeldIds) +
                       sql(u" AND {TevTimeAvailableUTC}>? AND ({TevAppImportance} IS NULL OR {TevAppImportance}<0 OR "
                           u"{TevCallNow}=1 OR {TevAppAgentId} IS NULL OR {TevAppAgentId}<=0 OR {TevAppAgentId}=?)"
                           u" ORDER BY {TevTimeAvailableUTC},{TevPriority},{TevInterview} LIMIT ") +
                       SqlNumber(nCount);
        st.AddTime(odtAfter);
        st.AddLong(nAgentId);
        CADOConnection connection = Connection(db, strCaller);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CSmartPtr<CContact> pContact(new CContact());
            db.ReadContact(*pContact, *pRs, -1);
            pContact->SetListId(db.GetListId());
            arrContacts.push_back(pContact);
        }
        if (pRs) pRs->Close();
        return true;
    });
}

namespace {

// The category column of the contacts the condition picks takes the empty value.
bool SetEmptyCategory(CContactListDB& db, const CString& strCaller, bool bSkill, const std::function<CString(const CListSql&, const CString&)>& fnCondition)
{
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        const CString strColumn = sql(CategoryColumn(bSkill));
        CBoundStatement st;
        st.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=? WHERE " + fnCondition(sql, strColumn);
        CContactCategory empty;
        empty.SetBytes(nullptr, 0);
        st.AddCategory(empty);
        CADOConnection connection = Connection(db, strCaller);
        st.Prepare().Execute(connection);
        return true;
    });
}

}  // namespace

bool listcounts::ResetCategories(CContactListDB& db, bool bSkill, bool bInterview)
{
    return SetEmptyCategory(db, CString(u"CContactListDB::CalculateCategories_Reset"), bSkill, [&](const CListSql& sql, const CString& strColumn) {
        return u"(" + strColumn + u" IS NULL OR " + (sql.Dialect().GetKind() == DbDialectKind::SQLite ? u"length(" : u"octet_length(") +
               strColumn + u")<>0)" +
               (bInterview ? sql(u" AND {TevSurveyInterviewId}>0 AND {TevSurveyInterviewState} IN (0,1)")
                           : sql(u" AND ({TevSurveyInterviewId} IS NULL OR {TevSurveyInterviewId}<=0 OR {TevSurveyInterviewState}=2)"));
    });
}

bool listcounts::FillMissingCategories(CContactListDB& db, bool bSkill)
{
    return SetEmptyCategory(db, CString(u"CContactListDB::CalculateCategories_NoInterview"), bSkill,
                            [](const CListSql&, const CString& strColumn) { return strColumn + u" IS NULL"; });
}

bool listcounts::ResetQuotaReached(CContactListDB& db)
{
    const CString strCaller(u"CContactListDB::ResetQuotaReached");
    return db.RunGuarded(strCaller, [&] {
        const CListSql sql = Sql(db);
        CBoundStatement st;
        st.m_strText = sql(u"UPDATE {L} SET {TevQuotaReached}=0 WHERE {TevQuotaReached} IS NULL OR {TevQuotaReached}<>0");
        CADOConnection connection = Connection(db, strCaller);
        st.Prepare().Execute(connection);
        return true;
    });
}
