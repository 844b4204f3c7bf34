// A running list brought up to date from its external data source: contacts added for source rows whose
// external unique id the list does not hold yet, chosen fields of the contacts it holds rewritten, or both;
// and a contact's exported fields written back to the source. Contacts are matched by the external unique
// id alone. Source values reach the list table as bound parameters, encrypted for encrypted fields.
#include "db/ado/accessconnectionpool.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"

namespace {

constexpr LONG kExternalOther = 4;

// "Error %X - [source] description", as the update routines hand errors back to their caller.
CString ErrorText(const CString& strCoded) { return u"Error" + strCoded.Mid(4); }

// The marker of a value in an INSERT .. SELECT, typed as the column it fills.
DbColumnType ColumnTypeOf(int nAdoType)
{
    switch (nAdoType) {
    case ado::adBoolean: return DbColumnType::Bit;
    case ado::adSmallInt:
    case ado::adInteger: return DbColumnType::Int;
    case ado::adBigInt: return DbColumnType::BigInt;
    case ado::adCurrency:
    case ado::adDouble:
    case ado::adNumeric: return DbColumnType::Double;
    case ado::adDate:
    case ado::adDBTimeStamp: return DbColumnType::DateTime;
    case ado::adBinary:
    case ado::adVarBinary:
    case ado::adLongVarBinary: return DbColumnType::Blob;
    default: return DbColumnType::Text;
    }
}

// A field's parameter: encrypted values travel as binary of any length.
void AddFieldParameter(CADOCommand& cmd, const CContactListField& field)
{
    if (field.IsEncrypted())
        cmd.AddParameter(ado::adVarBinary, 2147483647);
    else
        cmd.AddParameter(static_cast<ado::DataTypeEnum>(field.GetAdoType(true)), field.GetSize());
}

}  // namespace

bool CContactListDB::UpdateData(int nCount, int* pnAdded, const std::vector<CContactListField>* pFields, CString* pstrError)
{
    if (!EnsureConnection(u"CContactListDB::UpdateData")) return false;
    if (!pFields) return nCount >= 0 ? UpdateData_AddNew(nCount, pnAdded, pstrError) : true;
    if (nCount < 0) return UpdateData_UpdateExisting({}, *pFields, pstrError);
    return UpdateData_AddNew_UpdateExisting(nCount, pnAdded, *pFields, pstrError);
}

bool CContactListDB::UpdateData_Clear(CString* pstrError)
{
    const CString strCaller(u"CContactListDB::UpdateData_Clear");
    if (!EnsureConnection(strCaller)) return false;
    try {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        // Both databases empty a table with DELETE; nothing else refers to a do-not-contact list's rows.
        m_connection.Execute(u"DELETE FROM " + dialect.QuoteIdentifier(m_strListTableName));
        return true;
    } catch (...) {
        const CString strText = ReportCaughtError(strCaller);
        if (pstrError && !strText.IsEmpty()) *pstrError = ErrorText(strText);
    }
    return false;
}

// The opening the three update routines share; false with the error text set (none for a missing list).
bool CContactListDB::OpenForUpdate(bool bRewrite, const std::vector<CContactListField>* pFields,
                                   CString* pstrError)
{
    if (pstrError) pstrError->Empty();
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    auto refuse = [&](UINT nText) {
        if (pstrError) *pstrError = LoadStringText(nText);
        return false;
    };
    if (!pList->HasExternalUniqueIdField()) return refuse(IDS_UPDATE_NO_EXTERNAL_ID);
    if (bRewrite && (!pFields || pFields->empty())) return refuse(IDS_UPDATE_NO_FIELDS);
    if (!ReadExternalFields(false)) return refuse(IDS_UPDATE_NO_SOURCE);
    return true;
}

bool CContactListDB::ConnectForUpdate(const CString& strCaller, CString* pstrError)
{
    if (OpenExternalConnection(strCaller) && EnsureConnection(strCaller)) return true;
    if (pstrError) *pstrError = LoadStringText(IDS_UPDATE_NO_SOURCE);
    return false;
}

// The source's rows for an update: the columns given, the sampling filter and the extra condition (with
// its values bound), ordered by the column given, at most the sampling limit. The read has the long time-out.
std::unique_ptr<CDbStatement> CContactListDB::ReadSource(const std::vector<CString>& columns, const CString& strOrderColumn,
                                                         const CString& strExtraColumn, const std::vector<CDbValue>& extraValues)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    const bool bFile = !pList->GetExternalDataPath().IsEmpty();
    // A list file is a SQLite file: standard quoting and LIMIT, as for any other database.
    const LONG nType = bFile ? kExternalOther : m_nExternalDatabaseType;
    CString strFilter = pList->GetSamplingScript().IsEmpty() ? CString() : pList->ReplaceFieldPlaceholders(pList->GetSamplingScript());
    strFilter.Trim();
    if (!extraValues.empty()) {
        // The stored external ids are values: each one a bound parameter.
        CString strIn = u"[" + strExtraColumn + u"] IN (?";
        for (size_t i = 1; i < extraValues.size(); ++i) strIn += u",?";
        strIn += u")";
        strFilter = strFilter.IsEmpty() ? strIn : u"(" + strFilter + u") AND " + strIn;
    }
    const CString strSelect =
        BuildExternalSelect(nType, pList->GetExternalDataTable(), columns, strFilter, strOrderColumn, pList->GetSamplingLimit());
    std::shared_ptr<ado::Connection> pSource = m_connectionExternal.GetConnection();
    const LONG nTimeout = pSource->GetCommandTimeout();
    pSource->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
    std::unique_ptr<CDbStatement> pRead;
    try {
        pRead = pSource->GetDbConnection().Prepare(strSelect);
        for (size_t i = 0; i < extraValues.size(); ++i) pRead->Bind(static_cast<int>(i), extraValues[i]);
        pRead->Execute();
    } catch (const CDBException& e) {
        pSource->PutCommandTimeout(nTimeout);
        pSource->Raise(e);
    }
    pSource->PutCommandTimeout(nTimeout);
    return pRead;
}

// Binds one source value of a field; an error is reported with the row's external id and the field.
void CContactListDB::BindSourceValue(CADOCommand& cmd, SHORT nIndex, const CContactListField& field, const CDbValue& value,
                                     const CString& strCaller, const CString& strKind, const CString& strExternalId,
                                     CString* pstrError)
{
    try {
        BindFieldValue(cmd, nIndex, field, VariantFromDbValue(value));
    } catch (const _com_error& e) {
        if (pstrError) *pstrError = ErrorText(FormatComError(e));
        CString strName;
        strName.Format(u"%s(%scontact '%s', field '%s')", strCaller, strKind, strExternalId, field.GetName());
        ReportComError(strName, e);
        throw;
    }
}

bool CContactListDB::FinishUpdate(const CString& strCaller, CString* pstrError, std::exception_ptr pError)
{
    // A parameter's error was reported with its row and field already.
    if (!pstrError || pstrError->IsEmpty()) {
        try {
            std::rethrow_exception(pError);
        } catch (...) {
            const CString strText = ReportCaughtError(strCaller);
            if (pstrError && !strText.IsEmpty()) *pstrError = ErrorText(strText);
        }
    }
    CloseConnections(true);
    return false;
}

LONG CContactListDB::ReadNextContactId()
{
    const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
    auto pRecord = m_connection.OpenRecord(u"SELECT MAX(" + dialect.QuoteIdentifier(CString(u"TevInterview")) + u")+1 FROM " +
                                               dialect.QuoteIdentifier(m_strListTableName),
                                           ado::adModeRead);
    const _variant_t v = GetFieldVariant(*pRecord, 0);
    pRecord->Close();
    return v.vt == VT_NULL || v.vt == VT_EMPTY ? 1 : LongFromVariant(v, 1);
}

bool CContactListDB::UpdateData_AddNew(int nCount, int* pnAdded, CString* pstrError)
{
    return AddNewUpdateExisting(u"CContactListDB::UpdateData_AddNew", nCount, pnAdded, nullptr, pstrError);
}

bool CContactListDB::UpdateData_AddNew_UpdateExisting(int nCount, int* pnAdded, const std::vector<CContactListField>& arrFields,
                                                      CString* pstrError)
{
    return AddNewUpdateExisting(u"CContactListDB::UpdateData_AddNew_UpdateExisting", nCount, pnAdded, &arrFields, pstrError);
}

// Adding alone, or rewriting and adding in one statement per source row: an update of the contact with the
// row's external id and, when it changed none and the count allows, the insert of the row as a new contact.
bool CContactListDB::AddNewUpdateExisting(const CString& strCaller, int nCount, int* pnAdded,
                                          const std::vector<CContactListField>* pFields, CString* pstrError)
{
    const bool bRewrite = pFields != nullptr;
    if (!OpenForUpdate(bRewrite, pFields, pstrError)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    const bool bFile = !pList->GetExternalDataPath().IsEmpty();
    const std::vector<CContactListField> arrInsert = m_arrExternalFields;
    INT_PTR nIdPosition = -1;
    for (size_t k = 0; k < arrInsert.size(); ++k)
        if (arrInsert[k].HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID)) nIdPosition = static_cast<INT_PTR>(k);
    // Each field to rewrite takes the value of the source column of its name (the last one of several).
    std::vector<CContactListField> arrUpdate;
    std::vector<size_t> arrPaired;
    if (bRewrite) {
        for (const CContactListField& field : *pFields)
            for (size_t k = 0; k < arrInsert.size(); ++k)
                if (field.GetName().CompareNoCase(arrInsert[k].GetName()) == 0) {
                    arrUpdate.push_back(field);
                    size_t nPair = k;
                    for (size_t j = k; j < arrInsert.size(); ++j)
                        if (field.GetName().CompareNoCase(arrInsert[j].GetName()) == 0) nPair = j;
                    arrPaired.push_back(nPair);
                }
    }
    if (!ConnectForUpdate(strCaller, pstrError)) return false;
    if (nIdPosition < 0) {
        if (pstrError) *pstrError = LoadStringText(IDS_UPDATE_NO_EXTERNAL_ID);
        return false;
    }
    try {
        LONG nNextId = ReadNextContactId();
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
        const CString strId = dialect.QuoteIdentifier(pList->GetExternalUniqueIdField().GetName());
        // Parameters as the single statement of the original takes them: the fields to update, the
        // external id, added, count, count, the next contact id, the fields to insert.
        const SHORT nUpdate = static_cast<SHORT>(arrUpdate.size());
        const SHORT nIdParam = nUpdate, nAddedParam = static_cast<SHORT>(nUpdate + 1), nNextParam = static_cast<SHORT>(nUpdate + 4);
        CString strColumns = dialect.QuoteIdentifier(CString(u"TevInterview")), strValues = dialect.TypedParameter(DbColumnType::Int);
        std::vector<SHORT> insertParams{nNextParam};
        for (size_t k = 0; k < arrInsert.size(); ++k) {
            strColumns += u"," + dialect.QuoteIdentifier(arrInsert[k].GetName());
            strValues += u"," + dialect.TypedParameter(ColumnTypeOf(arrInsert[k].IsEncrypted() ? ado::adVarBinary
                                                                                              : arrInsert[k].GetAdoType(true)));
            insertParams.push_back(static_cast<SHORT>(nNextParam + 1 + k));
        }
        insertParams.push_back(nIdParam);
        CString strInsert = u"INSERT INTO " + strTable + u" (" + strColumns + u") SELECT " + strValues +
                            u" WHERE NOT EXISTS (SELECT 1 FROM " + strTable + u" WHERE " + strId + u"=?)";
        std::vector<CADOCommand::SStep> steps;
        if (bRewrite) {
            CString strSet;
            std::vector<SHORT> updateParams;
            for (SHORT i = 0; i < nUpdate; ++i) {
                strSet += (i ? u"," : u"") + dialect.QuoteIdentifier(arrUpdate[static_cast<size_t>(i)].GetName()) + u"=?";
                updateParams.push_back(i);
            }
            updateParams.push_back(nIdParam);
            if (nUpdate) steps.push_back({u"UPDATE " + strTable + u" SET " + strSet + u" WHERE " + strId + u"=?", updateParams,
                                          CADOCommand::stepQuiet});
            // Within the count (none: no limit); the count is read twice, as the original statement did.
            strInsert += u" AND (?<? OR ?<=0)";
            insertParams.insert(insertParams.end(), {nAddedParam, static_cast<SHORT>(nAddedParam + 1), static_cast<SHORT>(nAddedParam + 2)});
        }
        steps.push_back({strInsert, insertParams, CADOCommand::stepCount});
        CADOCommand cmd;
        cmd.SetSteps(std::move(steps), dialect.GetKind() == DbDialectKind::SQLite);
        cmd.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
        for (const CContactListField& field : arrUpdate) AddFieldParameter(cmd, field);
        AddFieldParameter(cmd, arrInsert[static_cast<size_t>(nIdPosition)]);
        for (int i = 0; i < 4; ++i) cmd.AddParameter(ado::adInteger, -1);
        for (const CContactListField& field : arrInsert) AddFieldParameter(cmd, field);

        std::vector<CString> columns;
        for (const CContactListField& field : arrInsert) columns.push_back(field.GetColumnName(bFile));
        std::unique_ptr<CDbStatement> pRead = ReadSource(columns, arrInsert[static_cast<size_t>(nIdPosition)].GetColumnName(bFile),
                                                         CString(), {});
        int nAdded = bRewrite && pnAdded ? *pnAdded : 0;
        if (pnAdded) *pnAdded = nAdded;
        const CString strUpdateKind(u"update, "), strInsertKind(bRewrite ? u"insert, " : u"");
        for (;;) {
            if (!bRewrite && nCount > 0 && nAdded >= nCount) break;
            try {
                if (!pRead->Fetch()) break;
            } catch (const CDBException& e) {
                m_connectionExternal.GetConnection()->Raise(e);
            }
            const CDbValue externalId = pRead->GetValue(static_cast<int>(nIdPosition));
            const CString strExternalId = externalId.IsNull() ? CString() : CString(externalId.AsText());
            for (SHORT i = 0; i < nUpdate; ++i)
                BindSourceValue(cmd, i, arrUpdate[static_cast<size_t>(i)], pRead->GetValue(static_cast<int>(arrPaired[static_cast<size_t>(i)])),
                                strCaller, strUpdateKind, strExternalId, pstrError);
            // The id is matched as read, never encrypted.
            cmd.SetParameter(nIdParam, VariantFromDbValue(externalId));
            cmd.SetParameterLong(nAddedParam, nAdded);
            cmd.SetParameterLong(static_cast<SHORT>(nAddedParam + 1), nCount);
            cmd.SetParameterLong(static_cast<SHORT>(nAddedParam + 2), nCount);
            cmd.SetParameterLong(nNextParam, nNextId);
            for (size_t k = 0; k < arrInsert.size(); ++k)
                BindSourceValue(cmd, static_cast<SHORT>(nNextParam + 1 + k), arrInsert[k], pRead->GetValue(static_cast<int>(k)),
                                strCaller, strInsertKind, strExternalId, pstrError);
            if (cmd.Execute(m_connection) == 1) {
                ++nAdded;
                ++nNextId;
                if (pnAdded) *pnAdded = nAdded;
            }
        }
        return true;
    } catch (...) {
        return FinishUpdate(strCaller, pstrError, std::current_exception());
    }
}

bool CContactListDB::UpdateData_UpdateExisting(const std::vector<LONG>& arrContactIds,
                                               const std::vector<CContactListField>& arrFields, CString* pstrError)
{
    const CString strCaller(u"CContactListDB::UpdateData_UpdateExisting");
    if (!OpenForUpdate(true, &arrFields, pstrError)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    const bool bFile = !pList->GetExternalDataPath().IsEmpty();
    // The telephone and e-mail fields are rewritten whether the source lists them or not; any other field
    // once for each source column of its name. The external id is what matches: it is never rewritten.
    std::vector<CContactListField> arrUpdate;
    for (const CContactListField& field : arrFields) {
        if (field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID)) {
            if (pstrError) *pstrError = LoadStringText(IDS_UPDATE_EXTERNAL_ID_FIELD);
            return false;
        }
        if (field.HasRole1To3() && field.IsDefined()) {
            arrUpdate.push_back(field);
            continue;
        }
        for (const CContactListField& external : m_arrExternalFields)
            if (external.GetName().CompareNoCase(field.GetName()) == 0) arrUpdate.push_back(field);
    }
    if (arrUpdate.empty()) return true;
    if (!ConnectForUpdate(strCaller, pstrError)) return false;
    try {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        const CContactListField& fieldId = pList->GetExternalUniqueIdField();
        const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
        const CString strId = dialect.QuoteIdentifier(fieldId.GetName());
        // The external ids the given contacts hold, as stored.
        std::vector<CDbValue> ids;
        if (!arrContactIds.empty()) {
            CString strIds;
            for (LONG nId : arrContactIds) {
                CString str;
                str.Format(u"%ld", nId);
                strIds += (strIds.IsEmpty() ? CString() : CString(u",")) + str;
            }
            auto pRs = m_connection.OpenRecordset(u"SELECT " + strId + u" FROM " + strTable + u" WHERE " +
                                                      dialect.QuoteIdentifier(CString(u"TevInterview")) + u" IN (" + strIds + u")",
                                                  ado::adOpenForwardOnly, ado::adLockReadOnly);
            for (; !pRs->IsEOF(); pRs->MoveNext()) ids.push_back(pRs->GetField(0).GetValue());
            pRs->Close();
        }
        CString strSet;
        for (const CContactListField& field : arrUpdate)
            strSet += (strSet.IsEmpty() ? CString() : CString(u",")) + dialect.QuoteIdentifier(field.GetName()) + u"=?";
        CADOCommand cmd;
        cmd.SetCommand(u"UPDATE " + strTable + u" SET " + strSet + u" WHERE " + strId + u"=?", dialect.GetKind() == DbDialectKind::SQLite);
        cmd.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
        for (const CContactListField& field : arrUpdate) AddFieldParameter(cmd, field);
        AddFieldParameter(cmd, fieldId);

        // The source's columns: its external id first, then each field to rewrite.
        const CString strSourceId = fieldId.GetColumnName(bFile);
        std::vector<CString> columns{strSourceId};
        for (const CContactListField& field : arrUpdate) columns.push_back(field.GetColumnName(bFile));
        std::unique_ptr<CDbStatement> pRead = ReadSource(columns, strSourceId, strSourceId, ids);
        const SHORT nFields = static_cast<SHORT>(arrUpdate.size());
        for (;;) {
            try {
                if (!pRead->Fetch()) break;
            } catch (const CDBException& e) {
                m_connectionExternal.GetConnection()->Raise(e);
            }
            const CDbValue externalId = pRead->GetValue(0);
            const CString strExternalId = externalId.IsNull() ? CString() : CString(externalId.AsText());
            for (SHORT i = 0; i < nFields; ++i)
                BindSourceValue(cmd, i, arrUpdate[static_cast<size_t>(i)], pRead->GetValue(i + 1), strCaller, CString(), strExternalId,
                                pstrError);
            cmd.SetParameter(nFields, VariantFromDbValue(externalId));
            cmd.Execute(m_connection);
        }
        return true;
    } catch (...) {
        return FinishUpdate(strCaller, pstrError, std::current_exception());
    }
}

bool CContactListDB::ExportContact(const CContactBase& contact)
{
    const CString strCaller(u"CContactListDB::ExportContact");
    // Only a list that exports to its external data has the statement.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList || !pList->IsExportingToExternalData()) return false;
    if (!OpenExternalConnection(strCaller)) return false;
    try {
        CADOCommand& cmd = GetStatement(stmtUpdateExportFields);
        const bool bFlag = m_nExternalDatabaseType == 1 || m_nExternalDatabaseType == 2;
        SHORT n = 0;
        for (const CContactListField& field : m_arrExportFields) {
            // The contact's values are held by list field.
            INT_PTR nIndex = -1;
            for (size_t i = 0; i < m_arrFields.size() && nIndex < 0; ++i)
                if (m_arrFields[i].GetName().CompareNoCase(field.GetName()) == 0) nIndex = static_cast<INT_PTR>(i);
            const _variant_t value = contact.GetFieldValue(nIndex);
            const bool bNone = value.vt == VT_NULL || value.vt == VT_EMPTY || (value.vt == VT_BSTR && value.GetString().IsEmpty());
            if (bFlag) cmd.SetParameterInt(n++, bNone ? 0 : 1);
            if (bNone)
                cmd.SetParameterNull(n++);
            else
                cmd.SetParameter(n++, value);
        }
        cmd.SetParameter(n++, contact.GetFieldValue(m_nExternalUniqueIdFieldIndex));
        cmd.Execute(m_connectionExternal);
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    try {
        if (m_connectionExternal.Close(true) && m_nExternalDatabaseType == kExternalTypeAccess) ReleaseAccessConnection();
    } catch (const _com_error&) {
    }
    return false;
}
