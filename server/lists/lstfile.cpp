// A list moved as a whole between its list database and an LST file: the file's tables verified, the
// field roles written on export, the external unique ids made unique on import, then the table copies.
// The copies run in one transaction on the destination unless the caller holds one there already, so that
// an export that fails leaves the file as it was, and an import the list's tables.
#include "db/ado/accessconnectionpool.h"
#include "db/ado/adox.h"
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"

bool CContactListDB::ExportDataToLST(const CString& strPath, bool bWithData, CString* pstrError)
{
    if (strPath.IsEmpty()) return false;
    if (!EnsureConnection(u"CContactListDB::ExportDataToLST", pstrError)) return false;
    return CopyLstData(false, strPath, bWithData, pstrError);
}

bool CContactListDB::ImportDataFromLST(const CString& strPath, bool bWithData, CString* pstrError)
{
    if (strPath.IsEmpty()) {
        if (pstrError) *pstrError = u"Invalid LST file";
        return false;
    }
    if (!EnsureConnection(u"CContactListDB::ImportDataFromLST", pstrError)) {
        if (pstrError && pstrError->IsEmpty()) *pstrError = u"Failed to open connection";
        return false;
    }
    if (CopyLstData(true, strPath, bWithData, pstrError)) return true;
    if (pstrError && pstrError->IsEmpty()) *pstrError = u"Failed to copy data";
    return false;
}

bool CContactListDB::DeletePreviousData(const ConnectionPtr& pConnection, bool bLst)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    CString strList, strCall, strEmail;
    GetTableNames(m_nListId, bLst, &strList, &strCall, &strEmail);
    try {
        CDbConnection& db = pConnection->GetDbConnection();
        const CDbDialect& dialect = db.GetDialect();
        db.Execute(u"DELETE FROM " + dialect.QuoteIdentifier(strList));
        if (!pList->IsDoNotContactList()) {
            db.Execute(u"DELETE FROM " + dialect.QuoteIdentifier(strCall));
            db.Execute(u"DELETE FROM " + dialect.QuoteIdentifier(strEmail));
        }
        return true;
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::DeletePreviousData", FormatDbError(e));
        return false;
    }
}

bool CContactListDB::CopyLstData(bool bImport, const CString& strPath, bool bWithData, CString* pstrError)
{
    const CString strOperation = u"CContactListDB::CopyLstData";
    auto fail = [&](const CString& strError) {
        ReportDatabaseError(strOperation, strError);
        if (pstrError) *pstrError = strError;
        return false;
    };
    CAppLog* pLog = GetAppLog();
    // Opening a file database that is not there would make an empty one: only an export may.
    if (bImport && !CUtilities::PathExists(strPath)) return fail(u"[qel.lists] The LST file " + strPath + u" does not exist");

    CString strOpenError;
    const DWORD nWaitMs = static_cast<DWORD>(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_EXTERNAL_CONNECTION_TIME_OUT));
    std::shared_ptr<ado::Connection> pLst;
    try {
        pLst = OpenAccessConnection(strPath, pstrError ? &strOpenError : nullptr, nWaitMs);
    } catch (const _com_error& e) {
        const CString strError = FormatComError(e);
        return fail(strError);
    }
    if (!pLst) {
        if (pLog)
            pLog->LogError(u"Error while connecting to external database for listID %ld: no free access connection available",
                           m_nListId);
        if (pstrError) *pstrError = strOpenError;
        return false;
    }
    std::shared_ptr<ado::Connection> pList = m_connection.GetConnection();
    CDbConnection* pDestination = nullptr;
    bool bOwnTransaction = false;
    bool bResult = false;
    try {
        if (!pList) throw CDBException(u"08003", 0, u"The list connection is not open", u"[qel.lists]");
        std::shared_ptr<const CContactList> pListObject = CContactList::GetObject(m_nListId);

        // The file's tables in the current layout; the role table is the export's.
        {
            auto pCatalog = std::make_shared<adox::Catalog>();
            pCatalog->PutActiveConnection(pLst);
            bool bCallDerived = false, bCategories = false, bLastResult = false;
            VerifyCreateListTable(pCatalog, pLst, true, bCallDerived, bCategories);
            VerifyCreateCallTable(pCatalog, pLst, true);
            VerifyCreateEmailTable(pCatalog, pLst, true, bLastResult);
            if (!bImport) VerifyCreateListFieldRolesTable(pCatalog, pLst);
            pCatalog->PutActiveConnection(nullptr);
        }

        CDbConnection& lst = pLst->GetDbConnection();
        pDestination = bImport ? &pList->GetDbConnection() : &lst;
        bOwnTransaction = !pDestination->InTransaction();
        if (bOwnTransaction) pDestination->BeginTrans();

        if (!bImport) DeletePreviousData(pLst, true);
        const bool bHasExternalId = pListObject && pListObject->HasExternalUniqueIdField();
        const bool bDoNotContact = pListObject && pListObject->IsDoNotContactList();

        if (bImport && bHasExternalId) {
            // Ids that repeat (or NULL more than once) cannot key the list: each contact takes its own id.
            auto pCheck = lst.Prepare(
                u"SELECT (SELECT COUNT(*) FROM (SELECT DISTINCT \"TevExternalUniqueId\" FROM \"TevListe\") AS d) AS "
                u"id_count, (SELECT COUNT(*) FROM \"TevListe\") AS total_count FROM \"TevListe\" LIMIT 1");
            pCheck->Execute();
            const bool bUnique = pCheck->Fetch() && pCheck->GetInt(0) == pCheck->GetInt(1);
            pCheck.reset();
            if (!bUnique) lst.Execute(u"UPDATE \"TevListe\" SET \"TevExternalUniqueId\"=\"TevInterview\"");
        }

        if (!bImport) {
            lst.Execute(u"DELETE FROM \"TevListFieldRoles\"");
            if (!pListObject) {
                if (bOwnTransaction) pDestination->Rollback();
                pLst->Close();
                ReleaseAccessConnection();
                return false;
            }
            // Names go as values: an apostrophe in a name is stored as it is.
            auto pInsert = lst.Prepare(u"INSERT INTO \"TevListFieldRoles\"(\"FieldName\",\"Role\",\"Order\") VALUES (?,?,?)");
            const std::vector<INT_PTR>& arrAdditional = pListObject->GetAdditionalPhoneNumberFields();
            for (INT_PTR i = 0; i < pListObject->GetFieldCount(true); ++i) {
                const CContactListField& field = pListObject->GetField(i);
                for (INT_PTR r = 0; r < field.GetRoleCount(); ++r) {
                    const SHORT nRole = CContactListField::GetRoleOfEntry(field.GetRoleEntry(r));
                    LONG nOrder = -1;
                    if (nRole == CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER)
                        for (size_t k = 0; k < arrAdditional.size() && nOrder < 0; ++k)
                            if (arrAdditional[k] == i) nOrder = static_cast<LONG>(k);
                    pInsert->BindText(0, field.GetName().view());
                    pInsert->BindInt(1, nRole);
                    if (nOrder >= 0)
                        pInsert->BindInt(2, nOrder);
                    else
                        pInsert->BindNull(2);
                    pInsert->Execute();
                }
            }
        }

        const ConnectionPtr& pSource = bImport ? pLst : pList;
        const ConnectionPtr& pTarget = bImport ? pList : pLst;
        // A copy that ends on an error leaves the transaction spent: the copies after it would be refused.
        bool bCopied = bWithData ? CopyListData(pSource, pTarget, bImport) : CopyListDataClear(pSource, pTarget, bImport);
        if (bCopied && bWithData && !bDoNotContact) bCopied = CopyCallData(pSource, pTarget, bImport);
        if (bCopied && bWithData && !bDoNotContact) bCopied = CopyEmailData(pSource, pTarget, bImport);
        if (bOwnTransaction) {
            if (bCopied)
                pDestination->CommitTrans();
            else
                pDestination->Rollback();
        }
        bResult = bCopied;
        if (!bCopied && pstrError && pstrError->IsEmpty()) {
            pstrError->Format(u"Row %ld of %s (contact %ld) failed: %s", m_copyFailure.nRow, m_copyFailure.strTable,
                              m_copyFailure.nContactId, m_copyFailure.strError);
        }
    } catch (const CDBException& e) {
        if (bOwnTransaction && pDestination && pDestination->InTransaction()) pDestination->Rollback();
        fail(FormatDbError(e));
        bResult = false;
    } catch (const _com_error& e) {
        if (bOwnTransaction && pDestination && pDestination->InTransaction()) pDestination->Rollback();
        const CString strError = FormatComError(e);
        fail(strError);
        bResult = false;
    }
    try {
        pLst->Close();
    } catch (const _com_error&) {
    }
    ReleaseAccessConnection();
    return bResult;
}
