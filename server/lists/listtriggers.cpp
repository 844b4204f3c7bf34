// The row triggers of a list table: the telephony and web working priorities kept by the database on every
// insert and on every update that names a column they depend on, and the do-not-contact hashes cleared
// when a phone or e-mail value changes. The expressions read the row being written (NEW); what depends on
// settings outside the table (the quota importance, the interview filter, the phone and e-mail fields) is
// written into the trigger, so a change of those re-creates it and recomputes every row.
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listdue.h"
#include "server/lists/listhelpers.h"

namespace {

using Assignment = CDbDialect::SRowAssignment;

constexpr const char16_t* kTelephonyColumns[] = {
    u"TevAppImportance", u"TevOrderPriority",     u"TevCallNow",       u"TevPriority",
    u"TevDoNotCallListId", u"TevInterviewFiltered", u"TevIsOverCallback", u"TevTelephonyWorkingPriority",
    u"TevQuotaReached",  u"TevLastTelephonyResult", u"TevMode"};
constexpr const char16_t* kWebColumns[] = {u"TevOrderPriority",     u"TevPriority",           u"TevDoNotMailListId",
                                           u"TevInterviewFiltered", u"TevWebWorkingPriority", u"TevQuotaReached",
                                           u"TevMode"};

// What the priority expressions take from outside the table.
struct SPriorityInputs {
    CString strImportance;  // " OR COALESCE(importance,-1)>=n", or empty
    CString strFilter;      // " * (1 - COALESCE(filtered,0))", or empty
    std::vector<CString> arrPhoneFields, arrEmailFields;
};

class CExpressionBuilder {
public:
    explicit CExpressionBuilder(const CDbDialect& dialect) : m_dialect(dialect) {}
    CString Col(const char16_t* psz) const { return Col(CString(psz)); }
    CString Col(const CString& str) const { return CString(u"NEW.") + m_dialect.QuoteIdentifier(str); }

    // True when one of the fields holds a value whose text, trailing blanks ignored, is not empty.
    CString Present(const std::vector<CString>& arrFields) const
    {
        if (arrFields.empty()) return CString(u"(1=0)");
        CString str;
        for (const CString& strField : arrFields)
            str += CString(str.IsEmpty() ? u"(" : u" OR ") + u"COALESCE(LENGTH(RTRIM(CAST(" + Col(strField) +
                   u" AS TEXT))),0)>0";
        return str + u")";
    }

    CString Telephony(const SPriorityInputs& in) const
    {
        return CString(u"(COALESCE(") + Col(u"TevOrderPriority") + u",0) + COALESCE(" + Col(u"TevPriority") +
               u",1) + 10000*COALESCE(" + Col(u"TevAppImportance") + u"+1,0) + 100000*COALESCE(" + Col(u"TevCallNow") +
               u",0)) * (CASE WHEN " + Col(u"TevPriority") + u" = 0 AND COALESCE(" + Col(u"TevCallNow") +
               u",0) = 0 THEN 0 ELSE 1 END) * (CASE WHEN COALESCE(" + Col(u"TevDoNotCallListId") +
               u",0)<>0 THEN 0 ELSE 1 END) * (1 - COALESCE(" + Col(u"TevIsOverCallback") +
               u",0)) * (CASE WHEN (COALESCE(" + Col(u"TevQuotaReached") + u",0)=0 OR COALESCE(" + Col(u"TevCallNow") +
               u",0)=1" + in.strImportance + u") THEN 1 ELSE 0 END) * (CASE WHEN COALESCE(" +
               Col(u"TevLastTelephonyResult") + u",1)<>0 THEN 1 ELSE 0 END) * (CASE WHEN " + Present(in.arrPhoneFields) +
               u" THEN 1 ELSE 0 END) * (CASE WHEN " + Col(u"TevMode") + u" IS NULL OR " + Col(u"TevMode") +
               u" IN (0,1) THEN 1 ELSE 0 END)" + in.strFilter;
    }

    CString Web(const SPriorityInputs& in) const
    {
        return CString(u"(COALESCE(") + Col(u"TevOrderPriority") + u",0) + COALESCE(" + Col(u"TevPriority") +
               u",1)) * (CASE WHEN " + Col(u"TevPriority") + u" = 0 THEN 0 ELSE 1 END) * (CASE WHEN COALESCE(" +
               Col(u"TevDoNotMailListId") + u",0)<>0 THEN 0 ELSE 1 END) * (CASE WHEN (COALESCE(" +
               Col(u"TevQuotaReached") + u",0)=0" + in.strImportance + u") THEN 1 ELSE 0 END) * (CASE WHEN " +
               Present(in.arrEmailFields) + u" THEN 1 ELSE 0 END)" + in.strFilter;
    }

private:
    const CDbDialect& m_dialect;
};

SPriorityInputs PriorityInputs(const CContactList& list, const CExpressionBuilder& b)
{
    SPriorityInputs in;
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetAppointmentSettings(pSettings);
    if (pSettings && pSettings->GetIgnoreQuotaImportanceMin() >= 0)
        in.strImportance.Format(u" OR COALESCE(%s,-1)>=%d", b.Col(u"TevAppImportance").GetString(),
                                static_cast<int>(pSettings->GetIgnoreQuotaImportanceMin()));
    if (const auto pSurvey = CSurveyTask::GetObject(list.GetEffectiveTaskId())) {
        if (pSurvey->GetInterviewFilterBefore().GetStatus() == COleDateTime::valid &&
            pSurvey->GetInterviewFilterCallbackBehavior() == 0)
            in.strFilter = CString(u" * (1 - COALESCE(") + b.Col(u"TevInterviewFiltered") + u",0))";
    }
    const INT_PTR nFields = list.GetFieldCount(true);
    for (INT_PTR i = 0; i < nFields; ++i) {
        const CContactListField& field = list.GetField(i);
        if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER) ||
            field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER))
            in.arrPhoneFields.push_back(field.GetName());
        if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS)) in.arrEmailFields.push_back(field.GetName());
    }
    return in;
}

template <size_t N>
std::vector<CString> Columns(const char16_t* const (&fixed)[N], const std::vector<CString>& fields)
{
    std::vector<CString> arr(std::begin(fixed), std::end(fixed));
    arr.insert(arr.end(), fields.begin(), fields.end());
    return arr;
}

// Triggers are replaced in one transaction: writers never meet the table without them.
void RunInTransaction(ado::Connection& conn, const std::vector<CString>& statements)
{
    conn.BeginTrans();
    try {
        for (const CString& strSql : statements)
            conn.Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
        conn.CommitTrans();
    } catch (...) {
        conn.RollbackTrans();
        throw;
    }
}

using listhelpers::DialectOf;

}  // namespace

CString CContactListDB::GetHashColumnName(const CContactListField& field)
{
    return CString(u"TevHashDNC_") + field.GetName();
}

bool CContactListDB::IsHashDNCField(const CContactListField& field)
{
    return field.HasRole(CContactListField::ROLE_PHONE_NUMBER) || field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS) ||
           field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER);
}

// The working priorities are kept by three row triggers: the insert computes both, and an update
// recomputes the telephony or the web priority when it names one of that priority's columns. The
// selection's due flag goes with them: set on insert, and again when the next-call time is written.
bool CContactListDB::VerifyCreatePriorityTrigger(const CString& strTable, const ConnectionPtr& pConnection)
{
    const CString strName = strTable + u"_WorkingPriority";
    const CString arrNames[] = {strName, strName + u"Telephony", strName + u"Web", strTable + u"_Due"};
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    bool bExisted = false;
    CString strOld;
    for (const CString& strTrigger : arrNames) {
        CString strDefinition;
        if (IsExistingTrigger(pConnection, strTrigger, &strDefinition)) bExisted = true;
        strOld += strDefinition + u"\n";
    }
    const CDbDialect& dialect = DialectOf(pConnection);
    const CExpressionBuilder b(dialect);
    const SPriorityInputs in = PriorityInputs(*pList, b);
    const Assignment telephony{CString(u"TevTelephonyWorkingPriority"), b.Telephony(in), CString()};
    const Assignment web{CString(u"TevWebWorkingPriority"), b.Web(in), CString()};
    const Assignment due{CString(listdue::kColumn), listdue::DueExpression(dialect, CString(u"NEW.")), CString()};
    const CString strKey(u"TevInterview");
    try {
        std::vector<CString> statements;
        auto add = [&](std::vector<CString> v) { statements.insert(statements.end(), v.begin(), v.end()); };
        for (const CString& strTrigger : arrNames) add(dialect.DropTrigger(strTrigger, strTable));
        add(dialect.CreateComputeRowTrigger(arrNames[0], strTable, true, {}, {telephony, web, due}, strKey));
        add(dialect.CreateComputeRowTrigger(arrNames[1], strTable, false, Columns(kTelephonyColumns, in.arrPhoneFields),
                                            {telephony}, strKey));
        add(dialect.CreateComputeRowTrigger(arrNames[2], strTable, false, Columns(kWebColumns, in.arrEmailFields), {web},
                                            strKey));
        add(dialect.CreateComputeRowTrigger(arrNames[3], strTable, false, {CString(u"TevTimeAvailableUTC")}, {due}, strKey));
        RunInTransaction(*pConnection, statements);
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreatePriorityTrigger", e);
        return false;
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreatePriorityTrigger", e.m_strError);
        return false;
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListDB::VerifyCreatePriorityTrigger"));
        return false;
    }
    if (!VerifySelectionFunction(strTable, pConnection)) return false;
    if (!bExisted) return true;
    CString strNew;
    for (const CString& strTrigger : arrNames) {
        CString strDefinition;
        IsExistingTrigger(pConnection, strTrigger, &strDefinition);
        strNew += strDefinition + u"\n";
    }
    if (strNew == strOld) return true;
    try {
        const CString strQuoted = dialect.QuoteIdentifier(strTable);
        pConnection->Execute(CString(u"UPDATE ") + strQuoted + u" SET " +
                                 dialect.QuoteIdentifier(CString(u"TevTelephonyWorkingPriority")) + u"=-1, " +
                                 dialect.QuoteIdentifier(CString(u"TevWebWorkingPriority")) + u"=-1",
                             nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreatePriorityTrigger(2)", e);
        return false;
    }
    return true;
}

// The selection function follows the list's appointment settings as the triggers follow its fields: it is
// made with them, as the list's statements would make it, and replaced where it differs.
bool CContactListDB::VerifySelectionFunction(const CString& strTable, const ConnectionPtr& pConnection)
{
    CString strListTable;
    GetTableNames(m_nListId, false, &strListTable, nullptr, nullptr);
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (DialectOf(pConnection).GetKind() == DbDialectKind::SQLite || strTable != strListTable || !pList ||
        pList->IsDoNotContactList())
        return true;
    // Built as Initialize builds it, from the list alone; the dialect is the connection's.
    CContactListDB selection(m_nListId);
    selection.m_strListTableName = strTable;
    selection.BuildSelectionFragments(pList.get());
    selection.PrepareSelectionCommand();
    try {
        selection.EnsureSelectionFunction(pConnection->GetDbConnection());
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifySelectionFunction", e);
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifySelectionFunction", e.m_strError);
    }
    return false;
}

bool CContactListDB::VerifyDueColumn(const CString& strTable, const ConnectionPtr& pConnection)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList || pList->IsDoNotContactList()) return true;
    try {
        auto pCatalog = std::make_shared<adox::Catalog>();
        pCatalog->PutActiveConnection(pConnection);
        TablePtr pTable;
        // A missing table fails in the trigger's verification, which reports it.
        if (!FindTable(pCatalog, strTable, pTable) || IsExistingField(pTable, CString(listdue::kColumn))) return true;
        if (!VerifyCreateField(true, pTable, CString(listdue::kColumn), ado::adBoolean, 0, pCatalog, false,
                               adox::adColFixed | adox::adColNullable))
            return false;
        const CDbDialect& dialect = DialectOf(pConnection);
        // The rows as the trigger would have flagged them, then the indexes over the flag.
        std::vector<CString> statements{listdue::FlagRowsStatement(dialect, strTable)};
        for (const CString& strCreate : listdue::CreateIndexes(dialect, strTable)) statements.push_back(strCreate);
        for (const CString& strSql : statements)
            pConnection->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyDueColumn", e);
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyDueColumn", e.m_strError);
    }
    return false;
}

// One trigger over every phone and e-mail field: a value that changes clears its hash. A list without such
// fields needs none.
bool CContactListDB::VerifyCreateResetHashDNCTrigger(const CString& strTable, const std::vector<CContactListField>& arrFields,
                                                     const ConnectionPtr& pConnection)
{
    const CString strName = strTable + u"_ResetHashDNC";
    try {
        const CDbDialect& dialect = DialectOf(pConnection);
        const CExpressionBuilder b(dialect);
        std::vector<CString> columns;
        std::vector<Assignment> assignments;
        for (const CContactListField& field : arrFields) {
            if (!IsHashDNCField(field)) continue;
            columns.push_back(field.GetName());
            assignments.push_back({GetHashColumnName(field), CString(u"NULL"),
                                   b.Col(field.GetName()) + u" IS DISTINCT FROM OLD." +
                                       dialect.QuoteIdentifier(field.GetName())});
        }
        std::vector<CString> statements = dialect.DropTrigger(strName, strTable);
        if (!assignments.empty()) {
            std::vector<CString> create =
                dialect.CreateComputeRowTrigger(strName, strTable, false, columns, assignments, CString(u"TevInterview"));
            statements.insert(statements.end(), create.begin(), create.end());
        }
        RunInTransaction(*pConnection, statements);
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateResetHashDNCTrigger", e);
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreateResetHashDNCTrigger", e.m_strError);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListDB::VerifyCreateResetHashDNCTrigger"));
    }
    return false;
}

bool CContactListDB::DropTimeAvailableTrigger(const CString& strTable, const ConnectionPtr& pConnection)
{
    return DropTrigger(pConnection, strTable + u"_TimeAvailable");
}

bool CContactListDB::DropOverCallbackTrigger(const CString& strCallTable, const CString&, const ConnectionPtr& pConnection)
{
    return DropTrigger(pConnection, strCallTable + u"_OverCallback");
}

bool CContactListDB::VerifyTriggers()
{
    if (!EnsureConnection(u"CContactListDB::VerifyTriggers")) return false;
    const ConnectionPtr pConnection = m_connection.GetConnection();
    // A table that an older version verified lacks the due flag, which the priority trigger writes.
    const bool bDue = VerifyDueColumn(m_strListTableName, pConnection);
    const bool bPriority = bDue && VerifyCreatePriorityTrigger(m_strListTableName, pConnection);
    const bool bOverCallback = DropOverCallbackTrigger(m_strCallTableName, m_strListTableName, pConnection);
    const bool bTimeAvailable = DropTimeAvailableTrigger(m_strListTableName, pConnection);
    return bPriority && bOverCallback && bTimeAvailable;
}
