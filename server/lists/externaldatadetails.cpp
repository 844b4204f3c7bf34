/*
 * Answers three questions about ODBC data sources, each by filling a local property list and
 * returning its text. Data source names come from the driver manager's enumeration, tables and
 * views from the ODBC catalogue, and columns through ADO and ADOX. The two methods that connect do
 * so inside a try block whose handlers add to the same document, so entries set before a failure
 * stay in the answer. Their "Error" value tells how it ended: 1 for a database or COM error with
 * its text, 2 for another exception, 0 where nothing was thrown.
 */
#include "server/lists/externaldatadetails.h"

#include <memory>

#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "db/dberror.h"
#include "db/odbc/dsncollection.h"
#include "db/recordset.h"
#include "model/lists/contactlistfield.h"
#include "platform/comerror.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// Longer schema and table names are cut to this length, with no sign of it in the answer.
constexpr int kMaxCatalogueText = 254;

CString Key(const char16_t* pszFormat, LONG nIndex)
{
    CString strKey;
    strKey.Format(pszFormat, nIndex);
    return strKey;
}

// Builds the type argument of the catalogue call: quoted type names separated by commas.
CString TableTypes(int nKind)
{
    switch (nKind) {
    case CContactListExternalDataDetails::kTables: return CString(u"'TABLE'");
    case CContactListExternalDataDetails::kViews: return CString(u"'VIEW'");
    case CContactListExternalDataDetails::kTablesAndViews: return CString(u"'TABLE', 'VIEW'");
    default:
        ASSERT(!"CContactListExternalDataDetails::GetTables: unknown kind");
        return CString();  // no type filter: objects of every type
    }
}

// The catalogue's texts as the listing reads them: at most so many units, false when there is none.
bool CatalogueText(CDbStatement& statement, int nColumn, CString& strText)
{
    // strText keeps its old content when the column is null, so callers must look at the result
    // first.
    if (statement.IsNull(nColumn)) return false;
    strText = statement.GetText(nColumn).Left(kMaxCatalogueText);
    return true;
}

CString ComErrorMessage(const _com_error& e)
{
    CString strMessage;
    strMessage.Format(u"[%s] - %s", e.Source(), e.Description());
    return strMessage;
}

}  // namespace

// An empty name ends the enumeration. The index is advanced after use, so two sources give DSN0,
// DSN1 and a Count of 2.
CString CContactListExternalDataDetails::GetDataSources()
{
    CPropertyList document;
    CDSNCollection collection;
    LONG nCount = 0;
    for (CString strName = collection.GetFirstDSN(CDSNCollection::AllDSNs); !strName.IsEmpty();
         strName = collection.GetNextDSN())
        document.SetProperty(Key(u"DSN%ld", nCount++), strName);
    document.SetProperty(u"Count", static_cast<int32_t>(nCount));
    return document.GetString();
}

CString CContactListExternalDataDetails::GetTables(const CString& strDSN, int nKind)
{
    CPropertyList document;
    try {
        CDatabase database;
        // A refused open gives Error 0 with neither Count nor message, which sets it apart from an
        // empty listing. noOdbcDialog keeps the driver from prompting for missing details.
        if (!database.OpenEx(MakeDataSourceConnectString(strDSN), CDatabase::noOdbcDialog)) {
            document.SetProperty(u"Error", int32_t{0});
            return document.GetString();
        }
        document.SetProperty(u"IsAccess", static_cast<int32_t>(database.GetDBMSName() == u"ACCESS" ? 1 : 0));
        // The statement goes before the connection, also when the listing fails.
        std::unique_ptr<CDbStatement> pTables = database.GetConnection().ListTables(TableTypes(nKind));
        pTables->Execute();
        LONG nCount = 0;
        while (pTables->Fetch()) {
            CString strSchema, strName;
            const bool bSchema = CatalogueText(*pTables, 1, strSchema);
            // Rows with a null schema are kept. The comparison is exact, and the index below moves
            // only for rows that are kept, so the Table keys have no gaps.
            if (bSchema && (strSchema == u"sys" || strSchema == u"INFORMATION_SCHEMA")) continue;
            if (!CatalogueText(*pTables, 2, strName)) continue;
            document.SetProperty(Key(u"Table%ld", nCount++), strName);
        }
        pTables.reset();
        database.Close();
        document.SetProperty(u"Count", static_cast<int32_t>(nCount));
        if (nCount == 0) {
            document.SetProperty(u"Error", int32_t{0});
            document.SetProperty(u"ErrorMessage", u"No tables found in database");
        }
    } catch (const CDBException& e) {
        document.SetProperty(u"Error", int32_t{1});
        document.SetProperty(u"ErrorMessage", e.m_strError);
    } catch (...) {
        document.SetProperty(u"Error", int32_t{2});
    }
    return document.GetString();
}

CString CContactListExternalDataDetails::GetTableFields(const CString& strDSN, const CString& strTable)
{
    CPropertyList document;
    try {
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->Open(MakeDataSourceConnectString(strDSN), CString(), CString());
        auto pCatalog = std::make_shared<adox::Catalog>();
        pCatalog->PutActiveConnection(pConnection);
        // The catalogue lets go of the connection on both ways out. The bare throw keeps the
        // exception's type, so the outer handlers can still tell a COM error from others.
        try {
            const std::shared_ptr<adox::Table> pTable = pCatalog->GetTable(strTable);
            const LONG nColumns = pTable->GetColumnCount();
            for (LONG i = 0; i < nColumns; ++i) {
                const std::shared_ptr<adox::Column> pColumn = pTable->GetColumn(i);
                document.SetProperty(Key(u"Name%d", i), pColumn->GetName());
                document.SetProperty(Key(u"Type%d", i), static_cast<int32_t>(CContactListField::TypeFromAdoType(pColumn->GetType())));
                document.SetProperty(Key(u"Size%d", i), static_cast<int32_t>(pColumn->GetDefinedSize()));
            }
            // Written after the last column: an answer that breaks off may have Name, Type and
            // Size entries but has no Count.
            document.SetProperty(u"Count", static_cast<int32_t>(nColumns));
        } catch (...) {
            pCatalog->PutActiveConnection(nullptr);
            throw;
        }
        pCatalog->PutActiveConnection(nullptr);
    } catch (const _com_error& e) {
        document.SetProperty(u"Error", int32_t{1});
        document.SetProperty(u"ErrorMessage", ComErrorMessage(e));
    } catch (...) {
        document.SetProperty(u"Error", int32_t{2});
    }
    return document.GetString();
}
