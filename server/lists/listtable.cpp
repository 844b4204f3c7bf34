// The list table: created, or an older one brought to the current layout in place. Legacy columns are
// renamed, converted or dropped, every used field gets its column (an encrypted one its binary layout),
// phone and e-mail fields their do-not-contact hash columns, then the key, the indexes and the triggers.
// Nothing runs in one transaction: each step is idempotent and the next verification goes on from there.
#include "db/dbconnection.h"
#include "db/dbtext.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcolumns.h"
#include "server/lists/listdue.h"

namespace {

// The plain indexes of a sample list's table, each with its columns in order.
struct SListIndex {
    // Taken as a suffix: GetIndexName combines it with the table's name before the index is looked
    // up or made.
    const char16_t* pszName;
    std::vector<const char16_t*> columns;
};
// Made in the list database and for sample lists, not in list files. A column named here that the
// table lacks is passed over, so an entry may name more columns than a given table has.
const SListIndex kListIndexes[] = {
    {u"IX_TevQuotaCategory", {u"TevQuotaCategory"}},
    {u"IX_TevSkillCategory", {u"TevSkillCategory"}},
    {u"IX_TevTelephonyWorkingPriority", {u"TevTelephonyWorkingPriority"}},
    {u"IX_GetNextBestContact",
     {u"TevTelephonyWorkingPriority", u"TevInterview", u"TevAppTimeUTC", u"TevAppImportance", u"TevAppAgentId",
      u"TevAppForAgentOnly", u"TevCallNow", u"TevQuotaCategory", u"TevSkillCategory", u"TevQuotaReached", u"TevMode",
      u"TevIsOverCallback", u"TevTimeAvailableUTC", u"TevLastTelephonyResult", u"TevLastWebResult", u"TevInCall"}},
    {u"IX_TevTimeAvailable",
     {u"TevQuotaCategory", u"TevTimeAvailableUTC", u"TevLastTelephonyResult", u"TevInCall", u"TevMode",
      u"TevTelephonyWorkingPriority"}},
};

// Older names, renamed in this order; a rename happens only where the new name is free.
constexpr const char16_t* kRenames[][2] = {
    {u"TevDateRappel", u"TevAppTime"},       {u"TevTime", u"TevAppTime"},
    {u"TevCallbackNow", u"TevCallNow"},      {u"TevMessage", u"TevAppMessage"},
    {u"TevImportance", u"TevAppImportance"}, {u"TevSurveyIntvwId", u"TevSurveyInterviewId"},
    {u"TevLastState", u"TevLastTelephonyResult"}, {u"TevLastSubState", u"TevLastTelephonySubResult"},
};

// Column type of a field's plain column by its type code; false for a code that gets no column.
bool FieldColumnType(const CContactListField& field, bool bLst, ado::DataTypeEnum& eType, LONG& nSize)
{
    // Types without a length leave the size at 0. Only text and binary columns set it further
    // down.
    nSize = 0;
    switch (field.GetType()) {
    case CContactListField::TYPE_BOOLEAN: eType = ado::adBoolean; return true;
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG: eType = ado::adInteger; return true;
    case CContactListField::TYPE_CURRENCY: eType = ado::adCurrency; return true;
    case CContactListField::TYPE_DOUBLE: eType = ado::adDouble; return true;
    case CContactListField::TYPE_DATE: eType = ado::adDBTimeStamp; return true;
    case CContactListField::TYPE_TEXT:
        // A text field of size 300 becomes a memo with size 0 in a list file, but a 300-character
        // column in the list database. At size 255 both get a sized column.
        eType = bLst && field.GetSize() > 255 ? ado::adLongVarWChar : ado::adVarWChar;
        nSize = eType == ado::adVarWChar ? field.GetSize() : 0;
        return true;
    case CContactListField::TYPE_MEMO: eType = ado::adLongVarWChar; return true;
    case CContactListField::TYPE_BIGINT: eType = ado::adBigInt; return true;
    case CContactListField::TYPE_VARBINARY:
        eType = bLst ? ado::adLongVarBinary : ado::adVarBinary;
        nSize = bLst ? 0 : field.GetSize();
        return true;
    // eType is left unset here, so a caller has to test the result before it reads the type.
    default: return false;
    }
}

// The flags of every column made here except TevInterview, which is the primary key and so must
// not take NULL.
constexpr LONG kNullable = adox::adColFixed | adox::adColNullable;

}  // namespace

// Compares the type, and for sized binary the length, of the stored column with what the field
// would have if it were encrypted. VerifyCreateListTable uses it to leave such a column alone when
// the field itself is not marked encrypted; otherwise a plain type would be requested over binary
// data.
bool CContactListDB::IsEncryptedFieldLayout(const TablePtr& pTable, const CContactListField& field)
{
    ColumnPtr pColumn;
    // A missing column has no layout, so the answer is false, the same as for a column in the
    // plain layout. Callers that must tell the two apart check for the column first.
    if (!FindField(pTable, field.GetName(), pColumn)) return false;
    // The layout the field has when encrypted, whether it is encrypted now or not.
    CContactListField encrypted(field);
    // Set on a copy, so the caller's field keeps its own flag.
    encrypted.SetEncrypted(true);
    const CDbDialect& dialect = pTable->GetParentCatalog()->Dialect();
    const auto eType = static_cast<ado::DataTypeEnum>(encrypted.GetColumnAdoType(true));
    // The catalog reports the type the database really stores, which can differ from the one asked
    // for. The expected type is therefore mapped through the dialect before the two are compared.
    const ado::DataTypeEnum eStored = adox::StoredType(dialect, eType, encrypted.GetColumnSize());
    if (eStored != pColumn->GetType()) return false;
    // A column type without a size (PostgreSQL's bytea) keeps any length.
    return eStored != ado::adVarBinary || pColumn->GetDefinedSize() == encrypted.GetColumnSize();
}

bool CContactListDB::DropFieldIfEmpty(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField)
{
    // The closing true sets this apart from the drops in VerifyCreateListTable, which pass false.
    return DropField(pConnection, pTable, strField, true);
}

// bLst selects the list file's layout instead of the list database's. bCategoriesChanged is set to
// true here but never to false, so the caller must initialise it; bCallDerivedAdded is reset here
// once the list has been found. The result is false when the list is unknown, when an exception
// ended the work or when a trigger step failed.
bool CContactListDB::VerifyCreateListTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst,
                                           bool& bCallDerivedAdded, bool& bCategoriesChanged)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // A do-not-contact list gets the key and its field columns, but none of the other fixed
    // columns, no due flag and no priority trigger.
    const bool bSample = !pList->IsDoNotContactList();
    CString strTable;
    GetTableNames(m_nListId, bLst, &strTable, nullptr, nullptr);
    bCallDerivedAdded = false;
    try {
        TablePtr pTable;
        const bool bExisted = FindTable(pCatalog, strTable, pTable);
        if (!bExisted) {
            // Exists in memory only until AppendTable below; the fixed columns and the key are
            // collected in it first.
            pTable = std::make_shared<adox::Table>();
            pTable->PutName(strTable);
        }

        // Has to come before any column is added. Once a column with the current name existed, the
        // rename would be refused and the old values would stay behind under the old name.
        if (bExisted) {
            bool bChanged = false;
            for (const auto& rename : kRenames)
                if (VerifyRenameField(pConnection, pTable, CString(rename[0]), CString(rename[1]), bLst)) bChanged = true;
            // These hold local times, which the UTC columns replace. Their indexes go, while the
            // columns stay as the source for the conversion at the end.
            for (const char16_t* pszLocal : {u"TevAppTime", u"TevTimeAvailable"}) {
                if (!IsExistingField(pTable, CString(pszLocal))) continue;
                // The flag is cleared only when the refresh succeeded, so a failed one is tried
                // again for the next column or after the loop.
                if (bChanged) bChanged = !RefreshTable(pCatalog, pTable);
                if (DropFieldIndexes(pConnection, pTable, CString(pszLocal), s_bSql2000)) bChanged = true;
            }
            if (bChanged) RefreshTable(pCatalog, pTable);
            for (const char16_t* pszObsolete : {u"TevPeneo", u"TevSkillPeneo"})
                if (DropField(pConnection, pTable, CString(pszObsolete), false)) RefreshTable(pCatalog, pTable);
        }

        // Fixed columns.
        bool bInterviewStateNew = false, bConvertLocalTimes = false, bOrderPriorityNew = false, bCallDerivedNew = false;
        // Made for both kinds of list and without the nullable flag; the loop below therefore
        // starts at the second fixed column.
        VerifyCreateField(bExisted, pTable, CString(u"TevInterview"), ado::adInteger, 0, pCatalog, bLst, adox::adColFixed);
        if (bSample) {
            // In the column order of a new table. The two message columns are memos in a list file.
            for (const listcolumns::SFixedColumn& c : listcolumns::FixedColumns().subspan(1)) {
                const std::u16string_view name(c.pszName);
                ado::DataTypeEnum eType = c.eType;
                // The message columns are recognised by their width alone. Another fixed text
                // column of size 1024 would become a memo in list files as well.
                if (bLst && eType == ado::adVarWChar && c.nSize == 1024) eType = ado::adLongVarWChar;
                // The result steers the follow-up work below: a column that was already right
                // yields false, and no old rows are converted or filled on its account.
                const bool bChanged = VerifyCreateField(bExisted, pTable, CString(c.pszName), eType,
                                                        eType == ado::adLongVarWChar ? 0 : c.nSize, pCatalog, bLst, kNullable);
                if (!bChanged) continue;
                if (name == u"TevSurveyInterviewState") bInterviewStateNew = true;
                // There are old values to convert only if the local column is still there; a table
                // that never had it needs no conversion.
                if (name == u"TevAppTimeUTC" && IsExistingField(pTable, CString(u"TevAppTime"))) bConvertLocalTimes = true;
                // A loading list has its categories computed by its caller; a loaded one would ask the list
                // runtime, which is not there yet.
                if (!bLst && (name == u"TevQuotaCategory" || name == u"TevSkillCategory") && pList->IsLoading())
                    bCategoriesChanged = true;
                if (name == u"TevOrderPriority") bOrderPriorityNew = true;
                if (name == u"TevIsOverCallback" || name == u"TevCallCount" || name == u"TevShiftAvailable")
                    bCallDerivedNew = true;
                // With the old local column present the values come from the conversion. Without
                // it there is nothing to convert, and the caller learns through bCallDerivedAdded
                // that they have to be computed.
                if (name == u"TevTimeAvailableUTC") {
                    if (IsExistingField(pTable, CString(u"TevTimeAvailable")))
                        bConvertLocalTimes = true;
                    else
                        bCallDerivedNew = true;
                }
            }
        }

        // The selection's due flag: the list database's own, a list file has none.
        bool bDueNew = false;
        if (bSample && !bLst)
            bDueNew = VerifyCreateField(bExisted, pTable, CString(listdue::kColumn), ado::adBoolean, 0, pCatalog, bLst, kNullable);

        if (!bExisted) {
            // The key is part of the new table (SQLite adds none to a table that exists).
            auto pKey = std::make_shared<adox::Index>();
            // The name carries the table's name in the list database, where lists have tables of
            // their own side by side and key names could otherwise collide.
            pKey->PutName(bLst ? CString(u"PrimaryKey") : CString(u"PrimaryKey_") + strTable);
            pKey->PutPrimaryKey(true);
            pKey->PutUnique(true);
            // Type and flags must match those TevInterview was created with above.
            CreateIndexField(pKey, CString(u"TevInterview"), ado::adInteger, 0, bLst, adox::adColFixed);
            pTable->AppendIndex(pKey);
            // From here on the table exists in the database, which is why the calls for the field
            // columns pass true whatever bExisted says.
            pCatalog->AppendTable(pTable);
        }

        // Field columns.
        std::vector<CContactListField> arrFields;
        pList->GetFields(arrFields, false);
        CString strLegacyNames[3];  // new names of TevExternalUniqueId, TevTelephone, TevEmail
        // Role n sits at index n - 1: a field with role 2 that finds an old TevTelephone leaves
        // its own name in slot 1, and the rename further down reads both arrays at that same
        // index.
        static constexpr const char16_t* kLegacyRoleColumns[3] = {u"TevExternalUniqueId", u"TevTelephone", u"TevEmail"};
        for (const CContactListField& field : arrFields) {
            // A list file keeps these fields under the fixed role names, not under their own,
            // hence the continue. The tests are independent, so a field with two of the roles gets
            // two columns.
            if (bLst && field.HasRole1To3()) {
                // Nullable: a file database adds no NOT NULL column without a default to a table.
                if (field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID))
                    VerifyCreateField(true, pTable, CString(u"TevExternalUniqueId"),
                                      static_cast<ado::DataTypeEnum>(field.GetAdoType(true)), field.GetSize(), pCatalog, bLst,
                                      kNullable);
                // Phone and e-mail columns are 255 wide whatever the field's size, unlike the
                // external id, which keeps its own type and size.
                if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER))
                    VerifyCreateField(true, pTable, CString(u"TevTelephone"), ado::adVarWChar, 255, pCatalog, bLst, kNullable);
                if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS))
                    VerifyCreateField(true, pTable, CString(u"TevEmail"), ado::adVarWChar, 255, pCatalog, bLst, kNullable);
                continue;
            }
            const bool bHasColumn = IsExistingField(pTable, field.GetName());
            bool bRemembered = false;
            // In the list database an old role column may still hold this field's values. Creating
            // the field's own column now would block the later rename, so its name is noted and no
            // column is made.
            if (!bLst && !bHasColumn) {
                for (SHORT nRole = 1; nRole <= 3; ++nRole) {
                    const CString strLegacy(kLegacyRoleColumns[nRole - 1]);
                    if (field.HasRole(nRole) && field.GetName() != strLegacy && IsExistingField(pTable, strLegacy)) {
                        strLegacyNames[nRole - 1] = field.GetName();
                        bRemembered = true;
                    }
                }
            }
            if (!bRemembered) {
                // An encrypted field gets its binary column if it has none; an existing column is
                // not touched here, whatever its layout. List files take the other branch and
                // store the field in its plain type.
                if (field.IsEncrypted() && !bLst) {
                    if (!bHasColumn)
                        CreateField(pTable, field.GetName(), static_cast<ado::DataTypeEnum>(field.GetColumnAdoType(true)),
                                    field.GetColumnSize(), bLst, kNullable);
                } else if (!bHasColumn || bLst || !IsEncryptedFieldLayout(pTable, field)) {
                    ado::DataTypeEnum eType;
                    LONG nSize;
                    // A type code without a column type is passed over silently, and the field
                    // stays without a column.
                    if (FieldColumnType(field, bLst, eType, nSize))
                        VerifyCreateField(true, pTable, field.GetName(), eType, nSize, pCatalog, bLst, kNullable);
                }
            }
            if (!bLst) {
                const CString strHash = GetHashColumnName(field);
                // The hash column follows the field's present state: it is dropped when the field
                // no longer needs one and added when it newly does.
                const bool bHashExists = IsExistingField(pTable, strHash);
                if (bHashExists && !IsHashDNCField(field)) {
                    // SQLite drops no column a trigger names; the trigger is made again below.
                    DropTrigger(pConnection, strTable + u"_ResetHashDNC");
                    if (DropField(pConnection, pTable, strHash, false)) RefreshTable(pCatalog, pTable);
                } else if (!bHashExists && IsHashDNCField(field)) {
                    VerifyCreateField(true, pTable, strHash, ado::adBigInt, 0, pCatalog, bLst, kNullable);
                }
            }
        }
        // The renames and index checks below read columns and indexes from pTable, so it must
        // first match what the database holds now.
        RefreshTable(pCatalog, pTable);

        const CDbDialect& dialect = pConnection->GetDbConnection().GetDialect();
        const CString strQuoted = dialect.QuoteIdentifier(strTable);
        CADOConnection connection(pConnection);
        // The values are copied before the column is dropped. If the update throws, the drop is
        // not reached and the old column is still there for the next run; after the drop this step
        // is skipped. The target column comes from the fixed columns above.
        if (bSample && IsExistingField(pTable, CString(u"TevCallbackSuspendTime"))) {
            connection.Execute(CString(u"UPDATE ") + strQuoted + u" SET " +
                               dialect.QuoteIdentifier(CString(u"TevCallbackMinutesSuspended")) + u" = CAST(" +
                               dialect.QuoteIdentifier(CString(u"TevCallbackSuspendTime")) + u" AS INT)");
            DropField(pConnection, pTable, CString(u"TevCallbackSuspendTime"), false);
            RefreshTable(pCatalog, pTable);
        }
        // Must run before the index on the external id is verified, since that index is built on
        // the field's own name and the column may get this name only here.
        if (!bLst && bExisted) {
            bool bRenamed = false;
            for (int i = 0; i < 3; ++i)
                if (!strLegacyNames[i].IsEmpty() &&
                    VerifyRenameField(pConnection, pTable, CString(kLegacyRoleColumns[i]), strLegacyNames[i], false))
                    bRenamed = true;
            if (bRenamed) RefreshTable(pCatalog, pTable);
        }

        if (!bLst && pList->HasExternalUniqueIdField()) VerifyExternalUniqueIdIndex(pConnection, pTable, *pList);

        // Plain indexes; an existing one only gains the columns it lacks.
        auto verifyIndex = [&](const CString& strIndex, const std::vector<CString>& columns) {
            // A missing index is assembled in memory with its columns and then appended in one go,
            // while an existing one is extended through VerifyCreateIndexField.
            IndexPtr pIndex;
            const bool bIndexExisted = FindIndex(pTable, strIndex, pIndex);
            if (!bIndexExisted) {
                pIndex = std::make_shared<adox::Index>();
                pIndex->PutName(strIndex);
            }
            for (const CString& strColumn : columns) {
                ColumnPtr pColumn;
                // A column the table does not have is left out instead of failing the whole index.
                if (!FindField(pTable, strColumn, pColumn)) continue;
                // Type and size are read from the table's column, so the index agrees with what is
                // stored even where that differs from the requested layout.
                VerifyCreateIndexField(bIndexExisted, pIndex, pColumn->GetName(), pColumn->GetType(),
                                       pColumn->GetDefinedSize(), bLst, kNullable);
            }
            if (!bIndexExisted) pTable->AppendIndex(pIndex);
        };
        if (!bLst) {
            if (bSample)
                for (const SListIndex& index : kListIndexes)
                    verifyIndex(GetIndexName(strTable, CString(index.pszName)),
                                std::vector<CString>(index.columns.begin(), index.columns.end()));
            // Executed on each verification, for a new table as for an old one, so these
            // statements have to tolerate an index that already exists.
            if (bSample)
                for (const CString& strCreate : listdue::CreateIndexes(dialect, strTable)) connection.Execute(strCreate);
            for (const CContactListField& field : arrFields) {
                if (!IsHashDNCField(field)) continue;
                CString strIndex = CString(u"IX_") + GetHashColumnName(field);
                // Only the index name loses its spaces; the column passed to verifyIndex keeps
                // them. A hash column "A B" is indexed under a name built from IX_A_B.
                strIndex.Replace(CString(u" "), CString(u"_"));
                verifyIndex(GetIndexName(strTable, strIndex), {GetHashColumnName(field)});
            }
        }

        // Only the two trigger steps can turn this to false. The work after them still runs, and
        // the caller gets the result at the end.
        bool bResult = true;
        if (!bLst && bSample) {
            // Rows older than the column need their order priority filled in; a new table has no
            // rows yet.
            if (bExisted && bOrderPriorityNew) UpdateListOrderPriority(pConnection);
            bResult = VerifyCreatePriorityTrigger(strTable, pConnection);
            if (bResult) bResult = DropTimeAvailableTrigger(strTable, pConnection);
            if (bCallDerivedNew) bCallDerivedAdded = true;
            // Rows from before the flag: set as the trigger would have set it.
            if (bExisted && bDueNew)
                connection.Execute(listdue::FlagRowsStatement(dialect, strTable));
            // Fills rows from before the column. Interview id 0 or NULL gives NULL; id 57 with a
            // telephone or web result of 0 gives 1; id 57 with telephone result 5 and web result
            // NULL gives 0, because a comparison with NULL does not count as true.
            if (bExisted && bInterviewStateNew)
                connection.Execute(CString(u"UPDATE ") + strQuoted +
                                   u" SET \"TevSurveyInterviewState\" = CASE WHEN \"TevSurveyInterviewId\" IS NULL OR "
                                   u"\"TevSurveyInterviewId\" <= 0 THEN NULL WHEN \"TevLastTelephonyResult\"=0 OR "
                                   u"\"TevLastWebResult\"=0 THEN 1 ELSE 0 END");
        }
        // Comes after the field columns are settled and also restores the trigger that was dropped
        // to remove a hash column. Do-not-contact lists get it too.
        if (!bLst) VerifyCreateResetHashDNCTrigger(strTable, arrFields, pConnection);
        // Either new UTC column sets off the conversion of the whole set of times. A table with
        // the old TevDateRappel, for example, has it renamed to TevAppTime, loses the indexes on
        // it, gains TevAppTimeUTC and has that filled from it here.
        if (bSample && bConvertLocalTimes) {
            ConvertFieldToUTC(pConnection, bLst, strTable, u"TevLastRecoverUTC", u"TevRecover");
            ConvertFieldToUTC(pConnection, bLst, strTable, u"TevTimeAvailableUTC", u"TevTimeAvailable");
            ConvertFieldToUTC(pConnection, bLst, strTable, u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponse");
            // The old layout has one local time per telephone response, so the agent's and the
            // respondent's offsets both come from that column. For a web response just the
            // respondent's is set.
            SetUTCOffsetField(pConnection, bLst, strTable, u"TevLastTelephonyResponse",
                              u"TevLastTelephonyResponseUTCOffsetAgent");
            SetUTCOffsetField(pConnection, bLst, strTable, u"TevLastTelephonyResponse",
                              u"TevLastTelephonyResponseUTCOffsetRespondent");
            ConvertFieldToUTC(pConnection, bLst, strTable, u"TevLastWebResponseUTC", u"TevLastWebResponse");
            SetUTCOffsetField(pConnection, bLst, strTable, u"TevLastWebResponse", u"TevLastWebResponseUTCOffsetRespondent");
            ConvertFieldToUTC(pConnection, bLst, strTable, u"TevAppTimeUTC", u"TevAppTime");
        }
        return bResult;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateListTable", e);
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreateListTable", e.m_strError);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListDB::VerifyCreateListTable"));
    }
    // Reached from the handlers alone. Steps finished before the exception stay in the database,
    // and the two output flags may already have been set.
    return false;
}

// The unique index over the external unique id, made again when it is not unique or not on that field
// alone. Both databases let a unique index hold many NULLs, as the original's filter on the field did.
void CContactListDB::VerifyExternalUniqueIdIndex(const ConnectionPtr& pConnection, TablePtr& pTable,
                                                 const CContactListBase& list)
{
    const CString strTable = pTable->GetName();
    const CString strIndex = GetIndexName(strTable, CString(u"IX_TevExternalUniqueId"));
    // Relies on the list having such a field; the caller checks this first.
    const CString strField = list.GetExternalUniqueIdField().GetName();
    // Has its own handlers, so a failure is reported but does not stop the rest of the
    // verification. If existing rows share an external id, creating the index fails and the table
    // goes on without it.
    try {
        const CDbDialect& dialect = pConnection->GetDbConnection().GetDialect();
        CADOConnection connection(pConnection);
        IndexPtr pIndex;
        const bool bExists = FindIndex(pTable, strIndex, pIndex);
        // Column names are compared without regard to case. The index's filter is not part of the
        // check, so a unique index on this one column is accepted with or without it.
        const bool bRight = bExists && pIndex->GetUnique() && pIndex->GetColumnCount() == 1 &&
                            DbEqualsNoCase(pIndex->GetColumn(0)->GetName().view(), strField.view());
        if (bRight) return;
        // A wrong index must go first, because the new one takes the same name.
        if (bExists) connection.Execute(CString(u"DROP INDEX ") + dialect.QuoteIdentifier(strIndex));
        const CString strColumn = dialect.QuoteIdentifier(strField);
        connection.Execute(CString(u"CREATE UNIQUE INDEX ") + dialect.QuoteIdentifier(strIndex) + u" ON " +
                           dialect.QuoteIdentifier(strTable) + u" (" + strColumn + u") WHERE " + strColumn +
                           u" IS NOT NULL");
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateListTable(create unique index)", e);
    } catch (const CDBException& e) {
        ReportDatabaseError(u"CContactListDB::VerifyCreateListTable(create unique index)", e.m_strError);
    }
    // Also needed after a failure, since the old index may already be gone by then. It stands
    // outside the try, so an exception from it reaches the caller's handlers.
    pTable->Refresh();
}
