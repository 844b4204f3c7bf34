// The ADO-shaped layer: Connection, Command with typed positional parameters, and Recordset with fields by
// name and index, over the driver interface. Failures are thrown as _com_error (code, source, description);
// the connection's error list keeps SQLSTATE and native code. Enumeration values are ADO's own, since
// callers pass them as numbers.
#pragma once

#include <memory>
#include <vector>

#include "db/dbconnection.h"
#include "db/rowwriter.h"
#include "platform/comerror.h"
#include "platform/lasterror.h"
#include "platform/variant.h"

constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14u);
constexpr HRESULT DB_E_NOTFOUND = static_cast<HRESULT>(0x80040E19u);
constexpr HRESULT DB_E_INTEGRITYVIOLATION = static_cast<HRESULT>(0x80040E2Fu);
constexpr HRESULT DB_E_ABORTLIMITREACHED = static_cast<HRESULT>(0x80040E31u);  // the command time-out
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37u);
constexpr HRESULT DB_E_DATAOVERFLOW = static_cast<HRESULT>(0x80040E57u);

// The code a database error surfaces with on the ADO side. Deadlocks and serialization failures come as
// E_FAIL with the native error 1205, the number callers' retry rules test.
HRESULT HResultOfDbError(const CDBException& e);

// The variant form of a database value and back: integers that fit 32 bits come as VT_I4, larger ones as
// VT_I8, NULL as VT_NULL, bytes as VT_ARRAY | VT_UI1. VT_EMPTY, VT_NULL and VT_ERROR store NULL, VT_BOOL
// 1 or 0, VT_DECIMAL and VT_CY its number.
_variant_t VariantFromDbValue(const CDbValue& value);
CDbValue DbValueFromVariant(const _variant_t& value);

namespace ado {

enum CommandTypeEnum { adCmdUnknown = 8, adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4 };
enum ExecuteOptionEnum { adExecuteNoRecords = 128 };
enum DataTypeEnum {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7, adBSTR = 8,
    adBoolean = 11, adVariant = 12, adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17, adUnsignedSmallInt = 18,
    adUnsignedInt = 19, adBigInt = 20, adUnsignedBigInt = 21, adGUID = 72, adBinary = 128, adChar = 129,
    adWChar = 130, adNumeric = 131, adDBDate = 133, adDBTime = 134, adDBTimeStamp = 135, adVarChar = 200, adLongVarChar = 201, adVarWChar = 202,
    adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205,
};
enum ParameterDirectionEnum { adParamUnknown = 0, adParamInput = 1, adParamOutput = 2, adParamInputOutput = 3, adParamReturnValue = 4 };
enum CursorTypeEnum { adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum { adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3, adLockBatchOptimistic = 4 };
enum ObjectStateEnum { adStateClosed = 0, adStateOpen = 1 };
enum CursorLocationEnum { adUseServer = 2, adUseClient = 3 };
enum ConnectModeEnum { adModeUnknown = 0, adModeRead = 1, adModeWrite = 2, adModeReadWrite = 3 };
enum RecordCreateOptionsEnum { adFailIfNotExists = -1 };
enum RecordOpenOptionsEnum { adOpenExecuteCommand = 0x10000 };

struct Error {
    HRESULT m_hr = 0;
    LONG m_nNativeError = 0;
    CString m_strSqlState;
    CString m_strSource;
    CString m_strDescription;
};

class Recordset;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // A user and a password given here are added to the string as UID and PWD.
    void Open(const CString& strConnect, const CString& strUser = CString(), const CString& strPassword = CString(),
              LONG nOptions = 0);
    void Close();
    ObjectStateEnum GetState() const { return m_pConn ? adStateOpen : adStateClosed; }
    // As given, with the password masked.
    CString GetConnectionString() const { return m_strConnectMasked; }
    void PutConnectionTimeout(LONG nSeconds) { m_nConnectionTimeout = nSeconds; }
    LONG GetConnectionTimeout() const { return m_nConnectionTimeout; }
    void PutCommandTimeout(LONG nSeconds);
    LONG GetCommandTimeout() const { return m_nCommandTimeout; }
    // PostgreSQL: the schema to work in (before Open).
    void PutSchema(const CString& strSchema) { m_strSchema = strSchema; }
    // adModeRead opens a file database read-only (before Open); any other mode reads and writes.
    void PutMode(ConnectModeEnum eMode) { m_eMode = eMode; }
    ConnectModeEnum GetMode() const { return m_eMode; }

    // Runs SQL text. The records-affected count is -1 for a statement that changes no rows by count. Without
    // adExecuteNoRecords the rows come back as a recordset.
    std::shared_ptr<Recordset> Execute(const CString& strSql, LONG* pRecordsAffected = nullptr, LONG nOptions = adCmdText);
    LONG BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    const std::vector<Error>& GetErrors() const { return m_errors; }
    // "DBMS Name", "DBMS Version"; empty for other names.
    CString GetProperty(const CString& strName) const;

    CDbConnection& GetDbConnection();
    [[noreturn]] void Raise(const CDBException& e);
    [[noreturn]] void Raise(HRESULT hr, const CString& strDescription);

private:
    std::unique_ptr<CDbConnection> m_pConn;
    CString m_strConnectMasked;
    CString m_strSchema;
    ConnectModeEnum m_eMode = adModeUnknown;
    LONG m_nConnectionTimeout = 15;
    LONG m_nCommandTimeout = 30;
    std::vector<Error> m_errors;
};

class Field {
public:
    const CString& GetName() const { return *m_pName; }
    DataTypeEnum GetType() const { return m_eType; }
    const CDbValue& GetValue() const;
    void PutValue(const CDbValue& value);

private:
    friend class Recordset;
    Recordset* m_pRecordset = nullptr;
    int m_nIndex = 0;
    const CString* m_pName = nullptr;  // in the recordset's column description
    DataTypeEnum m_eType = adVariant;
};

class Recordset {
public:
    Recordset() = default;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Source: SQL text. With a lock type other than read-only, a SELECT from one table can be written back.
    void Open(const CString& strSource, const std::shared_ptr<Connection>& pConnection,
              CursorTypeEnum eCursor = adOpenForwardOnly, LockTypeEnum eLock = adLockReadOnly, LONG nOptions = adCmdText);
    // The same with values for the "?" markers of the text, bound in order.
    void Open(const CString& strSource, const std::vector<CDbValue>& params, const std::shared_ptr<Connection>& pConnection,
              CursorTypeEnum eCursor, LockTypeEnum eLock, LONG nOptions = adCmdText);
    void Close();
    ObjectStateEnum GetState() const { return m_bOpen ? adStateOpen : adStateClosed; }

    bool IsEOF() const { return m_nCur >= m_rows.size(); }
    bool IsBOF() const { return m_bBOF; }
    void MoveNext();
    void MoveFirst();
    void MoveLast();
    LONG GetRecordCount() const { return static_cast<LONG>(m_rows.size()); }

    LONG GetFieldCount() const { return static_cast<LONG>(m_fields.size()); }
    Field& GetField(LONG nIndex);
    Field& GetField(const CString& strName);  // case-insensitive

    void AddNew();
    void Update();
    void Delete();
    void CancelUpdate();

private:
    friend class Connection;
    friend class Command;
    friend class Field;
    void Load(CDbStatement& stmt);
    std::vector<CDbValue> KeyValues();
    void Fail(const CDBException& e);
    [[noreturn]] void Raise(HRESULT hr, const CString& strDescription);

    std::shared_ptr<Connection> m_pConnection;
    bool m_bOpen = false;
    bool m_bBOF = true;
    std::shared_ptr<const std::vector<CDbColumnInfo>> m_pColumns;  // what the fields' names point into
    std::vector<Field> m_fields;
    std::vector<std::vector<CDbValue>> m_rows;
    size_t m_nCur = 0;
    CDbRowWriter m_writer;  // set when the rows can be written back
    bool m_bAdding = false;
    std::vector<CDbValue> m_edit;
    std::vector<bool> m_set;
};

class Parameter {
public:
    DataTypeEnum GetType() const { return m_eType; }
    ParameterDirectionEnum GetDirection() const { return m_eDirection; }
    LONG GetSize() const { return m_nSize; }
    void PutSize(LONG nSize) { m_nSize = nSize; }
    const CDbValue& GetValue() const { return m_value; }
    void PutValue(const CDbValue& value) { m_value = value; }

private:
    friend class Command;
    CString m_strName;
    DataTypeEnum m_eType = adVariant;
    ParameterDirectionEnum m_eDirection = adParamInput;
    LONG m_nSize = -1;
    CDbValue m_value;
};

class Command {
public:
    void PutActiveConnection(const std::shared_ptr<Connection>& pConnection);
    std::shared_ptr<Connection> GetActiveConnection() const { return m_pConnection; }
    void PutCommandText(const CString& strText);
    const CString& GetCommandText() const { return m_strText; }
    void PutCommandType(CommandTypeEnum eType) { m_eType = eType; }
    void PutPrepared(bool bPrepared) { m_bPrepared = bPrepared; }
    void PutCommandTimeout(LONG nSeconds) { m_nTimeout = nSeconds; }

    std::shared_ptr<Parameter> CreateParameter(const CString& strName, DataTypeEnum eType,
                                               ParameterDirectionEnum eDirection, LONG nSize, const CDbValue& value = CDbValue());
    void AppendParameter(const std::shared_ptr<Parameter>& pParameter);
    LONG GetParameterCount() const { return static_cast<LONG>(m_parameters.size()); }
    Parameter& GetParameter(LONG nIndex);

    // Runs the command with the parameters' current values; values are converted to the declared types.
    // Parameters declared for output (or input and output, or a return value) are refused.
    std::shared_ptr<Recordset> Execute(LONG* pRecordsAffected = nullptr, LONG nOptions = adCmdText);

private:
    std::shared_ptr<Connection> m_pConnection;
    CString m_strText;
    CommandTypeEnum m_eType = adCmdText;
    bool m_bPrepared = false;
    LONG m_nTimeout = -1;  // -1: the connection's
    std::vector<std::shared_ptr<Parameter>> m_parameters;
    std::unique_ptr<CDbStatement> m_pStatement;  // kept while text and connection stay the same
    const CDbConnection* m_pPreparedOn = nullptr;
};

}  // namespace ado
