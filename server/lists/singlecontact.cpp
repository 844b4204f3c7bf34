// Single contacts of a list: read, written back, their survey link and interview state, their dynamic
// fields to and from the external source, the contacts in call, a contact's call history, the contact of a
// call, and the call-backs moved on by the time they were suspended.
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"

namespace {

// The next-attempt type OffsetCallbacks looks for: only contacts whose last result has this type
// get their available time moved.
constexpr int kAfterSuspendedDelay = 1;

}  // namespace

// Compares names without regard to case and returns the first match, or -1 when no field has the
// name. The index counts in m_arrFields, the numbering that contacts use for their field values.
INT_PTR CContactListDB::FindFieldIndex(const CString& strName) const
{
    for (size_t i = 0; i < m_arrFields.size(); ++i)
        if (m_arrFields[i].GetName().CompareNoCase(strName) == 0) return static_cast<INT_PTR>(i);
    return -1;
}

// False stands for a missing contact as well as for a failure. Only a failure is reported and
// closes the connections.
bool CContactListDB::GetContact(LONG nContactId, CContactBase& contact)
{
    const CString strCaller(u"CContactListDB::GetContact");
    if (!EnsureConnection(strCaller)) return false;
    try {
        CADOCommand& cmd = GetStatement(stmtGetContact);
        cmd.SetParameterLong(0, nContactId);
        auto pRecord = cmd.ExecuteRecord(m_connection);
        // No such contact: no error, and the connection stays.
        if (!pRecord || pRecord->IsEOF()) return false;
        ReadContact(contact, *pRecord, nContactId);
        pRecord->Close();
        return true;
    } catch (const _com_error& e) {
        // The provider may also signal a missing row by throwing this code. It is handled like the
        // empty record above: no report, and the return comes before the connections are closed.
        if (e.Error() == DB_E_NOTFOUND) return false;
        ReportCaughtError(strCaller);
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // Reached only after a reported exception. Closing here keeps later calls from going on with a
    // connection in an unknown state.
    CloseConnections(true);
    return false;
}

// Fills the statement strictly by position: n runs through the parameters in order, so a change
// here needs the same change in the text of stmtUpdateContact. bInterviewLink covers the survey
// interview and the quota and skill categories; bLastResponses covers the last telephony and web
// responses. Without its flag a group is passed as NULL.
bool CContactListDB::UpdateContact(const CContactBase& contact, bool bInterviewLink, bool bLastResponses)
{
    return RunGuarded(u"CContactListDB::UpdateContact", [&] {
        // Nothing is written when the list id doesn't resolve to a list object.
        if (!CContactList::GetObject(m_nListId)) return false;
        CADOCommand& cmd = GetStatement(stmtUpdateContact);
        SHORT n = 0;
        // NULL keeps the stored value where the statement says so.
        auto either = [&](bool bSet, auto fnSet) {
            // Each branch uses up exactly one position, so the parameters after it keep their
            // index whether or not the value is set.
            if (bSet)
                fnSet(n++);
            else
                cmd.SetParameterNull(n++);
        };
        // A negative result goes in as NULL even when bLastResponses is set: -1 becomes NULL,
        // while 0 is written as 0.
        auto result = [&](LONG nResult) { either(bLastResponses && nResult >= 0, [&](SHORT i) { cmd.SetParameterLong(i, nResult); }); };
        cmd.SetParameterLong(n++, contact.GetTaskId());
        cmd.SetParameterLong(n++, contact.GetSurveyPosition());
        either(bInterviewLink, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetSurveyInterviewId()); });
        either(bInterviewLink, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetSurveyInterviewState()); });
        either(bInterviewLink, [&](SHORT i) { cmd.SetParameterGuid(i, contact.GetTaskInterviewGuid()); });
        cmd.SetParameterBool(n++, contact.IsAppointmentManual());
        cmd.SetParameterDateTime(n++, contact.GetAppointmentTime());
        cmd.SetParameterLong(n++, contact.GetAppointmentImportance());
        cmd.SetParameterString(n++, contact.GetAppointmentMessage());
        cmd.SetParameterLong(n++, contact.GetAppointmentAgentId());
        cmd.SetParameterBool(n++, contact.IsAppointmentForAgentOnly());
        cmd.SetParameterBool(n++, contact.GetCallNow());
        // The two categories depend on the interview link flag, though they stand apart from the
        // other link values in the statement.
        either(bInterviewLink, [&](SHORT i) { cmd.SetParameter(i, contact.GetQuotaCategory().ToVariant()); });
        either(bInterviewLink, [&](SHORT i) { cmd.SetParameter(i, contact.GetSkillCategory().ToVariant()); });
        // Passed as false on every update, whatever the contact holds; the position still has to
        // be filled.
        cmd.SetParameterBool(n++, false);
        cmd.SetParameterBool(n++, contact.IsQuotaReached());
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterDateTime(i, contact.GetLastTelephonyResponse()); });
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyResponseOffsetAgent()); });
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyResponseOffsetRespondent()); });
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyShift()); });
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyShiftPercentage()); });
        result(contact.GetLastTelephonyResult());
        result(contact.GetLastTelephonySubResult());
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterDateTime(i, contact.GetLastWebResponse()); });
        either(bLastResponses, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastWebResponseOffsetRespondent()); });
        result(contact.GetLastWebResult());
        cmd.SetParameterString(n++, contact.GetCallAcknowledgementMessage());
        // The list's own fields come after the fixed columns, and the contact id has to follow
        // them as the last parameter.
        BindContactFields(cmd, n, contact);
        cmd.SetParameterLong(n++, contact.GetId());
        cmd.Execute(m_connection);
        return true;
    });
}

// The state and the id are formatted as numbers, so they need no quoting; the table and column
// names go through the dialect. The number of changed rows isn't looked at, so an id without a row
// also gives true.
bool CContactListDB::UpdateContactInterviewState(LONG nContactId, int nState)
{
    return RunGuarded(u"CContactListDB::UpdateContactInterviewState", [&] {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        m_connection.ExecuteFormat(u"UPDATE %s SET %s=%d WHERE %s=%ld", dialect.QuoteIdentifier(m_strListTableName).GetString(),
                                   dialect.QuoteIdentifier(CString(u"TevSurveyInterviewState")).GetString(), nState,
                                   dialect.QuoteIdentifier(CString(u"TevInterview")).GetString(), nContactId);
        return true;
    });
}

// Clears the survey link in one statement, so no reader sees it half reset. Survey id, position
// and interview id become 0, while the interview state and the GUID become NULL; code that reads
// these columns must expect both forms.
bool CContactListDB::ResetSurveyLinkInfo(LONG nContactId)
{
    return RunGuarded(u"CContactListDB::ResetSurveyLinkInfo", [&] {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        auto q = [&](const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); };
        CString strWhere;
        strWhere.Format(u" WHERE %s=%ld", q(u"TevInterview").GetString(), nContactId);
        m_connection.Execute(u"UPDATE " + dialect.QuoteIdentifier(m_strListTableName) + u" SET " + q(u"TevSurveyId") + u"=0," +
                             q(u"TevSurveyPosition") + u"=0," + q(u"TevSurveyInterviewId") + u"=0," + q(u"TevSurveyInterviewState") +
                             u"=NULL," + q(u"TevTaskInterviewGuid") + u"=NULL" + strWhere);
        return true;
    });
}

// Writes only the dynamic fields and the two categories to the list's table. The parameters follow
// m_arrDynamicUpdateFields, so the statement must be built from that array in the same order.
bool CContactListDB::UpdateDynamicFields(const CContactBase& contact)
{
    return RunGuarded(u"CContactListDB::UpdateDynamicFields", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateDynamicFields);
        SHORT n = 0;
        // Contacts hold their values by list field: each dynamic field is found by its name.
        for (const CContactListField& field : m_arrDynamicUpdateFields)
            BindFieldValue(cmd, n++, field, contact.GetFieldValue(FindFieldIndex(field.GetName())));
        // Quota and skill categories take the positions after the last dynamic field, and the id
        // closes the list. With three dynamic fields these are positions 3, 4 and 5.
        cmd.SetParameter(n++, contact.GetQuotaCategory().ToVariant());
        cmd.SetParameter(n++, contact.GetSkillCategory().ToVariant());
        cmd.SetParameterLong(n++, contact.GetId());
        cmd.Execute(m_connection);
        return true;
    });
}

// Reads the current values from the external source into the contact in memory; storing them takes
// a call such as UpdateDynamicFields. An exception between two fields can leave some already
// replaced, so the contact should be used only after true.
bool CContactListDB::GetDynamicFields(CContactBase& contact)
{
    const CString strCaller(u"CContactListDB::GetDynamicFields");
    if (!OpenExternalConnection(strCaller)) return false;
    try {
        CADOCommand& cmd = GetStatement(stmtGetDynamicFields);
        // The external row is found by the contact's own value of the unique id field, so that
        // field must be loaded before the call.
        cmd.SetParameter(0, contact.GetFieldValue(m_nExternalUniqueIdFieldIndex));
        auto pRs = cmd.ExecuteQuery(m_connectionExternal);
        // No matching external row gives false without a report; the contact is unchanged and the
        // connections stay open.
        if (!pRs || pRs->IsEOF()) return false;
        SHORT k = 0;
        for (const CContactListField& field : m_arrDynamicUpdateFields) {
            // The column is read by position, but the value is stored by name. With list fields A,
            // B, C, D and dynamic fields B and D, column 0 goes to index 1 and column 1 to index
            // 3.
            contact.SetFieldValue(FindFieldIndex(field.GetName()), ReadFieldValue(*pRs, k, field.GetType()));
            ++k;
        }
        pRs->Close();
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    CloseConnections(true);
    return false;
}

// The output is emptied first, so contacts from an earlier call don't remain even when this one
// fails. After false it may hold the contacts read up to the failure.
bool CContactListDB::GetContactsInCall(std::vector<CSmartPtr<CContact>>& arrContacts)
{
    arrContacts.clear();
    return RunGuarded(u"CContactListDB::GetContactsInCall", [&] {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        // The id comes first, then the contact columns, then the list's fields. ReadContact
        // depends on this order.
        auto pRs = m_connection.OpenRecordset(u"SELECT " + dialect.QuoteIdentifier(CString(u"TevInterview")) + u"," +
                                                  m_strContactColumns + m_strFieldColumns + u" FROM " +
                                                  dialect.QuoteIdentifier(m_strListTableName) + u" WHERE " +
                                                  dialect.QuoteIdentifier(CString(u"TevInCall")) + u"=1",
                                              ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !pRs->IsEOF(); pRs->MoveNext()) {
            CSmartPtr<CContact> pContact(new CContact);
            // No id is known in advance here, so -1 is passed in its place; the query selects the
            // id with the row.
            ReadContact(*pContact, *pRs, -1);
            arrContacts.push_back(pContact);
        }
        pRs->Close();
        return true;
    });
}

// A null pointer means the history couldn't be read; an empty vector means the contact has no
// calls.
std::unique_ptr<std::vector<CCall>> CContactListDB::GetContactCallHistory(LONG nContactId)
{
    auto pCalls = std::make_unique<std::vector<CCall>>();
    const bool bRead = RunGuarded(u"CContactListDB::GetContactCallHistory", [&] {
        CADOCommand& cmd = GetStatement(stmtGetCallHistory);
        cmd.SetParameterLong(0, nContactId);
        auto pRs = cmd.ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CCall call;
            // The indexes 0 to 8 follow the column order of stmtGetCallHistory and must change
            // with it. Where a last argument is given, it is the value used when the column has
            // none.
            call.SetTime(GetFieldDateTime(*pRs, 0));
            call.SetShift(GetFieldLong(*pRs, 1, 0));
            call.SetResult(GetFieldShort(*pRs, 2, 0));
            call.SetSubResult(GetFieldShort(*pRs, 3, 0));
            call.SetAgentId(GetFieldLong(*pRs, 4, 0));
            call.SetCallId(GetFieldLong(*pRs, 5, 0));
            call.SetTelephone(GetFieldString(*pRs, 6, CString()));
            call.SetDerivation(GetFieldLong(*pRs, 7, 0));
            call.SetRecoverTime(GetFieldDateTime(*pRs, 8, NullDateTime()));
            pCalls->push_back(call);
        }
        if (pRs) pRs->Close();
        return true;
    });
    // Calls read before a failure are dropped, so that part of a history can't pass for the whole.
    if (!bRead) pCalls.reset();
    return pCalls;
}

// Returns 0 when there is no connection, when the call is unknown, when the stored id is empty and
// when the query fails, so a caller can't tell these cases apart.
LONG CContactListDB::GetContactIdForCallId(LONG nCallId)
{
    const CString strCaller(u"CContactListDB::GetContactIdForCallId");
    if (!EnsureConnection(strCaller)) return 0;
    try {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        CString strSql;
        strSql.Format(u"SELECT %s FROM %s WHERE %s=%ld", dialect.QuoteIdentifier(CString(u"TevInterview")).GetString(),
                      dialect.QuoteIdentifier(m_strCallTableName).GetString(), dialect.QuoteIdentifier(CString(u"CallID")).GetString(),
                      nCallId);
        auto pRecord = m_connection.OpenRecord(strSql, ado::adModeRead);
        const LONG nId = GetFieldLong(*pRecord, 0, 0);
        pRecord->Close();
        return nId;
    } catch (const _com_error& e) {
        // An unknown call id is no error worth a report.
        if (e.Error() != DB_E_NOTFOUND) ReportCaughtError(strCaller);
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // An unknown call id also comes through here, unlike the missing contact in GetContact, so the
    // next call has to connect again.
    CloseConnections(true);
    return 0;
}

// Makes two updates. The first adds the minutes to the suspended total of contacts with a last
// telephony result other than 0; the second moves the available time, only for results that use
// the after-suspended delay. Each call adds again: 30 and then 15 on an empty total give 45, so
// one suspension must be applied once.
bool CContactListDB::OffsetCallbacks(LONG nMinutes)
{
    return RunGuarded(u"CContactListDB::OffsetCallbacks", [&] {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;
        std::shared_ptr<const CCallbackOptions> pOptions;
        pList->GetCallbackOptions(pOptions);
        CString strResults;
        // Without callback options the loop doesn't run, the list of results stays empty and only
        // the suspended total is updated. Codes start at 1, as 0 is no result.
        for (int nCode = 1; pOptions && nCode <= CCallbackOptions::RESULT_COUNT; ++nCode) {
            if (pOptions->GetNextAttemptType(nCode) != kAfterSuspendedDelay) continue;
            CString str;
            str.Format(u"%d,", nCode);
            strResults += str;
        }
        // Codes 3 and 7 give "3,7," and, trimmed, "3,7"; a comma left at the end would make the IN
        // list invalid.
        strResults.TrimRight(u',');
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        auto q = [&](const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); };
        const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
        CString strMinutes;
        strMinutes.Format(u"%ld", nMinutes);
        // Neither column feeds the working priorities, so the row triggers leave them as they are.
        m_connection.Execute(u"UPDATE " + strTable + u" SET " + q(u"TevCallbackMinutesSuspended") + u"=COALESCE(" +
                             q(u"TevCallbackMinutesSuspended") + u",0)+" + strMinutes + u" WHERE " + q(u"TevLastTelephonyResult") +
                             u"<>0");
        // Skipped when no result qualifies, because an empty IN list isn't standard SQL.
        if (!strResults.IsEmpty())
            m_connection.Execute(u"UPDATE " + strTable + u" SET " + q(u"TevTimeAvailableUTC") + u"=" +
                                 dialect.DateAdd(CString(u"minute"), strMinutes, q(u"TevTimeAvailableUTC")) + u" WHERE " +
                                 q(u"TevLastTelephonyResult") + u" IN (" + strResults + u")");
        return true;
    });
}
