/*
 * Reads database connection strings into server, database and login, compares two of them, and
 * rewrites one for another machine or for the ADO-shaped layer. GetConnectStringForm picks the
 * path: a data-source string has its name looked up in the ODBC definition files by
 * ReadDataSource, and DriverFormOfDataSource builds a driver string from what was found; the other
 * forms are split by ParseConnectString. The rewriting functions copy the text and replace just
 * the server's part by its offsets, so the rest keeps its order and quoting. Nothing is remembered
 * between calls: files, environment and host name are read anew each time.
 */
#include "server/base/connectionstrings.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "db/connectstring.h"
#include "platform/textcase.h"

namespace {

CString FromUtf8(const std::string& s) { return CString::FromUtf8(s); }
std::string Utf8(const CString& str) { return str.ToUtf8(); }

CString Lower(const CString& str)
{
    CString out = str;
    out.MakeLower();
    return out;
}

// Matches the whole value, so "(local)\S1" is not local here, while MakeRemoteConnectionString
// also takes such a name by its beginning. The parameter is a copy because Trim changes it.
bool IsLocalName(CString strName)
{
    strName.Trim();
    return strName.CompareNoCase(u"(local)") == 0 || strName == u"127.0.0.1" || strName.CompareNoCase(u"localhost") == 0;
}

bool IsYes(const CString& str) { return str.CompareNoCase(u"Yes") == 0; }

bool StartsWithNoCase(std::u16string_view sv, std::u16string_view svPrefix)
{
    // The length test comes first, so a text shorter than the prefix is no match; after it only
    // the prefix's length is compared.
    return sv.size() >= svPrefix.size() && CString(sv.substr(0, svPrefix.size())).CompareNoCase(CString(svPrefix)) == 0;
}

bool KeyIs(const CConnectStringPart& part, const char16_t* pszKey) { return part.m_strKey.CompareNoCase(pszKey) == 0; }

bool IsWhite(char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

// The value as it stands in the text, blanks behind it included.
CString RawValue(const CString& strConnect, const CConnectStringPart& part)
{
    // The offsets belong to the text that was parsed, so the part must come from this same
    // strConnect.
    return CString(strConnect.view().substr(part.m_nValueStart, part.m_nEnd - part.m_nValueStart));
}

// One data-source definition file of the ODBC driver manager: "[name]" sections with "key = value" lines.
std::optional<CString> ReadIniValue(const std::string& strFile, const CString& strSection, const char* pszKey)
{
    std::ifstream in(strFile);
    if (!in) return std::nullopt;
    std::string line;
    bool bInSection = false;
    // Section and key are lower-cased on both sides, so "[Main]" is found for the name "MAIN".
    const std::string strWanted = Utf8(Lower(strSection));
    const std::string strKey = Utf8(Lower(CString::FromUtf8(pszKey)));
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t b = line.find_first_not_of(" \t");
        // Comments are recognised only at the start of a line; a ';' or '#' further on belongs to
        // the value.
        if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
        line = line.substr(b);
        if (line[0] == '[') {
            const size_t e = line.find(']');
            // For "[abc]" the ']' is at 4 and the three characters from 1 are compared. Blanks
            // inside the brackets count, and a header without ']' ends the section being read.
            bInSection = e != std::string::npos && Utf8(Lower(FromUtf8(line.substr(1, e - 1)))) == strWanted;
            continue;
        }
        if (!bInSection) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (Utf8(Lower(FromUtf8(k))) != strKey) continue;
        // Blanks behind the value went with the end of the line, so only those in front are left
        // to cut. Further '=' signs stay in the value.
        std::string v = line.substr(eq + 1);
        const size_t vb = v.find_first_not_of(" \t");
        v = vb == std::string::npos ? std::string() : v.substr(vb);
        // A value of 128 characters or more counts as absent, as in the original's fixed buffer.
        if (v.size() >= 128) return std::nullopt;
        // The first matching key settles the look-up, and a later repetition is not seen. A key
        // with nothing behind the '=' gives an empty string, which callers can tell from an absent
        // key.
        return FromUtf8(v);
    }
    return std::nullopt;
}

std::string UserDsnFile()
{
    // An empty ODBCINI counts as unset. The variable names the file itself, whereas ODBCSYSINI
    // below names the directory that holds odbc.ini.
    if (const char* p = std::getenv("ODBCINI"); p && *p) return p;
    const char* pszHome = std::getenv("HOME");
    return std::string(pszHome ? pszHome : "") + "/.odbc.ini";
}

std::string SystemDsnFile()
{
    if (const char* p = std::getenv("ODBCSYSINI"); p && *p) return std::string(p) + "/odbc.ini";
    return "/etc/odbc.ini";
}

// What the definition files say about one data source. m_bTrusted has three states, so that a "No"
// in the user's file is kept and not taken for a missing entry that the system's file may fill.
struct CDsnValues {
    CString m_strServer, m_strDatabase, m_strFailover, m_strDriver, m_strPort;
    std::optional<bool> m_bTrusted;
};

// The definition of a data source: the user's first, then the system's for what is still missing; the
// failover partner of the system definition wins over the user's.
CDsnValues ReadDataSource(const CString& strDsn)
{
    CDsnValues v;
    // The order of the two files carries the precedence: the fields filled first stay, and only
    // the failover partner is overwritten by the second file.
    for (const std::string& strFile : {UserDsnFile(), SystemDsnFile()}) {
        auto fill = [&](CString& strOut, std::initializer_list<const char*> keys) {
            if (!strOut.IsEmpty()) return;
            // The names are tried in order within one file, so "Server" goes before "Servername".
            // An empty value ends the search in this file but leaves the field open for the next
            // one.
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
        // No test for an earlier value here, unlike the lines above: this is what lets the
        // system's entry replace the user's, even with an empty one.
        if (auto value = ReadIniValue(strFile, strDsn, "Failover_Partner")) v.m_strFailover = *value;
    }
    return v;
}

CString WithPort(const CString& strServer, const CString& strPort)
{
    // "db1" and "5433" give "db1,5433"; a port without a server is dropped.
    if (strServer.IsEmpty() || strPort.IsEmpty()) return strServer;
    return strServer + u"," + strPort;
}

// Driver form of a data source's definition, with the login of the given string.
CString DriverFormOfDataSource(const CString& strConnect, const CDsnValues& v, CString* pstrUser, CString* pstrPassword)
{
    // A definition that names no driver gets the PostgreSQL one, so the result always has a Driver
    // part.
    std::vector<CConnectStringPart> out{{CString(u"Driver"), v.m_strDriver.IsEmpty() ? CString(u"PostgreSQL Unicode") : v.m_strDriver}};
    auto add = [&out](const char16_t* pszKey, const CString& strValue) {
        if (!strValue.IsEmpty()) out.push_back({CString(pszKey), strValue});
    };
    add(u"Server", v.m_strServer);
    add(u"Port", v.m_strPort);
    add(u"Database", v.m_strDatabase);
    add(u"Failover Partner", v.m_strFailover);
    // A trusted result carries no login, and the early return leaves *pstrUser and *pstrPassword
    // as the caller had them.
    if (v.m_bTrusted.value_or(false)) {
        out.push_back({CString(u"Trusted_Connection"), CString(u"Yes")});
        return BuildConnectString(out);
    }
    CString strUser, strPassword;
    // The login is taken from the connection string alone; ReadDataSource does not look for one in
    // the definition files.
    if (FindConnectStringValue(strConnect, u"UID", strUser)) {
        out.push_back({CString(u"UID"), strUser});
        if (pstrUser) *pstrUser = strUser;
    }
    if (FindConnectStringPassword(strConnect, strPassword)) {
        out.push_back({CString(u"PWD"), strPassword});
        if (pstrPassword) *pstrPassword = strPassword;
    }
    return BuildConnectString(out);
}

CString DataSourceName(const CString& strConnect)
{
    CString strDsn;
    FindConnectStringValue(strConnect, u"DSN", strDsn);
    return strDsn;
}

}  // namespace

bool GetLocalComputerName(CString& strName)
{
    char buf[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
    // cut off.
    if (gethostname(buf, sizeof(buf) - 1) != 0 || !buf[0]) return false;
    std::string s(buf);
    // "pc7.lan" becomes "pc7". A name that begins with a dot would become empty and is refused
    // below, with strName untouched.
    if (const size_t dot = s.find('.'); dot != std::string::npos) s.resize(dot);
    if (s.empty()) return false;
    strName = FromUtf8(s);
    return true;
}

bool ParseConnectionString(const CString& strConnect, bool& bTrusted, CString& strServer, CString& strDatabase,
                           CString& strUser, CString& strPassword)
{
    const EConnectStringForm eForm = GetConnectStringForm(strConnect);
    CString strComputer;
    if (eForm == EConnectStringForm::DataSource) {
        const CDsnValues v = ReadDataSource(DataSourceName(strConnect));
        strServer = v.m_strServer;
        // The definition's own text, compared exactly.
        if ((strServer == u"(local)" || strServer == u"127.0.0.1" || strServer == u"localhost") && GetLocalComputerName(strComputer))
            strServer = strComputer;
        // The port is joined only after the local name was compared, since "localhost,5432" would
        // no longer match. With port 5432 on the computer pc7, "localhost" ends as "pc7,5432".
        strServer = WithPort(strServer, v.m_strPort);
        strDatabase = v.m_strDatabase;
        bTrusted = v.m_bTrusted.value_or(false);
        if (bTrusted) {
            strUser.Empty();
            strPassword.Empty();
        } else {
            FindConnectStringValue(strConnect, u"UID", strUser);
            FindConnectStringPassword(strConnect, strPassword);
        }
        return true;
    }

    const bool bProvider = eForm == EConnectStringForm::Provider;
    const auto parts = ParseConnectString(strConnect);
    auto value = [&parts](const char16_t* pszKey) {
        const CConnectStringPart* pPart = FindConnectStringPart(parts, pszKey);
        return pPart ? pPart->m_strValue : CString();
    };
    // In a provider string "Data Source" goes before "Server"; the database and the user below
    // follow the same pattern of older key first, common key second.
    const CConnectStringPart* pServer = bProvider ? FindConnectStringPart(parts, u"Data Source") : nullptr;
    if (!pServer) pServer = FindConnectStringPart(parts, u"Server");
    strServer = pServer ? pServer->m_strValue : CString();
    // The host name is asked for only when the server is local; if it cannot be had, the local
    // name stays as written.
    if (IsLocalName(strServer) && GetLocalComputerName(strComputer)) strServer = strComputer;
    strServer = WithPort(strServer, value(u"Port"));

    const CConnectStringPart* pDatabase = bProvider ? FindConnectStringPart(parts, u"Initial Catalog") : nullptr;
    if (!pDatabase) pDatabase = FindConnectStringPart(parts, u"Database");
    strDatabase = pDatabase ? pDatabase->m_strValue : CString();

    // Trusted only for exactly "Yes": a value with blanks behind it is not.
    const CConnectStringPart* pTrusted = FindConnectStringPart(parts, u"Trusted_Connection");
    // Reads the raw text because the blanks matter here, as the parsed value need not show them.
    // Without the key the login is not trusted.
    bTrusted = pTrusted && IsYes(RawValue(strConnect, *pTrusted));
    if (bTrusted) {
        strUser.Empty();
        strPassword.Empty();
        return true;
    }
    const CConnectStringPart* pUser = bProvider ? FindConnectStringPart(parts, u"User Id") : nullptr;
    if (!pUser) pUser = FindConnectStringPart(parts, u"UID");
    // Assigned only when the part exists, so a string without a user leaves the caller's value
    // alone.
    if (pUser) strUser = pUser->m_strValue;
    FindConnectStringPassword(strConnect, strPassword);
    return true;
}

bool IsSameServerAndLogin(const CString& strFirst, const CString& strSecond)
{
    if (strFirst.IsEmpty() || strSecond.IsEmpty()) return strFirst.IsEmpty() && strSecond.IsEmpty();
    bool bTrusted1 = false, bTrusted2 = false;
    CString strServer1, strServer2, strDb1, strDb2, strUser1, strUser2, strPwd1, strPwd2;
    ParseConnectionString(strFirst, bTrusted1, strServer1, strDb1, strUser1, strPwd1);
    ParseConnectionString(strSecond, bTrusted2, strServer2, strDb2, strUser2, strPwd2);
    // Compares the names as ParseConnectionString returns them, port included: on the computer pc7
    // "localhost" equals "PC7", but "pc7,5432" differs from "pc7".
    if (CompareNoCase16(strServer1.view(), strServer2.view()) != 0 || bTrusted1 != bTrusted2) return false;
    // Both sides are trusted at this point, so there is no user or password left to compare.
    if (bTrusted1) return true;
    return strUser1 == strUser2 && strPwd1 == strPwd2;
}

CString MakeRemoteConnectionString(const CString& strConnect)
{
    const EConnectStringForm eForm = GetConnectStringForm(strConnect);
    CString strComputer;
    if (eForm == EConnectStringForm::DataSource) {
        CDsnValues v = ReadDataSource(DataSourceName(strConnect));
        if (GetLocalComputerName(strComputer)) {
            CString strServer = v.m_strServer;
            strServer.Trim();
            // A leading local name is replaced; an instance suffix after it stays.
            for (const char16_t* pszLocal : {u"(local)", u"127.0.0.1"}) {
                const int n = static_cast<int>(std::char_traits<char16_t>::length(pszLocal));
                // On the computer pc7 "(local)\S1" becomes "pc7\S1": n is 7, and Mid(7) keeps the
                // suffix.
                if (strServer.Left(n) == pszLocal) {
                    strServer = strComputer + strServer.Mid(n);
                    break;
                }
            }
            v.m_strServer = strServer;
        }
        return DriverFormOfDataSource(strConnect, v, nullptr, nullptr);
    }
    if (!GetLocalComputerName(strComputer)) return CString();
    // Each server part whose value starts with a local name becomes ";Server=<computer>" (or ";Data
    // Source=" in a provider string) from the ';' before it to the blanks behind the name; an instance
    // suffix stays, and a part at the very start leaves the result starting with ';'.
    const std::u16string_view s = strConnect.view();
    std::u16string out;
    // End of the source text already taken over. Each replacement copies from here up to nFrom and
    // then moves it behind the replaced name.
    size_t nCopied = 0;
    for (const CConnectStringPart& part : ParseConnectString(strConnect)) {
        const bool bDataSource = eForm == EConnectStringForm::Provider && KeyIs(part, u"Data Source");
        if (!bDataSource && !KeyIs(part, u"Server")) continue;
        const std::u16string_view svValue = s.substr(part.m_nValueStart, part.m_nEnd - part.m_nValueStart);
        size_t nName = 0;
        for (std::u16string_view svLocal : {std::u16string_view(u"(local)"), std::u16string_view(u"127.0.0.1")})
            if (StartsWithNoCase(svValue, svLocal)) nName = svLocal.size();
        if (nName == 0) continue;
        // On pc7, "Driver=X;Server=(local)\S1" has the part at 9 and its value at 16: nFrom is 8,
        // the ';', and nTo is 23, the backslash. The text up to 8, then ";Server=pc7", then the
        // rest from 23 give "Driver=X;Server=pc7\S1".
        size_t nFrom = part.m_nStart > 0 ? part.m_nStart - 1 : 0;
        size_t nTo = part.m_nValueStart + nName;
        while (nTo < part.m_nEnd && IsWhite(s[nTo])) ++nTo;
        out.append(s.substr(nCopied, nFrom - nCopied));
        out.append(bDataSource ? u";Data Source=" : u";Server=");
        out.append(strComputer.view());
        nCopied = nTo;
    }
    // Adds what follows the last replacement; when nothing was replaced, nCopied is 0 and this is
    // the whole string.
    out.append(s.substr(nCopied));
    return CString(std::move(out));
}

CString ToAdoConnectionString(const CString& strConnect, CString* pstrUser, CString* pstrPassword)
{
    const EConnectStringForm eForm = GetConnectStringForm(strConnect);
    if (eForm == EConnectStringForm::Provider) return strConnect;
    CString strComputer;
    if (eForm == EConnectStringForm::DataSource) {
        CDsnValues v = ReadDataSource(DataSourceName(strConnect));
        if (v.m_strServer == u"(local)" && GetLocalComputerName(strComputer)) v.m_strServer = strComputer;
        return DriverFormOfDataSource(strConnect, v, pstrUser, pstrPassword);
    }
    // The driver form is what the layer opens; only an exact "(local)" server needs the computer's name.
    const std::u16string_view s = strConnect.view();
    std::u16string out;
    size_t nCopied = 0;
    for (const CConnectStringPart& part : ParseConnectString(strConnect)) {
        // The parsed value must be the name, and the raw text must begin with it as well: the copy
        // below skips seven characters from the value's start, which have to be the name itself
        // and not a quote.
        if (!KeyIs(part, u"Server") || part.m_strValue.CompareNoCase(u"(local)") != 0 ||
            !StartsWithNoCase(s.substr(part.m_nValueStart), u"(local)"))
            continue;
        // The name is fetched at the first part that needs it and reused for later ones. If that
        // fails, the loop ends and the text stays as it was.
        if (strComputer.IsEmpty() && !GetLocalComputerName(strComputer)) break;
        out.append(s.substr(nCopied, part.m_nValueStart - nCopied));
        out.append(strComputer.view());
        // 7 is the length of "(local)".
        nCopied = part.m_nValueStart + 7;
    }
    out.append(s.substr(nCopied));
    bool bTrusted = false;
    CString strS, strD, strUser, strPassword;
    // Only the login is wanted from this call; server and database go into throw-away variables,
    // and the result keeps its own text for them.
    ParseConnectionString(strConnect, bTrusted, strS, strD, strUser, strPassword);
    if (!bTrusted) {
        if (pstrUser) *pstrUser = strUser;
        if (pstrPassword) *pstrPassword = strPassword;
    }
    return CString(std::move(out));
}
