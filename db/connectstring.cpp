#include "db/connectstring.h"
#include "db/dbtext.h"

namespace {



std::u16string Trim(std::u16string_view sv)
{
    const size_t b = sv.find_first_not_of(u" \t");
    if (b == std::u16string_view::npos) return std::u16string();
    const size_t e = sv.find_last_not_of(u" \t");
    return std::u16string(sv.substr(b, e + 1 - b));
}

bool IsPasswordKey(const CString& strKey) { return DbEqualsNoCase(strKey.view(), u"pwd") || DbEqualsNoCase(strKey.view(), u"password"); }

}  // namespace

std::vector<CConnectStringPart> ParseConnectString(const CString& strConnect)
{
    std::vector<CConnectStringPart> parts;
    const std::u16string& s = strConnect.str();
    size_t i = 0;
    while (i < s.size()) {
        const size_t nEq = s.find(u'=', i);
        const size_t nSemi = s.find(u';', i);
        if (nEq == std::u16string::npos || (nSemi != std::u16string::npos && nSemi < nEq)) {
            // A part without "=": skipped, as the driver manager does.
            if (nSemi == std::u16string::npos) break;
            i = nSemi + 1;
            continue;
        }
        CConnectStringPart part;
        part.m_strKey = CString(Trim(std::u16string_view(s).substr(i, nEq - i)));
        size_t j = nEq + 1;
        while (j < s.size() && s[j] == u' ') ++j;
        if (j < s.size() && s[j] == u'{') {
            // An unclosed brace runs to the end; every '}' inside it is then doubled.
            const size_t nClose = FindConnectStringBraceEnd(s, j);
            const size_t nStop = nClose == std::u16string::npos ? s.size() : nClose - 1;
            std::u16string value;
            for (size_t k = j + 1; k < nStop; ++k) {
                value += s[k];
                if (s[k] == u'}') ++k;
            }
            j = nClose == std::u16string::npos ? s.size() : nClose;
            part.m_strValue = CString(std::move(value));
            const size_t nNext = s.find(u';', j);
            i = nNext == std::u16string::npos ? s.size() : nNext + 1;
        } else {
            const size_t nEnd = s.find(u';', j);
            part.m_strValue = CString(Trim(std::u16string_view(s).substr(j, (nEnd == std::u16string::npos ? s.size() : nEnd) - j)));
            i = nEnd == std::u16string::npos ? s.size() : nEnd + 1;
        }
        if (!part.m_strKey.IsEmpty()) parts.push_back(std::move(part));
    }
    return parts;
}

CString BuildConnectString(const std::vector<CConnectStringPart>& parts)
{
    std::u16string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += u';';
        out += part.m_strKey.str();
        out += u'=';
        const std::u16string& v = part.m_strValue.str();
        const bool bQuote = v.find_first_of(u";{}= \t") != std::u16string::npos;
        if (!bQuote) {
            out += v;
            continue;
        }
        out += u'{';
        for (char16_t ch : v) {
            out += ch;
            if (ch == u'}') out += u'}';
        }
        out += u'}';
    }
    return CString(std::move(out));
}

CString GetConnectStringValue(const CString& strConnect, const CString& strKey)
{
    for (const auto& part : ParseConnectString(strConnect))
        if (DbEqualsNoCase(part.m_strKey.view(), strKey.view())) return part.m_strValue;
    return CString();
}

CString MaskConnectStringPassword(const CString& strConnect)
{
    auto parts = ParseConnectString(strConnect);
    bool bAny = false;
    for (auto& part : parts) {
        if (!IsPasswordKey(part.m_strKey)) continue;
        part.m_strValue = CString(u"***");
        bAny = true;
    }
    if (!bAny) return strConnect;
    return BuildConnectString(parts);
}

size_t FindConnectStringBraceEnd(std::u16string_view sv, size_t nOpen)
{
    for (size_t i = nOpen + 1; i < sv.size(); ++i) {
        if (sv[i] != u'}') continue;
        if (i + 1 < sv.size() && sv[i + 1] == u'}') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::u16string_view::npos;
}

bool IsSQLiteConnectString(const CString& strConnect, CString& strFile)
{
    const CString strDriver = GetConnectStringValue(strConnect, CString(u"Driver"));
    if (!DbEqualsNoCase(strDriver.view(), u"QelSQLite")) return false;
    strFile = GetConnectStringValue(strConnect, CString(u"Database"));
    return true;
}

CString MakeSQLiteConnectString(const CString& strFile)
{
    return BuildConnectString({{CString(u"Driver"), CString(u"QelSQLite")}, {CString(u"Database"), strFile}});
}

CString DefaultConnectString(const CString& strDataFolder, const CString& strDatabaseName)
{
    CString strPath = strDataFolder;
    if (!strPath.IsEmpty() && strPath[strPath.GetLength() - 1] != u'/') strPath += u'/';
    strPath += strDatabaseName;
    strPath += u".db";
    return MakeSQLiteConnectString(strPath);
}
