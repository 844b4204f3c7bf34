// The object skills: the skill values of agents and the skill requirements of inbound numbers, e-mail
// boxes and the two channels of web objects, one small table per owner kind.
#include <iterator>

#include "model/blocks/objectskillsetting.h"
#include "model/blocks/objectskillvalue.h"
#include "platform/debug.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryobjectskills.h"
#include "server/configdb/qryobjectskillsvalues.h"

namespace {

struct CSkillTable {
    SHORT nObjectType;
    const char16_t* pszTable;
};
// Maps an object type code to its table. These names are formatted straight into SQL by the save
// methods, so they must remain constants and never come from input.
constexpr CSkillTable kSkillTables[] = {
    {2, u"AgentsSkills"},          {8, u"EMailboxesSkills"},      {14, u"InboundNumbersSkills"},
    {91, u"WebBoxesSkillsChat"},   {92, u"WebBoxesSkillsCallMe"},
};

// Reads one object's rows into its list; a later row of the same skill replaces an earlier one.
template <class TQry, class TList, class FPut>
void ReadSkillRows(CDatabase& database, LONG nObjectId, const char16_t* pszTable, TList& list, FPut fnPut)
{
    // Emptied before the query, so an object without rows ends with an empty list rather than old
    // entries. If the read fails midway, the list holds only what had arrived by then.
    list.RemoveAll();
    // The table is a constructor argument because one recordset class serves all the tables of
    // kSkillTables.
    TQry rs(CString(pszTable), &database);
    rs.FilterByObjectID(nObjectId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) fnPut(list, rs);
    rs.Close();
}

// The reads of both list kinds: the connected flag only, a code with a table, and a report only when
// errors are shown.
template <class TQry, class TList, class FPut>
bool ReadSkillList(CQelDbODBC& db, LONG nObjectId, SHORT nObjectType, TList* pList, const char16_t* pszOperation, FPut fnPut)
{
    // Nothing is opened here, unlike in the methods that start with CheckConnection, so the
    // connection must have been made earlier.
    if (!db.IsConnected()) return false;
    const char16_t* pszTable = CQelDbODBC::GetObjectSkillsTable(nObjectType);
    if (!pList || !pszTable) {
        // The negated literal is always false, so a debug build stops here with the text;
        // otherwise the caller just gets false.
        ASSERT(!"object-skill read without a list, or not an object-skill code");
        return false;
    }
    try {
        ReadSkillRows<TQry>(db.GetDatabase(), nObjectId, pszTable, *pList, fnPut);
        return true;
    } catch (...) {
        if (db.GetShowErrors()) db.ReportCaughtError(QelDbOperationName(pszOperation));
        return false;
    }
}

void PutSkillValue(CObjectSkillValue& list, const CQryObjectSkillsValues& rs)
{
    list.SetValue(rs.m_SkillID, rs.m_Value);
}

}  // namespace

// Returns null for a code without a table, which the callers use to refuse the request: 8 gives
// EMailboxesSkills, 3 gives null.
const char16_t* CQelDbODBC::GetObjectSkillsTable(SHORT nObjectType)
{
    for (const CSkillTable& table : kSkillTables) {
        if (table.nObjectType == nObjectType) return table.pszTable;
    }
    return nullptr;
}

bool CQelDbODBC::GetObjectSkills(LONG nObjectId, SHORT nObjectType, CObjectSkillSetting* pSettings)
{
    return ReadSkillList<CQryObjectSkills>(*this, nObjectId, nObjectType, pSettings, u"GetObjectSkills",
                                           [](CObjectSkillSetting& list, const CQryObjectSkills& rs) {
                                               list.SetSkillSetting(rs.m_SkillID, rs.m_Minimum, rs.m_Weight);
                                           });
}

bool CQelDbODBC::GetObjectSkillsValues(LONG nObjectId, SHORT nObjectType, CObjectSkillValue* pValues)
{
    return ReadSkillList<CQryObjectSkillsValues>(*this, nObjectId, nObjectType, pValues, u"GetObjectSkillsValues", &PutSkillValue);
}

// The bare read for callers that already know the table. It checks no connection and catches
// nothing, so a database error reaches the caller, unlike in GetObjectSkillsValues.
void CQelDbODBC::ReadObjectSkillsValues(LONG nObjectId, const char16_t* pszTable, CObjectSkillValue& values)
{
    ReadSkillRows<CQryObjectSkillsValues>(m_database, nObjectId, pszTable, values, &PutSkillValue);
}

// Replaces the object's rows instead of comparing them: a skill no longer in the settings
// disappears, and empty settings leave the object with no rows. Delete and inserts share one
// transaction, so a failed insert does not cost the object its old skills.
bool CQelDbODBC::SaveObjectSkills(LONG nObjectId, SHORT nObjectType, const CObjectSkillSetting& settings)
{
    if (!m_bConnected) return false;
    const char16_t* pszTable = GetObjectSkillsTable(nObjectType);
    if (!pszTable) {
        ASSERT(!"CQelDbODBC::SaveObjectSkills: not an object-skill code");
        return false;
    }
    try {
        RunInTransaction(m_database, [&] {
            CString strSql;
            strSql.Format(u"DELETE FROM [%s] WHERE [ObjectID]=%ld", pszTable, nObjectId);
            m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
            CQryObjectSkills rs(CString(pszTable), &m_database);
            // Opened without the object filter because it serves only to add rows; the old ones
            // are already deleted.
            rs.Open();
            CList<LONG, LONG> listIds;
            settings.GetSkillIds(listIds);
            for (POSITION pos = listIds.GetHeadPosition(); pos;) {
                CObjectSkillSetting::SkillSetting setting;
                // The result needs no check, since the Id was just taken from these same settings.
                settings.Lookup(listIds.GetNext(pos), setting);
                rs.AddNew();
                rs.m_ObjectID = nObjectId;
                rs.m_SkillID = setting.m_nSkillId;
                rs.m_Weight = setting.m_nWeight;
                rs.m_Minimum = setting.m_nMinimum;
                rs.Update();
            }
            rs.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveObjectSkills"));
        return false;
    }
}

bool CQelDbODBC::SaveObjectSkillsValues(LONG nObjectId, SHORT nObjectType, const CObjectSkillValue& values)
{
    if (!m_bConnected) return false;
    const char16_t* pszTable = GetObjectSkillsTable(nObjectType);
    if (!pszTable) {
        ASSERT(!"CQelDbODBC::SaveObjectSkillsValues: not an object-skill code");
        return false;
    }
    try {
        // One batch of numbers only: the old rows go and the list's rows come in one transaction.
        CString strSql;
        // The closing semicolon separates this from the inserts appended below. For agent 7 with
        // skill 3 at 50 the batch deletes from AgentsSkills where ObjectID is 7, then inserts (7,
        // 3, 50).
        strSql.Format(u"DELETE FROM [%s] WHERE [ObjectID]=%ld;", pszTable, nObjectId);
        CList<LONG, LONG> listIds;
        values.GetSkillIds(listIds);
        for (POSITION pos = listIds.GetHeadPosition(); pos;) {
            const LONG nSkillId = listIds.GetNext(pos);
            strSql.AppendFormat(u"INSERT INTO [%s] ([ObjectID], [SkillID], [Value]) VALUES (%ld, %ld, %ld);", pszTable, nObjectId,
                                nSkillId, values.GetValue(nSkillId));
        }
        // With no skills in the list the batch is the DELETE alone, which clears the object's
        // values. The whole text is translated at once, so the bracketed names of every statement
        // get the dialect's quoting.
        RunInTransaction(m_database, [&] { m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql)); });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveObjectSkillsValues"));
        return false;
    }
}
