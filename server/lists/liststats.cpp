// The list statistics supervisors see: contacts by telephony state, calls by result, called contacts by
// last result and contacts by mail state per mail type, each one grouped statement added into counters whose
// positions are fixed.
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"

namespace {

// Results 1 to 28 each own a counter at a fixed offset: result + 12 in the per-contact counts, + 2
// in the per-call counts and + 3 in the last-call counts. Raising this moves the highest position
// written (40, 30 and 31 now), so the counter sizes have to grow with it.
constexpr int kLastResult = 28;

// A start time that is not valid switches the time filter off in the three statements that take
// one.
bool IsValid(const COleDateTime& odt) { return odt.GetStatus() == COleDateTime::valid; }

// The limit counts from its whole second, as the time the counts are asked for is given.
COleDateTime WholeSecond(const COleDateTime& odt)
{
    // Each caller tests IsValid first, as the fields of an invalid time cannot be used.
    return COleDateTime(odt.GetYear(), odt.GetMonth(), odt.GetDay(), odt.GetHour(), odt.GetMinute(), odt.GetSecond());
}

}  // namespace

// The database groups by last result, a reason bucket and the call-back flag; the loop spreads
// each group over its own position and the subtotals above it. Position 0 is the sum of 1 (no
// result yet), 8 (a result, no call-back), 11 (result 0) and 12 (call-backs). Values already in
// counts are added to, so pass an empty vector for plain counts.
bool CContactListDB::ReadStatsPerContact(const COleDateTime& odtSince, std::vector<int>& counts)
{
    counts.resize(kStatsPerContact, 0);
    return RunGuarded(u"CContactListDB::ReadStatsPerContact", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        CString strFilter;
        if (IsValid(odtSince)) {
            // Text and value are set together so that the number of question marks matches the
            // bound values. A contact whose response time is NULL fails the comparison and drops
            // out.
            strFilter = sql(u" WHERE {TevLastTelephonyResponseUTC}>=?");
            st.AddTime(WholeSecond(odtSince));
        }
        // The first matching WHEN decides, so the order ranks the reasons: a contact with priority
        // 0, no CallNow and a do-not-call list counts under 6, not 3. A NULL result does not
        // satisfy >=0 and therefore gets a bucket as well. The inner SELECT gives the computed
        // columns names the outer GROUP BY can use.
        st.m_strText = sql(u"SELECT qel_r,qel_b,qel_o,COUNT(*) FROM (SELECT {TevLastTelephonyResult} AS qel_r,CASE"
                           u" WHEN {TevLastTelephonyResult}>=0 THEN NULL"
                           u" WHEN ({TevPriority}<=0 AND (COALESCE({TevCallNow},0)=0 OR {TevMode}=") + SqlNumber(CContact::MODE_WEB) +
                       sql(u")) THEN 6 WHEN {TevMode}=") + SqlNumber(CContact::MODE_WEB) + u" THEN 5 WHEN NOT " + m_strPhonePresentCondition +
                       sql(u" THEN 4 WHEN {TevDoNotCallListId}>0 THEN 3 WHEN ({TevQuotaReached}=1 AND COALESCE({TevCallNow},0)=0) THEN 2"
                           u" ELSE 1 END AS qel_b,{TevIsOverCallback} AS qel_o FROM {L}") + strFilter +
                       u") qel_tmp GROUP BY qel_r,qel_b,qel_o";
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            // NULL and a stored -1 come back as separate groups but both read as -1, which is why
            // the counters are added to and not set. A NULL bucket reads as 0 and matches none of
            // 1 to 6.
            const int r = GetFieldInt(*pRs, 0, -1), b = GetFieldInt(*pRs, 1, 0), n = GetFieldInt(*pRs, 3, 0);
            const bool o = GetFieldBool(*pRs, 2, false);
            if (r == -1) {
                counts[0] += n;
                counts[1] += n;
                // Buckets 1 to 6 land on positions 2 to 7: a group with b = 4 and n = 12 adds 12
                // to positions 0, 1 and 5.
                if (b >= 1 && b <= 6) counts[static_cast<size_t>(b + 1)] += n;
            } else if (r == 0) {
                counts[0] += n;
                counts[11] += n;
            } else if (r >= 1 && r <= kLastResult) {
                counts[0] += n;
                if (o) {
                    counts[12] += n;
                    // Call-backs are split by result on positions 13 to 40; result 9 goes to 21.
                    counts[static_cast<size_t>(r + 12)] += n;
                } else {
                    counts[8] += n;
                    // Without a call-back only result 9 is told apart, on position 10; the others
                    // share 9, and 8 is the sum of both.
                    counts[r == 9 ? 10 : 9] += n;
                }
            }
        }
        if (pRs) pRs->Close();
        return true;
    });
}

// Counts rows of the call table by state: 0 is the total, 1 holds state 0, 2 the sum of states 1
// to 28 and 3 to 30 those states singly. An agent id of 0 or less counts the calls of all agents.
bool CContactListDB::ReadStatsPerCall(int nAgentId, const COleDateTime& odtSince, std::vector<int>& counts)
{
    counts.resize(kStatsPerCall, 0);
    return RunGuarded(u"CContactListDB::ReadStatsPerCall", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        CString strFilter;
        if (nAgentId > 0) {
            strFilter = sql(u" {AgentID}=?");
            st.AddLong(nAgentId);
        }
        if (IsValid(odtSince)) {
            // AND is needed only after an agent condition. The agent is bound first and the time
            // second, in the order of their question marks.
            strFilter += (strFilter.IsEmpty() ? CString() : CString(u" AND")) + sql(u" {TevTimeUTC}>=?");
            st.AddTime(WholeSecond(odtSince));
        }
        st.m_strText = sql(u"SELECT {TevState},COUNT(*) FROM ") + sql.Dialect().QuoteIdentifier(m_strCallTableName) +
                       (strFilter.IsEmpty() ? CString() : u" WHERE" + strFilter) + sql(u" GROUP BY {TevState}");
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            // A NULL state reads as 0 here and is counted with state 0.
            const int s = GetFieldInt(*pRs, 0, 0), n = GetFieldInt(*pRs, 1, 0);
            if (s == 0) {
                counts[0] += n;
                counts[1] += n;
            } else if (s >= 1 && s <= kLastResult) {
                counts[0] += n;
                counts[2] += n;
                counts[static_cast<size_t>(s + 2)] += n;
            }
        }
        if (pRs) pRs->Close();
        return true;
    });
}

// Takes only contacts with a call count above 0. Position 1 holds those without a result, 2 result
// 0, 3 the sum of results 1 to 28, and 4 to 31 those results singly.
bool CContactListDB::ReadStatsPerLastCall(const COleDateTime& odtSince, std::vector<int>& counts)
{
    counts.resize(kStatsPerLastCall, 0);
    return RunGuarded(u"CContactListDB::ReadStatsPerLastCall", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        st.m_strText = sql(u"SELECT {TevLastTelephonyResult},COUNT(*) FROM {L} WHERE {TevCallCount}>0");
        if (IsValid(odtSince)) {
            st.m_strText += sql(u" AND {TevLastTelephonyResponseUTC}>=?");
            st.AddTime(WholeSecond(odtSince));
        }
        st.m_strText += sql(u" GROUP BY {TevLastTelephonyResult}");
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const int r = GetFieldInt(*pRs, 0, -1), n = GetFieldInt(*pRs, 1, 0);
            // Added before the result is looked at, so a group with result 30 shows in the total
            // and nowhere else.
            counts[0] += n;
            if (r == -1)
                counts[1] += n;
            else if (r == 0)
                counts[2] += n;
            else if (r >= 1 && r <= kLastResult) {
                counts[3] += n;
                counts[static_cast<size_t>(r + 3)] += n;
            }
        }
        if (pRs) pRs->Close();
        return true;
    });
}

bool CContactListDB::ReadStatsPerMail(std::vector<std::vector<int>>& perMail)
{
    const CString strCaller(u"CContactListDB::ReadStatsPerMail");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    try {
        const CListSql sql = MailSql();
        // Type 0 is read besides types 1 up to the mail count, so three mails give four entries
        // when every type succeeds.
        for (int nType = 0; nType <= static_cast<int>(pList->GetMailCount()); ++nType) {
            std::vector<int> c(kStatsPerMail, 0);
            try {
                CBoundStatement st;
                // COUNT over the read time skips NULLs, so the fifth column is the part of the
                // group that has a read time.
                st.m_strText = sql(u"SELECT {TevState},{BlankReason},{LastResult},COUNT(*),COUNT({LastReadTimeUTC}) FROM (") +
                               GetMailStateQuery(nType) + sql(u") qel_contacts GROUP BY {TevState},{BlankReason},{LastResult}");
                auto pRs = st.Prepare().ExecuteQuery(m_connection);
                for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
                    const int s = GetFieldInt(*pRs, 0, -1), b = GetFieldShort(*pRs, 1, -1), n = GetFieldInt(*pRs, 3, 0),
                              m = GetFieldInt(*pRs, 4, 0);
                    const _variant_t result = GetFieldVariant(*pRs, 2);
                    const bool bNoResult = result.vt == VT_NULL || result.vt == VT_EMPTY;
                    const int r = bNoResult ? -1 : GetFieldShort(*pRs, 2, -1);
                    if (s == -1) {
                        if (b >= 1 && b <= 6) c[static_cast<size_t>(b)] += n;
                    } else if (s == 0) {
                        switch (r) {
                        case 1000:
                        case 1001: c[11] += n; break;
                        case 0: c[12] += n; break;
                        case 1002: c[13] += n; break;
                        case 1003: c[14] += n; break;
                        case 1004: c[15] += n; break;
                        case 1005: c[16] += n; break;
                        case -1:
                        case 999:
                            // With n = 10 and m = 4, six go to position 8 and four to position 9.
                            c[8] += n - m;
                            c[9] += m;
                            break;
                        default: break;
                        }
                    } else if (s >= 1 && s <= 6) {
                        // States 5 and 6 skip position 22, which is kept for their subtotal.
                        const size_t positions[] = {18, 19, 20, 21, 23, 24};
                        c[positions[s - 1]] += n;
                    }
                }
                if (pRs) pRs->Close();
            } catch (...) {
                // This type's counts are dropped; the next types follow on.
                ReportCaughtError(u"CContactListDB::ReadStatsPerMail(2)");
                continue;
            }
            // Subtotals are built from the bottom up: 10 before 7, 22 before 17, and 25 last. A
            // row that matched no position above is therefore missing from the totals too.
            c[0] = c[1] + c[2] + c[3] + c[4] + c[5] + c[6];
            c[10] = c[11] + c[12] + c[13] + c[14] + c[15] + c[16];
            c[7] = c[8] + c[9] + c[10];
            c[22] = c[23] + c[24];
            c[17] = c[18] + c[19] + c[20] + c[21] + c[22];
            c[25] = c[0] + c[7] + c[17];
            perMail.push_back(std::move(c));
        }
        return true;
    } catch (...) {
        ReportCaughtError(u"CContactListDB::ReadStatsPerMail(3)");
    }
    // Reached only by a failure outside the single types; entries already in perMail stay there.
    CloseConnections(true);
    return false;
}
