// Changes to a set of contacts at once. The set travels as one packed binary parameter and its count,
// unpacked in SQL over the Numbers table, so each change is one statement whatever the set's size.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/timetools.h"

namespace {

// "{TevInterview} IN (...)" over the packed set: its parameters are the packed ids and their count.
CString PackedIdsCondition(const CListSql& sql)
{
    // The two markers must stay in this order, the packed ids first and their count second,
    // because BindIds fills them as a pair. With a count of 3, the subquery yields one id for each
    // Numbers row up to 3. The Numbers table therefore has to reach the size of the set, since an
    // id past its largest number would not be selected.
    return sql(u"{TevInterview} IN (SELECT qel_id_at(?, {Number}) FROM {Numbers} WHERE {Number} <= ?)");
}

// Fills two neighbouring parameters, the packed ids at nFirst and the count right after. With
// nFirst 4, the ids go to parameter 4 and the count to 5, so a statement has to keep both markers
// together.
void BindIds(CADOCommand& cmd, SHORT nFirst, const std::vector<LONG>& arrContactIds)
{
    cmd.SetParameterList(nFirst, arrContactIds);
    cmd.SetParameterLong(static_cast<SHORT>(nFirst + 1), static_cast<LONG>(arrContactIds.size()));
}

// A statement built here over the packed set, with the long time-out.
void PrepareForIds(CADOCommand& cmd, const CListSql& sql, const CString& strText)
{
    cmd.SetCommand(strText, sql.Dialect().GetKind() == DbDialectKind::SQLite);
    cmd.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
}

// A default-constructed variant (VT_EMPTY) and a database null (VT_NULL) both count as no value. A
// zero or an empty text is a value and does not match.
bool IsNull(const _variant_t& value) { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

}  // namespace

bool CContactListDB::CheckContactsCallNowAllowed(const std::vector<LONG>& arrContactIds, int& nCount)
{
    // Stays -1 when the statement throws, so that a caller can tell a check that failed from a
    // count of 0.
    nCount = -1;
    return RunGuarded(u"CContactListDB::CheckContactsCallNowAllowed", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateCallNowCheck);
        BindIds(cmd, 0, arrContactIds);
        auto pRs = cmd.ExecuteRecord(m_connection);
        // No record set, or one without rows, counts as 0 contacts and still succeeds.
        nCount = pRs && !pRs->IsEOF() ? GetFieldInt(*pRs, 0, 0) : 0;
        return true;
    });
}

// Sets or clears the call-now mark for the whole set with one prepared statement. The values are
// bound by position, so the order here must follow the markers of stmtUpdateCallNow: flag, time,
// agent, inverse flag, then the ids and their count at 4 and 5.
bool CContactListDB::UpdateContactsCallNow(const std::vector<LONG>& arrContactIds, LONG nAgentId, bool bCallNow)
{
    return RunGuarded(u"CContactListDB::UpdateContactsCallNow", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateCallNow);
        cmd.SetParameterBool(0, bCallNow);
        cmd.SetParameterDateTime(1, CTimeTools::GetCurrentTimeUTC());
        cmd.SetParameterLong(2, nAgentId);
        // The statement takes the inverse flag as a parameter of its own: with bCallNow true,
        // parameter 0 is true and parameter 3 is false.
        cmd.SetParameterBool(3, !bCallNow);
        BindIds(cmd, 4, arrContactIds);
        cmd.Execute(m_connection);
        return true;
    });
}

bool CContactListDB::UpdateContactsRecover(const std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::UpdateContactsRecover", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateRecover);
        // One UTC time is bound for the statement, so the contacts changed by one call share the
        // same time stamp.
        cmd.SetParameterDateTime(0, CTimeTools::GetCurrentTimeUTC());
        BindIds(cmd, 1, arrContactIds);
        cmd.Execute(m_connection);
        return true;
    });
}

bool CContactListDB::UpdateContactsSetPriority(const std::vector<LONG>& arrContactIds, double dPriority)
{
    return RunGuarded(u"CContactListDB::UpdateContactsSetPriority", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateSetPriority);
        cmd.SetParameterDouble(0, dPriority);
        BindIds(cmd, 1, arrContactIds);
        cmd.Execute(m_connection);
        return true;
    });
}

bool CContactListDB::UpdateContactsResetInterview(const std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::UpdateContactsResetInterview", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateContactsResetInterview);
        BindIds(cmd, 0, arrContactIds);
        cmd.Execute(m_connection);
        return true;
    });
}

// Moves only those contacts of the set that are still in nOldMode, and clears their available time
// in the same statement. With nOldMode 1 and nNewMode 2, a selected contact in mode 3 keeps both
// its mode and its time.
bool CContactListDB::UpdateContactsChangeMode(const std::vector<LONG>& arrContactIds, int nOldMode, int nNewMode)
{
    return RunGuarded(u"CContactListDB::UpdateContactsChangeMode", [&] {
        const CListSql sql = MailSql();
        CADOCommand cmd(false);
        PrepareForIds(cmd, sql, sql(u"UPDATE {L} SET {TevMode}=?,{TevTimeAvailableUTC}=NULL WHERE {TevMode}=? AND ") + PackedIdsCondition(sql));
        // The parameters are declared in marker order: new mode, old mode, packed ids, count.
        cmd.AddParameter(ado::adInteger, -1);
        cmd.AddParameter(ado::adInteger, -1);
        cmd.AddParameter(ado::adVarBinary, 2147483647);
        cmd.AddParameter(ado::adInteger, -1);
        // The new mode comes first although the method takes the old one first, because the SET
        // marker stands before the WHERE marker.
        cmd.SetParameterLong(0, nNewMode);
        cmd.SetParameterLong(1, nOldMode);
        BindIds(cmd, 2, arrContactIds);
        cmd.Execute(m_connection);
        return true;
    });
}

// Writes one value into one field of the set's contacts. The value is encrypted first when the
// field asks for it, and a time zone field also passes its zone on to UpdateContactsSetTimeZone
// once the row update has run.
bool CContactListDB::UpdateContactsSetField(const std::vector<LONG>& arrContactIds, const CContactListField& field, const _variant_t& value)
{
    const CString strCaller(u"CContactListDB::UpdateContactsSetField");
    return RunGuarded(strCaller, [&] {
        const CListSql sql = MailSql();
        CADOCommand cmd(false);
        // A column name cannot be a bound parameter, so it is written into the text through the
        // dialect's quoting, while the value itself is bound.
        PrepareForIds(cmd, sql, sql(u"UPDATE {L} SET ") + sql.Dialect().QuoteIdentifier(field.GetName()) + u"=? WHERE " +
                                    PackedIdsCondition(sql));
        cmd.AddParameter(static_cast<ado::DataTypeEnum>(field.GetColumnAdoType(true)), field.GetColumnSize());
        cmd.AddParameter(ado::adVarBinary, 2147483647);
        cmd.AddParameter(ado::adInteger, -1);
        _variant_t stored = value;
        if (field.IsEncrypted()) {
            // The key is opened before anything is executed: without a valid key the method ends
            // with no row changed, and the plain value never reaches the column of an encrypted
            // field.
            const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(field);
            if (!pKey) {
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogError(u"CContactListDB::UpdateContactsSetField failed - encryption key for field '%s' is not valid",
                                   field.GetName());
                return false;
            }
            // No value stays no value: it is not stored as the cipher text of a zero or an empty text.
            stored = IsNull(value) ? _variant_t::Null() : EncryptFieldValue(*pKey, value, field.GetType());
        }
        // An unencrypted VT_EMPTY also arrives here and is written as a database null.
        if (IsNull(stored))
            cmd.SetParameterNull(0);
        else
            cmd.SetParameter(0, stored);
        BindIds(cmd, 1, arrContactIds);
        cmd.Execute(m_connection);
        // The zone is taken from the value as passed in, not from stored, which may hold cipher
        // text by now. A number is used as the zone itself and a text is looked up by
        // FindTimeZone; a null or another type leaves invalid_tz.
        if (field.HasRole(CContactListField::ROLE_TIMEZONE)) {
            int nZone = CTimeTools::invalid_tz;
            if (value.vt == VT_I2)
                nZone = value.iVal;
            else if (value.vt == VT_I4 || value.vt == VT_INT)
                nZone = value.lVal;
            else if (value.vt == VT_BSTR)
                nZone = CTimeTools::FindTimeZone(value.GetString());
            if (CTimeTools::IsValidTimeZone(nZone)) UpdateContactsSetTimeZone(arrContactIds, nZone, true);
        }
        return true;
    });
}

// Writes the value to the external data source instead of the list table. The contacts' external
// unique ids are read from the list first, then the external rows are updated by those ids.
bool CContactListDB::UpdateContactsSetExternalField(const std::vector<LONG>& arrContactIds, const CContactListField& field,
                                                    const _variant_t& value)
{
    const CString strCaller(u"CContactListDB::UpdateContactsSetExternalField");
    return RunGuarded(strCaller, [&] {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;
        const CContactListField& idField = pList->GetExternalUniqueIdField();
        const CListSql sql = MailSql();
        CADOCommand read(false);
        PrepareForIds(read, sql, u"SELECT " + sql.Dialect().QuoteIdentifier(idField.GetName()) + sql(u" FROM {L} WHERE ") +
                                     PackedIdsCondition(sql));
        read.AddParameter(ado::adVarBinary, 2147483647);
        read.AddParameter(ado::adInteger, -1);
        BindIds(read, 0, arrContactIds);
        // The external ids are bound, not written into the statement: the source's own quoting rules
        // (backslashes in MySQL) cannot turn an id into SQL.
        std::vector<_variant_t> arrIds;
        auto pRs = read.ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            // Only integer and text ids are kept. A contact whose external id is null or of
            // another type is passed over, and the others are still updated.
            const _variant_t id = ReadFieldValue(*pRs, 0, idField.GetType());
            switch (id.vt) {
            case VT_I2:
            case VT_I4:
            case VT_BSTR:
            case VT_UI2:
            case VT_UI4:
            case VT_I8:
            case VT_UI8:
            case VT_INT:
            case VT_UINT: arrIds.push_back(id); break;
            default: break;
            }
        }
        // The ids are in memory now, so the record set and the command let go of m_connection
        // before the branch below can close the connections.
        if (pRs) pRs->Close();
        read.DetachConnection();
        // Without this check the loop below would not run once and the method would report success
        // with nothing updated.
        if (arrIds.empty()) {
            ReportDatabaseError(strCaller, u"None of the contacts has an external unique id.");
            CloseConnections(true);
            return false;
        }
        if (!OpenExternalConnection(strCaller)) return false;
        const bool bFile = pList->HasExternalDataPath();
        auto external = [&](const CString& strName) { return QuoteExternalName(m_nExternalDatabaseType, bFile, strName); };
        const CString strHead = u"UPDATE " + external(pList->GetExternalDataTable()) + u" SET " + external(field.GetColumnName(bFile)) +
                                u"=? WHERE " + external(idField.GetColumnName(bFile)) + u" IN (";
        // Sets of any size: one statement per chunk of ids, each well within the parameter limits.
        constexpr size_t kChunk = 500;
        // With 1200 ids this runs three statements, for 500, 500 and 200 ids.
        for (size_t nStart = 0; nStart < arrIds.size(); nStart += kChunk) {
            const size_t nEnd = std::min(arrIds.size(), nStart + kChunk);
            CString strMarkers;
            // Builds one marker per id, with a comma before each but the first: three ids give
            // "?,?,?".
            for (size_t i = nStart; i < nEnd; ++i) strMarkers += i == nStart ? CString(u"?") : CString(u",?");
            CADOCommand update(false);
            update.SetCommand(strHead + strMarkers + u")", m_nExternalDatabaseType == kExternalTypeAccess);
            update.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
            // The new value is declared first because its marker stands in the SET part; one
            // parameter per id of the chunk follows.
            update.AddParameter(static_cast<ado::DataTypeEnum>(field.GetAdoType(m_nExternalDatabaseType != 2)), field.GetSize());
            for (size_t i = nStart; i < nEnd; ++i)
                update.AddParameter(static_cast<ado::DataTypeEnum>(idField.GetAdoType(m_nExternalDatabaseType != 2)), idField.GetSize());
            if (IsNull(value))
                update.SetParameterNull(0);
            else
                update.SetParameter(0, value);
            // Parameter 0 holds the value, so the ids start at 1 in each chunk: in the second
            // chunk, i = 500 goes to parameter 1.
            for (size_t i = nStart; i < nEnd; ++i) update.SetParameter(static_cast<SHORT>(i - nStart + 1), arrIds[i]);
            update.Execute(m_connectionExternal);
        }
        return true;
    });
}
