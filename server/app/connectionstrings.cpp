/*
 * Takes ODBC-style connection strings apart, compares them and rewrites them. FormOf first sorts a
 * string into one of three forms, and that form decides which keys are read and whether the
 * data-source files are consulted. For a data source the server, port and database come from those
 * files while the login comes from the string itself. The comparison builds on
 * ParseConnectionString, and both rewriting functions turn a data source into a driver string
 * through DriverFormOfDataSource. Nothing is cached between calls: the files, the environment and
 * the computer's name are read again each time.
 */
#include "server/app/connectionstrings.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

using Regex = std::regex;

Regex Pattern(const char* pszPattern) { return Regex(pszPattern, std::regex::ECMAScript | std::regex::icase); }

// The patterns run over UTF-8 bytes. The separators ';' and '=' are ASCII and cannot occur inside
// a multi-byte character, so a capture does not cut one in half.
std::string Utf8(const CString& str) { return str.ToUtf8(); }
CString FromUtf8(const std::string& s) { return CString::FromUtf8(s); }

// The first capture of the first match anywhere in the text.
bool Search(const std::string& strText, const char* pszPattern, CString& strValue)
{
    // Without a match strValue keeps its old content. A key with nothing after it still matches
    // and gives true with an empty value.
    std::smatch m;
    if (!std::regex_search(strText, m, Pattern(pszPattern))) return false;
    strValue = FromUtf8(m[1].str());
    return true;
}

// The first capture when the pattern matches the whole text (the greedy lead makes the last key win).
bool WholeMatch(const std::string& strText, const char* pszPattern, CString& strValue)
{
    // For "UID=a;UID=b" the lead takes "UID=a;" and the capture is "b", where Search with a UID
    // pattern would give "a". Without a match strValue is left alone, which lets callers try a
    // second key.
    std::smatch m;
    if (!std::regex_match(strText, m, Pattern(pszPattern))) return false;
    strValue = FromUtf8(m[1].str());
    return true;
}

CString Lower(const CString& str)
{
    CString out = str;
    out.MakeLower();
    return out;
}

enum class EForm { DataSource, Driver, Connection };

// The order of the tests matters: a string holding both "DSN=" and "Driver=" counts as a data
// source. Whatever has neither is a plain connection string.
EForm FormOf(const CString& strConnect)
{
    const CString strLower = Lower(strConnect);
    if (strLower.Find(u"dsn=") >= 0) return EForm::DataSource;
    if (strLower.Find(u"driver=") >= 0) return EForm::Driver;
    return EForm::Connection;
}

// The name is taken by value so that trimming leaves the caller's text alone. The whole name must
// match, so "(local)\SQL1" with its instance suffix is not local here.
bool IsLocalName(CString strName)
{
    strName.Trim();
    return strName.CompareNoCase(u"(local)") == 0 || strName == u"127.0.0.1" || strName.CompareNoCase(u"localhost") == 0;
}

// Only the word "Yes", in either case, switches a trusted connection on; "1" or "True" reads as
// no.
bool IsYes(const CString& str) { return str.CompareNoCase(u"Yes") == 0; }

// One data-source definition file of the ODBC driver manager: "[name]" sections with "key = value" lines.
std::optional<CString> ReadIniValue(const std::string& strFile, const CString& strSection, const char* pszKey)
{
    // A missing file, section or key gives nullopt, while a key with nothing after the '=' gives
    // an empty string that counts as found.
    std::ifstream in(strFile);
    if (!in) return std::nullopt;
    std::string line;
    bool bInSection = false;
    const std::string strWanted = Utf8(Lower(strSection));
    const std::string strKey = Utf8(Lower(CString::FromUtf8(pszKey)));
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
        line = line.substr(b);
        if (line[0] == '[') {
            const size_t e = line.find(']');
            // For "[abc]" the bracket is found at 4, so three characters from position 1 give
            // "abc". A header without a closing bracket ends the current section and opens none.
            bInSection = e != std::string::npos && Utf8(Lower(FromUtf8(line.substr(1, e - 1)))) == strWanted;
            continue;
        }
        if (!bInSection) continue;
        // Only the first '=' separates key and value, so a value may itself contain '='.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (Utf8(Lower(FromUtf8(k))) != strKey) continue;
        std::string v = line.substr(eq + 1);
        const size_t vb = v.find_first_not_of(" \t");
        v = vb == std::string::npos ? std::string() : v.substr(vb);
        // A value of 128 characters or more counts as absent, as in the original's fixed buffer.
        if (v.size() >= 128) return std::nullopt;
        // The first entry with the key decides; later duplicates are not read. Trailing blanks
        // went when the line was read, leading ones just above.
        return FromUtf8(v);
    }
    return std::nullopt;
}

// ODBCINI names the file itself and wins when it is set and not empty; otherwise the file is
// looked for in the home directory.
std::string UserDsnFile()
{
    if (const char* p = std::getenv("ODBCINI"); p && *p) return p;
    const char* pszHome = std::getenv("HOME");
    return std::string(pszHome ? pszHome : "") + "/.odbc.ini";
}

// Unlike ODBCINI, ODBCSYSINI names a directory, so the file name is appended to it.
std::string SystemDsnFile()
{
    if (const char* p = std::getenv("ODBCSYSINI"); p && *p) return std::string(p) + "/odbc.ini";
    return "/etc/odbc.ini";
}

// An empty string means "not found yet" and lets the next file fill the field. The trusted flag is
// optional instead, so that an explicit No in the user's file is kept apart from a missing entry
// and the system's Yes cannot replace it.
struct CDsnValues {
    CString m_strServer, m_strDatabase, m_strFailover, m_strDriver, m_strPort;
    std::optional<bool> m_bTrusted;
};

// The definition of a data source: the user's first, then the system's for what is still missing; the
// failover partner of the system definition wins over the user's.
CDsnValues ReadDataSource(const CString& strDsn)
{
    CDsnValues v;
    for (const std::string& strFile : {UserDsnFile(), SystemDsnFile()}) {
        // Fills a field only while it is empty and takes the first key found in this file. If the
        // user's file gives just Server and the system's gives Server and Database, the result has
        // the user's server and the system's database.
        auto fill = [&](CString& strOut, std::initializer_list<const char*> keys) {
            if (!strOut.IsEmpty()) return;
            for (const char* k : keys)
                if (auto value = ReadIniValue(strFile, strDsn, k)) {
                    strOut = *value;
                    return;
                }
        };
        fill(v.m_strServer, {"Server", "Servername"});
        fill(v.m_strDatabase, {"Database"});
        fill(v.m_strDriver, {"Driver"});
        fill(v.m_strPort, {"Port"});
        if (!v.m_bTrusted)
            if (auto value = ReadIniValue(strFile, strDsn, "Trusted_Connection")) v.m_bTrusted = IsYes(*value);
        // Assigned without looking at the earlier value, so even an empty entry in the system's
        // file replaces the user's partner.
        if (auto value = ReadIniValue(strFile, strDsn, "Failover_Partner")) v.m_strFailover = *value;
    }
    return v;
}

// Joins "db1" and "5432" to "db1,5432". An empty server stays empty, so a port alone never looks
// like a server name.
CString WithPort(const CString& strServer, const CString& strPort)
{
    if (strServer.IsEmpty() || strPort.IsEmpty()) return strServer;
    return strServer + u"," + strPort;
}

// Driver form of a data source's definition, with the login of the given string.
CString DriverFormOfDataSource(const std::string& strText, const CDsnValues& v, bool bReplaceLocal, CString* pstrUser,
                               CString* pstrPassword)
{
    CString strServer = v.m_strServer;
    CString strComputer;
    if (bReplaceLocal && IsLocalName(strServer) && GetLocalComputerName(strComputer)) strServer = strComputer;
    // Parts without a value are left out. Server db1, port 5432 and database cc with no driver
    // named give "Driver={PostgreSQL Unicode};Server=db1;Port=5432;Database=cc"; the port keeps
    // its own key here instead of being joined by WithPort.
    CString out = CString(u"Driver={") + (v.m_strDriver.IsEmpty() ? CString(u"PostgreSQL Unicode") : v.m_strDriver) + u"}";
    if (!strServer.IsEmpty()) out += CString(u";Server=") + strServer;
    if (!v.m_strPort.IsEmpty()) out += CString(u";Port=") + v.m_strPort;
    if (!v.m_strDatabase.IsEmpty()) out += CString(u";Database=") + v.m_strDatabase;
    if (!v.m_strFailover.IsEmpty()) out += CString(u";Failover Partner=") + v.m_strFailover;
    // A trusted connection returns before the login is read, so pstrUser and pstrPassword are not
    // written.
    if (v.m_bTrusted.value_or(false)) return out + u";Trusted_Connection=Yes";
    CString strUser, strPassword;
    if (WholeMatch(strText, ".*;?UID=([^;]*);?.*", strUser)) {
        out += CString(u";UID=") + strUser;
        if (pstrUser) *pstrUser = strUser;
    }
    if (WholeMatch(strText, ".*;?PWD=([^;]*);?.*", strPassword)) {
        out += CString(u";PWD=") + strPassword;
        if (pstrPassword) *pstrPassword = strPassword;
    }
    return out;
}

}  // namespace

bool GetLocalComputerName(CString& strName)
{
    // The buffer starts zeroed and its last byte is withheld from gethostname, so the text is
    // terminated even when a long name is cut off.
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) != 0 || !buf[0]) return false;
    std::string s(buf);
    // Keeps the part before the first dot: "node1.lan" becomes "node1". A name that starts with a
    // dot leaves nothing and counts as a failure, with strName unchanged.
    if (const size_t dot = s.find('.'); dot != std::string::npos) s.resize(dot);
    if (s.empty()) return false;
    strName = FromUtf8(s);
    return true;
}

// The result is always true, even when keys are missing. Server, database and bTrusted are set on
// every path, but without a trusted connection a missing user or password key leaves the caller's
// string as it was, so pass these two in empty.
bool ParseConnectionString(const CString& strConnect, bool& bTrusted, CString& strServer, CString& strDatabase,
                           CString& strUser, CString& strPassword)
{
    const std::string strText = Utf8(strConnect);
    const EForm eForm = FormOf(strConnect);
    CString strComputer;
    if (eForm == EForm::DataSource) {
        CString strDsn;
        Search(strText, "\\bDSN\\s*=\\s*([^;]*)", strDsn);
        const CDsnValues v = ReadDataSource(strDsn);
        strServer = v.m_strServer;
        // The definition's own text, compared exactly.
        if ((strServer == u"(local)" || strServer == u"127.0.0.1" || strServer == u"localhost") && GetLocalComputerName(strComputer))
            strServer = strComputer;
        // The port is joined after the local name is replaced, because "localhost,5432" would no
        // longer compare equal to "localhost". On node1 the result is "node1,5432".
        strServer = WithPort(strServer, v.m_strPort);
        strDatabase = v.m_strDatabase;
        bTrusted = v.m_bTrusted.value_or(false);
        if (bTrusted) {
            strUser.Empty();
            strPassword.Empty();
        } else {
            Search(strText, "\\bUID\\s*=\\s*([^;]*)", strUser);
            Search(strText, "\\bPWD\\s*=\\s*([^;]*)", strPassword);
        }
        return true;
    }

    CString strFound;
    strServer.Empty();
    // Only the plain connection form knows "data source", and there it is preferred to "server";
    // the database lookup below treats "initial catalog" the same way. On node1,
    // "Server=localhost;Port=5433" ends as "node1,5433".
    if (eForm == EForm::Connection && Search(strText, "\\bdata source\\s*=\\s*([^;]*)", strFound))
        strServer = strFound;
    else if (Search(strText, "\\bserver\\s*=\\s*([^;]*)", strFound))
        strServer = strFound;
    strServer.Trim();
    if (IsLocalName(strServer) && GetLocalComputerName(strComputer)) strServer = strComputer;
    CString strPort;
    if (Search(strText, "\\bport\\s*=\\s*([^;]*)", strPort)) strServer = WithPort(strServer, strPort.Trim());

    strDatabase.Empty();
    if (eForm == EForm::Connection && Search(strText, "\\binitial catalog\\s*=\\s*([^;]*)", strFound))
        strDatabase = strFound;
    else if (Search(strText, "\\bdatabase\\s*=\\s*([^;]*)", strFound))
        strDatabase = strFound;
    strDatabase.Trim();

    CString strTrusted;
    bTrusted = Search(strText, "\\bTrusted_Connection\\s*=\\s*([^;]*)", strTrusted) && IsYes(strTrusted);
    if (bTrusted) {
        strUser.Empty();
        strPassword.Empty();
    } else if (eForm == EForm::Connection) {
        if (!WholeMatch(strText, ".*;?User Id=([^;]*);?.*", strUser)) WholeMatch(strText, ".*;?UID=([^;]*);?.*", strUser);
        if (!WholeMatch(strText, ".*;?Password=([^;]*);?.*", strPassword)) WholeMatch(strText, ".*;?PWD=([^;]*);?.*", strPassword);
    } else {
        Search(strText, "\\bUID\\s*=\\s*([^;]*)", strUser);
        Search(strText, "\\bPWD\\s*=\\s*([^;]*)", strPassword);
    }
    return true;
}

bool IsSameServerAndLogin(const CString& strFirst, const CString& strSecond)
{
    // Two empty strings are the same and one empty string matches nothing else; without this test
    // an empty string would be parsed like any other.
    if (strFirst.IsEmpty() || strSecond.IsEmpty()) return strFirst.IsEmpty() && strSecond.IsEmpty();
    bool bTrusted1 = false, bTrusted2 = false;
    CString strServer1, strServer2, strDb1, strDb2, strUser1, strUser2, strPwd1, strPwd2;
    ParseConnectionString(strFirst, bTrusted1, strServer1, strDb1, strUser1, strPwd1);
    ParseConnectionString(strSecond, bTrusted2, strServer2, strDb2, strUser2, strPwd2);
    // The server texts include the port, so "db1" and "db1,5432" differ. The databases are parsed
    // but deliberately play no part in the result.
    if (strServer1.CompareNoCase(strServer2) != 0 || bTrusted1 != bTrusted2) return false;
    // Trusted connections carry no login, so the same server is enough; otherwise user and
    // password must match in exact case.
    if (bTrusted1) return true;
    return strUser1 == strUser2 && strPwd1 == strPwd2;
}

CString MakeRemoteConnectionString(const CString& strConnect)
{
    const std::string strText = Utf8(strConnect);
    const EForm eForm = FormOf(strConnect);
    if (eForm == EForm::DataSource) {
        CString strDsn;
        WholeMatch(strText, ".*;?DSN=([^;]*);?.*", strDsn);
        CDsnValues v = ReadDataSource(strDsn);
        CString strComputer;
        if (GetLocalComputerName(strComputer)) {
            CString strServer = v.m_strServer;
            strServer.Trim();
            // A leading local name is replaced; an instance suffix after it stays.
            for (const char16_t* pszLocal : {u"(local)", u"127.0.0.1"}) {
                // The length doubles as the cut position: "(local)" has 7 characters, so
                // "(local)\SQL1" becomes "node1\SQL1".
                const int n = static_cast<int>(std::char_traits<char16_t>::length(pszLocal));
                if (strServer.Left(n) == pszLocal) {
                    strServer = strComputer + strServer.Mid(n);
                    break;
                }
            }
            v.m_strServer = strServer;
        }
        return DriverFormOfDataSource(strText, v, false, nullptr, nullptr);
    }
    CString strComputer;
    // Without a computer name the result is an empty string, whereas the data-source branch above
    // still returns its definition with the server unchanged.
    if (!GetLocalComputerName(strComputer)) return CString();
    const std::string strName = Utf8(strComputer);
    std::string out = strText;
    if (eForm == EForm::Connection)
        out = std::regex_replace(out, Pattern(";?(\\s)*data source(\\s)*=(\\s)*(?:\\(local\\)|127\\.0\\.0\\.1)(\\s)*"),
                                 ";Data Source=" + strName);
    // The match swallows an optional ';' before the key and the replacement puts one back, so
    // "Server=(local);Database=cc" becomes ";Server=node1;Database=cc". Text after the local name,
    // such as an instance suffix, stays in place.
    out = std::regex_replace(out, Pattern(";?(\\s)*server(\\s)*=(\\s)*(?:\\(local\\)|127\\.0\\.0\\.1)(\\s)*"), ";Server=" + strName);
    return FromUtf8(out);
}

CString ToAdoConnectionString(const CString& strConnect, CString* pstrUser, CString* pstrPassword)
{
    const std::string strText = Utf8(strConnect);
    const EForm eForm = FormOf(strConnect);
    // The string already has the wanted form. The login is not extracted, so both output pointers
    // stay untouched.
    if (eForm == EForm::Connection) return strConnect;
    if (eForm == EForm::DataSource) {
        CString strDsn;
        WholeMatch(strText, ".*;?DSN=([^;]*);?.*", strDsn);
        CDsnValues v = ReadDataSource(strDsn);
        CString strComputer;
        if (v.m_strServer == u"(local)" && GetLocalComputerName(strComputer)) v.m_strServer = strComputer;
        return DriverFormOfDataSource(strText, v, false, pstrUser, pstrPassword);
    }
    // The driver form is what the layer opens; only an exact "(local)" server needs the computer's name.
    CString strResult = strConnect;
    CString strServer;
    if (Search(strText, "\\bserver\\s*=\\s*([^;]*)", strServer)) {
        strServer.Trim();
        CString strComputer;
        if (strServer.CompareNoCase(u"(local)") == 0 && GetLocalComputerName(strComputer))
            strResult = FromUtf8(std::regex_replace(strText, Pattern("(\\bserver\\s*=\\s*)\\(local\\)"), "$1" + Utf8(strComputer)));
    }
    bool bTrusted = false;
    CString strS, strD, strUser, strPassword;
    // Called only for the login; its server and database are dropped. The local strings start
    // empty, so a missing key reaches the caller as an empty text here, while the data-source
    // branch leaves the caller's value alone.
    ParseConnectionString(strConnect, bTrusted, strS, strD, strUser, strPassword);
    if (!bTrusted) {
        if (pstrUser) *pstrUser = strUser;
        if (pstrPassword) *pstrPassword = strPassword;
    }
    return strResult;
}
