// The SQL a list's database object builds from the list's fields: the column lists of the contact reader,
// the conditions and expressions that depend on the phone and e-mail fields, and the statements the
// contact operations execute again and again with positional parameters, and the contact selection.
// Every name goes through the dialect's quoting (or the external source's); every value is a parameter.
// A statement that needs several (a write and the read of its result, an update or else an insert, the
// selection's candidates) runs as steps over one positional parameter list.
#include <cctype>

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
#include "server/lists/listdue.h"

namespace {

using namespace ado;

// The contact columns in the order the contact reader reads them.
constexpr const char16_t* kContactColumns[] = {
    u"TevPriority", u"TevDoNotCallListId", u"TevDoNotMailListId", u"TevInterviewFiltered", u"TevQuotaCategory",
    u"TevSkillCategory", u"TevMode", u"TevTimeZoneId", u"TevSurveyId", u"TevSurveyPosition", u"TevSurveyInterviewId",
    u"TevSurveyInterviewState", u"TevTaskInterviewGuid", u"TevAppManual", u"TevAppTimeUTC", u"TevAppImportance",
    u"TevAppMessage", u"TevAppAgentId", u"TevAppForAgentOnly", u"TevLastTelephonyResult", u"TevLastTelephonySubResult",
    u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponseUTCOffsetAgent",
    u"TevLastTelephonyResponseUTCOffsetRespondent", u"TevLastTelephonyShift", u"TevLastTelephonyShiftPercentage",
    u"TevTelephonyWorkingPriority", u"TevTimeAvailableUTC", u"TevLastWebResult", u"TevLastWebResponseUTC",
    u"TevLastWebResponseUTCOffsetRespondent", u"TevWebWorkingPriority", u"TevDerivation", u"TevLastRecoverUTC",
    u"TevCallNow", u"TevQuotaReached", u"TevCallCount", u"TevCallAcknowledgementMessage",
    u"TevCallbackMinutesSuspended"};

const CDbDialect& DialectFor(const CString& strConnect)
{
    CString strFile;
    return CDbDialect::Get(IsSQLiteConnectString(strConnect, strFile) ? DbDialectKind::SQLite : DbDialectKind::PgSql);
}

// A statement under construction: "{name}" stands for the quoted name, "{T}" for the list table.
class CSql {
public:
    CSql(const CDbDialect& dialect, const CString& strTable) : m_dialect(dialect), m_strTable(strTable) {}
    // Quotes every {name} of the text; {T} is the table.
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
            const CString strName(std::u16string(sv.substr(i + 1, nEnd - i - 1)));
            out += m_dialect.QuoteIdentifier(strName == CString(u"T") ? m_strTable : strName).str();
            i = nEnd;
        }
        return CString(std::move(out));
    }

private:
    const CDbDialect& m_dialect;
    CString m_strTable;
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
        for (const char16_t* psz : kContactColumns)
            m_strContactColumns += (m_strContactColumns.IsEmpty() ? CString() : CString(u",")) +
                                   dialect.QuoteIdentifier(CString(psz));
    }
    if (pList) {
        const INT_PTR nZone = pList->FindFieldByRole(CContactListField::ROLE_TIMEZONE);
        if (nZone >= 0) m_fieldTimeZone = pList->GetField(nZone);
    }
}

void CContactListDB::ClearStatements()
{
    for (CADOCommand& cmd : m_commands) cmd.SetCommand(CString(), false);
    m_cmdSelection.SetCommand(CString(), false);
    m_cmdDueSweepNeeded.SetCommand(CString(), false);
    m_cmdDueSweep.SetCommand(CString(), false);
}

void CContactListDB::PrepareStatements()
{
    // What a failing preparation leaves unprepared must not keep the text of an earlier list.
    ClearStatements();
    const CDbDialect& dialect = DialectFor(m_strConnectionString);
    const CSql q(dialect, m_strListTableName);
    const CSql qCall(dialect, m_strCallTableName);
    const bool bFile = dialect.GetKind() == DbDialectKind::SQLite;
    const LONG nTimeout = CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT);
    const LONG nLongTimeout = CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT);
    const CString strIdsTail = q(u" {TevInterview} IN (SELECT qel_id_at(?, {Number}) FROM {Numbers} WHERE {Number} <= ?)");
    const char16_t* pszName = u"";
    auto set = [&](EStatement e, const char16_t* pszStatement, const CString& strText, LONG nSeconds) -> CADOCommand& {
        pszName = pszStatement;
        CADOCommand& cmd = m_commands[e];
        cmd.SetCommand(strText, bFile);
        cmd.SetCommandTimeout(nSeconds);
        return cmd;
    };
    auto ids = [](CADOCommand& cmd) {
        cmd.AddParameter(adVarBinary, 2147483647);
        cmd.AddParameter(adInteger, -1);
    };
    auto fields = [&](CADOCommand& cmd) {
        for (size_t i = 0; i < m_arrFields.size(); ++i)
            if (static_cast<INT_PTR>(i) != m_nExternalUniqueIdFieldIndex)
                cmd.AddParameter(static_cast<DataTypeEnum>(m_arrFields[i].GetColumnAdoType(true)),
                                 m_arrFields[i].GetColumnSize());
    };
    // "UPDATE list SET ... WHERE" over a packed id set, with one value before the ids.
    auto setForIds = [&](EStatement e, const char16_t* pszStatement, const char16_t* pszSet, DataTypeEnum eType) {
        CADOCommand& cmd = set(e, pszStatement, q(pszSet) + u" WHERE" + strIdsTail, nTimeout);
        cmd.AddParameter(eType, -1);
        ids(cmd);
    };
    auto add = [](CADOCommand& cmd, std::initializer_list<std::pair<DataTypeEnum, LONG>> params) {
        for (const auto& [eType, nSize] : params) cmd.AddParameter(eType, nSize);
    };
    // Several statements over one positional parameter list.
    auto steps = [&](EStatement e, const char16_t* pszStatement, std::vector<CADOCommand::SStep> vecSteps,
                     LONG nSeconds) -> CADOCommand& {
        pszName = pszStatement;
        CADOCommand& cmd = m_commands[e];
        cmd.SetSteps(std::move(vecSteps), bFile);
        cmd.SetCommandTimeout(nSeconds);
        return cmd;
    };
    auto range = [](SHORT nFirst, SHORT nLast) {
        std::vector<SHORT> v;
        for (SHORT n = nFirst; n <= nLast; ++n) v.push_back(n);
        return v;
    };
    auto join = [](std::vector<SHORT> a, const std::vector<SHORT>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Typed markers for the select list of an INSERT .. SELECT.
    auto typed = [&](std::initializer_list<DbColumnType> types) {
        CString str;
        for (DbColumnType e : types) str += (str.IsEmpty() ? CString() : CString(u",")) + dialect.TypedParameter(e);
        return str;
    };
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    BuildSelectionFragments(pList.get());
    try {
        CADOCommand& get = set(stmtGetContact, u"GetContact",
                               CString(u"SELECT ") + m_strContactColumns + m_strFieldColumns + u" FROM " + q(u"{T}") +
                                   q(u" WHERE {TevInterview}=? LIMIT 1"),
                               nTimeout);
        add(get, {{adInteger, -1}});

        PrepareSelectionCommand();

        if (pList && pList->IsUsingDynamicFields()) {
            CADOCommand& dynamic =
                set(stmtUpdateDynamicFields, u"UpdateDynamicFields",
                    q(u"UPDATE {T} SET ") + m_strDynamicUpdate +
                        q(u"{TevQuotaCategory}=?,{TevSkillCategory}=? WHERE {TevInterview}=?"),
                    nTimeout);
            for (const CContactListField& field : m_arrDynamicUpdateFields)
                dynamic.AddParameter(static_cast<DataTypeEnum>(field.GetColumnAdoType(true)), field.GetColumnSize());
            add(dynamic, {{adVarBinary, 128}, {adVarBinary, 128}, {adInteger, -1}});
        }

        CADOCommand& update = set(
            stmtUpdateContact, u"UpdateContact",
            q(u"UPDATE {T} SET {TevSurveyId}=?,{TevSurveyPosition}=?,{TevSurveyInterviewId}=COALESCE(?,{TevSurveyInterviewId}),"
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
              u"{TevLastWebResult}=COALESCE(?,{TevLastWebResult}),{TevCallAcknowledgementMessage}=?") +
                m_strFieldUpdate + q(u" WHERE {TevInterview}=?"),
            nTimeout);
        add(update, {{adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adGUID, -1},
                     {adBoolean, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adVarWChar, 1024}, {adInteger, -1},
                     {adBoolean, -1}, {adBoolean, -1}, {adVarBinary, 128}, {adVarBinary, 128}, {adBoolean, -1},
                     {adBoolean, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1},
                     {adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adDBTimeStamp, -1}, {adInteger, -1},
                     {adInteger, -1}, {adVarWChar, 1024}});
        fields(update);
        add(update, {{adInteger, -1}});

        CADOCommand& after = set(
            stmtUpdateContactAfterWriteCall, u"UpdateContactAfterWriteCall",
            q(u"UPDATE {T} SET {TevMode}=?,{TevTimeZoneId}=?,{TevPriority}=?,{TevSurveyId}=?,{TevSurveyPosition}=?,"
              u"{TevSurveyInterviewId}=?,{TevSurveyInterviewState}=?,{TevTaskInterviewGuid}=?,{TevQuotaCategory}=?,"
              u"{TevSkillCategory}=?,{TevAppManual}=COALESCE(?,{TevAppManual}),{TevAppTimeUTC}=?,{TevAppImportance}=?,"
              u"{TevAppMessage}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=?,{TevCallNow}=?,{TevInCall}=COALESCE(?,{TevInCall}),"
              u"{TevLastTelephonyResponseUTC}=?,{TevLastTelephonyResponseUTCOffsetAgent}=?,"
              u"{TevLastTelephonyResponseUTCOffsetRespondent}=?,{TevLastTelephonyShift}=?,"
              u"{TevLastTelephonyShiftPercentage}=?,{TevLastTelephonyResult}=?,{TevLastTelephonySubResult}=?,"
              u"{TevDerivation}=?,{TevTimeAvailableUTC}=?,{TevShiftAvailable}=?,{TevIsOverCallback}=?,"
              u"{TevQuotaReached}=?,{TevCallCount}=?,{TevCallAcknowledgementMessage}=?,{TevCallbackMinutesSuspended}=?") +
                m_strFieldUpdate + q(u" WHERE {TevInterview}=?"),
            nTimeout);
        add(after, {{adInteger, -1}, {adInteger, -1}, {adDouble, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1},
                    {adInteger, -1}, {adGUID, -1}, {adVarBinary, 128}, {adVarBinary, 128}, {adBoolean, -1},
                    {adDBTimeStamp, -1}, {adInteger, -1}, {adVarWChar, 1024}, {adInteger, -1}, {adBoolean, -1},
                    {adBoolean, -1}, {adBoolean, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1},
                    {adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1},
                    {adDBTimeStamp, -1}, {adInteger, -1}, {adBoolean, -1}, {adBoolean, -1}, {adInteger, -1},
                    {adVarWChar, 1024}, {adInteger, -1}});
        fields(after);
        add(after, {{adInteger, -1}});

        // The call row is written unless a call of that id is stored already (id 0 always); the contact's
        // calls of its current recovery cycle come back.
        const CString strCallColumns =
            qCall(u"{TevInterview},{TevTimeUTC},{TevUTCOffsetAgent},{TevUTCOffsetRespondent},{TevShift},{TevState},"
                  u"{TevSubState},{AgentID},{CallID},{TevTelephone},{TevDerivation},{TevLastRecoverUTC}");
        const CString strCallValues =
            typed({DbColumnType::Int, DbColumnType::DateTime, DbColumnType::Int, DbColumnType::Int, DbColumnType::Int,
                   DbColumnType::Int, DbColumnType::Int, DbColumnType::Int, DbColumnType::Int, DbColumnType::Text,
                   DbColumnType::Int, DbColumnType::DateTime});
        const CString strHistory = qCall(
            u"SELECT {TevTimeUTC},{TevUTCOffsetAgent},{TevUTCOffsetRespondent},{TevShift},{TevState},{TevSubState},"
            u"{AgentID},{CallID},{TevTelephone},{TevDerivation} FROM {T} WHERE {TevInterview}=? AND "
            u"(({TevLastRecoverUTC} IS NULL AND ?=1) OR {TevLastRecoverUTC}=?) ORDER BY {TevTimeUTC}");
        auto callValues = [&](CADOCommand& cmd) {
            add(cmd, {{adInteger, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1},
                      {adSmallInt, -1}, {adSmallInt, -1}, {adInteger, -1}, {adInteger, -1}, {adVarWChar, 255},
                      {adInteger, -1}, {adDBTimeStamp, -1}});
        };
        CADOCommand& write = steps(
            stmtWriteCallGetHistory, u"WriteCallGetHistory",
            {{qCall(u"INSERT INTO {T} (") + strCallColumns + u") SELECT " + strCallValues +
                  qCall(u" WHERE ?=0 OR NOT EXISTS (SELECT 1 FROM {T} WHERE {CallID}=?)"),
              join(range(2, 13), {0, 1}), CADOCommand::stepQuiet},
             {strHistory, {14, 15, 16}, CADOCommand::stepResult}},
            nTimeout);
        add(write, {{adInteger, -1}, {adInteger, -1}});
        callValues(write);
        add(write, {{adInteger, -1}, {adBoolean, -1}, {adDBTimeStamp, -1}});

        // Updated by its call id, or written when no row has it.
        CADOCommand& rewrite = steps(
            stmtUpdateCallGetHistory, u"UpdateCallGetHistory",
            {{qCall(u"UPDATE {T} SET {TevTimeUTC}=?,{TevUTCOffsetAgent}=?,{TevUTCOffsetRespondent}=?,{TevShift}=?,"
                    u"{TevState}=?,{TevSubState}=?,{AgentID}=?,{TevTelephone}=?,{TevDerivation}=?,{TevLastRecoverUTC}=? "
                    u"WHERE {CallID}=?"),
              range(0, 10), CADOCommand::stepQuiet},
             {qCall(u"INSERT INTO {T} (") + strCallColumns + u") SELECT " + strCallValues +
                  qCall(u" WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE {CallID}=?)"),
              join(range(11, 22), {10}), CADOCommand::stepQuiet},
             {strHistory, {23, 24, 25}, CADOCommand::stepResult}},
            nTimeout);
        add(rewrite, {{adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1}, {adSmallInt, -1},
                      {adSmallInt, -1}, {adInteger, -1}, {adVarWChar, 255}, {adInteger, -1}, {adDBTimeStamp, -1},
                      {adInteger, -1}});
        callValues(rewrite);
        add(rewrite, {{adInteger, -1}, {adBoolean, -1}, {adDBTimeStamp, -1}});

        // The external source's own statements, in its quoting; a list file is a file database.
        const bool bPathSet = pList && !pList->GetExternalDataPath().IsEmpty();
        const bool bExternalFile = m_nExternalDatabaseType == 1;
        auto external = [&](const CString& strName) { return QuoteExternalName(m_nExternalDatabaseType, bPathSet, strName); };
        auto plainParameter = [&](CADOCommand& cmd, const CContactListField& field) {
            cmd.AddParameter(static_cast<DataTypeEnum>(field.GetAdoType(m_nExternalDatabaseType != 2)), field.GetSize());
        };
        if (pList && pList->IsExportingToExternalData()) {
            pszName = u"UpdateExportFields";
            const CContactListField& id = pList->GetExternalUniqueIdField();
            CADOCommand& cmd = m_commands[stmtUpdateExportFields];
            cmd.SetCommand(u"UPDATE " + external(pList->GetExternalDataTable()) + u" SET " + m_strExportUpdate +
                               u" WHERE " + external(bPathSet ? CString(u"TevExternalUniqueId") : id.GetName()) + u"=?",
                           bExternalFile);
            cmd.SetCommandTimeout(nLongTimeout);
            for (const CContactListField& field : m_arrExportFields) {
                if (m_nExternalDatabaseType == 1 || m_nExternalDatabaseType == 2) cmd.AddParameter(adInteger, -1);
                plainParameter(cmd, field);
            }
            plainParameter(cmd, id);
        }
        if (pList && pList->IsUsingDynamicFields()) {
            pszName = u"GetDynamicFields";
            const CContactListField& id = pList->GetExternalUniqueIdField();
            CADOCommand& cmd = m_commands[stmtGetDynamicFields];
            cmd.SetCommand(u"SELECT " + m_strDynamicSelect + u" FROM " + external(pList->GetExternalDataTable()) +
                               u" WHERE " + external(id.GetColumnName(pList->GetExternalDataType() == 1)) + u"=?",
                           bExternalFile);
            cmd.SetCommandTimeout(nLongTimeout);
            plainParameter(cmd, id);
        }

        ids(set(stmtUpdateCallNowCheck, u"UpdateCallNowCheck",
                q(u"SELECT COUNT(*) FROM {T} WHERE COALESCE({TevLastTelephonyResult},-1)<>0 AND "
                  u"COALESCE({TevLastWebResult},-1)<>0 AND COALESCE({TevMode},0) IN (0,1) AND "
                  u"COALESCE({TevDoNotCallListId},0)=0 AND") + strIdsTail,
                nTimeout));

        CADOCommand& callNow =
            set(stmtUpdateCallNow, u"UpdateCallNow",
                q(u"UPDATE {T} SET {TevCallNow}=?,{TevTimeAvailableUTC}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=0,"
                  u"{TevIsOverCallback}=? WHERE") + strIdsTail,
                nTimeout);
        add(callNow, {{adBoolean, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adBoolean, -1}});
        ids(callNow);

        CADOCommand& recover = set(
            stmtUpdateRecover, u"UpdateRecover",
            q(u"UPDATE {T} SET {TevLastRecoverUTC}=?,{TevMode}=NULL,{TevIsOverCallback}=NULL,{TevCallCount}=NULL,"
              u"{TevLastTelephonyResponseUTC}=NULL,{TevLastTelephonyResponseUTCOffsetAgent}=NULL,"
              u"{TevLastTelephonyResponseUTCOffsetRespondent}=NULL,{TevLastTelephonyShift}=NULL,"
              u"{TevLastTelephonyShiftPercentage}=NULL,{TevLastTelephonyResult}=NULL,{TevLastTelephonySubResult}=NULL,"
              u"{TevAppManual}=NULL,{TevAppTimeUTC}=NULL,{TevAppImportance}=NULL,{TevAppAgentId}=NULL,"
              u"{TevTimeAvailableUTC}=NULL,{TevShiftAvailable}=NULL,{TevDerivation}=NULL,{TevLastWebResponseUTC}=NULL,"
              u"{TevLastWebResponseUTCOffsetRespondent}=NULL,{TevLastWebResult}=NULL WHERE") + strIdsTail,
            nTimeout);
        add(recover, {{adDBTimeStamp, -1}});
        ids(recover);

        setForIds(stmtUpdateSetPriority, u"UpdateSetPriority", u"UPDATE {T} SET {TevPriority}=?", adDouble);

        // The time-zone field, when the list has one, takes the zone's value with the id.
        const bool bZoneField = m_fieldTimeZone.IsDefined();
        CADOCommand& zone = set(stmtUpdateSetTimeZone, u"UpdateSetTimeZone",
                                q(u"UPDATE {T} SET {TevTimeZoneId}=?") +
                                    (bZoneField ? CString(u",") + dialect.QuoteIdentifier(m_fieldTimeZone.GetName()) + u"=?"
                                                : CString()) +
                                    u" WHERE" + strIdsTail,
                                nTimeout);
        add(zone, {{adInteger, -1}});
        if (bZoneField)
            zone.AddParameter(static_cast<DataTypeEnum>(m_fieldTimeZone.GetColumnAdoType(true)), m_fieldTimeZone.GetColumnSize());
        ids(zone);

        setForIds(stmtUpdateSetTimeZoneOnly, u"UpdateSetTimeZoneOnly", u"UPDATE {T} SET {TevTimeZoneId}=?", adInteger);

        CADOCommand& history =
            set(stmtGetCallHistory, u"GetCallHistory",
                qCall(u"SELECT {TevTimeUTC},{TevShift},{TevState},{TevSubState},{AgentID},{CallID},{TevTelephone},"
                      u"{TevDerivation},{TevLastRecoverUTC} FROM {T} WHERE {TevInterview}=?"),
                nTimeout);
        add(history, {{adInteger, -1}});

        CADOCommand& inCall = set(stmtSetContactInCall, u"SetContactInCall",
                                  q(u"UPDATE {T} SET {TevMode}=CASE WHEN ?=1 THEN 1 ELSE {TevMode} END,{TevInCall}=? "
                                    u"WHERE {TevInterview}=?"),
                                  nTimeout);
        add(inCall, {{adBoolean, -1}, {adBoolean, -1}, {adInteger, -1}});

        // The importance, quota category and working priority come back as the row had them before the update.
        const CString strModeTelephony = q(u" AND ({TevMode} IS NULL OR {TevMode}=0 OR {TevMode}=1)");
        CADOCommand& appointment = steps(
            stmtUpdateSetAppointment, u"UpdateSetAppointment",
            {{q(u"SELECT {TevAppImportance},{TevQuotaCategory},{TevTelephonyWorkingPriority} FROM {T} WHERE "
                u"{TevInterview}=?") + strModeTelephony,
              {11}, CADOCommand::stepOutputs},
             {q(u"UPDATE {T} SET {TevMode}=COALESCE(?,{TevMode}),{TevAppManual}=?,{TevAppTimeUTC}=?,{TevAppMessage}=?,"
                u"{TevAppImportance}=?,{TevAppAgentId}=?,{TevAppForAgentOnly}=?,{TevCallAcknowledgementMessage}=? "
                u"WHERE {TevInterview}=?") + strModeTelephony,
              join(range(0, 7), {11}), CADOCommand::stepCount}},
            nTimeout);
        add(appointment, {{adInteger, -1}, {adBoolean, -1}, {adDBTimeStamp, -1}, {adVarWChar, 1024}, {adInteger, -1},
                          {adInteger, -1}, {adBoolean, -1}, {adVarWChar, 1024}});
        appointment.AddParameter(adInteger, -1, adParamOutput);
        appointment.AddParameter(adVarBinary, 128, adParamOutput);
        appointment.AddParameter(adDouble, -1, adParamOutput);
        add(appointment, {{adInteger, -1}});

        setForIds(stmtUpdateSetAppointmentAgent, u"UpdateSetAppointmentAgent", u"UPDATE {T} SET {TevAppAgentId}=?",
                  adInteger);

        // The web result and the interview id come back as the row had them before the update.
        CADOCommand& web = steps(
            stmtUpdateLastWebResponse, u"UpdateLastWebResponse",
            {{q(u"SELECT {TevLastWebResult},{TevSurveyInterviewId} FROM {T} WHERE {TevInterview}=?"), {7},
              CADOCommand::stepOutputs},
             {q(u"UPDATE {T} SET {TevMode}=?,{TevLastWebResponseUTC}=?,{TevLastWebResponseUTCOffsetRespondent}=?,"
                u"{TevLastWebResult}=COALESCE(?,{TevLastWebResult}),{TevSurveyId}=? WHERE {TevInterview}=?"),
              join(range(0, 4), {7}), CADOCommand::stepCount}},
            nTimeout);
        add(web, {{adInteger, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1}});
        web.AddParameter(adInteger, -1, adParamOutput);
        web.AddParameter(adInteger, -1, adParamOutput);
        add(web, {{adInteger, -1}});

        CADOCommand& reached =
            set(stmtUpdateQuotaCategoryReached, u"UpdateQuotaCategoryReached",
                q(u"UPDATE {T} SET {TevQuotaReached}=? WHERE {TevQuotaCategory}=? AND ({TevQuotaReached} IS NULL OR "
                  u"{TevQuotaReached}<>?)"),
                nLongTimeout);
        add(reached, {{adBoolean, -1}, {adVarBinary, 128}, {adBoolean, -1}});

        // The output stays as the caller set it unless such a contact exists.
        CADOCommand& available = steps(
            stmtHasContactsAvailableIgnoringQuota, u"HasContactsAvailableIgnoringQuota",
            {{q(u"SELECT 1 FROM {T} WHERE ({TevCallNow}=1") + m_strIgnoreQuotaImportanceCondition +
                  q(u") AND {TevTelephonyWorkingPriority}>0 AND ({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<?) "
                    u"LIMIT 1"),
              {1}, CADOCommand::stepOutputs}},
            nTimeout);
        available.AddParameter(adBoolean, -1, adParamOutput);
        add(available, {{adDBTimeStamp, -1}});

        ids(set(stmtUpdateContactsResetInterview, u"UpdateContactsResetInterview",
                q(u"UPDATE {T} SET {TevSurveyId}=NULL,{TevSurveyPosition}=NULL,{TevSurveyInterviewId}=NULL,"
                  u"{TevSurveyInterviewState}=NULL,{TevTaskInterviewGuid}=NULL WHERE") + strIdsTail,
                nLongTimeout));

        // The mail row of the contact's current cycle is updated, or written when there is none; a sent
        // mail (state 0) gives the contact the mode passed. The mail row counts, the mode does not.
        const CSql qMail(dialect, m_strEmailTableName);
        const CString strMailRow =
            qMail(u"{TevInterview}=? AND {TevType}=? AND ((?=1 AND {TevLastRecoverUTC} IS NULL) OR {TevLastRecoverUTC}=?)");
        CADOCommand& mail = steps(
            stmtUpdateEmailInfo, u"UpdateEmailInfo",
            {{qMail(u"UPDATE {T} SET {TevTimeUTC}=?,{TevEmail}=?,{TevState}=?,{LastReadTimeUTC}=NULL WHERE ") + strMailRow,
              range(0, 6), CADOCommand::stepCount},
             {qMail(u"INSERT INTO {T} ({TevInterview},{TevType},{TevEmail},{TevTimeUTC},{TevState},{TevLastRecoverUTC},"
                    u"{LastReadTimeUTC}) SELECT ") +
                  typed({DbColumnType::Int, DbColumnType::Int, DbColumnType::Text, DbColumnType::DateTime,
                         DbColumnType::Int, DbColumnType::DateTime}) +
                  qMail(u",NULL WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE ") + strMailRow + u")",
              join(range(7, 12), range(3, 6)), CADOCommand::stepCount},
             {q(u"UPDATE {T} SET {TevMode}=COALESCE(?,{TevMode}) WHERE {TevInterview}=? AND ?=0"), {14, 15, 13},
              CADOCommand::stepQuiet}},
            nTimeout);
        add(mail, {{adDBTimeStamp, -1}, {adVarWChar, 255}, {adInteger, -1}, {adInteger, -1}, {adInteger, -1},
                   {adInteger, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adVarWChar, 255},
                   {adDBTimeStamp, -1}, {adInteger, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1},
                   {adInteger, -1}});

        CADOCommand& nextShift = set(
            stmtUpdateTimeAvailableForNextShift, u"UpdateTimeAvailableForNextShift",
            q(u"UPDATE {T} SET {TevTimeAvailableUTC}=") +
                dialect.DateAdd(CString(u"minute"),
                                dialect.TruncateToInt(dialect.TypedParameter(DbColumnType::Double) +
                                                      q(u" * {TevLastTelephonyShiftPercentage}")),
                                CString(u"?")) +
                q(u" WHERE {TevShiftAvailable}=? AND COALESCE({TevTimeZoneId},-1)=? AND {TevTimeAvailableUTC}<?"),
            nTimeout);
        add(nextShift, {{adDouble, -1}, {adDBTimeStamp, -1}, {adInteger, -1}, {adInteger, -1}, {adDBTimeStamp, -1}});

        CADOCommand& fresh = set(stmtUpdateTimeAvailableForNextShiftForFreshContacts,
                                 u"UpdateTimeAvailableForNextShiftForFreshContacts",
                                 q(u"UPDATE {T} SET {TevTimeAvailableUTC}=CASE WHEN {TevAppManual}=1 THEN {TevAppTimeUTC} "
                                   u"ELSE ? END WHERE ({TevCallCount} IS NULL OR {TevCallCount} = 0) AND "
                                   u"COALESCE({TevTimeZoneId},-1)=?"),
                                 nTimeout);
        add(fresh, {{adDBTimeStamp, -1}, {adInteger, -1}});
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
    cmd.AddParameter(adDBTimeStamp, -1);
    for (int n = 0; n < 3; ++n) {
        cmd.AddParameter(adInteger, -1);
        cmd.AddParameter(adVarBinary, 2147483647);
        cmd.AddParameter(adInteger, -1);
    }
    cmd.AddParameter(adVarBinary, 2147483647);
    cmd.AddParameter(adInteger, -1);
    cmd.AddParameter(adBoolean, -1);
    cmd.AddParameter(adInteger, -1);
    cmd.AddParameter(adInteger, -1);
    if (bTask) cmd.AddParameter(adInteger, -1);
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
    cmd.AddParameter(adDBTimeStamp, -1);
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
    for (const char16_t* psz : kContactColumns)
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
        pCmd->AddParameter(adDBTimeStamp, -1);
    }
}
