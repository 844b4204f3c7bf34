// The statement set of a list's database object (CContactListDB derives from it): the statements it
// prepares for its list, the command that selects a contact for an agent with the due sweep, and the parts
// of SQL they are built from, the column lists, conditions and role indexes of the list's fields.
// CContactListDB builds them (liststatements.cpp); here they are kept and handed out.
#pragma once

#include <array>
#include <vector>

#include "db/ado/adocommand.h"
#include "model/lists/contactlistfield.h"

class CContactListStatements {
public:
    static constexpr size_t kStatementCount = 25;

    // Names of the prepared statements, in their order.
    enum EStatement {
        stmtGetContact,
        stmtUpdateDynamicFields,
        stmtUpdateContact,
        stmtWriteCallGetHistory,
        stmtUpdateCallGetHistory,
        stmtUpdateExportFields,
        stmtGetDynamicFields,
        stmtUpdateCallNowCheck,
        stmtUpdateCallNow,
        stmtUpdateRecover,
        stmtUpdateSetPriority,
        stmtUpdateSetTimeZone,
        stmtUpdateSetTimeZoneOnly,
        stmtGetCallHistory,
        stmtSetContactInCall,
        stmtUpdateSetAppointment,
        stmtUpdateSetAppointmentAgent,
        stmtUpdateLastWebResponse,
        stmtUpdateQuotaCategoryReached,
        stmtUpdateContactAfterWriteCall,
        stmtHasContactsAvailableIgnoringQuota,
        stmtUpdateContactsResetInterview,
        stmtUpdateEmailInfo,
        stmtUpdateTimeAvailableForNextShift,
        stmtUpdateTimeAvailableForNextShiftForFreshContacts,
    };

    void ClearStatements();
    CADOCommand& GetStatement(EStatement e) { return m_commands[static_cast<size_t>(e)]; }
    // The command that chooses the next contact for an agent. Its inputs, in order: the time; the allowed,
    // the blocked and the agent's skill categories, each as width, packed bytes and count; the packed ids
    // of contacts handed out and their count; no-skills flag; agent; prefer-unused flag; and the list's
    // task when the call-back type needs it. One row: the contact's id, the contact columns with the
    // priority it won with, the field columns and the appointment-release flag; without a contact the
    // one column 0.
    CADOCommand& GetSelectionCommand() { return m_cmdSelection; }

    const CString& GetContactColumns() const { return m_strContactColumns; }
    const CString& GetFieldColumns() const { return m_strFieldColumns; }
    const CString& GetQualifiedFieldColumns() const { return m_strQualifiedFieldColumns; }
    const CString& GetFieldUpdate() const { return m_strFieldUpdate; }
    const CString& GetPhonePresentCondition() const { return m_strPhonePresentCondition; }
    const CString& GetEmailPresentCondition() const { return m_strEmailPresentCondition; }
    const CString& GetCurrentPhoneExpression() const { return m_strCurrentPhoneExpression; }
    const CString& GetDynamicUpdate() const { return m_strDynamicUpdate; }
    const CString& GetDynamicSelect() const { return m_strDynamicSelect; }
    const CString& GetExportUpdate() const { return m_strExportUpdate; }
    const CString& GetIgnoreQuotaImportanceCondition() const { return m_strIgnoreQuotaImportanceCondition; }
    const CString& GetAppointmentAgentCondition() const { return m_strAppointmentAgentCondition; }
    const CString& GetIgnoreSkillsPrefix() const { return m_strIgnoreSkillsPrefix; }
    bool DoesProcedureTakeTask() const { return m_bProcedureTakesTask; }
    INT_PTR GetExternalUniqueIdFieldIndex() const { return m_nExternalUniqueIdFieldIndex; }
    INT_PTR GetPhoneFieldIndex() const { return m_nPhoneFieldIndex; }
    INT_PTR GetEmailFieldIndex() const { return m_nEmailFieldIndex; }
    INT_PTR GetCliFieldIndex() const { return m_nCliFieldIndex; }
    INT_PTR GetTimeZoneFieldIndex() const { return m_nTimeZoneFieldIndex; }

protected:
    CString m_strContactColumns;
    CString m_strFieldColumns;
    CString m_strQualifiedFieldColumns;
    CString m_strFieldUpdate;  // ",col=COALESCE(?,col)" per field but the external id
    std::vector<CContactListField> m_arrFields;  // the used fields the statements were built from
    CString m_strPhonePresentCondition;
    CString m_strEmailPresentCondition;
    CString m_strCurrentPhoneExpression;
    // Built from the external fields: the dynamic fields' update on the list table and their read from the
    // source, the exported fields' update of the source, each with the fields its markers take, in order.
    CString m_strDynamicUpdate;
    CString m_strDynamicSelect;
    CString m_strExportUpdate;
    std::vector<CContactListField> m_arrDynamicUpdateFields;
    std::vector<CContactListField> m_arrExportFields;
    // The selection's appointment-release condition and the flag expression over it.
    CString m_strReleaseCondition;
    CString m_strIgnoreQuotaImportanceCondition;
    CString m_strAppointmentAgentCondition;
    CString m_strIgnoreSkillsPrefix;
    INT_PTR m_nExternalUniqueIdFieldIndex = -1;
    INT_PTR m_nPhoneFieldIndex = -1;
    INT_PTR m_nEmailFieldIndex = -1;
    INT_PTR m_nCliFieldIndex = -1;
    INT_PTR m_nTimeZoneFieldIndex = -1;
    VARTYPE m_vtTimeZoneField = 0;
    CADOCommand m_cmdSelection;
    CADOCommand m_cmdDueSweepNeeded;
    CADOCommand m_cmdDueSweep;
    bool m_bProcedureTakesTask = false;
    CString m_strSelectionFunctionBody;    // empty on SQLite
    CString m_strSelectionFunctionCreate;
    bool m_bSelectionFunctionReady = false;
    CContactListField m_fieldTimeZone;
    std::array<CADOCommand, kStatementCount> m_commands;
};
