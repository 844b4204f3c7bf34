// Every contact's telephony state rebuilt from its calls of the current recovery cycle, the waiting contacts
// moved to the next call-back shift of their time zone, and the working priorities recomputed after the
// appointment settings changed. The rebuild reads on the list connection and writes on a second connection
// of its own in transactions of 100 contacts, so that an interrupted rebuild keeps whole groups.
#include <algorithm>
#include <iterator>

#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/timetools.h"

namespace {

// Counted by contacts written, so a contact whose row is gone does not fill a group.
constexpr size_t kContactsPerTransaction = 100;
// The ids are split over several INSERT statements: 2500 ids give three, with 999, 999 and 502
// rows.
constexpr size_t kIdsPerInsert = 999;

// Columns the rebuild reads of a contact's row, before the field columns: those the state is built from,
// and the contact's time zone and suspended call-back minutes, which its next shift and delay depend on.
constexpr const char16_t* kRebuildColumns[] = {u"TevInterview", u"TevDerivation", u"TevLastRecoverUTC", u"TevCallNow",
                                               u"TevAppManual", u"TevAppTimeUTC", u"TevAppImportance",
                                               u"TevLastTelephonyShiftPercentage", u"TevTimeZoneId",
                                               u"TevCallbackMinutesSuspended"};
// Ten columns at indexes 0 to 9 come first, so the first field is read from column 10. Adding a
// column to kRebuildColumns moves this along, but the fixed indexes in the rebuild's reading code
// have to be changed by hand.
constexpr SHORT kFirstFieldColumn = static_cast<SHORT>(std::size(kRebuildColumns));

}  // namespace

// Rebuilds the contacts in pContactIds, or the whole list when the pointer is null or the vector
// empty. Two reads ordered by contact id, one of calls and one of contacts, are walked side by
// side; each contact's state is recomputed in memory and written over the second connection.
// Returns false when a connection or the list is not available or anything throws, and groups
// committed before that stay written.
bool CContactListDB::UpdateListFromCalls(const std::vector<LONG>* pContactIds)
{
    const CString strCaller(u"CContactListDB::UpdateListFromCalls");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    std::shared_ptr<ado::Connection> pList2;
    const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
    auto q = [&](const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); };
    // The list id in the name keeps the temporary tables of different lists apart on one
    // connection.
    CString strTemp;
    strTemp.Format(u"qel_contacts_%ld", m_nListId);
    const CString strTempTable = dialect.QuoteIdentifier(strTemp);
    bool bTemp = false;
    // Does nothing unless this run created the table, so both exits that call it need not know
    // whether ids were given.
    auto dropTemp = [&]() {
        if (bTemp) m_connection.Execute(u"DROP TABLE IF EXISTS " + strTempTable);
        bTemp = false;
    };
    try {
        std::vector<std::shared_ptr<CEncryptionKey>> keys;
        // One entry per used field, at the same index as in m_arrFields, so that keys[i] belongs
        // to field i when the values are decrypted below.
        for (const CContactListField& field : m_arrFields) keys.push_back(OpenFieldKey(field));

        const CString strList = dialect.QuoteIdentifier(m_strListTableName), strCalls = dialect.QuoteIdentifier(m_strCallTableName);
        CString strCallFilter, strListFilter;
        if (pContactIds && !pContactIds->empty()) {
            // A run that failed may have left a table of this name on the connection, and CREATE
            // would then fail.
            m_connection.Execute(u"DROP TABLE IF EXISTS " + strTempTable);
            m_connection.Execute(u"CREATE TEMP TABLE " + strTempTable + u" (" + q(u"ContactId") + u" INT)");
            bTemp = true;
            for (size_t nStart = 0; nStart < pContactIds->size(); nStart += kIdsPerInsert) {
                CString strValues;
                for (size_t i = nStart; i < std::min(pContactIds->size(), nStart + kIdsPerInsert); ++i) {
                    CString str;
                    str.Format(u"(%ld)", (*pContactIds)[i]);
                    strValues += (strValues.IsEmpty() ? CString() : CString(u",")) + str;
                }
                m_connection.Execute(u"INSERT INTO " + strTempTable + u" (" + q(u"ContactId") + u") VALUES " + strValues);
            }
            // A contact id given twice does no harm: it is only tested for membership here, so its
            // calls and its row are still read once.
            const CString strIn = q(u"TevInterview") + u" IN (SELECT DISTINCT " + q(u"ContactId") + u" FROM " + strTempTable + u")";
            // The same test takes two forms. The calls' innermost query has no other condition and
            // needs WHERE, while both statements on the list table already have one and need AND.
            strCallFilter = u" WHERE " + strIn;
            strListFilter = u" AND " + strIn;
        }
        // Contacts never called wait only for a manual appointment.
        m_connection.Execute(u"UPDATE " + strList + u" SET " + q(u"TevTimeAvailableUTC") + u"=CASE WHEN " + q(u"TevAppManual") +
                             u"=1 THEN " + q(u"TevAppTimeUTC") + u" ELSE NULL END, " + q(u"TevIsOverCallback") +
                             u"=NULL WHERE COALESCE(" + q(u"TevCallCount") + u",0)=0" + strListFilter);

        // The calls of the current recovery cycle of every contact whose last call did not complete it.
        const CString strCallColumns[] = {u"TevInterview", u"TevTimeUTC", u"TevUTCOffsetAgent", u"TevUTCOffsetRespondent",
                                          u"TevShift", u"TevState", u"TevSubState", u"AgentID", u"CallID", u"TevTelephone",
                                          u"TevDerivation", u"TevLastRecoverUTC"};
        // The position in this list is the column index used when a call is read: the contact id
        // is 0 and the recovery time 11.
        CString strSelectCalls;
        for (const CString& str : strCallColumns)
            strSelectCalls += (strSelectCalls.IsEmpty() ? CString() : CString(u",")) + u"c." + dialect.QuoteIdentifier(str);
        // Built from the inside out: the latest call time of each contact, then that last call if
        // its state is not 0, then all calls sharing its recovery time. If a contact's calls have
        // the recovery times NULL, NULL, R, R and the last has state 3, only the two with R come
        // back. Two NULLs are matched explicitly because NULL=NULL is not true in SQL. The order
        // by contact and time is what the grouping and the merge below rely on.
        const CString strCallQuery =
            u"SELECT " + strSelectCalls + u" FROM " + strCalls + u" c INNER JOIN (SELECT l." + q(u"TevInterview") + u",l." +
            q(u"TevLastRecoverUTC") + u" FROM " + strCalls + u" l INNER JOIN (SELECT " + q(u"TevInterview") + u",MAX(" +
            q(u"TevTimeUTC") + u") AS qel_last FROM " + strCalls + strCallFilter + u" GROUP BY " + q(u"TevInterview") +
            u") m ON l." + q(u"TevInterview") + u"=m." + q(u"TevInterview") + u" AND l." + q(u"TevTimeUTC") +
            u"=m.qel_last WHERE l." + q(u"TevState") + u"<>0) s ON c." + q(u"TevInterview") + u"=s." + q(u"TevInterview") +
            u" AND (c." + q(u"TevLastRecoverUTC") + u"=s." + q(u"TevLastRecoverUTC") + u" OR (c." + q(u"TevLastRecoverUTC") +
            u" IS NULL AND s." + q(u"TevLastRecoverUTC") + u" IS NULL)) ORDER BY c." + q(u"TevInterview") + u",c." +
            q(u"TevTimeUTC");
        auto pCalls = m_connection.OpenRecordset(strCallQuery, ado::adOpenForwardOnly, ado::adLockReadOnly);

        // With a callback script the contact is read and written whole, since the script may change any
        // of its values.
        const bool bScript = pList->HasCallbackScript();
        const bool bExport = pList->IsExportingToExternalData();
        // Both forms put the contact id in column 0, which the merge compares. The field columns
        // are appended without a separator, so their text has to bring its own leading comma.
        CString strSelect = u"SELECT ";
        if (bScript) {
            strSelect += q(u"TevInterview") + u"," + m_strContactColumns;
        } else {
            for (const char16_t* psz : kRebuildColumns) strSelect += (psz == kRebuildColumns[0] ? CString() : CString(u",")) + q(psz);
        }
        strSelect += m_strFieldColumns + u" FROM " + strList;
        // Ordered by contact id like the calls, since the merge only moves forward. The conditions
        // look at the stored summary, which may be out of date; a contact they miss is read singly
        // in the loop.
        auto pRows = m_connection.OpenRecordset(strSelect + u" WHERE " + q(u"TevLastTelephonyResult") + u"<>0 AND " +
                                                    q(u"TevCallCount") + u">0" + strListFilter + u" ORDER BY " + q(u"TevInterview") +
                                                    u" ASC",
                                                ado::adOpenForwardOnly, ado::adLockReadOnly);

        // Twelve values and the contact id. The parameter types declared below and the values set
        // in the loop follow the order of these markers, so a new column has to be added in all
        // three places.
        CADOCommand update;
        update.SetCommand(u"UPDATE " + strList + u" SET " + q(u"TevDerivation") + u"=?," + q(u"TevLastTelephonyResponseUTC") + u"=?," +
                              q(u"TevLastTelephonyResponseUTCOffsetAgent") + u"=?," + q(u"TevLastTelephonyResponseUTCOffsetRespondent") +
                              u"=?," + q(u"TevLastTelephonyShift") + u"=?," + q(u"TevLastTelephonyShiftPercentage") + u"=?," +
                              q(u"TevLastTelephonyResult") + u"=?," + q(u"TevLastTelephonySubResult") + u"=?," + q(u"TevCallCount") +
                              u"=?," + q(u"TevIsOverCallback") + u"=?," + q(u"TevTimeAvailableUTC") + u"=?," + q(u"TevShiftAvailable") +
                              u"=? WHERE " + q(u"TevInterview") + u"=?",
                          dialect.GetKind() == DbDialectKind::SQLite);
        for (ado::DataTypeEnum e : {ado::adInteger, ado::adDBTimeStamp, ado::adInteger, ado::adInteger, ado::adInteger, ado::adInteger, ado::adInteger, ado::adInteger, ado::adInteger,
                               ado::adBoolean, ado::adDBTimeStamp, ado::adInteger, ado::adInteger})
            update.AddParameter(e, -1);
        update.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));

        CString strError;
        // Without the second connection the rebuild stops here, before any contact is recomputed.
        // Only the update of the contacts never called has been made.
        if (!OpenConnectionForList(pList2, &strError, strCaller)) {
            dropTemp();
            return false;
        }
        pList2->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
        CADOConnection second(pList2);
        // A transaction is open at every moment of the loop: each commit inside it is followed at
        // once by a new begin, so the commit after the loop always has one to close, even if it is
        // empty.
        pList2->BeginTrans();
        size_t nWritten = 0;
        std::shared_ptr<ado::Recordset> pSingle;
        while (!pCalls->IsEOF()) {
            const LONG nId = GetFieldLong(*pCalls, 0, 0);
            std::vector<CCall> calls;
            // Takes all calls of one contact and leaves the record set on the first call of the
            // next. The list is therefore never empty, and skipping a contact further down cannot
            // repeat it.
            for (; !pCalls->IsEOF() && GetFieldLong(*pCalls, 0, 0) == nId; pCalls->MoveNext()) {
                CCall call = ReadCall(*pCalls, 1);
                // The recovery time is read separately, from the last column of the call query.
                call.SetRecoverTime(GetFieldDateTime(*pCalls, 11, NullDateTime()));
                calls.push_back(call);
            }
            // The contact's row: the merge of both ordered reads, or a read of its own when the list's
            // summary did not show it as called.
            while (!pRows->IsEOF() && GetFieldLong(*pRows, 0, 0) < nId) pRows->MoveNext();
            ado::Recordset* pRow = pRows.get();
            // With calls for contacts 5, 7 and 9 and rows for 5 and 9 only, the row read already
            // stands on 9 when 7 is due. Contact 7 is fetched by its own query, and row 9 stays in
            // place for the next turn.
            if (pRows->IsEOF() || GetFieldLong(*pRows, 0, 0) != nId) {
                CString strWhere;
                strWhere.Format(u" WHERE %s=%ld", q(u"TevInterview").GetString(), nId);
                pSingle = m_connection.OpenRecordset(strSelect + strWhere, ado::adOpenForwardOnly, ado::adLockReadOnly);
                if (pSingle->IsEOF()) continue;  // the contact is gone
                pRow = pSingle.get();
            }
            // The calls are in ascending time order, so the last element is the newest. This is a
            // reference into the vector, which must not grow or be reordered while it is used.
            const CCall& last = calls.back();
            CContact contact;
            if (bScript) {
                ReadContact(contact, *pRow, -1);
            } else {
                // The column numbers 1 to 9 are positions in kRebuildColumns and have to change
                // together with it.
                contact.SetId(nId);
                contact.SetDerivation(GetFieldLong(*pRow, 1, 0));
                contact.SetRecoverTime(GetFieldDateTime(*pRow, 2, NullDateTime()));
                contact.SetCallNow(GetFieldBool(*pRow, 3, false));
                contact.SetAppointmentManual(GetFieldBool(*pRow, 4, false));
                contact.SetAppointmentTime(GetFieldDateTime(*pRow, 5, NullDateTime()));
                contact.SetAppointmentImportance(GetFieldShort(*pRow, 6, -1));
                contact.SetLastTelephonyShiftPercentage(GetFieldLong(*pRow, 7, -1));
                contact.SetTimeZoneId(GetFieldLong(*pRow, 8, 0));
                // The column holds minutes, passed as the third argument of days, hours, minutes
                // and seconds.
                contact.SetCallbackSuspended(COleDateTimeSpan(0, 0, GetFieldLong(*pRow, 9, 0), 0));
                contact.SetLastCall(last, static_cast<LONG>(calls.size()));
                contact.SetPhoneFieldIndex(m_nPhoneFieldIndex);
                contact.SetExternalUniqueIdFieldIndex(m_nExternalUniqueIdFieldIndex);
                // Field i stands in column 10 + i, so the third used field is read from column 12.
                for (size_t i = 0; i < m_arrFields.size(); ++i) {
                    const SHORT nColumn = static_cast<SHORT>(kFirstFieldColumn + i);
                    // An encrypted field without an open key becomes null, so the undecrypted
                    // bytes never get into the contact.
                    if (m_arrFields[i].IsEncrypted())
                        contact.SetFieldValue(static_cast<INT_PTR>(i), keys[i] ? DecryptFieldValue(*keys[i], GetFieldVariant(*pRow, nColumn),
                                                                                                    m_arrFields[i].GetType())
                                                                               : _variant_t::Null());
                    else
                        contact.SetFieldValue(static_cast<INT_PTR>(i), ReadFieldValue(*pRow, nColumn, m_arrFields[i].GetType()));
                }
                pList->SetCurrentPhoneNumber(contact, contact.GetDerivation());
            }

            const COleDateTime& odtRecover = contact.GetRecoverTime();
            // Only a valid recovery time strictly later than the newest call counts as a fresh
            // start. A contact never recovered, or recovered before that call, takes the other
            // branch.
            if (odtRecover.GetStatus() == COleDateTime::valid && odtRecover > last.GetTime()) {
                // Recovered after its last call: a fresh start, or its manual appointment.
                pList->SetCurrentPhoneNumber(contact, 0);
                // Any negative result is stored as NULL by the update below, and so are the shift
                // values of 0 set here. The contact ends up with empty telephony columns and a
                // call count of 0.
                contact.SetLastTelephonyResult(-32768);
                contact.SetLastTelephonySubResult(-32768);
                contact.SetLastTelephonyResponse(NullDateTime());
                contact.SetLastTelephonyResponseOffsetAgent(0);
                contact.SetLastTelephonyResponseOffsetRespondent(0);
                contact.SetLastTelephonyShift(0);
                contact.SetLastTelephonyShiftPercentage(-1);
                contact.SetCallCount(0);
                contact.SetOverCallBack(false);
                contact.SetShiftAvailable(0);
                contact.SetTimeTelephonyAvailable(NullDateTime());
                contact.SetCallNow(false);
                // The same rule as for contacts never called: the time stays null unless a manual
                // appointment with a valid time supplies one.
                if (contact.IsAppointmentManual() && contact.GetAppointmentTime().GetStatus() == COleDateTime::valid)
                    contact.SetTimeTelephonyAvailable(contact.GetAppointmentTime());
            } else {
                // The script runs on the state computed from the history, so it can override that
                // result.
                pList->UpdateContactFromCallHistory(contact, calls);
                if (bScript) pList->UpdateContactWithScript(contact, calls);
            }
            if (bScript) {
                // Passing the second connection puts this write into the same transaction group as
                // the plain update.
                UpdateContactAfterWriteCall(contact, &second);
            } else {
                // Runs through the markers in order. Each branch below has to advance it by the
                // same number, or the values after it would go to the wrong columns.
                SHORT n = 0;
                update.SetParameterLong(n++, contact.GetDerivation());
                update.SetParameterDateTime(n++, contact.GetLastTelephonyResponse());
                update.SetParameterLong(n++, contact.GetLastTelephonyResponseOffsetAgent());
                update.SetParameterLong(n++, contact.GetLastTelephonyResponseOffsetRespondent());
                // Shift and percentage belong together: without a shift both are stored as NULL,
                // whatever the percentage says.
                if (contact.GetLastTelephonyShift() > 0) {
                    update.SetParameterLong(n++, contact.GetLastTelephonyShift());
                    update.SetParameterLong(n++, contact.GetLastTelephonyShiftPercentage());
                } else {
                    update.SetParameterNull(n++);
                    update.SetParameterNull(n++);
                }
                // Result 0 is a real value and is stored as such; only negative numbers stand for
                // no result.
                for (SHORT nResult : {contact.GetLastTelephonyResult(), contact.GetLastTelephonySubResult()}) {
                    if (nResult < 0)
                        update.SetParameterNull(n++);
                    else
                        update.SetParameterLong(n++, nResult);
                }
                update.SetParameterLong(n++, contact.GetCallCount());
                update.SetParameterBool(n++, contact.IsOverCallBack());
                update.SetParameterDateTime(n++, contact.GetTimeTelephonyAvailable());
                // Shift numbers start at 1, so 0 is stored as NULL.
                if (contact.GetShiftAvailable() < 1)
                    update.SetParameterNull(n++);
                else
                    update.SetParameterLong(n++, contact.GetShiftAvailable());
                update.SetParameterLong(n++, nId);
                update.Execute(second);
            }
            if (bExport) ExportContact(contact);
            // With 250 contacts written, the commits here come after 100 and 200, and the one
            // after the loop keeps the last 50.
            if (++nWritten % kContactsPerTransaction == 0) {
                pList2->CommitTrans();
                pList2->BeginTrans();
            }
        }
        dropTemp();
        pList2->CommitTrans();
        // The command lets go of the second connection before that connection is closed.
        update.DetachConnection();
        second.Close(true);
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // The group not yet committed is given up; what was committed stays.
    try {
        // The connection may never have been opened, or may have broken. The try around this block
        // keeps a failing rollback from leaving the method as an exception.
        if (pList2 && pList2->GetState() == ado::adStateOpen) {
            pList2->RollbackTrans();
            pList2->Close();
        }
    } catch (...) {
    }
    // The temporary table is not dropped on this path; the DROP at the start of the next run
    // covers one that is still there.
    CloseConnections(true);
    return false;
}

// Fills the prepared statement for one shift and one time zone. The markers are, in order: the
// factor, the shift's start, the shift, the time zone and the current UTC time.
bool CContactListDB::UpdateTimeAvailableForNextShift(LONG nShift, LONG nTimeZoneId, const COleDateTime& odtShiftStart, LONG nMinutes)
{
    return RunGuarded(u"CContactListDB::UpdateTimeAvailableForNextShift", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateTimeAvailableForNextShift);
        // The statement takes a fraction, so 50 is bound as 0.5.
        cmd.SetParameterDouble(0, nMinutes * 0.01);
        cmd.SetParameterDateTime(1, odtShiftStart);
        cmd.SetParameterLong(2, nShift);
        cmd.SetParameterLong(3, nTimeZoneId);
        cmd.SetParameterDateTime(4, CTimeTools::GetCurrentTimeUTC());
        cmd.Execute(m_connection);
        return true;
    });
}

// The counterpart for fresh contacts needs neither shift nor factor: it binds one time and the
// time zone.
bool CContactListDB::UpdateTimeAvailableForNextShiftFreshContacts(LONG nTimeZoneId, const COleDateTime& odtTime)
{
    return RunGuarded(u"CContactListDB::UpdateTimeAvailableForNextShiftFreshContacts", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateTimeAvailableForNextShiftForFreshContacts);
        cmd.SetParameterDateTime(0, odtTime);
        cmd.SetParameterLong(1, nTimeZoneId);
        cmd.Execute(m_connection);
        return true;
    });
}

// Checks or creates the priority trigger first and then touches every row, because the update has
// an effect on the priorities only through that trigger.
bool CContactListDB::OnUpdateAppointmentSettings()
{
    const CString strCaller(u"CContactListDB::OnUpdateAppointmentSettings");
    if (!EnsureConnection(strCaller)) return false;
    // A failure here does not stop the update below; it is kept in bResult, so the method still
    // returns false and closes the connections.
    bool bResult = VerifyCreatePriorityTrigger(m_strListTableName, m_connection.GetConnection());
    try {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        // Every row's trigger computes its working priorities anew.
        m_connection.Execute(u"UPDATE " + dialect.QuoteIdentifier(m_strListTableName) + u" SET " +
                             dialect.QuoteIdentifier(CString(u"TevTelephonyWorkingPriority")) + u"=0, " +
                             dialect.QuoteIdentifier(CString(u"TevWebWorkingPriority")) + u"=0");
    } catch (...) {
        ReportCaughtError(strCaller);
        bResult = false;
    }
    if (!bResult) CloseConnections(true);
    return bResult;
}
