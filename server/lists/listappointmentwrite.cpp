// A contact's appointment written with the values of its row read back, and the appointments of a set of
// contacts given to one agent.
#include "model/contacts/contact.h"
#include "server/lists/contactlistdb.h"

// Returns true only if Execute reports exactly one changed row. The three output pointers are
// optional and are written only after that check, so on any other count they keep the caller's
// values.
bool CContactListDB::UpdateContactAppointment(const CContactBase& contact, SHORT* pnImportance, CContactCategory* pQuotaCategory,
                                              double* pdWorkingPriority)
{
    return RunGuarded(u"CContactListDB::UpdateContactAppointment", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateSetAppointment);
        // The message keeps its end.
        CString strMessage = contact.GetAppointmentMessage();
        // An overlong message loses its beginning: with 10 characters too many, the first 10 are
        // dropped. The acknowledgement text is cut at its end instead.
        if (strMessage.GetLength() > kAppointmentMessageSize) strMessage = strMessage.Right(kAppointmentMessageSize);
        CString strAck = contact.GetCallAcknowledgementMessage().Left(kAppointmentMessageSize);
        // Every branch below must use up exactly one position, which is why a missing value is
        // bound as null and not skipped. Positions 8, 9 and 10 are read back by number after
        // Execute, so a parameter added before them shifts those reads too.
        SHORT n = 0;
        // A manual appointment moves the contact to telephony; otherwise the mode stays.
        if (contact.IsAppointmentManual())
            cmd.SetParameterLong(n++, 1);
        else
            cmd.SetParameterNull(n++);
        cmd.SetParameterBool(n++, contact.IsAppointmentManual());
        if (contact.GetAppointmentTime().GetStatus() == COleDateTime::valid)
            cmd.SetParameterDateTime(n++, contact.GetAppointmentTime());
        else
            cmd.SetParameterNull(n++);
        cmd.SetParameterString(n++, strMessage);
        cmd.SetParameterLong(n++, contact.GetAppointmentImportance());
        cmd.SetParameterLong(n++, contact.GetAppointmentAgentId());
        cmd.SetParameterBool(n++, contact.IsAppointmentForAgentOnly());
        cmd.SetParameterString(n++, strAck);
        // The importance is bound twice, at 4 and at 8; the one at 8 is read back.
        cmd.SetParameterLong(n++, contact.GetAppointmentImportance());
        cmd.SetParameter(n++, contact.GetQuotaCategory().ToVariant());
        cmd.SetParameterDouble(n++, contact.GetTelephonyWorkingPriority());
        cmd.SetParameterLong(n++, contact.GetId());
        if (cmd.Execute(m_connection) != 1) return false;
        if (pnImportance) *pnImportance = ShortFromVariant(cmd.GetParameterValue(8), contact.GetAppointmentImportance());
        if (pQuotaCategory) {
            const _variant_t v = cmd.GetParameterValue(9);
            CContactCategory category;
            // Any other variant type leaves the default category, which is still handed to the
            // caller.
            if (v.vt == (VT_ARRAY | VT_UI1)) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
            *pQuotaCategory = category;
        }
        if (pdWorkingPriority) *pdWorkingPriority = DoubleFromVariant(cmd.GetParameterValue(10), contact.GetTelephonyWorkingPriority());
        return true;
    });
}

// The number of changed rows is not checked, so true does not mean that every id was found.
bool CContactListDB::UpdateContactsSetAppointmentAgent(const std::vector<LONG>& arrContactIds, LONG nAgentId)
{
    return RunGuarded(u"CContactListDB::UpdateContactsSetAppointmentAgent", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateSetAppointmentAgent);
        cmd.SetParameterLong(0, nAgentId);
        cmd.SetParameterList(1, arrContactIds);
        cmd.SetParameterLong(2, static_cast<LONG>(arrContactIds.size()));
        cmd.Execute(m_connection);
        return true;
    });
}
