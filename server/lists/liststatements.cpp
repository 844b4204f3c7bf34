// The SQL a list's database object builds from the list's fields: the column lists of the contact reader,
// the conditions and expressions that depend on the phone and e-mail fields, and the statements the
// contact operations execute again and again with positional parameters. Every name goes through the
// dialect's quoting; every value is a parameter.
#include "db/connectstring.h"
#include "db/dialect.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/app/qelmessages.h"
#include "server/lists/contactlistdb.h"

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
    if (pList) pList->GetFields(m_arrFields, false);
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
    try {
        CADOCommand& get = set(stmtGetContact, u"GetContact",
                               CString(u"SELECT ") + m_strContactColumns + m_strFieldColumns + u" FROM " + q(u"{T}") +
                                   q(u" WHERE {TevInterview}=? LIMIT 1"),
                               nTimeout);
        add(get, {{adInteger, -1}});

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

        setForIds(stmtUpdateSetAppointmentAgent, u"UpdateSetAppointmentAgent", u"UPDATE {T} SET {TevAppAgentId}=?",
                  adInteger);

        CADOCommand& reached =
            set(stmtUpdateQuotaCategoryReached, u"UpdateQuotaCategoryReached",
                q(u"UPDATE {T} SET {TevQuotaReached}=? WHERE {TevQuotaCategory}=? AND ({TevQuotaReached} IS NULL OR "
                  u"{TevQuotaReached}<>?)"),
                nLongTimeout);
        add(reached, {{adBoolean, -1}, {adVarBinary, 128}, {adBoolean, -1}});

        ids(set(stmtUpdateContactsResetInterview, u"UpdateContactsResetInterview",
                q(u"UPDATE {T} SET {TevSurveyId}=NULL,{TevSurveyPosition}=NULL,{TevSurveyInterviewId}=NULL,"
                  u"{TevSurveyInterviewState}=NULL,{TevTaskInterviewGuid}=NULL WHERE") + strIdsTail,
                nLongTimeout));

        CADOCommand& nextShift = set(
            stmtUpdateTimeAvailableForNextShift, u"UpdateTimeAvailableForNextShift",
            q(u"UPDATE {T} SET {TevTimeAvailableUTC}=") +
                dialect.DateAdd(CString(u"minute"), q(u"CAST(? * {TevLastTelephonyShiftPercentage} AS INT)"), CString(u"?")) +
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
