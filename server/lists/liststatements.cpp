// The SQL a list's database object builds from the list's fields: the column lists of the contact reader,
// the conditions and expressions that depend on the phone and e-mail fields, and the statements the
// contact operations execute again and again with positional parameters, and the contact selection.
// Every name goes through the dialect's quoting (or the external source's); every value is a parameter.
// A statement that needs several (a write and the read of its result, an update or else an insert, the
// selection's candidates) runs as steps over one positional parameter list.
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connectstring.h"
#include "db/dialect.h"
#include "model/contacts/appointmentsettings.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcolumns.h"
#include "server/lists/listdue.h"

namespace {

const CDbDialect& DialectFor(const CString& strConnect)
{
    CString strFile;
    return CDbDialect::Get(IsSQLiteConnectString(strConnect, strFile) ? DbDialectKind::SQLite : DbDialectKind::PgSql);
}

// A statement under construction: "{name}" stands for the quoted name, "{T}" for the table, "{=part}" for
// one of the parts given.
class CSql {
public:
    using Parts = std::vector<std::pair<std::u16string_view, CString>>;
    CSql(const CDbDialect& dialect, const CString& strTable, const Parts* pParts = nullptr)
        : m_dialect(dialect), m_strTable(strTable), m_pParts(pParts)
    {
    }
    CString operator()(const char16_t* pszText) const
    {
        const std::u16string_view sv(pszText);
        std::u16string out;
        for (size_t i = 0; i < sv.size(); ++i) {
            if (sv[i] != u'{') {
                out += sv[i];
                continue;
            }
            const size_t nEnd = sv.find(u'}', i);
            const std::u16string_view name = sv.substr(i + 1, nEnd - i - 1);
            i = nEnd;
            if (name.starts_with(u'=')) {
                out += Part(name.substr(1)).str();
                continue;
            }
            const CString strName{std::u16string(name)};
            out += m_dialect.QuoteIdentifier(strName == CString(u"T") ? m_strTable : strName).str();
        }
        return CString(std::move(out));
    }

private:
    const CString& Part(std::u16string_view name) const
    {
        for (const auto& [partName, strPart] : *m_pParts)
            if (partName == name) return strPart;
        ASSERT(false);
        static const CString strNone;
        return strNone;
    }

    const CDbDialect& m_dialect;
    CString m_strTable;
    const Parts* m_pParts;
};

CString StatementOperation(const char16_t* pszStatement)
{
    CString str;
    str.Format(u"%s(%s)", u"CContactListDB::Initialize", pszStatement);
    return str;
}

}  // namespace

void CContactListDB::BuildFieldFragments(const CContactListBase* pList)
{
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    m_nExternalUniqueIdFieldIndex = m_nPhoneFieldIndex = m_nEmailFieldIndex = m_nCliFieldIndex = m_nTimeZoneFieldIndex = -1;
    m_vtTimeZoneField = 0;
    m_strFieldColumns.Empty();
    m_strQualifiedFieldColumns.Empty();
    m_strFieldUpdate.Empty();
    m_strPhonePresentCondition.Empty();
    m_strEmailPresentCondition.Empty();
    m_strCurrentPhoneExpression.Empty();
    m_strContactColumns.Empty();
    m_fieldTimeZone = CContactListField();
    m_arrFields.clear();
    m_strDynamicUpdate.Empty();
    m_strDynamicSelect.Empty();
    m_strExportUpdate.Empty();
    m_arrDynamicUpdateFields.clear();
    m_arrExportFields.clear();
    if (pList) pList->GetFields(m_arrFields, false);
    const bool bPathSet = pList && !pList->GetExternalDataPath().IsEmpty();
    // External fields that could not be read (or belong to an earlier list) give no external texts.
    const std::vector<CContactListField> noFields;
    const std::vector<CContactListField>& arrExternal = m_bExternalFieldsLoaded ? m_arrExternalFields : noFields;
    // A list that is gone has neither a table name nor fields.
    const CString strTable = m_strListTableName.IsEmpty() ? CString() : dialect.QuoteIdentifier(m_strListTableName);
    auto present = [&](const CString& strColumn) {
        return CString(u" OR COALESCE(LENGTH(RTRIM(CAST(") + strColumn + u" AS TEXT))),0)>0";
    };
    for (size_t i = 0; i < m_arrFields.size(); ++i) {
        const CContactListField& field = m_arrFields[i];
        const CString strName = dialect.QuoteIdentifier(field.GetName());
        // A field may be called like the key column: it is read under another name.
        const CString strColumn = field.GetName().CompareNoCase(u"TevInterview") == 0
                                      ? strName + u" AS " + dialect.QuoteIdentifier(CString(u"TevInterview_RENAMED_BY_QEL_FOR_SAFETY"))
                                      : strName;
        m_strFieldColumns += CString(u",") + strColumn;
        m_strQualifiedFieldColumns += CString(u",") + strTable + u"." + strColumn;
        if (!field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID))
            m_strFieldUpdate += CString(u",") + strName + u"=COALESCE(?," + strName + u")";
        for (const CContactListField& external : arrExternal) {
            if (external.GetName().CompareNoCase(field.GetName()) != 0) continue;
            const CString strExternal = QuoteExternalName(m_nExternalDatabaseType, bPathSet, field.GetColumnName(bPathSet));
            if (field.IsDynamic()) {
                m_strDynamicUpdate += strName + u"=COALESCE(?," + strName + u"),";
                m_arrDynamicUpdateFields.push_back(field);
                m_strDynamicSelect += strExternal + u",";
            }
            if (field.IsExported()) {
                // The flag chooses between the value and the column's own: file and spreadsheet sources
                // would store a NULL otherwise.
                if (m_nExternalDatabaseType == 1 || m_nExternalDatabaseType == 2)
                    m_strExportUpdate += strExternal + u"=IIF(?,?," + strExternal + u"),";
                else if (m_nExternalDatabaseType == 3)
                    m_strExportUpdate += strExternal + u"=IFNULL(?," + strExternal + u"),";
                else
                    m_strExportUpdate += strExternal + u"=COALESCE(?," + strExternal + u"),";
                m_arrExportFields.push_back(external);
            }
        }
        const INT_PTR n = static_cast<INT_PTR>(i);
        if (field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID)) m_nExternalUniqueIdFieldIndex = n;
        if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER)) m_nPhoneFieldIndex = n;
        if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS)) m_nEmailFieldIndex = n;
        if (field.HasRole(CContactListField::ROLE_CLI)) m_nCliFieldIndex = n;
        if (field.HasRole(CContactListField::ROLE_TIMEZONE)) {
            m_nTimeZoneFieldIndex = n;
            m_vtTimeZoneField = field.GetVariantType();
        }
        if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER) ||
            field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER))
            m_strPhonePresentCondition += present(strName);
        if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS))
            m_strEmailPresentCondition += present(strTable + u"." + strName);
    }
    for (CString* pstr : {&m_strExportUpdate, &m_strDynamicSelect}) pstr->TrimRight(u',');
    for (CString* pstr : {&m_strPhonePresentCondition, &m_strEmailPresentCondition})
        *pstr = pstr->IsEmpty() ? CString(u"(1=0)") : CString(u"(") + pstr->Mid(4) + u")";

    if (pList && pList->HasPhoneNumberField()) {
        const CString strMain = dialect.QuoteIdentifier(pList->GetPhoneNumberField(0).GetName());
        const std::vector<INT_PTR>& arrAdditional = pList->GetAdditionalPhoneNumberFields();
        if (arrAdditional.empty()) {
            m_strCurrentPhoneExpression = strMain;
        } else {
            CString str = CString(u"(CASE ") + dialect.QuoteIdentifier(CString(u"TevDerivation"));
            for (INT_PTR n = 0; n <= static_cast<INT_PTR>(arrAdditional.size()); ++n) {
                CString strWhen;
                strWhen.Format(u" WHEN %ld THEN ", static_cast<LONG>(n));
                str += strWhen + dialect.QuoteIdentifier(pList->GetPhoneNumberField(n).GetName());
            }
            m_strCurrentPhoneExpression = str + u" ELSE " + strMain + u" END)";
        }
    }
    if (pList && !pList->IsDoNotContactList()) {
        for (const char16_t* psz : listcolumns::ContactColumns())
            m_strContactColumns += (m_strContactColumns.IsEmpty() ? CString() : CString(u",")) +
                                   dialect.QuoteIdentifier(CString(psz));
    }
    if (pList) {
        const INT_PTR nZone = pList->FindFieldByRole(CContactListField::ROLE_TIMEZONE);
        if (nZone >= 0) m_fieldTimeZone = pList->GetField(nZone);
    }
}

void CContactListStatements::ClearStatements()
{
    for (CADOCommand& cmd : m_commands) cmd.SetCommand(CString(), false);
    m_cmdSelection.SetCommand(CString(), false);
    m_cmdDueSweepNeeded.SetCommand(CString(), false);
    m_cmdDueSweep.SetCommand(CString(), false);
}

namespace {

// The tables a statement's {T} names.
enum class ETable { List, Call, Mail, External };

// A parameter as the table declares it: one of the given type, or the ones the list's fields give.
enum class EParam {
    Input,
    Output,
    Fields,         // the list's fields but the external id, as the list table stores them
    Ids,            // a packed set of contact ids and its count
    CallValues,     // a call row's columns in the order of {=callColumns}
    DynamicFields,  // the dynamic fields of the list table's update
    ZoneField,      // the time-zone field, when the list has one
    ExportFields,   // the exported fields of the source's update, each after its flag where the source needs one
    ExternalId,     // the external id as the source stores it
};
struct SParam {
    EParam eKind;
    ado::DataTypeEnum eType = ado::adEmpty;
    LONG nSize = -1;
};
constexpr SParam pInt{EParam::Input, ado::adInteger}, pSmall{EParam::Input, ado::adSmallInt}, pBool{EParam::Input, ado::adBoolean},
    pDouble{EParam::Input, ado::adDouble}, pTime{EParam::Input, ado::adDBTimeStamp}, pGuid{EParam::Input, ado::adGUID},
    pCategory{EParam::Input, ado::adVarBinary, 128}, pText255{EParam::Input, ado::adVarWChar, 255},
    pText1024{EParam::Input, ado::adVarWChar, 1024}, outInt{EParam::Output, ado::adInteger}, outBool{EParam::Output, ado::adBoolean},
    outDouble{EParam::Output, ado::adDouble}, outCategory{EParam::Output, ado::adVarBinary, 128}, pFields{EParam::Fields},
    pIds{EParam::Ids}, pCallValues{EParam::CallValues}, pDynamicFields{EParam::DynamicFields},
    pZoneField{EParam::ZoneField}, pExportFields{EParam::ExportFields}, pExternalId{EParam::ExternalId};

// One of several statements over one positional parameter list.
struct SStepRow {
    ETable eTable;
    const char16_t* pszText;
    std::vector<SHORT> params;
    CADOCommand::EStepKind eKind;
};

enum class EWhen { Always, DynamicFields, Exporting };

// A prepared statement: its slot, its name in error reports, its table, its time-out (bLong: the setting of
// large queries), when a list has it, its text or its steps, and its parameters. A text's "{name}" is the
// quoted name, "{T}" the table, "{=part}" one of the parts the list's fields and the dialect give.
struct SStatementRow {
    CContactListDB::EStatement eSlot;
    const char16_t* pszName;
    ETable eTable;
    bool bLong;
    EWhen eWhen;
    const char16_t* pszText;
    std::vector<SStepRow> steps;
    std::vector<SParam> params;
};

using E = CContactListDB::EStatement;
using K = CADOCommand::EStepKind;

// The call history of the contact's current recovery cycle, as the call writes return it.
constexpr const char16_t* kHistory =
    u"SELECT {TevTimeUTC},{TevUTCOffsetAgent},{TevUTCOffsetRespondent},{TevShift},{TevState},{TevSubState},"
    u"{AgentID},{CallID},{TevTelephone},{TevDerivation} FROM {T} WHERE {TevInterview}=? AND "
    u"(({TevLastRecoverUTC} IS NULL AND ?=1) OR {TevLastRecoverUTC}=?) ORDER BY {TevTimeUTC}";

// In the order they are prepared; a statement that fails to prepare ends the preparation.
const std::vector<SStatementRow>& StatementRows()
{
    static const std::vector<SStatementRow> rows{
        {E::stmtGetContact, u"GetContact", ETable::List, false, EWhen::Always,
         u"SELECT {=contactColumns}{=fieldColumns} FROM {T} WHERE {TevInterview}=? LIMIT 1", {}, {pInt}},
        {E::stmtUpdateDynamicFields, u"UpdateDynamicFields", ETable::List, false, EWhen::DynamicFields,
         u"UPDATE {T} SET {=dynamicUpdate}{TevQuotaCategory}=?,{TevSkillCategory}=? WHERE {TevInterview}=?", {},
         {pDynamicFields, pCategory, pCategory, pInt}},
        {E::stmtUpdateContact, u"UpdateContact", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevSurveyId}=?,{TevSurveyPosition}=?,{TevSurveyInterviewId}=COALESCE(?,{TevSurveyInterviewId}),"
         u"{TevSurveyInterviewState}=COALESCE(?,{TevSurveyInterviewState}),{TevTaskInterviewGuid}=COALESCE(?,{TevTaskInterviewGuid}),"
         u"{TevAppManual}=?,{TevAppTimeUTC}=?,{TevAppImportance}=?,{TevAppMessage}=?,{TevAppAgentId}=?,"
         u"{TevAppForAgentOnly}=?,{TevCallNow}=?,{TevQuotaCategory}=COALESCE(?,{TevQuotaCategory}),"
         u"{TevSkillCategory}=COALESCE(?,{TevSkillCategory}),{TevInCall}=?,{TevQuotaReached}=?,"
         u"{TevLastTelephonyResponseUTC}=COALESCE(?,{TevLastTelephonyResponseUTC}),"
         u"{TevLastTelephonyResponseUTCOffsetAgent}=COALESCE(?,{TevLastTelephonyResponseUTCOffsetAgent}),"
         u"{TevLastTelephonyResponseUTCOffsetRespondent}=COALESCE(?,{TevLastTelephonyResponseUTCOffsetRespondent}),"
         u"{TevLastTelephonyShift}=COALESCE(?,{TevLastTelephonyShift}),"
         u"{TevLastTelephonyShiftPercentage}=COALESCE(?,{TevLastTelephonyShiftPercentage}),"
         u"{TevLastTelephonyResult}=COALESCE(?,{TevLastTelephonyResult}),"
         u"{TevLastTelephonySubResult}=COALESCE(?,{TevLastTelephonySubResult}),"
         u"{TevLastWebResponseUTC}=COALESCE(?,{TevLastWebResponseUTC}),"
         u"{TevLastWebResponseUTCOffsetRespondent}=COALESCE(?,{TevLastWebResponseUTCOffsetRespondent}),"
         u"{TevLastWebResult}=COALESCE(?,{TevLastWebResult}),{TevCallAcknowledgementMessage}=?{=fieldUpdate} "
         u"WHERE {TevInterview}=?",
         {},
         {pInt, pInt, pInt, pInt, pGuid, pBool, pTime, pInt, pText1024, pInt, pBool, pBool, pCategory, pCategory, pBool,
          pBool, pTime, pInt, pInt, pInt, pInt, pInt, pInt, pTime, pInt, pInt, pText1024, pFields, pInt}},
        {E::stmtUpdateContactAfterWriteCall, u"UpdateContactAfterWriteCall", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevMode}=?,{TevTimeZoneId}=?,{TevPriority}=?,{TevSurveyId}=?,{TevSurveyPosition}=?,"
         u"{TevSurveyInterviewId}=?,{TevSurveyInterviewState}=?,{TevTaskInterviewGuid}=?,{TevQuotaCategory}=?,"
         u"{TevSkillCategory}=?,{TevAppManual}=COALESCE(?,{TevAppManual}),{TevAppTimeUTC}=?,{TevAppImportance}=?,"
         u"{TevAppMessage}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=?,{TevCallNow}=?,{TevInCall}=COALESCE(?,{TevInCall}),"
         u"{TevLastTelephonyResponseUTC}=?,{TevLastTelephonyResponseUTCOffsetAgent}=?,"
         u"{TevLastTelephonyResponseUTCOffsetRespondent}=?,{TevLastTelephonyShift}=?,"
         u"{TevLastTelephonyShiftPercentage}=?,{TevLastTelephonyResult}=?,{TevLastTelephonySubResult}=?,"
         u"{TevDerivation}=?,{TevTimeAvailableUTC}=?,{TevShiftAvailable}=?,{TevIsOverCallback}=?,"
         u"{TevQuotaReached}=?,{TevCallCount}=?,{TevCallAcknowledgementMessage}=?,{TevCallbackMinutesSuspended}=?"
         u"{=fieldUpdate} WHERE {TevInterview}=?",
         {},
         {pInt, pInt, pDouble, pInt, pInt, pInt, pInt, pGuid, pCategory, pCategory, pBool, pTime, pInt, pText1024, pInt,
          pBool, pBool, pBool, pTime, pInt, pInt, pInt, pInt, pInt, pInt, pInt, pTime, pInt, pBool, pBool, pInt,
          pText1024, pInt, pFields, pInt}},
        // The call row is written unless a call of that id is stored already (id 0 always); the contact's
        // calls of its current recovery cycle come back.
        {E::stmtWriteCallGetHistory, u"WriteCallGetHistory", ETable::Call, false, EWhen::Always, nullptr,
         {{ETable::Call,
           u"INSERT INTO {T} ({=callColumns}) SELECT {=callValues} WHERE ?=0 OR NOT EXISTS (SELECT 1 FROM {T} WHERE {CallID}=?)",
           {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1}, K::stepQuiet},
          {ETable::Call, kHistory, {14, 15, 16}, K::stepResult}},
         {pInt, pInt, pCallValues, pInt, pBool, pTime}},
        // Updated by its call id, or written when no row has it.
        {E::stmtUpdateCallGetHistory, u"UpdateCallGetHistory", ETable::Call, false, EWhen::Always, nullptr,
         {{ETable::Call,
           u"UPDATE {T} SET {TevTimeUTC}=?,{TevUTCOffsetAgent}=?,{TevUTCOffsetRespondent}=?,{TevShift}=?,"
           u"{TevState}=?,{TevSubState}=?,{AgentID}=?,{TevTelephone}=?,{TevDerivation}=?,{TevLastRecoverUTC}=? "
           u"WHERE {CallID}=?",
           {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, K::stepQuiet},
          {ETable::Call,
           u"INSERT INTO {T} ({=callColumns}) SELECT {=callValues} WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE {CallID}=?)",
           {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 10}, K::stepQuiet},
          {ETable::Call, kHistory, {23, 24, 25}, K::stepResult}},
         {pTime, pInt, pInt, pInt, pSmall, pSmall, pInt, pText255, pInt, pTime, pInt, pCallValues, pInt, pBool, pTime}},
        // The external source's own statements, in its quoting.
        {E::stmtUpdateExportFields, u"UpdateExportFields", ETable::External, true, EWhen::Exporting,
         u"UPDATE {=externalTable} SET {=exportUpdate} WHERE {=exportKey}=?", {}, {pExportFields, pExternalId}},
        {E::stmtGetDynamicFields, u"GetDynamicFields", ETable::External, true, EWhen::DynamicFields,
         u"SELECT {=dynamicSelect} FROM {=externalTable} WHERE {=dynamicKey}=?", {}, {pExternalId}},
        {E::stmtUpdateCallNowCheck, u"UpdateCallNowCheck", ETable::List, false, EWhen::Always,
         u"SELECT COUNT(*) FROM {T} WHERE COALESCE({TevLastTelephonyResult},-1)<>0 AND "
         u"COALESCE({TevLastWebResult},-1)<>0 AND COALESCE({TevMode},0) IN (0,1) AND "
         u"COALESCE({TevDoNotCallListId},0)=0 AND{=ids}",
         {}, {pIds}},
        {E::stmtUpdateCallNow, u"UpdateCallNow", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevCallNow}=?,{TevTimeAvailableUTC}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=0,"
         u"{TevIsOverCallback}=? WHERE{=ids}",
         {}, {pBool, pTime, pInt, pBool, pIds}},
        {E::stmtUpdateRecover, u"UpdateRecover", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevLastRecoverUTC}=?,{TevMode}=NULL,{TevIsOverCallback}=NULL,{TevCallCount}=NULL,"
         u"{TevLastTelephonyResponseUTC}=NULL,{TevLastTelephonyResponseUTCOffsetAgent}=NULL,"
         u"{TevLastTelephonyResponseUTCOffsetRespondent}=NULL,{TevLastTelephonyShift}=NULL,"
         u"{TevLastTelephonyShiftPercentage}=NULL,{TevLastTelephonyResult}=NULL,{TevLastTelephonySubResult}=NULL,"
         u"{TevAppManual}=NULL,{TevAppTimeUTC}=NULL,{TevAppImportance}=NULL,{TevAppAgentId}=NULL,"
         u"{TevTimeAvailableUTC}=NULL,{TevShiftAvailable}=NULL,{TevDerivation}=NULL,{TevLastWebResponseUTC}=NULL,"
         u"{TevLastWebResponseUTCOffsetRespondent}=NULL,{TevLastWebResult}=NULL WHERE{=ids}",
         {}, {pTime, pIds}},
        {E::stmtUpdateSetPriority, u"UpdateSetPriority", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevPriority}=? WHERE{=ids}", {}, {pDouble, pIds}},
        // The time-zone field, when the list has one, takes the zone's value with the id.
        {E::stmtUpdateSetTimeZone, u"UpdateSetTimeZone", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevTimeZoneId}=?{=zoneField} WHERE{=ids}", {}, {pInt, pZoneField, pIds}},
        {E::stmtUpdateSetTimeZoneOnly, u"UpdateSetTimeZoneOnly", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevTimeZoneId}=? WHERE{=ids}", {}, {pInt, pIds}},
        {E::stmtGetCallHistory, u"GetCallHistory", ETable::Call, false, EWhen::Always,
         u"SELECT {TevTimeUTC},{TevShift},{TevState},{TevSubState},{AgentID},{CallID},{TevTelephone},"
         u"{TevDerivation},{TevLastRecoverUTC} FROM {T} WHERE {TevInterview}=?",
         {}, {pInt}},
        {E::stmtSetContactInCall, u"SetContactInCall", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevMode}=CASE WHEN ?=1 THEN 1 ELSE {TevMode} END,{TevInCall}=? WHERE {TevInterview}=?", {},
         {pBool, pBool, pInt}},
        // The importance, quota category and working priority come back as the row had them before the update.
        {E::stmtUpdateSetAppointment, u"UpdateSetAppointment", ETable::List, false, EWhen::Always, nullptr,
         {{ETable::List,
           u"SELECT {TevAppImportance},{TevQuotaCategory},{TevTelephonyWorkingPriority} FROM {T} WHERE "
           u"{TevInterview}=?{=telephonyMode}",
           {11}, K::stepOutputs},
          {ETable::List,
           u"UPDATE {T} SET {TevMode}=COALESCE(?,{TevMode}),{TevAppManual}=?,{TevAppTimeUTC}=?,{TevAppMessage}=?,"
           u"{TevAppImportance}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=?,{TevCallAcknowledgementMessage}=? "
           u"WHERE {TevInterview}=?{=telephonyMode}",
           {0, 1, 2, 3, 4, 5, 6, 7, 11}, K::stepCount}},
         {pInt, pBool, pTime, pText1024, pInt, pInt, pBool, pText1024, outInt, outCategory, outDouble, pInt}},
        {E::stmtUpdateSetAppointmentAgent, u"UpdateSetAppointmentAgent", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevAppAgentId}=? WHERE{=ids}", {}, {pInt, pIds}},
        // The web result and the interview id come back as the row had them before the update.
        {E::stmtUpdateLastWebResponse, u"UpdateLastWebResponse", ETable::List, false, EWhen::Always, nullptr,
         {{ETable::List, u"SELECT {TevLastWebResult},{TevSurveyInterviewId} FROM {T} WHERE {TevInterview}=?", {7},
           K::stepOutputs},
          {ETable::List,
           u"UPDATE {T} SET {TevMode}=?,{TevLastWebResponseUTC}=?,{TevLastWebResponseUTCOffsetRespondent}=?,"
           u"{TevLastWebResult}=COALESCE(?,{TevLastWebResult}),{TevSurveyId}=? WHERE {TevInterview}=?",
           {0, 1, 2, 3, 4, 7}, K::stepCount}},
         {pInt, pTime, pInt, pInt, pInt, outInt, outInt, pInt}},
        {E::stmtUpdateQuotaCategoryReached, u"UpdateQuotaCategoryReached", ETable::List, true, EWhen::Always,
         u"UPDATE {T} SET {TevQuotaReached}=? WHERE {TevQuotaCategory}=? AND ({TevQuotaReached} IS NULL OR "
         u"{TevQuotaReached}<>?)",
         {}, {pBool, pCategory, pBool}},
        // The output stays as the caller set it unless such a contact exists.
        {E::stmtHasContactsAvailableIgnoringQuota, u"HasContactsAvailableIgnoringQuota", ETable::List, false,
         EWhen::Always, nullptr,
         {{ETable::List,
           u"SELECT 1 FROM {T} WHERE ({TevCallNow}=1{=ignoreQuota}) AND {TevTelephonyWorkingPriority}>0 AND "
           u"({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<?) LIMIT 1",
           {1}, K::stepOutputs}},
         {outBool, pTime}},
        {E::stmtUpdateContactsResetInterview, u"UpdateContactsResetInterview", ETable::List, true, EWhen::Always,
         u"UPDATE {T} SET {TevSurveyId}=NULL,{TevSurveyPosition}=NULL,{TevSurveyInterviewId}=NULL,"
         u"{TevSurveyInterviewState}=NULL,{TevTaskInterviewGuid}=NULL WHERE{=ids}",
         {}, {pIds}},
        // The mail row of the contact's current cycle is updated, or written when there is none; a sent
        // mail (state 0) gives the contact the mode passed. The mail row counts, the mode does not.
        {E::stmtUpdateEmailInfo, u"UpdateEmailInfo", ETable::Mail, false, EWhen::Always, nullptr,
         {{ETable::Mail, u"UPDATE {T} SET {TevTimeUTC}=?,{TevEmail}=?,{TevState}=?,{LastReadTimeUTC}=NULL WHERE {=mailRow}",
           {0, 1, 2, 3, 4, 5, 6}, K::stepCount},
          {ETable::Mail,
           u"INSERT INTO {T} ({TevInterview},{TevType},{TevEmail},{TevTimeUTC},{TevState},{TevLastRecoverUTC},"
           u"{LastReadTimeUTC}) SELECT {=mailValues},NULL WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE {=mailRow})",
           {7, 8, 9, 10, 11, 12, 3, 4, 5, 6}, K::stepCount},
          {ETable::List, u"UPDATE {T} SET {TevMode}=COALESCE(?,{TevMode}) WHERE {TevInterview}=? AND ?=0", {14, 15, 13},
           K::stepQuiet}},
         {pTime, pText255, pInt, pInt, pInt, pInt, pTime, pInt, pInt, pText255, pTime, pInt, pTime, pInt, pInt, pInt}},
        {E::stmtUpdateTimeAvailableForNextShift, u"UpdateTimeAvailableForNextShift", ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevTimeAvailableUTC}={=shiftStartPlusShare} WHERE {TevShiftAvailable}=? AND "
         u"COALESCE({TevTimeZoneId},-1)=? AND {TevTimeAvailableUTC}<?",
         {}, {pDouble, pTime, pInt, pInt, pTime}},
        {E::stmtUpdateTimeAvailableForNextShiftForFreshContacts, u"UpdateTimeAvailableForNextShiftForFreshContacts",
         ETable::List, false, EWhen::Always,
         u"UPDATE {T} SET {TevTimeAvailableUTC}=CASE WHEN {TevAppManual}=1 THEN {TevAppTimeUTC} "
         u"ELSE ? END WHERE ({TevCallCount} IS NULL OR {TevCallCount} = 0) AND COALESCE({TevTimeZoneId},-1)=?",
         {}, {pTime, pInt}},
    };
    return rows;
}

}  // namespace

void CContactListDB::PrepareStatements()
{
    // What a failing preparation leaves unprepared must not keep the text of an earlier list.
    ClearStatements();
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const bool bFile = dialect.GetKind() == DbDialectKind::SQLite;
    const LONG nTimeout = CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT);
    const LONG nLongTimeout = CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT);
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    BuildSelectionFragments(pList.get());
    const char16_t* pszName = u"";
    try {
        const CSql q(dialect, m_strListTableName);
        const CSql qMail(dialect, m_strEmailTableName);
        // The call row's columns and their typed markers for the select list of an INSERT .. SELECT.
        CString strCallColumns, strCallValues;
        for (const listcolumns::SFixedColumn& c : listcolumns::CallColumns()) {
            const CString strSeparator = strCallColumns.IsEmpty() ? CString() : CString(u",");
            strCallColumns += strSeparator + dialect.QuoteIdentifier(CString(c.pszName));
            strCallValues += strSeparator + dialect.TypedParameter(c.eType == ado::adDBTimeStamp ? DbColumnType::DateTime
                                                                   : c.eType == ado::adVarWChar  ? DbColumnType::Text
                                                                                            : DbColumnType::Int);
        }
        CString strMailValues;
        for (DbColumnType e : {DbColumnType::Int, DbColumnType::Int, DbColumnType::Text, DbColumnType::DateTime,
                               DbColumnType::Int, DbColumnType::DateTime})
            strMailValues += (strMailValues.IsEmpty() ? CString() : CString(u",")) + dialect.TypedParameter(e);
        const bool bPathSet = pList && !pList->GetExternalDataPath().IsEmpty();
        auto external = [&](const CString& strName) { return QuoteExternalName(m_nExternalDatabaseType, bPathSet, strName); };
        CSql::Parts parts{
            {u"contactColumns", m_strContactColumns},
            {u"fieldColumns", m_strFieldColumns},
            {u"fieldUpdate", m_strFieldUpdate},
            {u"dynamicUpdate", m_strDynamicUpdate},
            {u"dynamicSelect", m_strDynamicSelect},
            {u"exportUpdate", m_strExportUpdate},
            {u"ignoreQuota", m_strIgnoreQuotaImportanceCondition},
            {u"ids", q(u" {TevInterview} IN (SELECT qel_id_at(?, {Number}) FROM {Numbers} WHERE {Number} <= ?)")},
            {u"zoneField", m_fieldTimeZone.IsDefined() ? u"," + dialect.QuoteIdentifier(m_fieldTimeZone.GetName()) + u"=?"
                                                       : CString()},
            {u"callColumns", strCallColumns},
            {u"callValues", strCallValues},
            {u"mailRow", qMail(u"{TevInterview}=? AND {TevType}=? AND ((?=1 AND {TevLastRecoverUTC} IS NULL) OR "
                               u"{TevLastRecoverUTC}=?)")},
            {u"mailValues", strMailValues},
            {u"telephonyMode", q(u" AND ({TevMode} IS NULL OR {TevMode}=0 OR {TevMode}=1)")},
            // The shift's start plus the contact's share of its minutes.
            {u"shiftStartPlusShare",
             dialect.DateAdd(CString(u"minute"),
                             dialect.TruncateToInt(dialect.TypedParameter(DbColumnType::Double) +
                                                   q(u" * {TevLastTelephonyShiftPercentage}")),
                             CString(u"?"))},
        };
        const bool bDynamic = pList && pList->IsUsingDynamicFields();
        const bool bExporting = pList && pList->IsExportingToExternalData();
        if (bDynamic || bExporting) {
            const CContactListField& id = pList->GetExternalUniqueIdField();
            parts.push_back({u"externalTable", external(pList->GetExternalDataTable())});
            parts.push_back({u"exportKey", external(bPathSet ? CString(u"TevExternalUniqueId") : id.GetName())});
            parts.push_back({u"dynamicKey", external(id.GetColumnName(pList->GetExternalDataType() == 1))});
        }
        const CSql qList(dialect, m_strListTableName, &parts), qCallParts(dialect, m_strCallTableName, &parts),
            qMailParts(dialect, m_strEmailTableName, &parts), qExternal(dialect, CString(), &parts);
        auto text = [&](ETable eTable, const char16_t* pszText) {
            return (eTable == ETable::Call ? qCallParts : eTable == ETable::Mail ? qMailParts
                                                      : eTable == ETable::External ? qExternal
                                                                                   : qList)(pszText);
        };
        // A value from the source or to it, as the source's type stores it.
        auto plainParameter = [&](CADOCommand& cmd, const CContactListField& field) {
            cmd.AddParameter(static_cast<ado::DataTypeEnum>(field.GetAdoType(m_nExternalDatabaseType != 2)), field.GetSize());
        };
        auto fieldParameter = [](CADOCommand& cmd, const CContactListField& field) {
            cmd.AddParameter(static_cast<ado::DataTypeEnum>(field.GetColumnAdoType(true)), field.GetColumnSize());
        };
        auto addParameter = [&](CADOCommand& cmd, const SParam& p) {
            switch (p.eKind) {
            case EParam::Input: cmd.AddParameter(p.eType, p.nSize); break;
            case EParam::Output: cmd.AddParameter(p.eType, p.nSize, ado::adParamOutput); break;
            case EParam::Fields:
                for (size_t i = 0; i < m_arrFields.size(); ++i)
                    if (static_cast<INT_PTR>(i) != m_nExternalUniqueIdFieldIndex) fieldParameter(cmd, m_arrFields[i]);
                break;
            case EParam::Ids:
                cmd.AddParameter(ado::adVarBinary, 2147483647);
                cmd.AddParameter(ado::adInteger, -1);
                break;
            case EParam::CallValues:
                for (const listcolumns::SFixedColumn& c : listcolumns::CallColumns()) cmd.AddParameter(c.eType, c.nSize);
                break;
            case EParam::DynamicFields:
                for (const CContactListField& field : m_arrDynamicUpdateFields) fieldParameter(cmd, field);
                break;
            case EParam::ZoneField:
                if (m_fieldTimeZone.IsDefined()) fieldParameter(cmd, m_fieldTimeZone);
                break;
            case EParam::ExportFields:
                // File and spreadsheet sources take a flag before each value (see BuildFieldFragments).
                for (const CContactListField& field : m_arrExportFields) {
                    if (m_nExternalDatabaseType == 1 || m_nExternalDatabaseType == 2) cmd.AddParameter(ado::adInteger, -1);
                    plainParameter(cmd, field);
                }
                break;
            case EParam::ExternalId: plainParameter(cmd, pList->GetExternalUniqueIdField()); break;
            }
        };

        for (const SStatementRow& row : StatementRows()) {
            if ((row.eWhen == EWhen::DynamicFields && !bDynamic) || (row.eWhen == EWhen::Exporting && !bExporting)) continue;
            pszName = row.pszName;
            CADOCommand& cmd = m_commands[row.eSlot];
            // A list file as the source is a file database.
            const bool bAccess = row.eTable == ETable::External ? m_nExternalDatabaseType == 1 : bFile;
            if (row.steps.empty()) {
                cmd.SetCommand(text(row.eTable, row.pszText), bAccess);
            } else {
                std::vector<CADOCommand::SStep> steps;
                for (const SStepRow& step : row.steps) steps.push_back({text(step.eTable, step.pszText), step.params, step.eKind});
                cmd.SetSteps(std::move(steps), bAccess);
            }
            cmd.SetCommandTimeout(row.bLong ? nLongTimeout : nTimeout);
            for (const SParam& p : row.params) addParameter(cmd, p);
            // The selection reads the contact as the contact read does, and is prepared right after it.
            if (row.eSlot == stmtGetContact) PrepareSelectionCommand();
        }
    } catch (const _com_error& e) {
        ReportComError(StatementOperation(pszName), e);
    } catch (const CDBException& e) {
        ReportDatabaseError(StatementOperation(pszName), e.m_strError);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, StatementOperation(pszName));
    }
}

namespace {

// The selection's inputs by name, at their positions among the command's parameters.
constexpr const char16_t* kSelectionInputs[] = {u"now",  u"aq_len", u"aq",       u"aq_nr",    u"bq_len", u"bq",
                                                u"bq_nr", u"s_len", u"s",        u"s_nr",     u"inin",   u"inin_nr",
                                                u"noskills", u"agent", u"firstunused", u"task"};

// Their types in the list's selection function.
constexpr const char16_t* kSelectionInputTypes[] = {u"timestamp", u"integer", u"bytea",   u"integer", u"integer", u"bytea",
                                                    u"integer",   u"integer", u"bytea",   u"integer", u"bytea",   u"bigint",
                                                    u"integer",   u"integer", u"integer", u"integer"};
static_assert(std::size(kSelectionInputTypes) == std::size(kSelectionInputs));

// Calls fn(out, input index) for each @name outside quoted names and literals, which writes what stands in
// its place; the rest of the text is copied. No field's name can take an input's place.
// Names outside the selection's inputs follow them, in the order of pExtra.
template <class Fn>
CString ReplaceInputs(const CString& strText, Fn fn, const std::vector<const char16_t*>* pExtra = nullptr)
{
    const std::u16string_view sv = strText.view();
    std::u16string out;
    char16_t chQuote = 0;
    for (size_t i = 0; i < sv.size(); ++i) {
        const char16_t ch = sv[i];
        if (chQuote) {
            if (ch == chQuote) chQuote = 0;
            out += ch;
            continue;
        }
        if (ch == u'"' || ch == u'\'') chQuote = ch;
        if (ch != u'@') {
            out += ch;
            continue;
        }
        size_t nEnd = i + 1;
        auto isNameChar = [](char16_t c) { return c < 128 && (std::isalnum(static_cast<unsigned char>(c)) || c == u'_'); };
        while (nEnd < sv.size() && isNameChar(sv[nEnd])) ++nEnd;
        const std::u16string_view name = sv.substr(i + 1, nEnd - i - 1);
        SHORT nIndex = -1;
        for (size_t k = 0; k < std::size(kSelectionInputs); ++k)
            if (name == kSelectionInputs[k]) nIndex = static_cast<SHORT>(k);
        for (size_t k = 0; pExtra && k < pExtra->size(); ++k)
            if (name == (*pExtra)[k]) nIndex = static_cast<SHORT>(std::size(kSelectionInputs) + k);
        ASSERT(nIndex >= 0);
        fn(out, nIndex);
        i = nEnd - 1;
    }
    return CString(std::move(out));
}

// Each @name becomes a marker, and the step notes the input it takes, so that the statement keeps its
// inputs' names.
CADOCommand::SStep NamedInputs(const CString& strText, CADOCommand::EStepKind eKind,
                               const std::vector<const char16_t*>* pExtra = nullptr)
{
    CADOCommand::SStep step;
    step.eKind = eKind;
    step.strText = ReplaceInputs(
        strText,
        [&](std::u16string& out, SHORT nIndex) {
            out += u'?';
            step.params.push_back(nIndex);
        },
        pExtra);
    return step;
}

// Inside the selection function each @name is its argument.
CString FunctionInputs(const CString& strText)
{
    return ReplaceInputs(strText, [](std::u16string& out, SHORT nIndex) {
        out += u"qel_p_";
        out += kSelectionInputs[nIndex];
    });
}

template <class Q>
CString SetMembership(const Q& q, const char16_t* pszColumn, const char16_t* pszSet, bool bIn)
{
    CString str;
    str.Format(u"%s %s (SELECT qel_bytes_at(@%s,@%s_len,%s) FROM %s WHERE %s<=@%s_nr)", q(pszColumn).GetString(),
               bIn ? u"IN" : u"NOT IN", pszSet, pszSet, q(u"{Number}").GetString(), q(u"{Numbers}").GetString(),
               q(u"{Number}").GetString(), pszSet);
    return str;
}

CString SelectionFunctionName(const CDbDialect& dialect, const CString& strTable)
{
    return dialect.QuoteIdentifier(strTable + u"_Select");
}

}  // namespace

void CContactListDB::BuildSelectionFragments(const CContactListBase* pList)
{
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const CSql q(dialect, m_strListTableName);
    std::shared_ptr<const CAppointmentSettings> pSettings;
    if (pList) pList->GetAppointmentSettings(pSettings);
    const CAppointmentSettings defaults;
    const CAppointmentSettings& settings = pSettings ? *pSettings : defaults;

    m_strIgnoreQuotaImportanceCondition.Empty();
    if (settings.GetIgnoreQuotaImportanceMin() >= 0)
        m_strIgnoreQuotaImportanceCondition.Format(u" OR %s>=%d", q(u"{TevAppImportance}").GetString(),
                                                   static_cast<int>(settings.GetIgnoreQuotaImportanceMin()));
    m_strIgnoreSkillsPrefix = settings.GetIgnoreSkillsOnCallback() ? q(u"{TevAppImportance}>=0 OR") : CString();

    // An appointment that is not call-now goes to other agents M minutes past its time, or by the call-back
    // type when its agent is not working for this task (1), not logged on (2), or at once (3); only when it
    // is not reserved for its agent alone.
    const int nType = settings.GetCallbackType();
    const bool bReleaseTime = settings.GetReleaseTime().GetStatus() == COleDateTimeSpan::valid;
    const CString strNotCallNow = q(u"({TevCallNow} IS NULL OR {TevCallNow}<>1)");
    CString strOverdue;
    strOverdue.Format(u"(%s>%ld)",
                      dialect.DateDiff(CString(u"minute"), q(u"{TevTimeAvailableUTC}"), CString(u"@now")).GetString(),
                      static_cast<LONG>(settings.GetReleaseTime().GetTotalMinutes()));
    const CString strNotForAgentOnly = q(u"({TevAppForAgentOnly} IS NULL OR {TevAppForAgentOnly}<>1)");
    CString strAgentAway;
    if (nType == 1)
        strAgentAway = u"(" + strNotForAgentOnly +
                       q(u" AND COALESCE((SELECT {OutboundTaskId} FROM {AgentsLoggedOn} WHERE {AgentId}={TevAppAgentId}),-1)"
                         u"<>@task)");
    else if (nType == 2)
        strAgentAway = u"(" + strNotForAgentOnly + q(u" AND {TevAppAgentId} NOT IN (SELECT {AgentId} FROM {AgentsLoggedOn}))");
    else if (nType == 3)
        strAgentAway = strNotForAgentOnly;
    m_strReleaseCondition.Empty();
    if (nType == 0 && bReleaseTime)
        m_strReleaseCondition = u"(" + strNotCallNow + u" AND " + strOverdue + u")";
    else if (!strAgentAway.IsEmpty())
        m_strReleaseCondition = u"(" + strNotCallNow + u" AND " +
                                (bReleaseTime ? u"(" + strOverdue + u" OR " + strAgentAway + u")" : strAgentAway) + u")";
    m_bProcedureTakesTask = nType == 1;
    m_strAppointmentAgentCondition = q(u"AND (({TevAppAgentId} IS NULL OR {TevAppAgentId}<=0) OR ({TevAppAgentId}=@agent)") +
                                     (m_strReleaseCondition.IsEmpty() ? CString() : u" OR " + m_strReleaseCondition) + u")";
}

CString CContactListDB::SelectionFilter(int nCandidate, bool bFunction) const
{
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const CSql q(dialect, m_strListTableName);
    // Membership in one of the input sets: a subquery over the packed bytes in a statement, the array the
    // function unpacked once at its start.
    auto in = [&](const char16_t* pszColumn, const char16_t* pszSet, bool bIn) {
        if (bFunction) return q(pszColumn) + (bIn ? u"=ANY(qel_v_" : u"<>ALL(qel_v_") + pszSet + u")";
        return SetMembership(q, pszColumn, pszSet, bIn);
    };
    CString strFilter;
    if (nCandidate == 1)
        strFilter = q(u"({TevCallNow}=1 OR ({TevAppImportance}>=0 AND (({TevQuotaReached}=0 AND ") +
                    in(u"{TevQuotaCategory}", u"bq", false) + u")" + m_strIgnoreQuotaImportanceCondition + u")))";
    else
        strFilter = u"(" + in(u"{TevQuotaCategory}", u"aq", true) + u")";
    strFilter += u" AND (" + m_strIgnoreSkillsPrefix + u" @noskills=1 OR " + in(u"{TevSkillCategory}", u"s", true) + u")";
    strFilter += q(u" AND ({TevMode} IS NULL OR {TevMode} IN (0,1))"
                   u" AND ({TevLastTelephonyResult} IS NULL OR {TevLastTelephonyResult}<>0)"
                   u" AND ({TevLastWebResult} IS NULL OR {TevLastWebResult}<>0)");
    strFilter += nCandidate == 1 ? q(u" AND ({TevIsOverCallback} IS NULL OR {TevIsOverCallback}=0)")
                                 : q(u" AND ({TevIsOverCallback} IS NULL OR {TevIsOverCallback}=0 OR (({TevIsOverCallback}=1) AND "
                                     u"({TevCallCount} IS NULL OR {TevCallCount}=0)))");
    strFilter += q(u" AND ({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<=@now)"
                   u" AND ({TevTelephonyWorkingPriority}>0)"
                   u" AND ({TevInCall} IS NULL OR {TevInCall}=0) AND (");
    strFilter += bFunction ? q(u"{TevInterview}<>ALL(qel_v_inin)")
                           : q(u"{TevInterview} NOT IN (SELECT qel_id_at(@inin,{Number}) FROM {Numbers} WHERE {Number}<=@inin_nr)");
    strFilter += u")";
    if (nCandidate == 3) strFilter += q(u" AND ({TevCallCount} IS NULL OR {TevCallCount}=0) AND @firstunused=1");
    return strFilter + u" " + m_strAppointmentAgentCondition;
}

// The list's selection function on PostgreSQL: the probes of each candidate as statements of their own,
// each planned once for the session (the function asks for generic plans: planning the custom plan of every
// run cost more than the run), and the candidates weighed as the statement weighs them. The due probes read
// their partial indexes from the top, whose order no plan can do without. The other two run only when the
// ends of the not-due index show rows for them, as dynamic statements planned with the run's time, whose
// rows a generic plan would misjudge; they sort by an expression that no index gives, so that no plan walks
// the priority order looking for their few rows.
CString CContactListDB::SelectionFunctionText() const
{
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const CSql q(dialect, m_strListTableName);
    const CString strSelect = q(u"SELECT {TevInterview},{TevTelephonyWorkingPriority} FROM {T} WHERE ");
    const CString strOrder = q(u" ORDER BY {TevTelephonyWorkingPriority} DESC,{TevInterview} LIMIT 1");
    const CString strLooseOrder = q(u" ORDER BY -{TevTelephonyWorkingPriority},{TevInterview}+0 LIMIT 1");
    const CString strNotDue = listdue::NotDueTerms(dialect);
    const CString strDue = listdue::DueTerms(dialect);
    // A statement run as dynamic SQL is planned with the values of its run: the inputs become markers in
    // the order of the function's arguments, the unpacked sets follow them.
    const char16_t* const arrSets[] = {u"qel_v_inin", u"qel_v_aq", u"qel_v_bq", u"qel_v_s"};
    auto dynamic = [&](const CString& strStatement) {
        CString strText = ReplaceInputs(strStatement, [](std::u16string& out, SHORT nIndex) {
            out += u'$';
            out += CString::FromUtf8(std::to_string(nIndex + 1)).str();
        });
        CString strUsing;
        for (const char16_t* pszInput : kSelectionInputs) strUsing += CString(u",qel_p_") + pszInput;
        for (size_t k = 0; k < std::size(arrSets); ++k) {
            strText.Replace(arrSets[k],
                            (u"$" + CString::FromUtf8(std::to_string(std::size(kSelectionInputs) + k + 1))).GetString());
            strUsing += CString(u",") + arrSets[k];
        }
        return u"EXECUTE $qel_d$" + strText + u"$qel_d$ INTO qel_pi,qel_pw USING " + strUsing.Mid(1) + u";";
    };
    // The input sets unpacked once, and whether the ends of the not-due index show rows whose time has come
    // or that have no time, in one statement: each statement of the function costs its own start.
    auto unpack = [&](const char16_t* pszSet) {
        CString str;
        str.Format(u"ARRAY(SELECT qel_bytes_at(@%s,@%s_len,%s) FROM %s WHERE %s<=@%s_nr),", pszSet, pszSet,
                   q(u"{Number}").GetString(), q(u"{Numbers}").GetString(), q(u"{Number}").GetString(), pszSet);
        return str;
    };
    CString strBody = u"\n#variable_conflict use_variable\nDECLARE\n"
                      u" qel_v_aq bytea[]; qel_v_bq bytea[]; qel_v_s bytea[]; qel_v_inin integer[];\n"
                      u" qel_come boolean; qel_unset boolean;\n"
                      u" qel_i1 integer; qel_w1 double precision; qel_i2 integer; qel_w2 double precision;\n"
                      u" qel_i3 integer; qel_w3 double precision; qel_pi integer; qel_pw double precision;\n"
                      u"BEGIN\n SELECT " +
                      unpack(u"aq") + unpack(u"bq") + unpack(u"s") +
                      q(u"ARRAY(SELECT qel_id_at(@inin,{Number}) FROM {Numbers} WHERE {Number}<=@inin_nr),") +
                      q(u"(SELECT {TevTimeAvailableUTC}<=@now FROM {T} WHERE ") + strNotDue +
                      q(u" ORDER BY {TevTimeAvailableUTC} LIMIT 1),(SELECT {TevTimeAvailableUTC} IS NULL FROM {T} WHERE ") +
                      strNotDue + q(u" ORDER BY {TevTimeAvailableUTC} DESC LIMIT 1)") +
                      u" INTO qel_v_aq,qel_v_bq,qel_v_s,qel_v_inin,qel_come,qel_unset;\n";
    for (int n = 1; n <= 3; ++n) {
        const CString strFilter = u" AND (" + SelectionFilter(n, true) + u")";
        CString strI, strW;
        strI.Format(u"qel_i%d", n);
        strW.Format(u"qel_w%d", n);
        const CString strInto = u" INTO " + strI + u"," + strW + u";\n";
        if (n == 3)
            strBody += u" IF @firstunused=1 AND qel_w2 IS NOT NULL AND qel_w2<10000 AND (qel_w1 IS NULL OR qel_w1<10000) THEN\n";
        if (n == 1) {
            strBody += u" " + strSelect + strDue + u" AND " + listdue::AppointmentTerm(dialect) + strFilter + strOrder + strInto;
        } else {
            // The first of each allowed category, then the best of those.
            strBody += q(u" SELECT qel_t.{TevInterview},qel_t.{TevTelephonyWorkingPriority} FROM unnest(qel_v_aq) AS qel_c(qel_cat) "
                         u"CROSS JOIN LATERAL (") +
                       strSelect + strDue + (n == 3 ? u" AND " + listdue::UnusedTerm(dialect) : CString()) + u" AND " +
                       q(u"{TevQuotaCategory}") + u"=qel_c.qel_cat" + strFilter + strOrder +
                       q(u") AS qel_t ORDER BY qel_t.{TevTelephonyWorkingPriority} DESC,qel_t.{TevInterview} LIMIT 1") + strInto;
        }
        const CString strMerge = u" IF qel_pi IS NOT NULL AND (" + strI + u" IS NULL OR qel_pw>" + strW + u" OR (qel_pw=" + strW +
                                 u" AND qel_pi<" + strI + u")) THEN " + strI + u":=qel_pi; " + strW + u":=qel_pw; END IF;\n";
        strBody += u" IF qel_come THEN " + dynamic(strSelect + strNotDue + q(u" AND {TevTimeAvailableUTC}<=@now") + strFilter +
                                                    strLooseOrder) +
                   u"\n" + strMerge + u" END IF;\n";
        strBody += u" IF qel_unset THEN " + dynamic(strSelect + strNotDue + q(u" AND {TevTimeAvailableUTC} IS NULL") + strFilter +
                                                     strLooseOrder) +
                   u"\n" + strMerge + u" END IF;\n";
        if (n == 3) strBody += u" IF qel_i3 IS NOT NULL THEN qel_i2:=qel_i3; qel_w2:=qel_w3+5000; END IF;\n END IF;\n";
    }
    strBody += u" IF qel_w1 IS NOT NULL AND (qel_w2 IS NULL OR qel_w1>qel_w2) THEN qel_id:=qel_i1; qel_wp:=qel_w1;\n"
               u" ELSE qel_id:=qel_i2; qel_wp:=qel_w2; END IF;\n"
               u" IF qel_id IS NOT NULL THEN RETURN NEXT; END IF;\nEND\n";
    return FunctionInputs(strBody);
}

void CContactListDB::AddSelectionParameters(CADOCommand& cmd, bool bTask)
{
    cmd.AddParameter(ado::adDBTimeStamp, -1);
    for (int n = 0; n < 3; ++n) {
        cmd.AddParameter(ado::adInteger, -1);
        cmd.AddParameter(ado::adVarBinary, 2147483647);
        cmd.AddParameter(ado::adInteger, -1);
    }
    cmd.AddParameter(ado::adVarBinary, 2147483647);
    cmd.AddParameter(ado::adInteger, -1);
    cmd.AddParameter(ado::adBoolean, -1);
    cmd.AddParameter(ado::adInteger, -1);
    cmd.AddParameter(ado::adInteger, -1);
    if (bTask) cmd.AddParameter(ado::adInteger, -1);
}

CString CContactListDB::SelectionSetMember(const char16_t* pszColumn, const char16_t* pszSet) const
{
    return SetMembership(CSql(DialectFor(m_strConnectionString), m_strListTableName), pszColumn, pszSet, true);
}

void CContactListDB::BindSelectionInputs(CADOCommand& cmd, const CString& strText, const COleDateTime& odtNow,
                                         const COleDateTime& odtFrom, const std::vector<CContactCategory>& arrSkills,
                                         LONG nAgentId, LONG nTaskId) const
{
    const bool bFile = DialectFor(m_strConnectionString).GetKind() == DbDialectKind::SQLite;
    static const std::vector<const char16_t*> s_extra = {u"from"};
    cmd.SetSteps({NamedInputs(strText, CADOCommand::stepResult, &s_extra)}, bFile);
    cmd.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
    AddSelectionParameters(cmd, true);
    cmd.AddParameter(ado::adDBTimeStamp, -1);
    SHORT n = 0;
    cmd.SetParameterDateTime(n++, odtNow);
    BindCategorySet(cmd, n, nullptr);
    BindCategorySet(cmd, n, nullptr);
    BindCategorySet(cmd, n, &arrSkills);
    cmd.SetParameterList(n++, std::vector<LONG>());
    cmd.SetParameterInt64(n++, 0);
    cmd.SetParameterBool(n++, nAgentId <= 0);
    cmd.SetParameterLong(n++, nAgentId);
    cmd.SetParameterLong(n++, 0);
    cmd.SetParameterLong(n++, nTaskId);
    cmd.SetParameterDateTime(n++, odtFrom);
}

void CContactListDB::PrepareSelectionCommand()
{
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const CSql q(dialect, m_strListTableName);
    const bool bFile = dialect.GetKind() == DbDialectKind::SQLite;
    // Each candidate (appointments and call-now contacts; regular contacts within quota and skills;
    // never-called regular contacts, looked for only when unused contacts are preferred) is the best of
    // three probes: the due contacts in priority order (appointments and call-now contacts from an index of
    // their own, regular and never-called contacts per allowed quota category), the contacts whose time has
    // come since their flag was last set, by time, and those without a time whose flag is unset. Each probe
    // reads its index from the top and stops at its first row.
    auto candidate = [&](int n) {
        const CString strFilter = SelectionFilter(n, false);
        const CString strOrder = q(u" ORDER BY {TevTelephonyWorkingPriority} DESC,{TevInterview} LIMIT 1");
        auto probe = [&](const char16_t* pszIndex, const CString& strTerms) {
            return q(u"SELECT * FROM (SELECT {TevInterview} AS qel_id,{TevTelephonyWorkingPriority} AS qel_wp FROM {T}") +
                   listdue::IndexHint(dialect, m_strListTableName, pszIndex) + u" WHERE " + strTerms + u" AND (" + strFilter +
                   u")" + strOrder + u")";
        };
        // Regular contacts: the first of each allowed category, then the best of those.
        auto probeByCategory = [&](const char16_t* pszIndex, const CString& strTerms) {
            return u"SELECT * FROM (SELECT qel_t." + q(u"{TevInterview}") + u" AS qel_id,qel_t." +
                   q(u"{TevTelephonyWorkingPriority}") + q(u" AS qel_wp FROM (SELECT (SELECT {TevInterview} FROM {T}") +
                   listdue::IndexHint(dialect, m_strListTableName, pszIndex) + u" WHERE " + strTerms + u" AND " +
                   q(u"{TevQuotaCategory}") + u"=qel_cats.qel_cat AND (" + strFilter + u")" + strOrder +
                   q(u") AS qel_pick FROM (SELECT qel_bytes_at(@aq,@aq_len,{Number}) AS qel_cat FROM {Numbers} WHERE "
                     u"{Number}<=@aq_nr) AS qel_cats) AS qel_picks JOIN {T} AS qel_t ON qel_t.{TevInterview}=qel_picks.qel_pick "
                     u"ORDER BY qel_wp DESC,qel_id LIMIT 1)");
        };
        const CString strDue = listdue::DueTerms(dialect);
        CString strDueProbe;
        if (n == 1)
            strDueProbe = probe(listdue::kDueAppointmentsByPriority, strDue + u" AND " + listdue::AppointmentTerm(dialect));
        else if (n == 2)
            strDueProbe = probeByCategory(listdue::kDueByCategory, strDue);
        else
            strDueProbe = probeByCategory(listdue::kDueUnusedByCategory, strDue + u" AND " + listdue::UnusedTerm(dialect));
        const CString strNotDue = listdue::NotDueTerms(dialect) + q(u" AND {TevTimeAvailableUTC}");
        return u"SELECT qel_id,qel_wp FROM (" + strDueProbe + u" AS qel_due UNION ALL " +
               probe(listdue::kNotDueByTime, strNotDue + u"<=@now") + u" AS qel_come UNION ALL " +
               probe(listdue::kNotDueByTime, strNotDue + u" IS NULL") +
               u" AS qel_unset) AS qel_probes ORDER BY qel_wp DESC,qel_id LIMIT 1";
    };
    // The chosen row with the priority it won with (a never-called contact's raised by 5000) in place of
    // its stored one, and whether its appointment was released; without a contact the one column 0.
    const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
    CString strColumns;
    for (const char16_t* psz : listcolumns::ContactColumns())
        strColumns += u"," + (CString(psz) == u"TevTelephonyWorkingPriority" ? CString(u"qel_pick.qel_wp")
                                                                               : strTable + u"." + dialect.QuoteIdentifier(CString(psz)));
    const CString strReleaseFlag =
        m_strReleaseCondition.IsEmpty() ? CString(u"0") : u"CASE WHEN " + m_strReleaseCondition + u" THEN 1 ELSE 0 END";
    CString strPick;
    m_strSelectionFunctionBody.Empty();
    m_strSelectionFunctionCreate.Empty();
    m_bSelectionFunctionReady = false;
    if (bFile) {
        const CString strUnused = u"@firstunused=1 AND w2 IS NOT NULL AND w2<10000 AND (w1 IS NULL OR w1<10000) AND w3 IS NOT NULL";
        const CString strFirstWins = u"w1 IS NOT NULL AND (w2 IS NULL OR w1>w2)";
        strPick = u"WITH c1 AS (" + candidate(1) + u"), c2 AS (" + candidate(2) + u"), c3 AS (" + candidate(3) + u"), " +
                  u"s1 AS (SELECT (SELECT qel_id FROM c1) AS i1,(SELECT qel_wp FROM c1) AS w1,(SELECT qel_id FROM c2) AS i2,"
                  u"(SELECT qel_wp FROM c2) AS w2,(SELECT qel_id FROM c3) AS i3,(SELECT qel_wp FROM c3) AS w3), " +
                  u"s2 AS (SELECT i1,w1,CASE WHEN " + strUnused + u" THEN i3 ELSE i2 END AS i2,CASE WHEN " + strUnused +
                  u" THEN w3+5000 ELSE w2 END AS w2 FROM s1), " + u"qel_pick AS (SELECT CASE WHEN " + strFirstWins +
                  u" THEN i1 ELSE i2 END AS qel_id,CASE WHEN " + strFirstWins + u" THEN w1 ELSE w2 END AS qel_wp FROM s2) ";
    } else {
        // PostgreSQL would plan the whole statement anew at every execution; the list's selection function
        // runs the probes as statements of their own, each planned once for the session.
        m_strSelectionFunctionBody = SelectionFunctionText();
        CString strArguments, strParameters;
        for (size_t k = 0; k < std::size(kSelectionInputs); ++k) {
            const bool bTask = CString(kSelectionInputs[k]) == u"task";
            strArguments += CString(k ? u"," : u"") +
                            (bTask && !m_bProcedureTakesTask ? CString(u"CAST(NULL AS integer)")
                                                             : u"CAST(@" + CString(kSelectionInputs[k]) + u" AS " +
                                                                   kSelectionInputTypes[k] + u")");
            strParameters += CString(k ? u"," : u"") + u"qel_p_" + kSelectionInputs[k] + u" " + kSelectionInputTypes[k];
        }
        // At most one row, read by its id: the planner must not expect many and scan the table for them.
        m_strSelectionFunctionCreate = u"CREATE OR REPLACE FUNCTION " + SelectionFunctionName(dialect, m_strListTableName) +
                                       u"(" + strParameters +
                                       u") RETURNS TABLE(qel_id integer,qel_wp double precision) LANGUAGE plpgsql STABLE "
                                       u"ROWS 1 SET plan_cache_mode TO force_generic_plan AS $qel$" +
                                       m_strSelectionFunctionBody + u"$qel$";
        strPick = u"WITH qel_pick AS (SELECT qel_id,qel_wp FROM " + SelectionFunctionName(dialect, m_strListTableName) + u"(" +
                  strArguments + u")) ";
    }
    const CString strText = strPick + u"SELECT " + strTable + u"." + q(u"{TevInterview}") + strColumns +
                            m_strQualifiedFieldColumns + u"," + strReleaseFlag + u" FROM qel_pick JOIN " + strTable + u" ON " +
                            strTable + u"." + q(u"{TevInterview}") + u"=qel_pick.qel_id";

    m_cmdSelection.SetSteps({NamedInputs(strText, CADOCommand::stepResult), {CString(u"SELECT 0"), {}, CADOCommand::stepResult}},
                            bFile);
    m_cmdSelection.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
    AddSelectionParameters(m_cmdSelection, m_bProcedureTakesTask);

    m_cmdDueSweepNeeded.SetCommand(listdue::SweepNeededQuery(dialect, m_strListTableName), bFile);
    const std::vector<CString> sweep = listdue::SweepStatements(dialect, m_strListTableName);
    m_cmdDueSweep.SetSteps({{sweep[0], {0}, CADOCommand::stepCount}, {sweep[1], {}, CADOCommand::stepCount}}, bFile);
    for (CADOCommand* pCmd : {&m_cmdDueSweepNeeded, &m_cmdDueSweep}) {
        pCmd->SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
        pCmd->AddParameter(ado::adDBTimeStamp, -1);
    }
}
