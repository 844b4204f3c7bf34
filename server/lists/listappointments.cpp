// Appointments carried in list fields (time, agent, message, importance) copied into the appointment
// columns of contacts never called, in one UPDATE that returns the rows it changed: no contact is reported
// that another writer changed in between, and the change happens as a whole or not at all.
#include "db/dbconnection.h"
#include "model/agents/agent.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "server/stats/statappointment.h"
#include "tevcmn/timetools.h"

namespace {

// "a differs from b", NULLs included, as both dialects read it.
CString Differs(const CString& a, const CString& b)
{
    // A plain <> yields NULL as soon as one side is NULL, and a WHERE takes that as no match, so
    // the two IS NULL arms catch a value that appears or disappears. With a NULL and b 1 the first
    // arm is true, with 3 and 5 the last one; with both NULL the result is NULL and the row is not
    // taken. The texts are repeated in the result, so an expression has to come in its own
    // parentheses.
    return u"((" + a + u" IS NULL AND " + b + u" IS NOT NULL) OR (" + a + u" IS NOT NULL AND " + b + u" IS NULL) OR " + a +
           u"<>" + b + u")";
}

}  // namespace

// False covers a failure, a list without an appointment time field and a run that changed nothing.
// An empty arrContactIds stands for the whole list, not for no contact. New records go behind
// those already in arrRecords.
bool CContactListDB::ImportAppointmentData(const std::vector<LONG>& arrContactIds,
                                           std::vector<std::shared_ptr<CStatAppointment>>& arrRecords)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList || !pList->GetAppointmentTimeField().IsDefined()) return false;
    const size_t nBefore = arrRecords.size();
    try {
        std::shared_ptr<ado::Connection> pConnection = m_connection.GetConnection();
        if (!pConnection) throw CDBException(u"08003", 0, u"The list connection is not open", u"[qel.lists]");
        CDbConnection& db = pConnection->GetDbConnection();
        const CDbDialect& dialect = db.GetDialect();
        const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
        const CString strTime = dialect.QuoteIdentifier(pList->GetAppointmentTimeField().GetName());

        // The new values, computed from the row as it was.
        const CString strNewManual = u"(CASE WHEN " + strTime + u" IS NULL THEN NULL ELSE 1 END)";
        // The right-hand sides of a SET read the row's old values, so the order of the assignments
        // does not matter. strSet and strChanged grow side by side: an assignment without its
        // Differs term is written, but does not by itself make a row count as changed.
        CString strSet = u"\"TevMode\"=CASE WHEN " + strTime + u" IS NULL THEN NULL ELSE 1 END,\"TevAppManual\"=" +
                         strNewManual + u",\"TevAppTimeUTC\"=" + strTime;
        CString strChanged = Differs(u"\"TevAppManual\"", strNewManual) + u" OR " + Differs(u"\"TevAppTimeUTC\"", strTime);

        const CContactListField& fieldAgent = pList->GetAppointmentAgentField();
        if (fieldAgent.IsDefined()) {
            const CString strAgent = dialect.QuoteIdentifier(fieldAgent.GetName());
            CString strAgents;
            // The agents come from the whole table, even when only some contacts are asked for.
            auto pRead = db.Prepare(u"SELECT DISTINCT " + strAgent + u" FROM " + strTable + u" WHERE " + strAgent + u">0");
            pRead->Execute();
            while (pRead->Fetch()) {
                const LONG nAgent = pRead->IsNull(0) ? 0 : static_cast<LONG>(pRead->GetInt(0));
                if (!CAgent::ExistsNotDeleted(nAgent)) continue;
                CString str;
                str.Format(u"%s%ld", strAgents.IsEmpty() ? u"" : u",", nAgent);
                strAgents += str;
            }
            // With no known agent the agent column is not touched.
            if (!strAgents.IsEmpty()) {
                // With agents 12 and 15 known, a row with a time and agent 15 keeps 15; one with
                // agent 99 gets NULL, and so does a row without a time.
                const CString strNewAgent = u"(CASE WHEN " + strTime + u" IS NOT NULL AND " + strAgent + u" IN (" +
                                            strAgents + u") THEN " + strAgent + u" ELSE NULL END)";
                strSet += u",\"TevAppAgentId\"=" + strNewAgent;
                strChanged += u" OR " + Differs(u"\"TevAppAgentId\"", strNewAgent);
            }
        } else {
            // Without an agent field the stored agent stays while the row has a time and is
            // cleared otherwise. No Differs term is added, so the other columns decide whether the
            // row is taken.
            strSet += u",\"TevAppAgentId\"=CASE WHEN " + strNewManual + u"=1 THEN \"TevAppAgentId\" ELSE NULL END";
        }

        const CContactListField& fieldMessage = pList->GetAppointmentMessageField();
        if (fieldMessage.IsDefined()) {
            const CString strNewMessage = u"(CASE WHEN " + strTime + u" IS NOT NULL THEN " +
                                          dialect.QuoteIdentifier(fieldMessage.GetName()) + u" ELSE NULL END)";
            strSet += u",\"TevAppMessage\"=" + strNewMessage;
            strChanged += u" OR " + Differs(u"\"TevAppMessage\"", strNewMessage);
        } else {
            strSet += u",\"TevAppMessage\"=CASE WHEN " + strNewManual + u"=1 THEN \"TevAppMessage\" ELSE NULL END";
        }

        const CContactListField& fieldImportance = pList->GetAppointmentImportanceField();
        if (fieldImportance.IsDefined()) {
            const CString strImportance = dialect.QuoteIdentifier(fieldImportance.GetName());
            // The order of the branches matters: without a time the importance is NULL whatever
            // the field holds. With a time, 3 stays 3 and 9 becomes 0; an empty field becomes 0
            // too, since NULL BETWEEN 0 AND 5 is not true and falls to ELSE.
            const CString strNewImportance = u"(CASE WHEN " + strTime + u" IS NULL THEN NULL WHEN " + strImportance +
                                             u" BETWEEN 0 AND 5 THEN " + strImportance + u" ELSE 0 END)";
            strSet += u",\"TevAppImportance\"=" + strNewImportance;
            strChanged += u" OR " + Differs(u"\"TevAppImportance\"", strNewImportance);
        } else {
            // AND binds before OR: an old importance outside 0 to 5 becomes 0 with or without an appointment.
            strSet += u",\"TevAppImportance\"=CASE WHEN (" + strNewManual +
                      u"=1 AND \"TevAppImportance\" IS NULL) OR NOT (\"TevAppImportance\" BETWEEN 0 AND 5) THEN 0 WHEN " +
                      strNewManual + u"=1 THEN \"TevAppImportance\" ELSE NULL END";
        }

        CString strContacts;
        for (LONG nId : arrContactIds) {
            CString str;
            str.Format(u"%s%ld", strContacts.IsEmpty() ? u"" : u",", nId);
            strContacts += str;
        }
        CString strSql = u"UPDATE " + strTable + u" SET " + strSet +
                         u" WHERE (\"TevCallCount\" IS NULL OR \"TevCallCount\"=0)";
        // PostgreSQL rejects an empty IN (), so without ids the clause is left out.
        if (!strContacts.IsEmpty()) strSql += u" AND \"TevInterview\" IN (" + strContacts + u")";
        // strChanged is a chain of ORs: without the parentheses its later terms would bypass the
        // conditions on call count and contact ids. RETURNING gives the values after the update,
        // and the loop below reads them by position, so this column order and those indexes change
        // together.
        strSql += u" AND (" + strChanged +
                  u") RETURNING \"TevInterview\",\"TevAppManual\",\"TevAppTimeUTC\",\"TevAppAgentId\",\"TevAppMessage\","
                  u"\"TevAppImportance\",\"TevAppForAgentOnly\",\"TevCallAcknowledgementMessage\"";

        auto pUpdate = db.Prepare(strSql);
        pUpdate->Execute();
        while (pUpdate->Fetch()) {
            auto pRecord = std::make_shared<CStatAppointment>();
            pRecord->nEventType = 1;
            pRecord->nListId = m_nListId;
            pRecord->nContactId = pUpdate->IsNull(0) ? 0 : static_cast<LONG>(pUpdate->GetInt(0));
            pRecord->odtTimeUTC = CTimeTools::GetCurrentTimeUTC();
            pRecord->nAgentId = pUpdate->IsNull(3) ? 0 : static_cast<LONG>(pUpdate->GetInt(3));
            pRecord->bAppointmentOnlyForAgent = !pUpdate->IsNull(6) && pUpdate->GetInt(6) != 0;
            pRecord->odtAppointmentTimeUTC = pUpdate->GetOleDateTime(2);
            pRecord->strAppointmentMessage = pUpdate->IsNull(4) ? CString() : pUpdate->GetText(4);
            pRecord->strAppointmentAckMessage = pUpdate->IsNull(7) ? CString() : pUpdate->GetText(7);
            // 0 is a real importance, so a missing one is kept apart as -1.
            pRecord->nImportance = pUpdate->IsNull(5) ? -1 : static_cast<LONG>(pUpdate->GetInt(5));
            arrRecords.push_back(pRecord);
        }
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::ImportAppointmentData", FormatDbError(e));
        return false;
    } catch (const _com_error& e) {
        ReportDatabaseError(u"CContactListDB::ImportAppointmentData", FormatComError(e));
        return false;
    }
    return arrRecords.size() > nBefore;
}
