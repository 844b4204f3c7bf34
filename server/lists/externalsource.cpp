// A list's external data source: the connection to it, which kind of database it is, which of the list's
// fields it has, and the first filling of the list table from it. Every name from the list's definition
// reaches SQL quoted in the form of the database it is sent to, and values only as bound parameters.
#include <algorithm>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/settings/timezonematchingset.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/timetools.h"

namespace {

// The numbers matter outside this file: externalupdate.cpp compares the stored type with 1 and 2
// and passes 4 for list files, so renumbering here would break it. kUnknown means the type has not
// been read yet, or that reading it failed.
enum EExternalType : LONG { kSqlServer = 0, kAccess = 1, kExcel = 2, kMySql = 3, kOther = 4, kUnknown = 5 };

void LogConnectError(const CString& strList, LONG nListId, const CString& strCaller, const CString& strError)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Error while connecting to external database for list %s (ID %ld) [%s]: %s", strList, nListId,
                       strCaller, strError);
}

void LogNoFreeSlot(const CString& strList, LONG nListId)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Error while connecting to external database for list %s (ID %ld): no free access connection available",
                       strList, nListId);
}

// Exact comparison with the name the driver reports. An unlisted name becomes kOther, not
// kUnknown, so a successful read always settles the type.
LONG TypeOfDbmsName(const CString& strName)
{
    if (strName == u"Microsoft SQL Server") return kSqlServer;
    if (strName == u"ACCESS" || strName == u"MS Jet") return kAccess;
    if (strName == u"EXCEL") return kExcel;
    if (strName == u"MySQL") return kMySql;
    return kOther;
}

// One identifier in the quoting of the source: brackets, back-quotes for MySQL, the standard double quotes
// for any other database; the closing character inside a name is doubled, so a name stays one name.
CString QuoteExternal(LONG nType, const CString& strName)
{
    CString str(strName);
    if (nType == kMySql) {
        str.Replace(u"`", u"``");
        return u"`" + str + u"`";
    }
    if (nType == kOther) {
        str.Replace(u"\"", u"\"\"");
        return u"\"" + str + u"\"";
    }
    // SQL Server, Access, Excel and a type not read yet all end here: Net]Id becomes [Net]]Id].
    // The doubling works on the bare name, before the outer brackets are added, or the closing one
    // would be doubled too.
    str.Replace(u"]", u"]]");
    return u"[" + str + u"]";
}

// The columns of the source's table: an LST file's TevListe with the roles of its role table (holding a
// file-database slot while it reads), or the data source's table.
bool GetListTableFields(const CContactList& list, std::vector<CContactListField>& vecFields)
{
    return list.ReadFields(vecFields, true);
}

}  // namespace

// A list file is recorded as kAccess although it is a SQLite file, so the type alone would give
// the wrong quoting; bFile has to decide first.
CString CContactListDB::QuoteExternalName(LONG nDatabaseType, bool bFile, const CString& strName)
{
    if (bFile) return CDbDialect::Get(DbDialectKind::SQLite).QuoteIdentifier(strName);
    return QuoteExternal(nDatabaseType, strName);
}

// Opens the member connection to the list's source; a file path takes precedence over a data
// source name. A list file or an Access source costs one slot, which stays taken after a
// successful open. Whoever closes the connection gives it back, as ReadExternalDatabaseType and
// ExportContact do.
bool CContactListDB::OpenExternalConnection(const CString& strCaller)
{
    if (m_connectionExternal.IsOpen()) {
        // An open connection is used as it is: no second slot is taken and the time-outs are not
        // read again.
        m_connectionExternal.SetKeepOpen(true);
        return true;
    }
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // Remembers whether this call took a slot, so that the handler below releases one only then.
    bool bSlot = false;
    try {
        auto pConnection = std::make_shared<ado::Connection>();
        // ADO accepts a connection time-out only while the connection is closed, so it is set
        // before Open.
        pConnection->PutConnectionTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_EXTERNAL_CONNECTION_TIME_OUT));
        pConnection->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
        CString strConnect;
        if (!pList->GetExternalDataPath().IsEmpty()) {
            if (!WaitForFreeAccessConnection(kAccessSlotWaitMs)) {
                LogNoFreeSlot(pList->GetName(), m_nListId);
                return false;
            }
            bSlot = true;
            // List files are SQLite files here.
            strConnect = MakeSQLiteConnectString(pList->GetExternalDataPath());
        } else {
            if (pList->GetExternalDataDSN().IsEmpty()) return false;
            // The slot depends on the type known at this moment. While it is still kUnknown the
            // source is opened without one, which is why ReadExternalDatabaseType makes its guess
            // before calling here.
            if (m_nExternalDatabaseType == kAccess) {
                if (!WaitForFreeAccessConnection(kAccessSlotWaitMs)) {
                    LogNoFreeSlot(pList->GetName(), m_nListId);
                    return false;
                }
                bSlot = true;
            }
            strConnect = MakeDataSourceConnectString(pList->GetExternalDataDSN());
        }
        pConnection->Open(strConnect, CString(), CString(), 0);
        // Attached only after Open succeeded, so a failed attempt leaves the member connection as
        // it was.
        m_connectionExternal.Attach(pConnection);
        return true;
    } catch (const _com_error& e) {
        LogConnectError(pList->GetName(), m_nListId, strCaller, FormatComError(e));
        if (bSlot) ReleaseAccessConnection();
        return false;
    }
}

// Finds the kind of database once and keeps it. A list file needs no connection; a data source is
// opened and asked for its DBMS name. After a failure the type is kUnknown again, so the next call
// makes a new attempt.
bool CContactListDB::ReadExternalDatabaseType()
{
    if (m_nExternalDatabaseType != kUnknown) return true;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    if (!pList->GetExternalDataPath().IsEmpty()) {
        m_nExternalDatabaseType = kAccess;
        return true;
    }
    // Set before the open, so that the open takes a file-database slot.
    if (pList->GetExternalDataDSN().Find(u"Access") >= 0) m_nExternalDatabaseType = kAccess;
    if (!OpenExternalConnection(u"CContactListDB::ReadExternalDatabaseType")) {
        m_nExternalDatabaseType = kUnknown;
        return false;
    }
    // Noted now because the next step overwrites the type that decided about the slot.
    const bool bSlot = m_nExternalDatabaseType == kAccess;
    try {
        m_nExternalDatabaseType = TypeOfDbmsName(m_connectionExternal.GetConnection()->GetProperty(u"DBMS Name"));
    } catch (...) {
        m_nExternalDatabaseType = kUnknown;
    }
    // The guess came from the data source's name alone. With one named "Access Mirror" on a MySQL
    // server, the open takes a slot, the driver then reports MySQL, and the slot goes back here
    // while the connection stays open.
    if (bSlot && m_nExternalDatabaseType != kAccess) ReleaseAccessConnection();
    // A file-type source is not kept open: each use opens it again and holds a slot only for that time.
    if (m_nExternalDatabaseType == kAccess && m_connectionExternal.IsOpen()) {
        // bSlot is false for an Access source whose name does not contain "Access": its open took
        // no slot, so none may be given back.
        if (m_connectionExternal.Close(true) && bSlot) ReleaseAccessConnection();
    }
    return m_nExternalDatabaseType != kUnknown;
}

// Collects the list's fields that the source also has, compared by name without regard to case.
// The result is kept until bForce asks for a new read.
bool CContactListDB::ReadExternalFields(bool bForce)
{
    if (!bForce && m_bExternalFieldsLoaded) return true;
    // Cleared before the first step that can fail, so a failed reload is not taken for a loaded
    // set by the next call.
    m_bExternalFieldsLoaded = false;
    if (!ReadExternalDatabaseType()) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    std::vector<CContactListField> vecFields, vecColumns;
    pList->GetFields(vecFields, false);
    if (!GetListTableFields(*pList, vecColumns)) return false;
    // The old set goes only once the source's columns have been read. What is stored is the list's
    // own field, in list order, so roles, type and encryption come from the list's definition and
    // not from the source column.
    m_arrExternalFields.clear();
    // A field is kept once for each column that matches it.
    for (const CContactListField& field : vecFields)
        for (const CContactListField& column : vecColumns)
            if (field.GetName().CompareNoCase(column.GetName()) == 0) m_arrExternalFields.push_back(field);
    m_bExternalFieldsLoaded = true;
    return true;
}

// Columns come out in the order given, and callers read the results by position. For SQL Server,
// columns Id and Name, table People, order Id and limit 50 give SELECT TOP 50 [Id],[Name] FROM
// [People] ORDER BY [Id] ASC. MySQL gets back-quotes and LIMIT 50 at the end instead.
CString CContactListDB::BuildExternalSelect(LONG nType, const CString& strTable, const std::vector<CString>& columns,
                                            const CString& strFilter, const CString& strOrderColumn, LONG nLimit)
{
    CString strColumns;
    for (const CString& strColumn : columns) strColumns += (strColumns.IsEmpty() ? CString() : CString(u",")) + QuoteExternal(nType, strColumn);
    CString strOrder;
    if (!strOrderColumn.IsEmpty()) strOrder = u"ORDER BY " + QuoteExternal(nType, strOrderColumn) + u" ASC";
    CString strTop;
    // A limit of zero or less means no limit, here and for LIMIT below.
    if (nLimit > 0 && nType != kMySql && nType != kOther) strTop.Format(u"TOP %ld", nLimit);
    // The filter is the administrator's own condition, written with [name] references.
    CString strCondition(strFilter);
    if (nType == kMySql) {
        strCondition.Replace(u"[", u"`");
        strCondition.Replace(u"]", u"`");
    } else if (nType == kOther) {
        strCondition = CDbDialect::Get(DbDialectKind::PgSql).TranslateFragment(strCondition);
    }
    // The condition is passed as an argument and not as part of the format, so a percent sign in a
    // LIKE pattern stays as written.
    CString strSql;
    if (strCondition.IsEmpty())
        strSql.Format(u"SELECT %s %s FROM %s %s", strTop, strColumns, QuoteExternal(nType, strTable), strOrder);
    else
        strSql.Format(u"SELECT %s %s FROM %s WHERE (%s) %s", strTop, strColumns, QuoteExternal(nType, strTable), strCondition,
                      strOrder);
    // LIMIT has to follow ORDER BY, so it is appended to the finished statement.
    if (nLimit > 0 && (nType == kMySql || nType == kOther)) {
        CString strLimit;
        strLimit.Format(u" LIMIT %ld", nLimit);
        strSql += strLimit;
    }
    return strSql;
}

// Copies the source's rows into the list table one by one, numbering contacts from 1. A row that
// cannot be written is reported and left out; a failure to connect, prepare or fetch ends the
// import with false. m_nExternalDatabaseType must have been read before, because the SELECT is
// worded for it and this method does not determine it.
bool CContactListDB::ImportSqlData(const ConnectionPtr& pListConnection, CString* pstrError)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) {
        if (pstrError) *pstrError = u"Invalid list";
        return false;
    }
    const INT_PTR nTimeZoneField = pList->FindFieldByRole(CContactListField::ROLE_TIMEZONE);
    const CString strTimeZoneColumn = nTimeZoneField >= 0 ? pList->GetField(nTimeZoneField).GetName() : CString();
    // A position among the list's fields. It also serves as a result column below, because the
    // SELECT names every field in that order.
    const INT_PTR nPhonePosition = pList->GetPhoneNumberFieldIndex(0);
    CTimezoneMatchingSetBase matchingSet;
    pList->MergeTimezoneMatchingSets(matchingSet);
    std::vector<CContactListField> vecFields;
    pList->GetFields(vecFields, false);
    const CContactListField& fieldExternalId = pList->GetExternalUniqueIdField();
    const bool bHasExternalId = fieldExternalId.IsDefined();
    const INT_PTR nExternalIdIndex = pList->FindFieldByRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID);
    // Reports the error and hands the same text to the caller; it returns false so that the
    // handlers can return its result directly.
    auto fail = [&](const CString& strError) {
        ReportDatabaseError(u"CContactListDB::ImportSqlData", strError);
        if (pstrError) *pstrError = strError;
        return false;
    };

    try {
        // Thrown inside the try block, so a missing connection takes the same way out as an error
        // raised by ADO.
        if (!pListConnection)
            throw _com_error(static_cast<HRESULT>(0x800A0E7Du), CString(u"qel.lists"),
                             CString(u"The connection cannot be used to perform this operation."));
        // The list table's columns in their own spelling: a field without a column stays unset in every row.
        CDbConnection& list = pListConnection->GetDbConnection();
        auto pCatalog = std::make_shared<adox::Catalog>();
        pCatalog->PutActiveConnection(pListConnection);
        CString strListTable = m_strListTableName;
        if (strListTable.IsEmpty()) GetTableNames(m_nListId, false, &strListTable, nullptr, nullptr);
        const TablePtr pTable = pCatalog->GetTable(strListTable);
        pCatalog->PutActiveConnection(nullptr);
        // Gives the column's name as the table spells it, or an empty string when there is no such
        // column.
        auto columnOf = [&](const CString& strName) {
            ColumnPtr pColumn;
            return FindField(pTable, strName, pColumn) ? pColumn->GetName() : CString();
        };
        CString strInsert = u"INSERT INTO " + list.GetDialect().QuoteIdentifier(pTable->GetName()) + u" (" +
                            list.GetDialect().QuoteIdentifier(u"TevInterview");
        // Parameter 0 is the contact id, so fields start at 1. If the first and third of three
        // fields have columns, vecParam is 1, -1, 2; a time zone column then gets 3, and VALUES
        // holds four markers.
        std::vector<int> vecParam(vecFields.size(), -1);  // parameter of each field, -1 without a column
        int nParams = 1;
        // Holds every field, also those without a parameter, so that index k means the same in
        // vecFields, vecParam and the result row.
        std::vector<CString> vecSelect;
        for (size_t k = 0; k < vecFields.size(); ++k) {
            vecSelect.push_back(vecFields[k].GetName());
            const CString strColumn = columnOf(vecFields[k].GetName());
            if (strColumn.IsEmpty()) continue;
            // Encrypted values are never stored in the clear: such a field stays unset until its values can
            // be encrypted on the way in.
            if (vecFields[k].IsEncrypted()) {
                // Reported once while the statement is built, not for each row; vecParam stays -1,
                // so the loop never binds the value.
                ReportDatabaseError(u"CContactListDB::ImportSqlData",
                                    u"The values of the encrypted field " + vecFields[k].GetName() + u" are not imported");
                continue;
            }
            strInsert += u"," + list.GetDialect().QuoteIdentifier(strColumn);
            vecParam[k] = nParams++;
        }
        const CString strTimeZoneIdColumn = columnOf(u"TevTimeZoneId");
        // Numbered last because its column is appended last; the order of names and parameter
        // numbers must agree.
        const int nTimeZoneParam = strTimeZoneIdColumn.IsEmpty() ? -1 : nParams++;
        if (nTimeZoneParam >= 0) strInsert += u"," + list.GetDialect().QuoteIdentifier(strTimeZoneIdColumn);
        strInsert += u") VALUES (?";
        for (int i = 1; i < nParams; ++i) strInsert += u",?";
        strInsert += u")";

        // The import reads over a connection of its own and leaves m_connectionExternal alone. It
        // goes by the data source name and does not look at a list file's path.
        auto pSource = std::make_shared<ado::Connection>();
        pSource->PutConnectionTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_EXTERNAL_CONNECTION_TIME_OUT));
        pSource->Open(MakeDataSourceConnectString(pList->GetExternalDataDSN()), CString(), CString(), 0);
        pSource->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
        const CString strFilter = pList->GetSamplingScript().IsEmpty() ? CString() : pList->ReplaceFieldPlaceholders(pList->GetSamplingScript());
        const CString strSelect =
            BuildExternalSelect(m_nExternalDatabaseType, pList->GetExternalDataTable(), vecSelect, strFilter,
                                bHasExternalId ? fieldExternalId.GetName() : CString(), pList->GetSamplingLimit());
        const LONG nDefaultTimeZone = pList->GetDefaultTimezone();

        // Declared after pSource, so the reading statement is destroyed before the connection it
        // belongs to.
        std::unique_ptr<CDbStatement> pRead, pWrite;
        try {
            pRead = pSource->GetDbConnection().Prepare(strSelect);
            pRead->Execute();
        } catch (const CDBException& e) {
            pSource->Raise(e);
        }
        // Kept apart from the block above so that each error is raised on the connection it came
        // from. The code below relies on Raise not returning, since the statement would be empty.
        try {
            pWrite = list.Prepare(strInsert);
        } catch (const CDBException& e) {
            pListConnection->Raise(e);
        }
        // Stays -1 when the list has no time zone field or the result has no column of exactly
        // that name; the telephone number is then tried next.
        int nTimeZoneColumn = -1;
        if (!strTimeZoneColumn.IsEmpty())
            for (int i = 0; i < pRead->GetColumnCount() && nTimeZoneColumn < 0; ++i)
                if (pRead->GetColumnInfo(i).m_strName == strTimeZoneColumn) nTimeZoneColumn = i;

        LONG nId = 1;
        for (;;) {
            // A failed fetch ends the whole import, unlike a failed insert. Nothing here takes
            // back the rows already inserted.
            try {
                if (!pRead->Fetch()) break;
            } catch (const CDBException& e) {
                pSource->Raise(e);
            }
            // The number is used up even if the insert fails: when the second of three rows is
            // refused, the contacts are 1 and 3.
            const LONG nRowId = nId++;
            // Declared outside the try block so that the handler can name the row by its external
            // id.
            CDbValue externalId;
            try {
                pWrite->BindInt(0, nRowId);
                for (size_t k = 0; k < vecFields.size(); ++k) {
                    CDbValue value;
                    try {
                        value = pRead->GetValue(static_cast<int>(k));
                    } catch (const CDBException&) {
                        // A value the source cannot hand over leaves the field unset in this row.
                    }
                    if (static_cast<INT_PTR>(k) == nExternalIdIndex) externalId = value;
                    // Bound even when reading failed, so the reused statement does not carry over
                    // the previous row's value.
                    if (vecParam[k] >= 0) pWrite->Bind(vecParam[k], value);
                }
                // The time zone is taken from the source's own column if valid, else from the
                // telephone number's prefix, else from the list's default; if that is not valid
                // either, NULL is stored. A read error in these steps leaves the row out, while
                // one in the field loop above costs just the field.
                int nTimeZone = nTimeZoneColumn >= 0 ? TimeZoneOfValue(pRead->GetValue(nTimeZoneColumn)) : -1;
                if (!CTimeTools::IsValidTimeZone(nTimeZone, false) && nPhonePosition >= 0 &&
                    nPhonePosition < static_cast<INT_PTR>(vecFields.size())) {
                    const CDbValue phone = pRead->GetValue(static_cast<int>(nPhonePosition));
                    const CString strPhone = phone.IsNull() ? CString() : CString(phone.AsText());
                    nTimeZone = static_cast<int>(matchingSet.GetPrefixTree().Lookup(strPhone));
                }
                if (!CTimeTools::IsValidTimeZone(nTimeZone, false)) nTimeZone = nDefaultTimeZone;
                if (nTimeZoneParam >= 0) {
                    if (CTimeTools::IsValidTimeZone(nTimeZone, false))
                        pWrite->BindInt(nTimeZoneParam, nTimeZone);
                    else
                        pWrite->BindNull(nTimeZoneParam);
                }
                pWrite->Execute();
            } catch (const CDBException& e) {
                // Caught inside the loop, so the next row is still tried. The text goes to the
                // error report and not to pstrError.
                CString strError = FormatDbError(e);
                if (bHasExternalId) {
                    CString strRow;
                    strRow.Format(u" -- When trying to insert record %ld with external ID = %s", nRowId,
                                  externalId.IsNull() ? CString() : CString(externalId.AsText()));
                    strError += strRow;
                }
                ReportDatabaseError(u"CContactListDB::ImportSqlData", strError);
            }
        }
        // True means that the source was read to its end, not that every row arrived.
        return true;
    } catch (const _com_error& e) {
        return fail(FormatComError(e));
    } catch (const CDBException& e) {
        // A name the list database cannot hold, refused by its quoting, or a source that fails mid-read.
        return fail(FormatDbError(e));
    }
}
