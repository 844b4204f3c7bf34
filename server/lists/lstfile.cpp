// A list moved as a whole between its list database and an LST file: the file's tables verified, the
// field roles written on export, the external unique ids made unique on import, then the table copies.
// The copies run in one transaction on the destination unless the caller holds one there already, so that
// an export that fails leaves the file as it was, and an import the list's tables. An import opens the
// file read-only and checks it first: any other database, or no database, is refused before the list
// changes, and one of an older layout is read through an upgraded working copy.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/core/qxsharedapp.h"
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

namespace {

// A refused list file: the reason, reported once the connections are put back.
struct SLstRefused {
    CString strWhy;
};

// An empty file of our own for a working copy: in the application's temporary folder, else the system's.
CString MakeWorkingFile()
{
    if (CQxSharedApp* pApp = GetSharedApp()) return pApp->GetTempFileName(u"LST");
    std::error_code ec;
    std::string strTemplate = (std::filesystem::temp_directory_path(ec) / "qel-lst-XXXXXX").string();
    const int hFile = mkstemp(strTemplate.data());
    if (hFile < 0) return CString();
    close(hFile);
    return CString::FromUtf8(strTemplate);
}

void DeleteWorkingFile(const CString& strPath)
{
    if (strPath.IsEmpty()) return;
    if (CQxSharedApp* pApp = GetSharedApp(); pApp && pApp->DeleteTempFile(strPath)) return;
    std::error_code ec;
    std::filesystem::remove(strPath.ToUtf8(), ec);
}

}  // namespace

bool CContactListDB::CopyLstData(bool bImport, const CString& strPath, bool bWithData, CString* pstrError)
{
    return CopyLstFile(bImport, strPath, bWithData, pstrError, false);
}

CContactListDB::ELstSource CContactListDB::InspectLstSource(const ConnectionPtr& pLst, const CContactList* pList, bool bWithData,
                                                            CString& strWhy)
{
    try {
        auto pCatalog = std::make_shared<adox::Catalog>();
        pCatalog->PutActiveConnection(pLst);
        TablePtr pTable;
        CString strListTable;
        GetTableNames(m_nListId, true, &strListTable, nullptr, nullptr);
        if (!FindTable(pCatalog, strListTable, pTable)) {
            strWhy = u"it holds no table " + strListTable;
            return ELstSource::Refused;
        }
        ColumnPtr pColumn;
        if (!FindField(pTable, CString(u"TevInterview"), pColumn)) {
            strWhy = u"its table " + strListTable + u" has no column TevInterview";
            return ELstSource::Refused;
        }
        if (!pList) return ELstSource::Current;
        for (const SLstTableColumns& table : LstImportColumns(*pList, bWithData)) {
            if (!FindTable(pCatalog, table.strTable, pTable)) return ELstSource::Older;
            for (const CString& strColumn : table.arrColumns)
                if (!FindField(pTable, strColumn, pColumn)) return ELstSource::Older;
        }
        return ELstSource::Current;
    } catch (const _com_error& e) {
        strWhy = e.Description();
    } catch (const CDBException& e) {
        strWhy = e.m_strError;
    }
    return ELstSource::Refused;
}

bool CContactListDB::OpenUpgradedCopy(ConnectionPtr& pLst, CString& strCopy, CString& strError)
{
    strCopy = MakeWorkingFile();
    if (strCopy.IsEmpty()) {
        strError = u"no working copy of it can be made in the temporary folder";
        return false;
    }
    try {
        // A consistent copy, read from the file without writing to it.
        auto pVacuum = pLst->GetDbConnection().Prepare(u"VACUUM INTO ?");
        pVacuum->BindText(0, strCopy.view());
        pVacuum->Execute();
        pVacuum.reset();
        pLst->Close();
        auto pCopy = std::make_shared<ado::Connection>();
        pCopy->Open(MakeSQLiteConnectString(strCopy));
        pLst = pCopy;
        return true;
    } catch (const CDBException& e) {
        strError = u"no working copy of it can be made: " + e.m_strError;
    } catch (const _com_error& e) {
        strError = u"no working copy of it can be made: " + e.Description();
    }
    return false;
}

bool CContactListDB::CopyLstFile(bool bImport, const CString& strPath, bool bWithData, CString* pstrError, bool bReplace)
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
        // The source of an import is only read.
        pLst = OpenAccessConnection(strPath, pstrError ? &strOpenError : nullptr, nWaitMs, bImport);
    } catch (const _com_error& e) {
        const CString strError = FormatComError(e);
        return fail(strError);
    }
    if (!pLst) {
        if (pLog)
            pLog->LogError(u"Error while connecting to external database for listID %ld: no free access connection available",
                           m_nListId);
        // A source that opens no database says which file and why.
        if (bImport && strOpenError != u"No free access connection available")
            strOpenError = u"The file " + strPath + u" cannot be read as a list file: " + strOpenError;
        if (pstrError) *pstrError = strOpenError;
        return false;
    }
    std::shared_ptr<ado::Connection> pList = m_connection.GetConnection();
    CDbConnection* pDestination = nullptr;
    bool bOwnTransaction = false;
    bool bResult = false;
    CString strWorkingCopy;
    m_bLstIdsFromContactIds = false;
    auto rollBack = [&] {
        if (bOwnTransaction && pDestination && pDestination->InTransaction()) pDestination->Rollback();
    };
    try {
        if (!pList) throw CDBException(u"08003", 0, u"The list connection is not open", u"[qel.lists]");
        std::shared_ptr<const CContactList> pListObject = CContactList::GetObject(m_nListId);

        // The file is checked before the list changes. One of an older layout is brought to the current
        // one in a working copy, as an export would bring the file itself.
        bool bVerify = !bImport;
        if (bImport) {
            CString strWhy;
            const ELstSource eSource = InspectLstSource(pLst, pListObject.get(), bWithData, strWhy);
            if (eSource == ELstSource::Refused) throw SLstRefused{u"The file " + strPath + u" is no list file: " + strWhy};
            if (eSource == ELstSource::Older) {
                if (pLog) pLog->LogDebug(2, u"The list file %s is of an older layout: it is read through a working copy", strPath);
                if (!OpenUpgradedCopy(pLst, strWorkingCopy, strWhy))
                    throw SLstRefused{u"The list file " + strPath + u" is of an older layout, and " + strWhy};
                bVerify = true;
            }
        }
        if (bVerify) {
            // The file's tables in the current layout; the role table is the export's.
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
        const bool bHasExternalId = pListObject && pListObject->HasExternalUniqueIdField();
        const bool bDoNotContact = pListObject && pListObject->IsDoNotContactList();
        if (bImport && bHasExternalId) {
            // Ids that repeat (or NULL more than once) cannot key the list: each contact takes its own id,
            // in the copy (the file stays as it is).
            auto pCheck = lst.Prepare(
                u"SELECT (SELECT COUNT(*) FROM (SELECT DISTINCT \"TevExternalUniqueId\" FROM \"TevListe\") AS d) AS "
                u"id_count, (SELECT COUNT(*) FROM \"TevListe\") AS total_count FROM \"TevListe\" LIMIT 1");
            pCheck->Execute();
            const bool bUnique = pCheck->Fetch() && pCheck->GetInt(0) == pCheck->GetInt(1);
            pCheck.reset();
            m_bLstIdsFromContactIds = !bUnique;
        }

        pDestination = bImport ? &pList->GetDbConnection() : &lst;
        bOwnTransaction = !pDestination->InTransaction();
        if (bOwnTransaction) pDestination->BeginTrans();
        if (bImport && bReplace && !DeletePreviousData(pList, false)) throw SLstRefused{u"The list's contacts could not be deleted"};

        if (!bImport) {
            DeletePreviousData(pLst, true);
            lst.Execute(u"DELETE FROM \"TevListFieldRoles\"");
            if (!pListObject) {
                rollBack();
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
        // The file leaves as one file, readable where it lands without a journal beside it.
        if (bCopied && !bImport) lst.Execute(u"PRAGMA journal_mode=DELETE");
        if (!bCopied && pstrError && pstrError->IsEmpty()) {
            pstrError->Format(u"Row %ld of %s (contact %ld) failed: %s", m_copyFailure.nRow, m_copyFailure.strTable,
                              m_copyFailure.nContactId, m_copyFailure.strError);
        }
    } catch (const SLstRefused& refused) {
        rollBack();
        fail(refused.strWhy);
        bResult = false;
    } catch (const CDBException& e) {
        rollBack();
        fail(FormatDbError(e));
        bResult = false;
    } catch (const _com_error& e) {
        rollBack();
        const CString strError = FormatComError(e);
        fail(strError);
        bResult = false;
    }
    m_bLstIdsFromContactIds = false;
    try {
        if (pLst->GetState() == ado::adStateOpen) pLst->Close();
    } catch (const _com_error&) {
    }
    ReleaseAccessConnection();
    DeleteWorkingFile(strWorkingCopy);
    return bResult;
}
