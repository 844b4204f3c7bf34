// The four table copies between a list database and an LST file. Each reads the source table row by row
// and writes every row through one prepared insert. The file is a dynamically typed database: a value
// is converted to its destination column's type here, and a value that does not convert fails its row as
// a type mismatch would, instead of arriving as 0.
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "db/ado/ado.h"
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/settings/timezonematchingset.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcolumns.h"
#include "server/lists/qrylstemail.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/guid.h"
#include "tevcmn/timetools.h"

namespace {

struct SCopyColumn {
    const char16_t* pszName;
    ado::DataTypeEnum eType;
    LONG nSize;
};

// A fixed column as the copies bind it: the file is dynamically typed, so a GUID goes as its text and the
// mode as an integer.
SCopyColumn CopyColumn(const listcolumns::SFixedColumn& c)
{
    if (c.eType == ado::adGUID) return {c.pszName, ado::adVarWChar, 64};
    if (c.eType == ado::adSmallInt) return {c.pszName, ado::adInteger, 0};
    return {c.pszName, c.eType, c.nSize};
}

// The fixed columns after TevInterview of the copy with data, or of the copy without, in table order.
std::vector<SCopyColumn> CopiedFixedColumns(bool bWithData)
{
    std::vector<SCopyColumn> columns;
    for (const listcolumns::SFixedColumn& c : listcolumns::FixedColumns().subspan(1))
        if (bWithData || c.bKeptWithoutData) columns.push_back(CopyColumn(c));
    return columns;
}

// TevTimeZoneId among the parameters of the copy with data, which begin with TevInterview.
size_t TimeZoneParam()
{
    const std::span<const listcolumns::SFixedColumn> fixed = listcolumns::FixedColumns();
    for (size_t i = 0; i < fixed.size(); ++i)
        if (std::u16string_view(fixed[i].pszName) == u"TevTimeZoneId") return i;
    return 0;
}

const std::vector<SCopyColumn>& CallCopyColumns()
{
    static const std::vector<SCopyColumn> columns = [] {
        std::vector<SCopyColumn> v;
        for (const listcolumns::SFixedColumn& c : listcolumns::CallColumns()) v.push_back({c.pszName, c.eType, c.nSize});
        return v;
    }();
    return columns;
}

constexpr SCopyColumn kEmailColumns[] = {
    {u"TevInterview", ado::adInteger, 0},
    {u"TevType", ado::adInteger, 0},
    {u"TevEmail", ado::adVarWChar, 255},
    {u"TevTimeUTC", ado::adDBTimeStamp, 0},
    {u"TevState", ado::adSmallInt, 0},
    {u"TevLastRecoverUTC", ado::adDBTimeStamp, 0},
    {u"ReadCount", ado::adInteger, 0},
    {u"LastReadTimeUTC", ado::adDBTimeStamp, 0},
    {u"LastResponseTimeUTC", ado::adDBTimeStamp, 0},
    {u"LastResponseUTCOffsetRespondent", ado::adInteger, 0},
    {u"LastResult", ado::adInteger, 0},
};

constexpr const char16_t* kRoleColumns[3] = {u"TevExternalUniqueId", u"TevTelephone", u"TevEmail"};

[[noreturn]] void ThrowMismatch(const CString& strValue)
{
    ThrowDbRefused(u"22018", u"Type mismatch: '" + strValue.Left(64) + u"' is no value of its column's type");
}

// A number written as text, all of it; anything else fails the row.
template <class T>
T ParseNumber(const std::u16string& str)
{
    const std::string s = CString(str).Trim().ToUtf8();
    T value{};
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) ThrowMismatch(CString(str));
    return value;
}

// The value as the destination column's type takes it.
CDbValue ConvertValue(const CDbValue& value, ado::DataTypeEnum eType)
{
    if (value.IsNull()) return value;
    switch (eType) {
    case ado::adBoolean:
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adBigInt:
        if (value.GetType() == DbType::Text) return CDbValue(ParseNumber<int64_t>(value.AsText()));
        if (value.GetType() == DbType::Blob) ThrowMismatch(u"<binary>");
        return CDbValue(eType == ado::adBoolean ? int64_t(value.AsInt64() != 0) : value.AsInt64());
    case ado::adDouble:
    case ado::adSingle:
    case ado::adCurrency:
        if (value.GetType() == DbType::Text) return CDbValue(ParseNumber<double>(value.AsText()));
        if (value.GetType() == DbType::Blob) ThrowMismatch(u"<binary>");
        return CDbValue(value.AsDouble());
    case ado::adDBTimeStamp:
    case ado::adDate: {
        const CDbDateTime dt = value.AsDateTime();
        if (dt.m_bNull || value.GetType() == DbType::Blob) ThrowMismatch(CString(value.AsText()));
        return CDbValue(dt);
    }
    case ado::adVarBinary:
    case ado::adLongVarBinary:
        if (value.GetType() != DbType::Blob) ThrowMismatch(CString(value.AsText()));
        return value;
    default:
        if (value.GetType() == DbType::Blob) {
            // The interview's GUID as a file database keeps it (its 16 bytes) goes in its text form.
            const std::vector<BYTE>& bytes = value.AsBlob();
            if (bytes.size() != sizeof(GUID)) ThrowMismatch(u"<binary>");
            GUID guid;
            std::memcpy(&guid, bytes.data(), sizeof guid);
            return CDbValue(CGuid(guid).ToString().GetString());
        }
        return CDbValue(value.AsText());
    }
}

// Failures after which no further row can be stored: a full disk or a lost database or connection.
bool EndsTheCopy(const CDBException& e)
{
    if (e.m_strSqlState.Left(2) == u"53") return true;
    switch (e.GetClass()) {
    case DbErrorClass::Connection:
    case DbErrorClass::DatabaseLost:
    case DbErrorClass::TransactionAborted: return true;
    default: return false;
    }
}

CString Quoted(const CDbDialect& dialect, const CString& strName) { return dialect.QuoteIdentifier(strName); }

// The statements of a history table's copy: its columns read from the source and written to the destination.
struct SHistoryCopy {
    SHistoryCopy(std::span<const SCopyColumn> columns, ado::Connection& source, ado::Connection& destination,
                 const CString& strSource, const CString& strDestination)
        : strSourceTable(strSource)
    {
        const CDbDialect& from = source.GetDbConnection().GetDialect();
        const CDbDialect& to = destination.GetDbConnection().GetDialect();
        CString strColumns, strTargets, strMarks;
        for (const SCopyColumn& c : columns) {
            const CString strComma = strColumns.IsEmpty() ? CString() : CString(u",");
            strColumns += strComma + from.QuoteIdentifier(c.pszName);
            strTargets += strComma + to.QuoteIdentifier(c.pszName);
            strMarks += strComma + u"?";
        }
        strSelect = u"SELECT " + strColumns + u" FROM " + from.QuoteIdentifier(strSource);
        strInsert = u"INSERT INTO " + to.QuoteIdentifier(strDestination) + u"(" + strTargets + u") VALUES (" + strMarks + u")";
    }
    CString strSourceTable, strSelect, strInsert;
};

}  // namespace

CString CContactListConnection::FormatDbError(const CDBException& e)
{
    CString str;
    str.Format(kErrorFormat, static_cast<DWORD>(HResultOfDbError(e)), e.m_strOrigin.GetString(), e.m_strError.GetString());
    return str;
}

CString CContactListConnection::FormatComError(const _com_error& e)
{
    CString str;
    str.Format(kErrorFormat, static_cast<DWORD>(e.Error()), e.Source().GetString(), e.Description().GetString());
    return str;
}

int CContactListDB::TimeZoneOfValue(const CDbValue& value)
{
    switch (value.GetType()) {
    case DbType::Int: return static_cast<int>(value.AsInt64());
    case DbType::Double: return static_cast<int>(value.AsDouble());
    case DbType::Text: return CTimeTools::FindTimeZone(CString(value.AsText()));
    default: return -1;
    }
}

bool CContactListDB::CopyRows(const ConnectionPtr& pSource, const ConnectionPtr& pDestination,
                              const CString& strOperation, const CString& strSourceTable, const CString& strSelect,
                              const CString& strInsert, const std::function<void(CDbStatement&, CDbStatement&)>& fnRow)
{
    std::unique_ptr<CDbStatement> pRead;
    return CopyRowsFrom(
        pDestination, strOperation, strSourceTable, strInsert,
        [&] {
            pRead = pSource->GetDbConnection().Prepare(strSelect);
            pRead->Execute();
        },
        [&] { return pRead->Fetch(); },
        [&](CDbStatement& write, LONG& nContactId) {
            nContactId = static_cast<LONG>(pRead->GetValue(0).AsInt64());
            fnRow(*pRead, write);
        });
}

bool CContactListDB::CopyRowsFrom(const ConnectionPtr& pDestination, const CString& strOperation,
                                  const CString& strSourceTable, const CString& strInsert,
                                  const std::function<void()>& fnOpen, const std::function<bool()>& fnFetch,
                                  const std::function<void(CDbStatement&, LONG&)>& fnRow)
{
    m_copyFailure = SCopyFailure();
    CDbConnection& destination = pDestination->GetDbConnection();
    // A failure before the first row or while reading: the copy ends.
    const auto fnEnd = [&](LONG nRow, const CString& strError) {
        m_copyFailure = {strSourceTable, nRow, 0, strError};
        ReportDatabaseError(strOperation, strError);
        return false;
    };
    std::unique_ptr<CDbStatement> pWrite;
    try {
        pWrite = destination.Prepare(strInsert);
        fnOpen();
    } catch (const CDBException& e) {
        return fnEnd(0, FormatDbError(e));
    } catch (const _com_error& e) {
        return fnEnd(0, FormatComError(e));
    }
    // Inside a transaction a failed statement ends it, and the rows copied before are gone with it.
    const bool bInTransaction = destination.InTransaction();
    CAppLog* pLog = GetAppLog();
    LONG nRow = 0, nFailed = 0;
    for (;;) {
        // A source that cannot be read on has no next row to go on with.
        try {
            if (!fnFetch()) break;
        } catch (const CDBException& e) {
            return fnEnd(nRow + 1, FormatDbError(e));
        } catch (const _com_error& e) {
            return fnEnd(nRow + 1, FormatComError(e));
        }
        ++nRow;
        LONG nContactId = 0;
        CString strError;
        bool bFailed = false, bEnds = false;
        try {
            fnRow(*pWrite, nContactId);
            pWrite->Execute();
        } catch (const CDBException& e) {
            bFailed = true;
            bEnds = EndsTheCopy(e);
            strError = FormatDbError(e);
        } catch (const _com_error& e) {
            bFailed = true;
            strError = FormatComError(e);
        }
        if (bFailed) {
            CString strName;
            strName.Format(u"%s(%ld)", strOperation, nContactId);
            ReportDatabaseError(strName, strError);
            ++nFailed;
            if (bInTransaction || bEnds) {
                m_copyFailure = {strSourceTable, nRow, nContactId, strError};
                if (pLog)
                    pLog->LogError(u"%s: row %ld of %s (contact %ld) failed after %ld rows copied: %s", strOperation,
                                   nRow, strSourceTable, nContactId, nRow - nFailed, m_copyFailure.strError);
                return false;
            }
        }
        if (pLog && nRow % m_nCopyProgressRows == 0)
            pLog->LogDebug(2, u"%s: %ld rows of %s read, %ld failed", strOperation, nRow, strSourceTable, nFailed);
    }
    if (pLog) pLog->LogDebug(2, u"%s: %ld rows of %s copied, %ld failed", strOperation, nRow - nFailed, strSourceTable, nFailed);
    return true;
}

bool CContactListDB::CopyListData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport)
{
    return CopyListTable(pSource, pDestination, bImport, true);
}

bool CContactListDB::CopyListDataClear(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport)
{
    return CopyListTable(pSource, pDestination, bImport, false);
}

namespace {

struct SCopyParam {
    ado::DataTypeEnum eType;
    LONG nSize;
    // An encrypted field's column: its key (none when it does not open) and the field's type code. The file
    // holds the plain values; the list table the sealed ones.
    bool bEncrypted = false;
    std::shared_ptr<CEncryptionKey> pKey;
    LONG nFieldType = 0;
    ado::DataTypeEnum ePlainType = ado::adEmpty;
};

// The columns of the list table's copy: what is read from the source and written to the destination, in
// one order, with the parameter types of the insert.
struct SListCopyPlan {
    std::vector<CString> arrSelect;
    std::vector<CString> arrInsert;
    std::vector<SCopyParam> params;
    std::vector<CString> arrKeyless;  // encrypted fields whose key does not open: their values go as NULL
    int nTimeZoneColumn = -1;           // the time-zone field's (role 6) position, -1 when none
    int nPhoneColumn = -1;              // the main telephone field's (role 2)
};

// bIdsFromContactIds: an import whose file's external unique ids cannot key the list takes each contact's
// id as its external unique id.
SListCopyPlan PlanListCopy(const CContactList& list, bool bImport, bool bWithData, bool bIdsFromContactIds)
{
    SListCopyPlan plan;
    plan.arrSelect.emplace_back(u"TevInterview");
    plan.arrInsert.emplace_back(u"TevInterview");
    plan.params.push_back(SCopyParam{ado::adInteger, 0, false, nullptr, 0, ado::adInteger});
    if (!list.IsDoNotContactList()) {
        for (const SCopyColumn& c : CopiedFixedColumns(bWithData)) {
            plan.arrSelect.emplace_back(c.pszName);
            plan.arrInsert.emplace_back(c.pszName);
            plan.params.push_back(SCopyParam{c.eType, c.nSize, false, nullptr, 0, c.eType});
        }
    }
    std::vector<CContactListField> arrFields;
    list.GetFields(arrFields, false);
    for (const CContactListField& field : arrFields) {
        const bool bEncrypted = field.IsEncrypted();
        const std::shared_ptr<CEncryptionKey> pKey = bEncrypted ? CContactListDB::OpenFieldKey(field) : nullptr;
        if (bEncrypted && !pKey) plan.arrKeyless.push_back(field.GetName());
        // An import writes the sealed column; an export the file's plain one.
        const bool bSealedColumn = bEncrypted && bImport;
        const auto eType = static_cast<ado::DataTypeEnum>(bSealedColumn ? field.GetColumnAdoType(true) : field.GetAdoType(true));
        const LONG nSize = bSealedColumn ? field.GetColumnSize() : field.GetSize();
        auto add = [&](const CString& strFrom, const CString& strTo) {
            if (field.HasRole(CContactListField::ROLE_TIMEZONE) && plan.nTimeZoneColumn < 0)
                plan.nTimeZoneColumn = static_cast<int>(plan.params.size());
            if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER) && plan.nPhoneColumn < 0)
                plan.nPhoneColumn = static_cast<int>(plan.params.size());
            plan.arrSelect.push_back(strFrom);
            plan.arrInsert.push_back(strTo);
            plan.params.push_back({eType, nSize, bEncrypted, pKey, field.GetType(), static_cast<ado::DataTypeEnum>(field.GetAdoType(true))});
        };
        if (!field.HasRole1To3()) {
            add(field.GetName(), field.GetName());
        } else if (!bImport) {
            for (SHORT nRole = 1; nRole <= 3; ++nRole)
                if (field.HasRole(nRole)) add(field.GetName(), CString(kRoleColumns[nRole - 1]));
        } else {
            for (SHORT nRole = 1; nRole <= 3; ++nRole)
                if (field.HasRole(nRole)) {
                    const bool bContactId = bIdsFromContactIds && nRole == CContactListField::ROLE_EXTERNAL_UNIQUE_ID;
                    add(bContactId ? CString(u"TevInterview") : CString(kRoleColumns[nRole - 1]), field.GetName());
                    break;
                }
        }
    }
    return plan;
}

// An encrypted field's value opened for the file (export) or sealed for the list table (import), each by
// the field's type code.
CDbValue CopiedSealedValue(const CDbValue& value, const SCopyParam& param, bool bImport)
{
    if (value.IsNull() || !param.pKey) return CDbValue();
    if (!bImport) {
        const _variant_t plain = CContactListDB::DecryptFieldValue(*param.pKey, VariantFromDbValue(value), param.nFieldType);
        return ConvertValue(DbValueFromVariant(plain), param.eType);
    }
    const CDbValue plain = ConvertValue(value, param.ePlainType);
    return DbValueFromVariant(CContactListDB::EncryptFieldValue(*param.pKey, VariantFromDbValue(plain), param.nFieldType));
}

std::vector<CString> ColumnNames(std::span<const SCopyColumn> columns)
{
    std::vector<CString> arrNames;
    for (const SCopyColumn& c : columns) arrNames.emplace_back(c.pszName);
    return arrNames;
}

}  // namespace

std::vector<CContactListDB::SLstTableColumns> CContactListDB::LstImportColumns(const CContactList& list, bool bWithData)
{
    CString strList, strCall, strEmail;
    GetTableNames(list.GetId(), true, &strList, &strCall, &strEmail);
    std::vector<SLstTableColumns> arrTables{{strList, PlanListCopy(list, true, bWithData, false).arrSelect}};
    if (bWithData && !list.IsDoNotContactList()) {
        arrTables.push_back({strCall, ColumnNames(CallCopyColumns())});
        arrTables.push_back({strEmail, ColumnNames(kEmailColumns)});
    }
    return arrTables;
}

bool CContactListDB::CopyListTable(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport,
                                   bool bWithData)
{
    const CString strOperation = bWithData ? u"CContactListDB::CopyListData" : u"CContactListDB::CopyListDataClear";
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    const bool bSample = !pList->IsDoNotContactList();
    CTimezoneMatchingSetBase matchingSet;
    pList->MergeTimezoneMatchingSets(matchingSet);
    const LONG nDefaultTimeZone = pList->GetDefaultTimezone();
    const SListCopyPlan plan = PlanListCopy(*pList, bImport, bWithData, bImport && m_bLstIdsFromContactIds);
    // Neither a sealed value into the file nor a plain one into the list table: without its key a field's
    // values are not copied.
    for (const CString& strField : plan.arrKeyless)
        ReportDatabaseError(strOperation, u"The values of the encrypted field " + strField + u" are not copied");

    const CDbDialect& dialect = pDestination->GetDbConnection().GetDialect();
    const CDbDialect& sourceDialect = pSource->GetDbConnection().GetDialect();
    CString strMarks = u"?";
    for (size_t m = 1; m < plan.params.size(); ++m) strMarks += u",?";
    CString strListTable, strLstTable;
    GetTableNames(m_nListId, false, &strListTable, nullptr, nullptr);
    GetTableNames(m_nListId, true, &strLstTable, nullptr, nullptr);
    const CString strSourceTable = bImport ? strLstTable : strListTable;
    const CString strDestinationTable = bImport ? strListTable : strLstTable;
    const bool bDeriveTimeZone = bWithData && bImport && bSample;
    const int nTimeZoneParam = static_cast<int>(TimeZoneParam());

    auto fnRow = [&](CDbStatement& read, CDbStatement& write) {
        for (size_t m = 0; m < plan.params.size(); ++m) {
            const SCopyParam& param = plan.params[m];
            CDbValue value = param.bEncrypted ? CopiedSealedValue(read.GetValue(static_cast<int>(m)), param, bImport)
                                              : ConvertValue(read.GetValue(static_cast<int>(m)), param.eType);
            // The file's yes/no columns hold no NULL: an unset flag is stored as no.
            if (!bImport && value.IsNull() && plan.params[m].eType == ado::adBoolean) value = CDbValue(int64_t(0));
            write.Bind(static_cast<int>(m), value);
        }
        if (bDeriveTimeZone) {
            int nTimeZone = -1;
            const CDbValue stored = read.GetValue(nTimeZoneParam);
            if (!stored.IsNull() && static_cast<SHORT>(stored.AsInt64()) > 0) nTimeZone = static_cast<SHORT>(stored.AsInt64());
            if (!CTimeTools::IsValidTimeZone(nTimeZone) && plan.nTimeZoneColumn >= 0)
                nTimeZone = TimeZoneOfValue(read.GetValue(plan.nTimeZoneColumn));
            if (!CTimeTools::IsValidTimeZone(nTimeZone) && plan.nPhoneColumn >= 0) {
                const CDbValue phone = read.GetValue(plan.nPhoneColumn);
                if (phone.GetType() == DbType::Text)
                    nTimeZone = static_cast<int>(matchingSet.GetPrefixTree().Lookup(CString(phone.AsText())));
            }
            if (!CTimeTools::IsValidTimeZone(nTimeZone)) nTimeZone = nDefaultTimeZone;
            if (CTimeTools::IsValidTimeZone(nTimeZone)) write.BindInt(nTimeZoneParam, nTimeZone);
        }
    };
    const bool bCopied =
        CopyRows(pSource, pDestination, strOperation, strSourceTable,
                 u"SELECT " + sourceDialect.QuoteIdentifiers(plan.arrSelect) + u" FROM " + Quoted(sourceDialect, strSourceTable),
                 u"INSERT INTO " + Quoted(dialect, strDestinationTable) + u"(" + dialect.QuoteIdentifiers(plan.arrInsert) + u") VALUES(" +
                     strMarks + u")",
                 fnRow);
    if (!bCopied) return false;
    if (bWithData && bImport && bSample) {
        try {
            pDestination->GetDbConnection().Execute(u"UPDATE " + Quoted(dialect, strDestinationTable) +
                                                    u" SET \"TevInCall\"=0 WHERE \"TevInCall\"=1");
        } catch (const CDBException& e) {
            ReportDatabaseError(strOperation, FormatDbError(e));
            return false;
        }
    }
    return true;
}

bool CContactListDB::CopyCallData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport)
{
    CString strCallTable, strLstTable;
    GetTableNames(m_nListId, false, nullptr, &strCallTable, nullptr);
    GetTableNames(m_nListId, true, nullptr, &strLstTable, nullptr);
    if (strCallTable.IsEmpty()) return false;
    const std::vector<SCopyColumn>& columns = CallCopyColumns();
    const SHistoryCopy copy(columns, *pSource, *pDestination, bImport ? strLstTable : strCallTable,
                            bImport ? strCallTable : strLstTable);
    auto fnRow = [&](CDbStatement& read, CDbStatement& write) {
        for (int m = 0; m < static_cast<int>(columns.size()); ++m) {
            CDbValue value = ConvertValue(read.GetValue(m), columns[m].eType);
            if (m == 0 && value.IsNull()) value = CDbValue(int64_t(0));
            if (columns[m].eType == ado::adVarWChar && !value.IsNull()) {
                // An empty number is no number; a longer one than the column holds is cut.
                const std::u16string str = value.AsText();
                value = str.empty() ? CDbValue() : CDbValue(str.substr(0, static_cast<size_t>(columns[m].nSize)));
            }
            write.Bind(m, value);
        }
    };
    return CopyRows(pSource, pDestination, u"CContactListDB::CopyCallData", copy.strSourceTable, copy.strSelect,
                    copy.strInsert, fnRow);
}

bool CContactListDB::CopyEmailData(const ConnectionPtr& pSource, const ConnectionPtr& pDestination, bool bImport)
{
    static const CString kOperation(u"CContactListDB::CopyEmailData");
    CString strEmailTable, strLstTable;
    GetTableNames(m_nListId, false, nullptr, nullptr, &strEmailTable);
    GetTableNames(m_nListId, true, nullptr, nullptr, &strLstTable);
    if (strEmailTable.IsEmpty()) return false;
    const SHistoryCopy copy(kEmailColumns, *pSource, *pDestination, bImport ? strLstTable : strEmailTable,
                            bImport ? strEmailTable : strLstTable);
    CQryLstEmail mails(copy.strSourceTable);
    bool bStarted = false;
    const auto fnOpen = [&] { mails.Open(pSource, ado::adOpenForwardOnly, ado::adLockReadOnly); };
    const auto fnFetch = [&] {
        if (bStarted) mails.MoveNext();
        bStarted = true;
        return !mails.IsEOF();
    };
    const auto fnRow = [&](CDbStatement& write, LONG& nContactId) {
        mails.Load();
        nContactId = mails.m_TevInterview;
        // The members take a value of another type as 0: such a value fails its row, as in the other copies.
        for (const SCopyColumn& c : kEmailColumns) ConvertValue(mails.m_pRecordset->GetField(c.pszName).GetValue(), c.eType);
        const auto number = [](const auto& member) {
            return CADORecordset_qel::IsNullMarker(&member, sizeof member) ? CDbValue() : CDbValue(static_cast<int64_t>(member));
        };
        const auto date = [](const COleDateTime& dt) {
            return dt.GetStatus() == COleDateTime::valid ? CDbValue(ToDbDateTime(dt)) : CDbValue();
        };
        // The member cannot tell a missing address from an empty one; the field can.
        const CDbValue email =
            mails.m_pRecordset->GetField(u"TevEmail").GetValue().IsNull() ? CDbValue() : CDbValue(mails.m_TevEmail.str());
        const CDbValue state = CADORecordset_qel::IsNullMarker(&mails.m_TevState, sizeof mails.m_TevState)
                                   ? CDbValue()
                                   : CDbValue(static_cast<int64_t>(static_cast<SHORT>(mails.m_TevState)));
        const CDbValue values[] = {number(mails.m_TevInterview),
                                   number(mails.m_TevType),
                                   email,
                                   date(mails.m_TevTimeUTC),
                                   state,
                                   date(mails.m_TevLastRecoverUTC),
                                   number(mails.m_ReadCount),
                                   date(mails.m_LastReadTimeUTC),
                                   date(mails.m_LastResponseTimeUTC),
                                   number(mails.m_LastResponseUTCOffsetRespondent),
                                   number(mails.m_LastResult)};
        for (int m = 0; m < static_cast<int>(std::size(values)); ++m) write.Bind(m, ConvertValue(values[m], kEmailColumns[m].eType));
    };
    if (!CopyRowsFrom(pDestination, kOperation, copy.strSourceTable, copy.strInsert, fnOpen, fnFetch, fnRow)) return false;
    try {
        mails.Close();
    } catch (const _com_error& e) {
        ReportDatabaseError(kOperation, FormatComError(e));
        return false;
    }
    return true;
}
