// The base of the classes that keep a database's schema up to date in place: look-ups in the catalog,
// columns created, altered, renamed and dropped, indexes found and extended, triggers and views tested,
// and the typed reading and writing of single field values. The class owns no connection; every
// operation works on the objects its caller passes. Schema changes catch the database's errors and hand
// them, once, to OnDatabaseError; the look-ups leave them to the caller.
//
// The access flag means "a file database" (SQLite): it selects the type mappings of the original file
// databases. Every name reaches SQL quoted by the connection's dialect; a name the database cannot hold
// (PostgreSQL keeps 63 bytes) is refused with an error and nothing is executed.
#pragma once

#include <memory>

#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/variant.h"

class CADODatabase {
public:
    using ConnectionPtr = std::shared_ptr<ado::Connection>;
    using CatalogPtr = std::shared_ptr<adox::Catalog>;
    using TablePtr = std::shared_ptr<adox::Table>;
    using ColumnPtr = std::shared_ptr<adox::Column>;
    using IndexPtr = std::shared_ptr<adox::Index>;

    virtual ~CADODatabase() = default;
    virtual void OnDatabaseError(const CString& strContext, const CString& strMessage) = 0;

    // Catalog and version queries.
    static LONG GetDBMSVersion(const ConnectionPtr& pConnection, CString* pstrVersion = nullptr);
    static bool FindTable(const CatalogPtr& pCatalog, const CString& strTable, TablePtr& pTable);
    static bool FindField(const TablePtr& pTable, const CString& strField, ColumnPtr& pColumn);
    static bool IsExistingField(const TablePtr& pTable, const CString& strField);

    // Schema changes.
    bool VerifyCreateField(bool bVerify, TablePtr& pTable, const CString& strField, ado::DataTypeEnum eType, LONG nSize,
                           const CatalogPtr& pCatalog, bool bAccess, LONG nAttributes);
    bool CreateField(const TablePtr& pTable, const CString& strField, ado::DataTypeEnum eType, LONG nSize, bool bAccess,
                     LONG nAttributes);
    bool VerifyRenameField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strOld,
                           const CString& strNew, bool bAccess);
    bool RenameField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strOld, const CString& strNew);
    bool RenameTable(const ConnectionPtr& pConnection, const CatalogPtr& pCatalog, const CString& strOld,
                     const CString& strNew, bool bAccess);
    bool DropField(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField, bool bOnlyIfEmpty);
    bool DropFieldIndexes(const ConnectionPtr& pConnection, const TablePtr& pTable, const CString& strField, bool bSql2000);
    bool DropIndex(const ConnectionPtr& pConnection, const CString& strTable, const CString& strIndex, bool bSql2000);
    bool DropConstraint(const ConnectionPtr& pConnection, const CString& strTable, const CString& strConstraint);
    bool RefreshCatalog(const CatalogPtr& pCatalog);
    bool RefreshTable(const CatalogPtr& pCatalog, TablePtr& pTable);

    // Indexes, triggers and views.
    static bool FindIndex(const TablePtr& pTable, const CString& strIndex, IndexPtr& pIndex);
    static bool IsExistingIndex(const TablePtr& pTable, const CString& strIndex);
    static bool FindIndexField(const IndexPtr& pIndex, const CString& strField, ColumnPtr& pColumn);
    static bool IsExistingIndexField(const IndexPtr& pIndex, const CString& strField);
    void VerifyCreateIndexField(bool bIndexExisted, const IndexPtr& pIndex, const CString& strField, ado::DataTypeEnum eType,
                                LONG nSize, bool bAccess, LONG nAttributes);
    void CreateIndexField(const IndexPtr& pIndex, const CString& strField, ado::DataTypeEnum eType, LONG nSize, bool bAccess,
                          LONG nAttributes);
    bool IsExistingTrigger(const ConnectionPtr& pConnection, const CString& strTrigger, CString* pstrDefinition = nullptr);
    bool DropTrigger(const ConnectionPtr& pConnection, const CString& strTrigger);
    bool IsExistingView(const ConnectionPtr& pConnection, const CString& strView);

    // Error reporting: "Code %X - [%s] %s" from the error's code, source and description.
    void ReportComError(const CString& strContext, const _com_error& e);
    template <class... Args>
    void ReportDatabaseError(const CString& strContext, LPCTSTR pszFormat, const Args&... args)
    {
        CString strMessage;
        strMessage.Format(pszFormat, args...);
        OnDatabaseError(strContext, strMessage);
    }

    // Writing one value into a field of the current row. A value whose bytes are all 0x83 is unset and
    // leaves the field alone.
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, LONG nValue);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, const COleDateTime& odtValue);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, const CString& strValue);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, const _variant_t& value);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, double dValue);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, LONGLONG nValue);
    static void PutFieldValue(ado::Recordset& rs, const CString& strField, ULONGLONG nValue);
    // The 32-bit boolean (BOOL and LONG are one type here): written as 1 or 0.
    static void PutFieldValueBool(ado::Recordset& rs, const CString& strField, BOOL bValue);

    // Reading the field at a position of the current row (a recordset, or a record: its one row).
    static _variant_t GetFieldVariant(ado::Recordset& rs, SHORT nIndex);
    static SHORT GetFieldShort(ado::Recordset& rs, SHORT nIndex, SHORT nDefault);
    static int GetFieldInt(ado::Recordset& rs, SHORT nIndex, int nDefault);
    static LONG GetFieldLong(ado::Recordset& rs, SHORT nIndex, LONG nDefault);
    static bool GetFieldBool(ado::Recordset& rs, SHORT nIndex, bool bDefault);
    static CString GetFieldString(ado::Recordset& rs, SHORT nIndex, const CString& strDefault);
    static double GetFieldDouble(ado::Recordset& rs, SHORT nIndex, double dDefault);
    static COleDateTime GetFieldDateTime(ado::Recordset& rs, SHORT nIndex, const COleDateTime& odtDefault);
    static COleDateTime GetFieldDateTime(ado::Recordset& rs, SHORT nIndex);
    static COleDateTime GetFieldNumericDateTime(ado::Recordset& rs, SHORT nIndex);
    static ULONG GetFieldULong(ado::Recordset& rs, SHORT nIndex, ULONG nDefault);
    static LONGLONG GetFieldInt64(ado::Recordset& rs, SHORT nIndex, LONGLONG nDefault);
    static ULONGLONG GetFieldUInt64(ado::Recordset& rs, SHORT nIndex, ULONGLONG nDefault);
    static GUID GetFieldGuid(ado::Recordset& rs, SHORT nIndex);

    // The conversions behind them; a type a conversion does not take gives the default.
    static SHORT ShortFromVariant(const _variant_t& v, SHORT nDefault);
    static int IntFromVariant(const _variant_t& v, int nDefault);
    static LONG LongFromVariant(const _variant_t& v, LONG nDefault);
    static LONGLONG LongLongFromVariant(const _variant_t& v, LONGLONG nDefault);
    static ULONG ULongFromVariant(const _variant_t& v, ULONG nDefault);
    static LONGLONG Int64FromVariant(const _variant_t& v, LONGLONG nDefault);
    static ULONGLONG UInt64FromVariant(const _variant_t& v, ULONGLONG nDefault);
    static double DoubleFromVariant(const _variant_t& v, double dDefault);
    static bool BoolFromVariant(const _variant_t& v, bool bDefault);
    static CString StringFromVariant(const _variant_t& v, const CString& strDefault);
    static COleDateTime DateTimeFromVariant(const _variant_t& v, const COleDateTime& odtDefault);
    static COleDateTime DateTimeFromVariant(const _variant_t& v);
    static COleDateTime NumericDateTimeFromVariant(const _variant_t& v);

    static constexpr const char16_t* kErrorFormat = u"Code %X - [%s] %s";
};
