// Time-zone matching sets in the configuration database: the set's own row and its prefix rules, which
// every save rewrites as a whole (in one transaction with the row).
#include <memory>
#include <vector>

#include "infra/log/applog.h"
#include "model/settings/timezonematchingset.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configload.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrytimezonematchingset.h"
#include "server/configdb/qrytimezonematchingsetrules.h"

namespace {

// The id, deleted mark and two times are described here for SaveObjectRecord; name and description
// are filled in by the callback in SaveTimezoneMatchingSet.
const CObjectColumns<CQryTimezoneMatchingSet> kSetColumns = {
    u"TimeZoneMatchingSetId", &CQryTimezoneMatchingSet::m_TimezoneMatchingSetId, &CQryTimezoneMatchingSet::m_Deleted,
    &CQryTimezoneMatchingSet::m_CreationTime, &CQryTimezoneMatchingSet::m_LastModificationTime};

}  // namespace

bool CQelDbODBC::GetTimezoneMatchingSetList()
{
    // The row callback reads each set's rules itself, hence kNoChildRows. The save callback passes
    // true for bAllowIdZero, which lets a set with id 0 be written together with its rules.
    return LoadObjectTable<CTimezoneMatchingSet, CQryTimezoneMatchingSet>(
        *this, u"GetTimezoneMatchingSetList", u"TimeZoneMatchingSets", u"TimeZoneMatchingSetId",
        [this](CTimezoneMatchingSet& set, CQryTimezoneMatchingSet& rs) { UpdateTimezoneMatchingSetFromQry(set, rs); },
        kNoChildRows, [this](CTimezoneMatchingSet& set) { SaveTimezoneMatchingSet(set, true); });
}

void CQelDbODBC::UpdateTimezoneMatchingSetFromQry(CTimezoneMatchingSet& set, CQryTimezoneMatchingSet& rs)
{
    // The id must be set first: the rules filter below is built from set.GetId().
    set.SetId(rs.m_TimezoneMatchingSetId);
    set.SetName(rs.m_Name);
    set.SetDescription(rs.m_Description);
    set.SetDateCreated(rs.m_CreationTime);
    set.SetDateModified(rs.m_LastModificationTime);
    // A set whose rules cannot all be read keeps those read so far: the load goes on.
    try {
        CQryTimezoneMatchingSetRules rules(&m_database);
        rules.m_strFilter.Format(u"[TimeZoneMatchingSetId] = %d", set.GetId());
        rules.Open();
        for (; !rules.IsEOF(); rules.MoveNext())
            set.AddRule(rules.m_Prefix, rules.m_TimezoneId);  // an invalid time-zone id is refused
        rules.Close();
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"UpdateTimezoneMatchingSetFromQry"));
    }
}

// Returns false without a connection or after a logged exception. The row and its rules are
// written inside one lambda, so an exception from either one leaves the transaction as a whole.
bool CQelDbODBC::SaveTimezoneMatchingSet(CTimezoneMatchingSet& set, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        RunInTransaction(m_database, [&] {
            CQryTimezoneMatchingSet rs(&m_database);
            // The row is saved before the rules, because the delete, the filter and the new rule
            // rows all read set.GetId() after this call.
            SaveObjectRecord(rs, set, kSetColumns, RecordSaveRule(bAllowIdZero), [&](CQryTimezoneMatchingSet& row) {
                row.m_Name = set.GetName();
                row.m_Description = set.GetDescription();
            });
            CString strDelete;
            strDelete.Format(u"DELETE FROM [TimeZoneMatchingSetsRules] WHERE [TimeZoneMatchingSetId]=%ld", set.GetId());
            // With id 0 the condition becomes "=0 And >0", which matches no row, so rules stored
            // under id 0 are not deleted unless the caller allows that id.
            if (!bAllowIdZero) strDelete += u" And [TimeZoneMatchingSetId]>0";
            CTimezoneMatchingSetBase::RuleMap mapRules;
            set.GetRules(mapRules);  // in prefix order
            // The map's pairs have const keys; the copy gives the plain pair type that the row
            // callback takes, and keeps the prefix order.
            const std::vector<std::pair<CString, LONGLONG>> vecRules(mapRules.begin(), mapRules.end());
            CString strFilter;
            strFilter.Format(u"[TimeZoneMatchingSetId] = %d", set.GetId());
            ReplaceChildRows<CQryTimezoneMatchingSetRules>(
                m_database, strDelete, strFilter, vecRules,
                [&](CQryTimezoneMatchingSetRules& row, const std::pair<CString, LONGLONG>& rule) {
                    row.m_TimezoneMatchingSetId = set.GetId();
                    row.m_Prefix = rule.first;
                    // The map holds 64-bit ids and the column a LONG, so the value is narrowed
                    // here.
                    row.m_TimezoneId = static_cast<LONG>(rule.second);
                });
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveTimezoneMatchingSet"));
        return false;
    }
}
