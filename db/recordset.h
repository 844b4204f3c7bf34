// The CDatabase/CRecordset-shaped layer over the driver interface: a connection that runs statements, and
// table recordsets that bind members through RFX_ calls, read with a filter and a sort, and write rows back
// (AddNew/Edit/Update/Delete). A recordset reads its rows into memory when it opens, so several recordsets
// stay open on one connection and an added row is reached again by MoveLast, with the key the database
// assigned. Errors are thrown as CDBException.
#pragma once

#include <memory>
#include <vector>

#include "db/dbconnection.h"
#include "db/rowwriter.h"

class CDatabase {
public:
    CDatabase();
    virtual ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Options of the original API that mean nothing here are accepted and ignored.
    enum DbOpenOptions { openExclusive = 0x01, openReadOnly = 0x02, useCursorLib = 0x04, noOdbcDialog = 0x08, forceOdbcDialog = 0x10 };

    virtual BOOL OpenEx(const CString& strConnect, DWORD dwOptions = 0);
    virtual void Close();
    BOOL IsOpen() const { return m_pConn != nullptr; }
    // The connection string with the password masked.
    CString GetConnect() const;
    BOOL CanUpdate() const { return IsOpen() && !m_bReadOnly; }
    BOOL CanTransact() const { return IsOpen(); }
    void SetLoginTimeout(DWORD nSeconds) { m_options.m_nLoginTimeoutSeconds = nSeconds; }
    void SetQueryTimeout(DWORD nSeconds);
    // PostgreSQL: the schema the connection works in (before OpenEx).
    void SetSchema(const CString& strSchema) { m_options.m_strSchema = strSchema; }
    // SQLite: whether OpenEx makes a missing file (before OpenEx; it does unless told otherwise).
    void SetCreateFile(bool bCreate) { m_options.m_bCreateFile = bCreate; }

    // Statements separated by ";", run in order as given.
    void ExecuteSQL(const CString& strSql);
    BOOL BeginTrans();
    BOOL CommitTrans();
    BOOL Rollback();

    CDbConnection& GetConnection() const;
    CString GetDBMSName() const { return IsOpen() ? m_pConn->GetDbmsName() : CString(); }

private:
    std::unique_ptr<CDbConnection> m_pConn;
    CDbOpenOptions m_options;
    DWORD m_nQueryTimeout = 0;
    bool m_bReadOnly = false;
};

// A large binary value of a row.
class CLongBinary {
public:
    std::vector<BYTE> m_hData;
    size_t m_dwDataLength = 0;
};

class CRecordset;

constexpr UINT AFX_DB_USE_DEFAULT_TYPE = 0xFFFFFFFFu;

class CFieldExchange {
public:
    enum FieldType { noFieldType = -1, outputColumn = 0, param = 1 };
    enum Operation { Name, Load, Store, SetPseudoNull };

    void SetFieldType(UINT nFieldType) { m_nFieldType = nFieldType; }

    // Internal to the RFX_ functions.
    Operation m_nOperation = Name;
    UINT m_nFieldType = outputColumn;
    CRecordset* m_prs = nullptr;
    int m_nField = 0;
};

class CRecordset {
public:
    enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3 };
    enum OpenOptions { none = 0, readOnly = 0x0004, appendOnly = 0x0008 };
    static constexpr UINT useDefaultType = 0xFFFFFFFFu;

    explicit CRecordset(CDatabase* pDatabase);
    virtual ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Without SQL text: SELECT the bound columns FROM GetDefaultSQL() WHERE (m_strFilter) ORDER BY m_strSort.
    // With a SELECT text: that statement (plus filter and sort), read by position through GetFieldValue; a
    // leading "SELECT TOP n" limits the rows after the filter and the sort.
    // Table texts, filters and sorts may use [bracketed] names.
    virtual BOOL Open(UINT nOpenType = useDefaultType, const char16_t* pszSql = nullptr, DWORD dwOptions = none);
    virtual void Close();
    BOOL IsOpen() const { return m_bOpen; }
    BOOL Requery();

    BOOL IsEOF() const { return m_bEOF; }
    BOOL IsBOF() const { return m_bBOF; }
    void MoveNext();
    void MovePrev();
    void MoveFirst();
    void MoveLast();

    void AddNew();
    void Edit();
    // Writes the columns the caller assigned or marked (others keep their value, or take the table's
    // default for an added row). FALSE when nothing was to be written.
    BOOL Update();
    void Delete();
    void CancelUpdate();
    BOOL CanUpdate() const;

    // pv: the address of a bound member; nullptr stands for every field.
    BOOL IsFieldNull(const void* pv) const;
    void SetFieldNull(const void* pv, BOOL bNull = TRUE);
    void SetFieldDirty(const void* pv, BOOL bDirty = TRUE);

    short GetODBCFieldCount() const { return static_cast<short>(m_columnNames.size()); }
    void GetFieldValue(short nIndex, CDbValue& value) const;
    void GetFieldValue(const CString& strName, CDbValue& value) const;

    virtual CString GetDefaultSQL() { return CString(); }
    virtual void DoFieldExchange(CFieldExchange* /*pFX*/) {}

    CString m_strFilter;
    // Values for the "?" markers of m_strFilter, bound in order at every Open and Requery: a value from
    // outside (a date, a name) never becomes SQL text.
    std::vector<CDbValue> m_filterParams;
    CString m_strSort;
    UINT m_nFields = 0;
    UINT m_nDefaultType = dynaset;
    CDatabase* m_pDatabase;

    // The field table the RFX_ functions work on (internal).
    enum class FieldKind { Long, Int, BigInt, Bool, Text, Double, Single, Date, OleDate, Binary, LongBinary };
    void ExchangeField(CFieldExchange* pFX, const char16_t* pszName, void* pv, FieldKind eKind);

private:
    struct Field {
        CString m_strColumn;  // unquoted
        void* m_pv = nullptr;
        FieldKind m_eKind = FieldKind::Long;
        bool m_bNull = false;
        bool m_bDirty = false;
        CDbValue m_snapshot;  // the member's value when the edit began
    };
    struct Row {
        std::vector<CDbValue> m_values;
        bool m_bDeleted = false;
    };
    enum class EditMode { None, Edit, AddNew };

    void CollectFields();
    void Run();
    void LoadCurrent();
    void SetEOF();
    void Exchange(CFieldExchange::Operation eOp);
    Field* FindField(const void* pv);
    const Field* FindField(const void* pv) const;
    CDbValue MemberValue(const Field& f) const;
    CDbValue RawMember(const Field& f) const;
    void SetMember(Field& f, const CDbValue& v);
    void SetMemberPseudoNull(Field& f);
    CDbConnection& Conn() const { return m_pDatabase->GetConnection(); }

    std::vector<Field> m_fields;
    bool m_bFieldsCollected = false;
    bool m_bOpen = false;
    bool m_bEOF = true;
    bool m_bBOF = true;
    bool m_bTableSource = false;  // rows come from one table and can be written back
    UINT m_nOpenType = dynaset;
    CString m_strSql;             // a caller's statement, when given
    CString m_strTable;           // unquoted table name of a table recordset
    CDbRowWriter m_writer;        // set for a table recordset
    std::vector<int> m_keyPos;    // positions of the primary key columns in a row
    std::vector<CString> m_columnNames;
    std::vector<Row> m_rows;
    size_t m_nCur = 0;
    EditMode m_eEdit = EditMode::None;
    size_t m_nSavedCur = 0;
    bool m_bSavedEOF = true, m_bSavedBOF = true;
};

// Record field exchange, one call per bound column in DoFieldExchange. Names may be [bracketed].
void RFX_Long(CFieldExchange* pFX, const char16_t* pszName, LONG& value);
void RFX_Int(CFieldExchange* pFX, const char16_t* pszName, int& value);
void RFX_BigInt(CFieldExchange* pFX, const char16_t* pszName, int64_t& value);
// A NULL bit reads as 2; 2 is written as NULL.
void RFX_Bool(CFieldExchange* pFX, const char16_t* pszName, BOOL& value);
// An empty text is written as NULL. nMaxLength, nColumnType and nScale are accepted for the original shape.
void RFX_Text(CFieldExchange* pFX, const char16_t* pszName, CString& value, int nMaxLength = 255, int nColumnType = 12,
              short nScale = 0);
void RFX_Double(CFieldExchange* pFX, const char16_t* pszName, double& value);
void RFX_Single(CFieldExchange* pFX, const char16_t* pszName, float& value);
void RFX_Date(CFieldExchange* pFX, const char16_t* pszName, CDbDateTime& value);
// NULL reads as the null status; a null or invalid member is written as NULL.
void RFX_Date(CFieldExchange* pFX, const char16_t* pszName, COleDateTime& value);
void RFX_Binary(CFieldExchange* pFX, const char16_t* pszName, std::vector<BYTE>& value, int nMaxLength = 255);
void RFX_LongBinary(CFieldExchange* pFX, const char16_t* pszName, CLongBinary& value);
