// The server's conversions of connection strings (parts, same server and login, the remote form, the
// form the database layer opens), on strings as configurations and clients give them; each byte is one
// UTF-16 unit. Data-source definitions are looked for where there are none, so every data source is
// unknown. The parsed password is the one the database layer reads, a string is always on the same
// server with the same login as itself, and neither conversion touches a password.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/connectstring.h"
#include "server/base/connectionstrings.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

bool NoDataSourceFiles()
{
    setenv("ODBCINI", "/nonexistent/qel-fuzz/odbc.ini", 1);
    setenv("ODBCSYSINI", "/nonexistent/qel-fuzz", 1);
    return true;
}

CString PasswordOf(const CString& str)
{
    CString strPassword(u"<none>");
    FindConnectStringPassword(str, strPassword);
    return strPassword;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool s_bReady = NoDataSourceFiles();
    Check(s_bReady);
    const CString strText{std::u16string(pData, pData + nSize)};
    bool bTrusted = false;
    CString strServer, strDatabase, strUser, strPassword(u"<none>");
    Check(ParseConnectionString(strText, bTrusted, strServer, strDatabase, strUser, strPassword));
    Check(strPassword == (bTrusted ? CString() : PasswordOf(strText)));
    Check(IsSameServerAndLogin(strText, strText));

    const CString strRemote = MakeRemoteConnectionString(strText);
    if (!strRemote.IsEmpty()) Check(PasswordOf(strRemote) == PasswordOf(strText));
    CString strAdoUser, strAdoPassword;
    const CString strAdo = ToAdoConnectionString(strText, &strAdoUser, &strAdoPassword);
    Check(PasswordOf(strAdo) == PasswordOf(strText));
    if (GetConnectStringForm(strText) == EConnectStringForm::Provider) Check(strAdo == strText);
    return 0;
}
