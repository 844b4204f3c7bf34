// The choice of the next contact to call for an agent, and the in-call mark of a contact handed out.
#include <algorithm>

#include "db/dbconnection.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/timetools.h"

namespace {


// The prefix lets a reported error be traced to its call: call 512 gives "Call ID 512 - ". The
// cast makes the argument a long, as %ld requires.
CString CallErrorPrefix(const CCall& call)
{
    CString str;
    str.Format(u"Call ID %ld - ", static_cast<long>(call.GetCallId()));
    return str;
}

// The code of a command whose outcome is uncertain, which a selection neither reports nor reconnects on.
constexpr HRESULT kUncertainOutcome = static_cast<HRESULT>(0x80040E19);

}  // namespace

// True means the sweep is up to date, also when nothing was due and only the check ran. After a
// database error the connections are closed, so a caller that wants to go on has to ensure the
// connection again, as GetContactForTelephony does.
bool CContactListDB::SweepDueContacts(const COleDateTime& odtNow)
{
    const CString strCaller(u"CContactListDB::SweepDueContacts");
    if (!EnsureConnection(strCaller)) return false;
    try {
        // The check only reads: a file database would otherwise take its write lock for every sweep.
        m_cmdDueSweepNeeded.SetParameterDateTime(0, odtNow);
        auto pRs = m_cmdDueSweepNeeded.ExecuteQuery(m_connection);
        const bool bNeeded = pRs && !pRs->IsEOF();
        if (pRs) pRs->Close();
        if (bNeeded) {
            // The check and the sweep are bound to the same moment, so both judge by one time.
            m_cmdDueSweep.SetParameterDateTime(0, odtNow);
            m_cmdDueSweep.Execute(m_connection);
        }
        return true;
    } catch (const _com_error& e) {
        ReportComError(strCaller, e);
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
        return false;
    }
    // Only the two database exceptions come here; an unknown one has returned above with the
    // connections left open.
    CloseConnections(true);
    return false;
}

// Brings the selection function on the server in line with the text held here, and remembers the
// success so that later selections skip the catalog query. With no create text there is nothing to
// do. GetContactForTelephony clears the flag after a database error, which makes the next
// selection check again.
void CContactListDB::EnsureSelectionFunction(CDbConnection& db)
{
    if (m_bSelectionFunctionReady || m_strSelectionFunctionCreate.IsEmpty()) return;
    auto isCurrent = [&] {
        // Its body and its plan setting, which the body does not show.
        auto pQuery = db.Prepare(CString(u"SELECT prosrc,array_to_string(proconfig,',') FROM pg_proc WHERE pronamespace="
                                         u"(SELECT oid FROM pg_namespace WHERE nspname=current_schema()) AND proname=CAST(? AS text)"));
        // The name is the table name with a suffix, so a table T gets T_Select. Only the current
        // schema is searched; a function of the same name in another schema does not count.
        pQuery->BindText(0, (m_strListTableName + u"_Select").view());
        pQuery->Execute();
        bool bCurrent = false;
        // PostgreSQL allows several functions of one name with different arguments, so every row
        // is looked at and one match is enough. Both texts must match exactly: a changed space in
        // the body, or a second setting beside the plan mode, makes the function outdated.
        while (pQuery->Fetch())
            if (CString(pQuery->GetValue(0).AsText()) == m_strSelectionFunctionBody &&
                CString(pQuery->GetValue(1).AsText()) == u"plan_cache_mode=force_generic_plan")
                bCurrent = true;
        return bCurrent;
    };
    if (!isCurrent()) {
        try {
            db.Execute(m_strSelectionFunctionCreate);
        } catch (const CDBException&) {
            // Another connection of the list may have replaced it at the same moment.
            if (!isCurrent()) throw;
        }
    }
    // Reached only when the function was found current or was created; an exception on the way
    // leaves the flag false and the next selection tries again.
    m_bSelectionFunctionReady = true;
}

// Passes a set as three parameters: the length of one value, all values joined in one block, and
// their count. Two categories of 4 bytes give 4, a block of 8 bytes and 2. The index n moves on by
// three in every case, so the parameters behind the set keep their positions.
void CContactListDB::BindCategorySet(CADOCommand& cmd, SHORT& n, const std::vector<CContactCategory>* pSet)
{
    std::vector<BYTE> bytes;
    LONG nLength = -1, nCount = 0;
    if (pSet) {
        for (const CContactCategory& category : *pSet) {
            // A category without a value adds neither bytes nor count, which keeps the block as
            // long as length times count.
            if (!category.HasValue()) continue;
            // The first value sets the length for the whole block. The block has no separators, so
            // the values of one set must all have the same size.
            if (nLength < 0) nLength = category.GetSize();
            if (const BYTE* p = category.GetData()) bytes.insert(bytes.end(), p, p + category.GetSize());
            ++nCount;
        }
    }
    // A null pointer, an empty set and a set holding only categories without a value all arrive as
    // NULL, NULL, 0.
    if (nCount == 0) {
        cmd.SetParameterNull(n++);
        cmd.SetParameterNull(n++);
    } else {
        cmd.SetParameterLong(n++, nLength);
        // Values of length zero leave no bytes to bind. One such value gives 0, NULL, 1, which
        // still differs from the empty set.
        if (bytes.empty())
            cmd.SetParameterNull(n++);
        else
            cmd.SetParameterBinary(n++, bytes.data(), static_cast<ULONG>(bytes.size()));
    }
    cmd.SetParameterLong(n++, nCount);
}

// Sweeps due contacts when it is time, makes sure of the selection function, then binds and runs
// the selection and reads the one record into contact. False stands for an error as well as for no
// contact to call, and contact is not touched when no record comes back.
bool CContactListDB::GetContactForTelephony(const std::vector<CContactCategory>* pAllowed, LONG nAgentId,
                                            CContact& contact, const std::vector<LONG>* pExtraIds, bool bFirstUnused,
                                            const STelephonySelectionInputs& inputs)
{
    const CString strCaller(u"CContactListDB::GetContactForTelephony");
    if (!EnsureConnection(strCaller)) return false;
    // A valid time in the inputs takes precedence over the clock. The sweep and the selection then
    // both work with this one value.
    const COleDateTime odtNow =
        inputs.odtCategorySizeNow.GetStatus() == COleDateTime::valid ? inputs.odtCategorySizeNow : CTimeTools::GetCurrentTimeUTC();
    const ULONGLONG nTicks = GetTickCount64();
    // The first selection sweeps at once, later ones only when the period has passed. Tick counts
    // do not follow changes of the system clock, so setting the clock neither delays nor hastens a
    // sweep.
    if (!m_bDueSweepDone || nTicks - m_nLastDueSweep >= kDueSweepPeriodMs) {
        // A failed sweep has been reported; the selection is right without it.
        m_bDueSweepDone = true;
        // The time is noted before the sweep runs, so a failing sweep too waits a full period
        // instead of being repeated at each selection.
        m_nLastDueSweep = nTicks;
        // A failed sweep may have closed the connections, so the selection continues only on one
        // that is open again.
        if (!SweepDueContacts(odtNow) && !EnsureConnection(strCaller)) return false;
    }
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;

        // The extra ids are passed once: those the list holds already are dropped.
        std::vector<LONG> arrInUse = inputs.arrContactIdsInUse;
        // Marks the border in the joined array: ids before it come from the inputs, ids from it on
        // are the extra ones.
        const size_t nOwn = arrInUse.size();
        if (pExtraIds) {
            arrInUse.insert(arrInUse.end(), pExtraIds->begin(), pExtraIds->end());
            // Going from back to front, an erase moves only entries already visited. With own ids
            // 5, 7 and extra ids 7, 9 the 9 is kept, the second 7 goes, and 5, 7, 9 remain.
            for (size_t i = arrInUse.size(); i-- > nOwn;)
                if (std::find(arrInUse.begin(), arrInUse.begin() + static_cast<std::ptrdiff_t>(nOwn), arrInUse[i]) !=
                    arrInUse.begin() + static_cast<std::ptrdiff_t>(nOwn))
                    arrInUse.erase(arrInUse.begin() + static_cast<std::ptrdiff_t>(i));
        }

        EnsureSelectionFunction(m_connection.GetConnection()->GetDbConnection());
        CADOCommand& cmd = m_cmdSelection;
        // The running index must follow the statement's parameter order: the time is 0, the three
        // sets take 1 to 3, 4 to 6 and 7 to 9, the ids and their count 10 and 11.
        SHORT n = 0;
        cmd.SetParameterDateTime(n++, odtNow);
        BindCategorySet(cmd, n, pAllowed);
        BindCategorySet(cmd, n, &inputs.arrBlockedCategories);
        BindCategorySet(cmd, n, &inputs.arrSkillCategories);
        cmd.SetParameterList(n++, arrInUse);
        cmd.SetParameterInt64(n++, static_cast<LONGLONG>(arrInUse.size()));
        // An agent id of zero or less means no particular agent; the flag says so and the id
        // itself still follows.
        cmd.SetParameterBool(n++, nAgentId <= 0);
        cmd.SetParameterLong(n++, nAgentId);
        cmd.SetParameterLong(n++, bFirstUnused ? 1 : 0);
        // Being last, the optional task id does not shift any other parameter.
        if (m_bProcedureTakesTask) cmd.SetParameterLong(n++, pList->GetEffectiveTaskId());

        auto pRecord = cmd.ExecuteRecord(m_connection);
        // A record of a single field is no contact either and is treated like an empty result.
        if (!pRecord || pRecord->IsEOF() || pRecord->GetFieldCount() == 1) {
            TRACE(u"CContactListDB::GetContactForTelephony: No record found\r\n");
            if (pRecord) pRecord->Close();
            return false;
        }
        ReadContact(contact, *pRecord, -1);
        // The release mark is the last column and is found by counting from the end, so the number
        // of columns before it does not matter.
        const bool bReleased = GetFieldBool(*pRecord, static_cast<SHORT>(pRecord->GetFieldCount() - 1), false);
        // A contact that is not released stays with the agent of its appointment.
        if (!bReleased) contact.SetAgentId(contact.GetAppointmentAgentId());
        pRecord->Close();
        return true;
    } catch (const _com_error& e) {
        if (e.Error() == kUncertainOutcome) return false;
        ReportComError(strCaller, e);
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
        return false;
    }
    // After a database error the function is checked anew on the next connection.
    m_bSelectionFunctionReady = false;
    CloseConnections(true);
    return false;
}

// True only if exactly one row changed, so an id that is not in the table gives false without an
// error report. The statement takes the telephony switch before the in-call mark, the reverse of
// the argument order.
bool CContactListDB::SetContactInCall(LONG nContactId, bool bInCall, bool bSwitchToTelephony)
{
    const CString strCaller(u"CContactListDB::SetContactInCall");
    if (!EnsureConnection(strCaller)) return false;
    try {
        CADOCommand& cmd = GetStatement(stmtSetContactInCall);
        cmd.SetParameterBool(0, bSwitchToTelephony);
        cmd.SetParameterBool(1, bInCall);
        cmd.SetParameterLong(2, nContactId);
        return cmd.Execute(m_connection) == 1;
    } catch (const _com_error& e) {
        ReportComError(strCaller, e);
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
    }
    CloseConnections(true);
    return false;
}

// One statement writes the call and returns the history, so both come from a single round trip.
// Rows are appended to arrHistory, which is not cleared first.
bool CContactListDB::WriteCallGetHistory(bool bUpdate, CContactBase& contact, CCall& call, std::vector<CCall>& arrHistory)
{
    const CString strCaller(u"CContactListDB::WriteCallGetHistory");
    if (!EnsureConnection(strCaller)) return false;
    try {
        const COleDateTime& odtRecover = contact.GetRecoverTime();
        // Without a valid recover time the contact is in its first cycle; the statement gets this
        // as a flag beside the time.
        const bool bFirstCycle = odtRecover.GetStatus() != COleDateTime::valid;
        call.SetRecoverTime(odtRecover);
        CADOCommand& cmd = GetStatement(bUpdate ? stmtUpdateCallGetHistory : stmtWriteCallGetHistory);
        SHORT n = 0;
        // The call's values in the call table's column order; the row to insert also has its contact and
        // call ids, the update form's new values have neither.
        auto bindCall = [&](bool bRow) {
            if (bRow) cmd.SetParameterLong(n++, contact.GetId());
            cmd.SetParameterDateTime(n++, call.GetTime());
            cmd.SetParameterInt(n++, call.GetAgentUTCOffset());
            cmd.SetParameterInt(n++, call.GetRespondentUTCOffset());
            // A call in no shift has no shift in its row.
            if (call.GetShift() <= 0)
                cmd.SetParameterNull(n++);
            else
                cmd.SetParameterInt(n++, call.GetShift());
            cmd.SetParameterShort(n++, call.GetResult());
            cmd.SetParameterShort(n++, call.GetSubResult());
            cmd.SetParameterLong(n++, call.GetAgentId());
            // The call id sits between agent and telephone, so the row form binds 12 values and
            // the update form 10.
            if (bRow) cmd.SetParameterLong(n++, call.GetCallId());
            cmd.SetParameterString(n++, call.GetTelephone());
            cmd.SetParameterInt(n++, call.GetDerivation());
            cmd.SetParameterDateTime(n++, odtRecover);
        };
        // The two statements begin differently. The update takes its 10 new values and the call
        // id, so the row starts at index 11; the other takes the call id twice, so it starts at 2.
        if (bUpdate) {
            bindCall(false);
            cmd.SetParameterLong(n++, call.GetCallId());
        } else {
            cmd.SetParameterLong(n++, call.GetCallId());
            cmd.SetParameterLong(n++, call.GetCallId());
        }
        bindCall(true);
        cmd.SetParameterLong(n++, contact.GetId());
        cmd.SetParameterBool(n++, bFirstCycle);
        cmd.SetParameterDateTime(n++, odtRecover);

        auto pRs = cmd.ExecuteQuery(m_connection);
        LONG nCalls = 0;
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CCall past = ReadCall(*pRs, 0);
            // The recover time of a past call is filled in from the contact.
            past.SetRecoverTime(odtRecover);
            arrHistory.push_back(past);
            ++nCalls;
        }
        if (pRs) pRs->Close();
        // Counts only the rows returned now: with 2 entries already in arrHistory and 3 rows read,
        // the array holds 5 and the count is 3.
        contact.SetCallCount(nCalls);
        return true;
    } catch (const _com_error& e) {
        ReportDatabaseError(strCaller, CallErrorPrefix(call) + FormatComError(e));
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, CallErrorPrefix(call) + FormatDbError(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
    }
    // All three handlers end here, so an unknown exception closes the connections as well.
    CloseConnections(true);
    return false;
}
