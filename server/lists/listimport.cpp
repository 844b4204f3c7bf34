// The list's import: its contacts replaced by those of its LST file or external source, then the survey
// and agent ids of the import request renumbered. Single contacts added with the next free id.
#include "db/ado/ado.h"
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/lsthelper.h"

namespace {

// All pairs of the map at once: "CASE col WHEN old THEN new ... END" over the rows holding an old id, so
// that a pair whose new id is another pair's old id is not renumbered twice.
void Renumber(CDbConnection& db, const CString& strTable, const CString& strColumn, const std::map<LONG, LONG>& map)
{
    if (map.empty()) return;
    const CDbDialect& dialect = db.GetDialect();
    const CString strQuoted = dialect.QuoteIdentifier(strColumn);
    CString strCase, strIn;
    for (const auto& [nOld, nNew] : map) {
        CString str;
        str.Format(u" WHEN %ld THEN %ld", nOld, nNew);
        strCase += str;
        str.Format(u"%s%ld", strIn.IsEmpty() ? u"" : u",", nOld);
        strIn += str;
    }
    db.Execute(u"UPDATE " + dialect.QuoteIdentifier(strTable) + u" SET " + strQuoted + u"=CASE " + strQuoted + strCase +
               u" END WHERE " + strQuoted + u" IN (" + strIn + u")");
}

}  // namespace

bool CContactListDB::ReplaceContacts(const CContactList& list, bool bWithData, const CString& strLstPath, CString* pstrError)
{
    const CString strOperation = u"CContactListDB::ReplaceContacts";
    CAppLog* pLog = GetAppLog();
    if (!list.GetExternalDataPath().IsEmpty() && list.GetExternalDataType() == kExternalTypeAccess) {
        // A fresh connection for the long copy.
        m_connection.Close(true);
        if (!EnsureConnection(strOperation, pstrError)) return false;
        if (pLog) pLog->LogDebug(2, u"Import of list %ld from LST file '%s' started", m_nListId, strLstPath);
        // The old contacts go only together with the new ones arriving, and only once the file has passed
        // its check: one transaction for both.
        CDbConnection& db = m_connection.GetConnection()->GetDbConnection();
        db.BeginTrans();
        CString strError;
        const bool bCopied = CopyLstFile(true, strLstPath, bWithData, &strError, true);
        if (!bCopied) {
            if (db.InTransaction()) db.Rollback();
            if (pLog)
                pLog->LogError(u"Import of list %ld from LST file '%s' failed, the list keeps its contacts: %s", m_nListId, strLstPath,
                               strError);
            if (pstrError) *pstrError = strError;
            return false;
        }
        db.CommitTrans();
        if (pLog) pLog->LogDebug(2, u"Import of list %ld from LST file '%s' completed", m_nListId, strLstPath);
        return true;
    }
    if (!EnsureConnection(strOperation, pstrError)) return false;
    DeletePreviousData(m_connection.GetConnection(), false);
    return ImportSqlData(m_connection.GetConnection(), pstrError);
}

bool CContactListDB::ImportData(bool bWithData, const std::map<LONG, LONG>& mapSurveyIds,
                                const std::map<LONG, LONG>& mapAgentIds)
{
    const CString strOperation = u"CContactListDB::ImportData";
    if (!EnsureConnection(strOperation)) return false;
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) {
            DeletePreviousData(m_connection.GetConnection(), false);
            return false;
        }
        const bool bLst = !pList->GetExternalDataPath().IsEmpty() && pList->GetExternalDataType() == kExternalTypeAccess;
        if (pList->IsExternalDataFile() && lsthelper::UseHelperProcess()) {
            // The helper writes the list's tables itself; this object lets go of them meanwhile.
            m_connection.Close(true);
            CString strResult;
            const bool bDone = lsthelper::RunLstHelperProcess(bLst && !bWithData ? u"import_nodata" : u"import", m_nListId,
                                                              pList->GetExternalDataPath(), strResult);
            if (!EnsureConnection(strOperation)) return false;
            // A failed file import leaves the list as it was; a data source's is not looked at.
            if (bLst && !bDone) return false;
        } else if (!ReplaceContacts(*pList, bWithData, pList->GetExternalDataPath(), nullptr) && bLst) {
            return false;
        }

        // New contacts take their place in the list's order; the outcome is not looked at.
        UpdateListOrderPriority();
        CDbConnection& db = m_connection.GetConnection()->GetDbConnection();
        Renumber(db, m_strListTableName, u"TevSurveyId", mapSurveyIds);
        Renumber(db, m_strListTableName, u"TevAppAgentId", mapAgentIds);
        if (!pList->IsDoNotContactList()) Renumber(db, m_strCallTableName, u"AgentID", mapAgentIds);
        return true;
    } catch (const CDBException& e) {
        ReportDatabaseError(strOperation, FormatDbError(e));
    } catch (const _com_error& e) {
        ReportComError(strOperation, e);
    }
    CloseConnections(true);
    return false;
}

bool CContactListDB::ImportDataFromExternalData(CString* pstrError)
{
    CString strMessage;
    if (!EnsureConnection(u"CContactListDB::ImportDataFromExternalData", pstrError))
        strMessage = u"Failed to open connection";
    else if (ImportSqlData(m_connection.GetConnection(), pstrError))
        return true;
    else
        strMessage = u"Failed to import data";
    if (pstrError && pstrError->IsEmpty()) *pstrError = strMessage;
    return false;
}

bool CContactListDB::InsertContact(CContactBase& contact)
{
    const CString strOperation = u"CContactListDB::InsertContact";
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    if (!EnsureConnection(strOperation)) return false;
    try {
        CDbConnection& db = m_connection.GetConnection()->GetDbConnection();
        const CDbDialect& dialect = db.GetDialect();
        const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
        const CDbValue max = db.QueryValue(u"SELECT MAX(\"TevInterview\") FROM " + strTable);
        contact.SetId(static_cast<LONG>(max.IsNull() ? 0 : max.AsInt64()) + 1);

        CString strColumns = u"\"TevInterview\"", strMarks = u"?";
        std::vector<CDbValue> values{CDbValue(static_cast<int64_t>(contact.GetId()))};
        if (!pList->IsDoNotContactList()) {
            strColumns += u",\"TevTimeZoneId\",\"TevPriority\"";
            strMarks += u",?,?";
            values.emplace_back(static_cast<int64_t>(contact.GetTimeZoneId()));
            values.emplace_back(contact.GetPriority());
        }
        for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i) {
            const CContactListField& field = pList->GetField(i);
            // An encrypted field's value is never stored in the clear; its column stays unset.
            if (field.IsEncrypted()) continue;
            CDbValue value;
            try {
                value = DbValueFromVariant(contact.GetFieldValue(i));
            } catch (...) {
                continue;
            }
            if (value.IsNull()) continue;
            strColumns += u"," + dialect.QuoteIdentifier(field.GetName());
            strMarks += u",?";
            values.push_back(value);
        }
        auto pInsert = db.Prepare(u"INSERT INTO " + strTable + u"(" + strColumns + u") VALUES (" + strMarks + u")");
        for (size_t k = 0; k < values.size(); ++k) pInsert->Bind(static_cast<int>(k), values[k]);
        pInsert->Execute();
        return true;
    } catch (const CDBException& e) {
        ReportDatabaseError(strOperation, FormatDbError(e));
    } catch (const _com_error& e) {
        const CString strError = FormatComError(e);
        ReportDatabaseError(strOperation, strError);
    }
    return false;
}

LONG CContactListDB::GetMaxContactId()
{
    const CString strOperation = u"CContactListDB::GetMaxContactId";
    if (!EnsureConnection(strOperation)) return 0;
    LONG nResult = -1;
    try {
        CDbConnection& db = m_connection.GetConnection()->GetDbConnection();
        const CDbValue max =
            db.QueryValue(u"SELECT MAX(\"TevInterview\") FROM " + db.GetDialect().QuoteIdentifier(m_strListTableName));
        nResult = max.IsNull() ? 0 : static_cast<LONG>(max.AsInt64());
    } catch (const CDBException& e) {
        ReportDatabaseError(strOperation, FormatDbError(e));
    } catch (const _com_error& e) {
        ReportComError(strOperation, e);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
    CloseConnections(true);
    return nResult;
}
