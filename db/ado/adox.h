// The ADOX-shaped catalog of the schema maintenance: tables, columns and indexes of the current schema,
// read through the dialect's catalog queries and changed with DDL in the dialect's forms. As in ADOX, a
// table, column or index object is either stored (it describes the database, and changing its name or
// appending to it changes the database at once) or new (it only collects a definition until it is
// appended). What was read is cached until the collection is refreshed. Failures are thrown as
// _com_error with the connection's error list set; a missing item is adErrItemNotFound.
#pragma once

#include <memory>
#include <vector>

#include "db/ado/ado.h"

namespace adox {

enum ColumnAttributesEnum { adColFixed = 1, adColNullable = 2 };

// ADO's "Item cannot be found in the collection corresponding to the requested name or ordinal." (3265).
constexpr HRESULT adErrItemNotFound = static_cast<HRESULT>(0x800A0CC1u);

class Catalog;
class Table;

// Type names of the dialect for an ADO data type (precision and scale for adNumeric and adDecimal).
// Types without a stored form (adEmpty, adVariant, ...) give an empty text.
CString ColumnTypeName(const CDbDialect& dialect, ado::DataTypeEnum eType, LONG nSize, BYTE nPrecision = 18, BYTE nScale = 0);
// The ADO type a declared column type reads back as, with its size (characters or bytes of the
// variable-length types, else 0), precision and scale.
ado::DataTypeEnum ParseColumnType(const CString& strDeclared, LONG& nSize, BYTE& nPrecision, BYTE& nScale);
// The type a column of the given type reads back as on this dialect (types stored alike compare alike).
ado::DataTypeEnum StoredType(const CDbDialect& dialect, ado::DataTypeEnum eType, LONG nSize);

class Column {
public:
    const CString& GetName() const { return m_strName; }
    // On a column of a stored table: renames the column in the database.
    void PutName(const CString& strName);
    ado::DataTypeEnum GetType() const { return m_eType; }
    void PutType(ado::DataTypeEnum eType) { m_eType = eType; }
    LONG GetDefinedSize() const { return m_nDefinedSize; }
    void PutDefinedSize(LONG nSize) { m_nDefinedSize = nSize; }
    LONG GetAttributes() const { return m_nAttributes; }
    void PutAttributes(LONG nAttributes) { m_nAttributes = nAttributes; }
    BYTE GetPrecision() const { return m_nPrecision; }
    void PutPrecision(BYTE n) { m_nPrecision = n; }
    BYTE GetNumericScale() const { return m_nScale; }
    void PutNumericScale(BYTE n) { m_nScale = n; }

private:
    friend class Table;
    friend class Index;
    friend class Catalog;
    CString m_strName;
    ado::DataTypeEnum m_eType = ado::adVarWChar;
    LONG m_nDefinedSize = 0;
    LONG m_nAttributes = 0;
    BYTE m_nPrecision = 18;
    BYTE m_nScale = 0;
    std::weak_ptr<Table> m_pTable;  // set while the column belongs to a stored table
};

class Index {
public:
    const CString& GetName() const { return m_strName; }
    void PutName(const CString& strName) { m_strName = strName; }
    bool GetPrimaryKey() const { return m_bPrimaryKey; }
    void PutPrimaryKey(bool b) { m_bPrimaryKey = b; }
    bool GetUnique() const { return m_bUnique; }
    void PutUnique(bool b) { m_bUnique = b; }

    LONG GetColumnCount() const { return static_cast<LONG>(m_columns.size()); }
    std::shared_ptr<Column> GetColumn(LONG nIndex) const;
    // On an index of a stored table the index is made again with the column added.
    void AppendColumn(const std::shared_ptr<Column>& pColumn);

private:
    friend class Table;
    friend class Catalog;
    CString m_strName;
    bool m_bPrimaryKey = false;
    bool m_bUnique = false;
    std::vector<std::shared_ptr<Column>> m_columns;
    std::weak_ptr<Table> m_pTable;
};

class Table : public std::enable_shared_from_this<Table> {
public:
    const CString& GetName() const { return m_strName; }
    // On a stored table: renames the table in the database.
    void PutName(const CString& strName);
    std::shared_ptr<Catalog> GetParentCatalog() const { return m_pCatalog.lock(); }
    bool IsStored() const { return m_bStored; }

    LONG GetColumnCount() const { return static_cast<LONG>(m_columns.size()); }
    std::shared_ptr<Column> GetColumn(LONG nIndex) const;
    std::shared_ptr<Column> GetColumn(const CString& strName) const;  // letter case ignored
    // On a stored table: adds the column to the database.
    void AppendColumn(const std::shared_ptr<Column>& pColumn);
    // Reads the columns and indexes again.
    void Refresh();

    LONG GetIndexCount() const { return static_cast<LONG>(m_indexes.size()); }
    std::shared_ptr<Index> GetIndex(LONG nIndex) const;
    // On a stored table: creates the index (SQLite keeps a primary key added later as a unique index).
    void AppendIndex(const std::shared_ptr<Index>& pIndex);

    // Stored tables: gives a column another type, size and nullability, keeping its rows and every other
    // constraint (PostgreSQL casts in place; SQLite makes the table again from its own CREATE statement).
    void AlterColumn(const CString& strName, ado::DataTypeEnum eType, LONG nSize, LONG nAttributes, BYTE nPrecision = 18,
                     BYTE nScale = 0);

private:
    friend class Catalog;
    friend class Column;
    friend class Index;
    Catalog& StoredCatalog() const;
    void Load();
    CString ColumnDefinition(const Column& col) const;
    void CreateIndex(const Index& index);

    CString m_strName;
    std::weak_ptr<Catalog> m_pCatalog;
    bool m_bStored = false;
    std::vector<std::shared_ptr<Column>> m_columns;
    std::vector<std::shared_ptr<Index>> m_indexes;
};

class Catalog : public std::enable_shared_from_this<Catalog> {
public:
    // A null connection detaches the catalog.
    void PutActiveConnection(const std::shared_ptr<ado::Connection>& pConnection);
    std::shared_ptr<ado::Connection> GetActiveConnection() const { return m_pConnection; }

    LONG GetTableCount();
    std::shared_ptr<Table> GetTable(LONG nIndex);
    std::shared_ptr<Table> GetTable(const CString& strName);  // letter case ignored
    // Creates the new table with its columns and indexes.
    void AppendTable(const std::shared_ptr<Table>& pTable);
    // Reads the list of tables again; table objects handed out before keep their cached view.
    void RefreshTables();

    // Internal to the catalog objects: statements on the active connection.
    ado::Connection& Connection() const;
    const CDbDialect& Dialect() const;
    // The dialect's quoting; a name the database cannot hold is thrown as the connection's error.
    CString Quote(const CString& strName) const;
    std::vector<std::vector<CDbValue>> Query(const CString& strSql, const CString& strParam) const;
    void Execute(const CString& strSql) const;

private:
    void LoadNames();

    std::shared_ptr<ado::Connection> m_pConnection;
    bool m_bLoaded = false;
    std::vector<CString> m_names;
    std::vector<std::shared_ptr<Table>> m_tables;  // cached, by name
};

}  // namespace adox
