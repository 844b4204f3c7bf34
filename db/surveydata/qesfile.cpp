/*
 * Turns an Access connection string into an open SQLite connection: GetAceFilePath pulls the path
 * out of the string, and Open checks the path against the wanted mode before handing it to the
 * database layer.
 */
#include "db/surveydata/qesfile.h"

#include <sys/stat.h>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/dberror.h"

namespace qesfile {

CString MakeAceConnectString(const CString& strPath)
{
    CString str;
    str.Format(u"Provider=Microsoft.ACE.OLEDB.12.0;data source=%s;", QuoteConnectStringValue(strPath).GetString());
    return str;
}

bool GetAceFilePath(const CString& strConnect, CString& strPath)
{
    CString strValue;
    // An empty path counts as no path, and strPath keeps its old value on failure.
    if (!FindConnectStringValue(strConnect, u"data source", strValue) || strValue.IsEmpty()) return false;
    strPath = strValue;
    return true;
}

std::unique_ptr<CDbConnection> Open(const CString& strConnect, EOpen eOpen)
{
    CString strPath;
    if (!GetAceFilePath(strConnect, strPath))
        throw CDBException(u"HY000", 0, u"The connection string names no survey file");
    struct stat st {};
    const bool bExists = stat(strPath.ToUtf8().c_str(), &st) == 0;
    const bool bCreate = eOpen == EOpen::Create;
    // A missing file is not tested for here: with m_bCreateFile false, that case is left to
    // CDbConnection::Open.
    if (bCreate && bExists) throw CDBException(u"HY000", 0, u"The survey file already exists: " + strPath);
    CDbOpenOptions options;
    options.m_bCreateFile = bCreate;
    options.m_bReadOnly = eOpen == EOpen::Read;
    return CDbConnection::Open(MakeSQLiteConnectString(strPath), options);
}

CString DescribeError(const std::exception& e)
{
    if (const auto* pDb = dynamic_cast<const CDBExceptionBase*>(&e)) return pDb->m_strError;
    return CString::FromUtf8(e.what());
}

}  // namespace qesfile
