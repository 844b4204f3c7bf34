// A list's call-history and e-mail tables, and the field-role table of LST files: created when missing,
// brought to the current layout when they exist. Every step tests before it acts, so a second run changes
// nothing. LST files are SQLite files, so the file kind only picks the table names, the file types of the
// columns and which indexes exist.
#include <vector>

#include "db/ado/adox.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"

namespace {

using ado::adDBTimeStamp;
using ado::adInteger;
using ado::adSmallInt;
using ado::adVarWChar;
constexpr LONG kNotNull = adox::adColFixed;
constexpr LONG kNull = adox::adColFixed | adox::adColNullable;

struct CTableColumn {
    const char16_t* m_pszName;
    ado::DataTypeEnum m_eType;
    LONG m_nSize;
    LONG m_nAttributes;
};

// The current layouts, in the order a new table gets its columns.
const CTableColumn s_callColumns[] = {
    {u"TevInterview", adInteger, 0, kNotNull},
    {u"TevTelephone", adVarWChar, 255, kNull},
    {u"TevTimeUTC", adDBTimeStamp, 0, kNotNull},
    {u"TevUTCOffsetAgent", adInteger, 0, kNull},
    {u"TevUTCOffsetRespondent", adInteger, 0, kNull},
    {u"TevShift", adInteger, 0, kNull},
    {u"TevState", adSmallInt, 0, kNull},
    {u"TevSubState", adSmallInt, 0, kNull},
    {u"AgentID", adInteger, 0, kNull},
    {u"CallID", adInteger, 0, kNotNull},
    {u"TevDerivation", adInteger, 0, kNull},
    {u"TevLastRecoverUTC", adDBTimeStamp, 0, kNull},
};

const CTableColumn s_emailColumns[] = {
    {u"TevInterview", adInteger, 0, kNotNull},
    {u"TevType", adInteger, 0, kNotNull},
    {u"TevEmail", adVarWChar, 255, kNull},
    {u"TevTimeUTC", adDBTimeStamp, 0, kNotNull},
    {u"TevState", adSmallInt, 0, kNull},
    {u"TevLastRecoverUTC", adDBTimeStamp, 0, kNull},
    {u"ReadCount", adInteger, 0, kNull},
    {u"LastReadTimeUTC", adDBTimeStamp, 0, kNull},
    {u"LastResponseTimeUTC", adDBTimeStamp, 0, kNull},
    {u"LastResponseUTCOffsetRespondent", adInteger, 0, kNull},
    {u"LastResult", adInteger, 0, kNull},
};

const CTableColumn s_fieldRoleColumns[] = {
    {u"FieldName", adVarWChar, 255, kNull},
    {u"Role", adInteger, 0, kNull},
    {u"Order", adInteger, 0, kNull},
};

struct CTableIndex {
    const char16_t* m_pszName;  // null: the primary key, whose name is built per table
    bool m_bListDatabaseOnly;   // LST files do without it
    std::vector<const char16_t*> m_columns;
};

const CTableIndex s_callIndexes[] = {
    {nullptr, false, {u"TevInterview", u"TevTimeUTC"}},
    {u"IX_CallID", false, {u"CallID"}},
    {u"IX_ListCalls", true, {u"TevState", u"TevInterview", u"TevTimeUTC", u"TevDerivation", u"TevLastRecoverUTC"}},
    {u"IX_Call_State", true, {u"TevInterview", u"TevLastRecoverUTC", u"TevState"}},
};

const CTableIndex s_emailIndexes[] = {
    {nullptr, false, {u"TevInterview", u"TevTimeUTC"}},
    {u"IX_InterviewId_Type", true, {u"TevInterview", u"TevType", u"TevLastRecoverUTC"}},
};

// The local time of a call before UTC times were kept; LST files named it in French.
constexpr const char16_t* kCallTimeLocal = u"TevTime";
constexpr const char16_t* kCallTimeLocalLst = u"TevHeureAppel";

template <size_t N>
const CTableColumn& Column(const CTableColumn (&columns)[N], std::u16string_view svName)
{
    for (const CTableColumn& column : columns)
        if (svName == column.m_pszName) return column;
    throw _com_error(E_INVALIDARG, CString(u"qel.lists"), CString(u"No column ") + CString(svName));
}

// One table of one database under verification: the table object, whether it existed, and the steps that
// every table of the list shares.
class CTableVerifier {
public:
    CTableVerifier(CContactListDB& db, const CADODatabase::CatalogPtr& pCatalog,
                   const CADODatabase::ConnectionPtr& pConnection, bool bLst, const CString& strTable)
        : m_db(db), m_pCatalog(pCatalog), m_pConnection(pConnection), m_bLst(bLst)
    {
        m_bExisted = CADODatabase::FindTable(pCatalog, strTable, m_pTable);
        if (m_bExisted) return;
        m_pTable = std::make_shared<adox::Table>();
        m_pTable->PutName(strTable);
    }

    bool Existed() const { return m_bExisted; }
    CADODatabase::TablePtr& Table() { return m_pTable; }
    bool Has(const char16_t* pszColumn) const { return CADODatabase::IsExistingField(m_pTable, pszColumn); }

    // True when the column was created or altered.
    bool Verify(const CTableColumn& column, bool bAccessTypes)
    {
        return m_db.VerifyCreateField(m_bExisted, m_pTable, column.m_pszName, column.m_eType, column.m_nSize, m_pCatalog,
                                      bAccessTypes, column.m_nAttributes);
    }
    bool Verify(const CTableColumn& column) { return Verify(column, m_bLst); }

    // Indexes on a column that is about to be altered would hold the change back.
    void DropIndexesOn(const char16_t* pszColumn)
    {
        if (!Has(pszColumn)) return;
        if (m_db.DropFieldIndexes(m_pConnection, m_pTable, pszColumn, CContactListDB::s_bSql2000))
            m_db.RefreshTable(m_pCatalog, m_pTable);
    }

    // A legacy local-time column: the UTC column is filled from it, stretch of constant offset by stretch,
    // before it becomes NOT NULL; the local column stays, nullable and no longer written. True when the
    // UTC column is new.
    bool VerifyUTCTime(const CTableColumn& utc, const char16_t* pszLocal)
    {
        if (!m_bExisted || !Has(pszLocal)) return Verify(utc);
        bool bNew = false;
        if (!Has(utc.m_pszName)) {
            bNew = m_db.VerifyCreateField(true, m_pTable, utc.m_pszName, utc.m_eType, 0, m_pCatalog, m_bLst, kNull);
            m_db.ConvertFieldToUTC(m_pConnection, m_bLst, m_pTable->GetName(), utc.m_pszName, pszLocal);
            Verify(utc);
        }
        m_db.VerifyCreateField(true, m_pTable, pszLocal, adDBTimeStamp, 0, m_pCatalog, m_bLst, kNull);
        return bNew;
    }

    void AppendIfNew()
    {
        if (m_bExisted) return;
        m_pCatalog->AppendTable(m_pTable);
        if (!m_bLst) return;
        // The file's engine shows a new table to other readers once it has been read.
        auto pRs = std::make_shared<ado::Recordset>();
        pRs->Open(CString(u"SELECT count(*) FROM ") + m_pCatalog->Quote(m_pTable->GetName()), m_pConnection);
        pRs->Close();
    }

    // A missing index is made with its columns; an existing one gets the columns it lacks.
    template <size_t N>
    void VerifyIndex(const CString& strName, bool bPrimaryKey, const std::vector<const char16_t*>& columns,
                     const CTableColumn (&layout)[N])
    {
        CADODatabase::IndexPtr pIndex;
        const bool bExisted = CADODatabase::FindIndex(m_pTable, strName, pIndex);
        if (!bExisted) {
            pIndex = std::make_shared<adox::Index>();
            pIndex->PutName(strName);
            pIndex->PutPrimaryKey(bPrimaryKey);
            pIndex->PutUnique(bPrimaryKey);
        }
        for (const char16_t* pszColumn : columns) {
            const CTableColumn& column = Column(layout, pszColumn);
            m_db.VerifyCreateIndexField(bExisted, pIndex, column.m_pszName, column.m_eType, column.m_nSize, m_bLst,
                                        column.m_nAttributes);
        }
        if (!bExisted) m_pTable->AppendIndex(pIndex);
    }

    void DropIndex(const CString& strName)
    {
        CADODatabase::IndexPtr pIndex;
        if (!CADODatabase::FindIndex(m_pTable, strName, pIndex)) return;
        if (pIndex->GetPrimaryKey())
            m_db.DropConstraint(m_pConnection, m_pTable->GetName(), pIndex->GetName());
        else
            m_db.CADODatabase::DropIndex(m_pConnection, m_pTable->GetName(), pIndex->GetName(), CContactListDB::s_bSql2000);
        m_db.RefreshTable(m_pCatalog, m_pTable);
    }

private:
    CContactListDB& m_db;
    CADODatabase::CatalogPtr m_pCatalog;
    CADODatabase::ConnectionPtr m_pConnection;
    bool m_bLst;
    bool m_bExisted = false;
    CADODatabase::TablePtr m_pTable;
};

}  // namespace

CString CContactListDB::GetIndexName(const CString& strTable, const CString& strIndex)
{
    // Index names form one name space per schema (PostgreSQL) or per file (SQLite), not per table: a name
    // that does not hold the table's already gets it in front, so that each list keeps its own indexes.
    if (strIndex.Find(strTable) >= 0) return strIndex;
    return strTable + u"_" + strIndex;
}

bool CContactListDB::VerifyCreateCallTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst)
{
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList || pList->IsDoNotContactList()) return true;
        CString strListTable, strCallTable;
        GetTableNames(m_nListId, bLst, &strListTable, &strCallTable, nullptr);

        CTableVerifier table(*this, pCatalog, pConnection, bLst, strCallTable);
        if (table.Existed()) {
            ColumnPtr pId;
            if (FindField(table.Table(), u"TevInterview", pId) && (pId->GetAttributes() & adox::adColNullable))
                table.DropIndexesOn(u"TevInterview");
            table.DropIndexesOn(kCallTimeLocal);
            table.DropIndexesOn(kCallTimeLocalLst);
            table.DropIndexesOn(u"TevRecover");
        }
        auto verify = [&](const char16_t* pszName) { return table.Verify(Column(s_callColumns, pszName)); };
        verify(u"TevInterview");
        verify(u"TevTelephone");
        table.VerifyUTCTime(Column(s_callColumns, u"TevTimeUTC"), bLst ? kCallTimeLocalLst : kCallTimeLocal);
        verify(u"TevUTCOffsetAgent");
        verify(u"TevUTCOffsetRespondent");
        verify(u"TevShift");
        if (bLst && table.Has(u"TevEtat"))
            VerifyRenameField(pConnection, table.Table(), u"TevEtat", u"TevState", true);
        else
            verify(u"TevState");
        verify(u"TevSubState");
        verify(u"AgentID");
        verify(u"CallID");
        verify(u"TevDerivation");
        const bool bRecoveryNew = !table.Has(u"TevRecover") && !table.Has(u"TevLastRecoverUTC");
        verify(u"TevLastRecoverUTC");
        table.AppendIfNew();

        for (const CTableIndex& index : s_callIndexes) {
            if (index.m_bListDatabaseOnly && bLst) continue;
            const CString strName = index.m_pszName ? GetIndexName(strCallTable, index.m_pszName) : u"PK_" + strCallTable;
            table.VerifyIndex(strName, !index.m_pszName, index.m_columns, s_callColumns);
        }

        // The calls of an older table learn the recovery cycle they belong to. A new table has no calls.
        if (table.Existed() && bRecoveryNew) FillCallRecoveryTimes(pCatalog, pConnection, strListTable, strCallTable);

        if (bLst) return true;
        return DropOverCallbackTrigger(strCallTable, strListTable, pConnection);
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateCallTable", e);
        return false;
    }
}

void CContactListDB::FillCallRecoveryTimes(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection,
                                           const CString& strListTable, const CString& strCallTable)
{
    // From the list table of the same database, the list database's or the LST file's own: the calls of
    // one database never take the recovery times of another's contacts.
    TablePtr pList;
    if (!FindTable(pCatalog, strListTable, pList) || !IsExistingField(pList, u"TevLastRecoverUTC")) return;
    const CString strList = pCatalog->Quote(strListTable), strCall = pCatalog->Quote(strCallTable);
    const CString strRecover = pCatalog->Quote(u"TevLastRecoverUTC"), strId = pCatalog->Quote(u"TevInterview");
    CADOConnection connection(pConnection);
    connection.Execute(CString(u"UPDATE ") + strCall + u" SET " + strRecover + u" = (CASE WHEN " + strCall + u"." +
                       pCatalog->Quote(u"TevTimeUTC") + u">=l." + strRecover + u" THEN l." + strRecover +
                       u" ELSE NULL END) FROM " + strList + u" l WHERE l." + strId + u"=" + strCall + u"." + strId);
}

bool CContactListDB::VerifyCreateEmailTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection, bool bLst,
                                            bool& bLastResultChanged)
{
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList || pList->IsDoNotContactList()) return true;
        CString strEmailTable;
        GetTableNames(m_nListId, bLst, nullptr, nullptr, &strEmailTable);

        CTableVerifier table(*this, pCatalog, pConnection, bLst, strEmailTable);
        if (table.Existed()) {
            table.DropIndexesOn(u"TevTime");
            table.DropIndexesOn(u"TevRecover");
        }
        auto verify = [&](const char16_t* pszName) { return table.Verify(Column(s_emailColumns, pszName)); };
        verify(u"TevInterview");
        verify(u"TevType");
        verify(u"TevEmail");
        const bool bUTCNew = table.VerifyUTCTime(Column(s_emailColumns, u"TevTimeUTC"), u"TevTime");
        verify(u"TevState");
        verify(u"TevLastRecoverUTC");
        verify(u"ReadCount");
        verify(u"LastReadTimeUTC");
        verify(u"LastResponseTimeUTC");
        verify(u"LastResponseUTCOffsetRespondent");
        if (verify(u"LastResult")) bLastResultChanged = true;
        table.AppendIfNew();

        // The key is on the UTC time: a key from before it is made again; an existing table keeps its key
        // otherwise.
        const CString strKey = GetIndexName(strEmailTable, bLst ? CString(u"PrimaryKey") : u"PrimaryKey_" + strEmailTable);
        if (table.Existed() && bUTCNew) table.DropIndex(strKey);
        for (const CTableIndex& index : s_emailIndexes) {
            if (index.m_bListDatabaseOnly && bLst) continue;
            if (!index.m_pszName && table.Existed() && !bUTCNew) continue;
            table.VerifyIndex(index.m_pszName ? GetIndexName(strEmailTable, index.m_pszName) : strKey, !index.m_pszName,
                              index.m_columns, s_emailColumns);
        }
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateEmailTable", e);
        return false;
    }
}

bool CContactListDB::VerifyCreateListFieldRolesTable(const CatalogPtr& pCatalog, const ConnectionPtr& pConnection)
{
    try {
        CTableVerifier table(*this, pCatalog, pConnection, true, u"TevListFieldRoles");
        for (const CTableColumn& column : s_fieldRoleColumns) table.Verify(column, true);
        table.AppendIfNew();
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::VerifyCreateListFieldRolesTable", e);
        return false;
    }
}
