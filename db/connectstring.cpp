/*
 * Splits connection strings into parts and edits them without disturbing the text around an edit.
 * ParseConnectString does the scanning and records where each part and its value lie; masking,
 * replacing a password and removing the schema key use those positions to cut into the original
 * text. Lookups search the parts from the back, so the last occurrence wins. The two functions
 * that write a value into existing text parse their result again and fall back to
 * BuildConnectString when it reads differently. No state is kept between calls.
 */
#include "db/connectstring.h"

#include <algorithm>

#include "db/dbtext.h"

namespace {

constexpr std::u16string_view c_svMask = u"***";

bool IsWhite(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

std::u16string_view Trimmed(std::u16string_view sv)
{
    size_t b = 0;
    size_t e = sv.size();
    while (b < e && IsWhite(sv[b])) ++b;
    while (e > b && IsWhite(sv[e - 1])) --e;
    return sv.substr(b, e - b);
}

// One past the chClose that closes the value opening at nOpen (a doubled chClose stands for one); npos
// when nothing closes it.
size_t FindClosing(std::u16string_view sv, size_t nOpen, char16_t chClose)
{
    // With '}' as chClose and "{a}}b}" opening at 0, the brace at 2 has a twin at 3 and both are
    // passed over; the one at 5 stands alone, so the result is 6.
    for (size_t i = nOpen + 1; i < sv.size(); ++i) {
        if (sv[i] != chClose) continue;
        if (i + 1 < sv.size() && sv[i + 1] == chClose) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::u16string_view::npos;
}

// The text between an opening unit and its closing one, each doubled closing unit read once.
std::u16string Undoubled(std::u16string_view sv, char16_t chClose)
{
    std::u16string out;
    out.reserve(sv.size());
    // Dropping the unit after a chClose without looking at it relies on FindClosing: the content
    // ends at the first chClose that has no twin, so those inside come in pairs. "a}}b" gives
    // "a}b".
    for (size_t i = 0; i < sv.size(); ++i) {
        out += sv[i];
        if (sv[i] == chClose) ++i;
    }
    return out;
}

// Gives the size of the text instead of npos, so that the result can serve directly as the end of
// a part.
size_t FindFrom(std::u16string_view sv, char16_t ch, size_t nFrom)
{
    const size_t n = sv.find(ch, nFrom);
    return n == std::u16string_view::npos ? sv.size() : n;
}

// One such unit anywhere is enough, although a brace or quote opens a quoted value only at its
// start. An empty value needs no quotes, since "key=" reads back as empty.
bool NeedsQuotes(std::u16string_view sv)
{
    for (char16_t ch : sv)
        if (ch == u';' || ch == u'{' || ch == u'}' || ch == u'=' || ch == u'"' || ch == u'\'' || IsWhite(ch)) return true;
    return false;
}

// The value between chOpen and chClose, a chClose inside doubled, when it needs quoting.
CString Quoted(const CString& strValue, char16_t chOpen, char16_t chClose)
{
    if (!NeedsQuotes(strValue.view())) return strValue;
    // In braces, a;b} becomes {a;b}}}: the value's own brace is doubled and the last one closes.
    // An opening brace inside stays single because the reader gives it no meaning there.
    std::u16string out(1, chOpen);
    for (char16_t ch : strValue.view()) {
        out += ch;
        if (ch == chClose) out += chClose;
    }
    out += chClose;
    return CString(std::move(out));
}

// The result points into parts, so it must not outlive the vector or a change to it.
const CConnectStringPart* FindLastPassword(const std::vector<CConnectStringPart>& parts)
{
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (IsConnectStringPasswordKey(it->m_strKey.view())) return &*it;
    return nullptr;
}

}  // namespace

std::vector<CConnectStringPart> ParseConnectString(const CString& strConnect)
{
    std::vector<CConnectStringPart> parts;
    const std::u16string_view s = strConnect.view();
    size_t i = 0;
    while (i < s.size()) {
        size_t nEq = i;
        while (nEq < s.size() && s[nEq] != u'=' && s[nEq] != u';') ++nEq;
        if (nEq == s.size() || s[nEq] == u';') {
            // A part without "=": skipped, as the driver manager does.
            i = nEq + 1;
            continue;
        }
        CConnectStringPart part;
        part.m_nStart = i;
        part.m_strKey = CString(Trimmed(s.substr(i, nEq - i)));
        size_t j = nEq + 1;
        while (j < s.size() && IsWhite(s[j])) ++j;
        // Taken after the white space is skipped, so an edit that starts here keeps the blanks
        // written after the '='.
        part.m_nValueStart = j;
        bool bQuoted = false;
        if (j < s.size() && s[j] == u'{') {
            // An unclosed brace runs to the end: no part of it may escape the value.
            const size_t nClose = FindConnectStringBraceEnd(s, j);
            // nClose is one past the brace, so the content ends at nClose - 1. In "PWD={a}" the
            // brace opens at 4, nClose is 7 and the content is the single unit at 5.
            const size_t nContentEnd = nClose == std::u16string_view::npos ? s.size() : nClose - 1;
            part.m_strValue = CString(Undoubled(s.substr(j + 1, nContentEnd - j - 1), u'}'));
            // Text between the closing brace and the next ';' lies inside the part's range, so it
            // goes too when the value is masked or replaced.
            part.m_nEnd = nClose == std::u16string_view::npos ? s.size() : FindFrom(s, u';', nClose);
            bQuoted = true;
        } else if (j < s.size() && (s[j] == u'"' || s[j] == u'\'')) {
            const size_t nClose = FindClosing(s, j, s[j]);
            // Without a closing quote bQuoted stays false and the plain reading below takes over,
            // the quote included: "A='x;B=1" gives the values 'x and 1.
            if (nClose != std::u16string_view::npos) {
                part.m_strValue = CString(Undoubled(s.substr(j + 1, nClose - j - 2), s[j]));
                part.m_nEnd = FindFrom(s, u';', nClose);
                bQuoted = true;
            }
        }
        if (!bQuoted) {
            part.m_nEnd = FindFrom(s, u';', j);
            part.m_strValue = CString(Trimmed(s.substr(j, part.m_nEnd - j)));
        }
        // m_nEnd is the index of a ';' or the size of the text, so this lands on the next part or
        // past the end, which stops the loop.
        i = part.m_nEnd + 1;
        // A part with an empty key is dropped only after its value was scanned, so a ';' quoted
        // inside that value does not begin a part of its own.
        if (!part.m_strKey.IsEmpty()) parts.push_back(std::move(part));
    }
    return parts;
}

CString QuoteConnectStringValue(const CString& strValue) { return Quoted(strValue, u'{', u'}'); }

CString MakeDataSourceConnectString(const CString& strDSN) { return u"DSN=" + QuoteConnectStringValue(strDSN); }

CString BuildConnectString(const std::vector<CConnectStringPart>& parts)
{
    std::u16string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += u';';
        out += part.m_strKey.view();
        out += u'=';
        out += QuoteConnectStringValue(part.m_strValue).view();
    }
    return CString(std::move(out));
}

const CConnectStringPart* FindConnectStringPart(const std::vector<CConnectStringPart>& parts, std::u16string_view svKey)
{
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (DbEqualsNoCase(it->m_strKey.view(), svKey)) return &*it;
    return nullptr;
}

bool FindConnectStringValue(const CString& strConnect, std::u16string_view svKey, CString& strValue)
{
    const auto parts = ParseConnectString(strConnect);
    const CConnectStringPart* pPart = FindConnectStringPart(parts, svKey);
    if (!pPart) return false;
    // Copied before returning, because pPart points into the local parts.
    strValue = pPart->m_strValue;
    return true;
}

// A missing key and an empty value both give an empty text; FindConnectStringValue tells them
// apart.
CString GetConnectStringValue(const CString& strConnect, const CString& strKey)
{
    CString strValue;
    FindConnectStringValue(strConnect, strKey.view(), strValue);
    return strValue;
}

bool IsConnectStringPasswordKey(std::u16string_view svKey)
{
    return DbEqualsNoCase(svKey, u"pwd") || DbEqualsNoCase(svKey, u"password");
}

bool FindConnectStringPassword(const CString& strConnect, CString& strPassword)
{
    const auto parts = ParseConnectString(strConnect);
    const CConnectStringPart* pPart = FindLastPassword(parts);
    if (!pPart) return false;
    strPassword = pPart->m_strValue;
    return true;
}

CString MaskConnectStringPassword(const CString& strConnect)
{
    const std::u16string_view s = strConnect.view();
    std::u16string out;
    size_t nCopied = 0;
    bool bAny = false;
    for (const auto& part : ParseConnectString(strConnect)) {
        if (!IsConnectStringPasswordKey(part.m_strKey.view())) continue;
        // Copies what lies between the last masked value and this one. In "DSN=x;PWD=ab;UID=u" the
        // value runs from 10 to 12, so units 0 to 9 are copied, the mask follows and copying
        // resumes at the ';' at 12.
        out.append(s.substr(nCopied, part.m_nValueStart - nCopied));
        out.append(c_svMask);
        nCopied = part.m_nEnd;
        bAny = true;
    }
    if (!bAny) return strConnect;
    out.append(s.substr(nCopied));
    return CString(std::move(out));
}

bool ReplaceConnectStringPassword(CString& strConnect, const CString& strPassword, bool bAppendWhenMissing)
{
    // Decided on the text before the edit, since the new password could itself contain "dsn=" or
    // "driver=".
    const bool bProvider = GetConnectStringForm(strConnect) == EConnectStringForm::Provider;
    // Provider strings quote with '"'.
    const CString strWritten = bProvider ? Quoted(strPassword, u'"', u'"') : QuoteConnectStringValue(strPassword);
    std::vector<CConnectStringPart> parts = ParseConnectString(strConnect);
    auto itPart = std::find_if(parts.rbegin(), parts.rend(),
                               [](const CConnectStringPart& part) { return IsConnectStringPasswordKey(part.m_strKey.view()); });
    if (itPart == parts.rend() && !bAppendWhenMissing) return false;
    std::u16string s(strConnect.view());
    if (itPart != parts.rend()) {
        // The positions fit because s is still an exact copy of the text that was parsed. The
        // entry in parts gets the same change, so parts describes how the edited text has to read.
        s.replace(itPart->m_nValueStart, itPart->m_nEnd - itPart->m_nValueStart, strWritten.view());
        itPart->m_strValue = strPassword;
    } else {
        s += bProvider ? u";Password=" : u";PWD=";
        s += strWritten.view();
        parts.push_back({CString(bProvider ? u"Password" : u"PWD"), strPassword});
    }
    // A quote in the new text can close one that an earlier value left open, and an unclosed brace at
    // the end takes in what is appended: then the string is written anew, as it reads.
    CString strEdited(std::move(s));
    // Example: in "DSN='x;PWD=p" the open quote is plain text. With the password it's the text
    // becomes "DSN='x;PWD={it's}", where the two quotes pair up and only one part is left. The
    // counts differ, so the string is built anew as "DSN={'x};PWD={it's}".
    const auto edited = ParseConnectString(strEdited);
    bool bSame = edited.size() == parts.size();
    for (size_t i = 0; bSame && i < parts.size(); ++i)
        bSame = edited[i].m_strKey == parts[i].m_strKey && edited[i].m_strValue == parts[i].m_strValue;
    strConnect = bSame ? std::move(strEdited) : BuildConnectString(parts);
    return true;
}

EConnectStringForm GetConnectStringForm(const CString& strConnect)
{
    // A search over the whole text and not only its keys, so "FILEDSN=" counts as DataSource too.
    const std::u16string strLower = DbLowerAscii(strConnect.view());
    if (strLower.find(u"dsn=") != std::u16string::npos) return EConnectStringForm::DataSource;
    if (strLower.find(u"driver=") != std::u16string::npos) return EConnectStringForm::Driver;
    return EConnectStringForm::Provider;
}

size_t FindConnectStringBraceEnd(std::u16string_view sv, size_t nOpen) { return FindClosing(sv, nOpen, u'}'); }

bool TakeConnectStringSchema(CString& strConnect, CString& strSchema)
{
    const std::u16string_view s = strConnect.view();
    std::u16string out;
    size_t nCopied = 0;
    bool bFound = false;
    for (const auto& part : ParseConnectString(strConnect)) {
        if (!DbEqualsNoCase(part.m_strKey.view(), u"schema")) continue;
        // The part with the ';' after it (or, for the last part, the one before it) goes.
        size_t nStart = part.m_nStart;
        // In "DSN=x;Schema=a;UID=u" the part spans 6 to 14 and nEnd becomes 15, which leaves
        // "DSN=x;UID=u". In "DSN=x;Schema=a" no ';' follows, so the next line moves nStart back to
        // 5 and "DSN=x" remains.
        size_t nEnd = part.m_nEnd < s.size() ? part.m_nEnd + 1 : part.m_nEnd;
        // nStart > nCopied matters when two schema parts are adjacent: in "Schema=a;Schema=b" the
        // ';' at 8 already went with the first part. Stepping back over it again would make nStart
        // - nCopied wrap around, and the second part would be copied.
        if (part.m_nEnd >= s.size() && nStart > nCopied && s[nStart - 1] == u';') --nStart;
        out.append(s.substr(nCopied, nStart - nCopied));
        nCopied = nEnd;
        strSchema = part.m_strValue;
        bFound = true;
    }
    if (!bFound) return false;
    out.append(s.substr(std::min(nCopied, s.size())));
    strConnect = CString(std::move(out));
    return true;
}

CString WithConnectStringSchema(const CString& strConnect, const CString& strSchema)
{
    CString str = strConnect;
    CString strOld;
    // Removes the schema parts already there, so that the appended one is the only one; the old
    // value is not needed.
    TakeConnectStringSchema(str, strOld);
    std::vector<CConnectStringPart> parts = ParseConnectString(str);
    parts.push_back({CString(u"Schema"), strSchema});
    // Separators and white space at the end are trimmed so that exactly one ';' comes before the
    // new part: "DSN=x; " with app gives "DSN=x;Schema=app".
    std::u16string s(str.view());
    while (!s.empty() && (s.back() == u';' || IsWhite(s.back()))) s.pop_back();
    if (!s.empty()) s += u';';
    s += u"Schema=";
    s += QuoteConnectStringValue(strSchema).view();
    // A value the text leaves open would take in what is appended: then the string is written anew.
    CString strEdited(std::move(s));
    // "DSN={x" becomes "DSN={x;Schema=app", which reads as one part where two are expected, so it
    // is rebuilt as "DSN=x;Schema=app".
    const auto edited = ParseConnectString(strEdited);
    bool bSame = edited.size() == parts.size();
    for (size_t i = 0; bSame && i < parts.size(); ++i)
        bSame = edited[i].m_strKey == parts[i].m_strKey && edited[i].m_strValue == parts[i].m_strValue;
    return bSame ? strEdited : BuildConnectString(parts);
}

bool IsSQLiteConnectString(const CString& strConnect, CString& strFile)
{
    const auto parts = ParseConnectString(strConnect);
    const CConnectStringPart* pDriver = FindConnectStringPart(parts, u"Driver");
    // Returns before strFile is touched. Once the driver matches the answer is true even without a
    // Database key, and the file name is then empty.
    if (!pDriver || !DbEqualsNoCase(pDriver->m_strValue.view(), u"QelSQLite")) return false;
    const CConnectStringPart* pDatabase = FindConnectStringPart(parts, u"Database");
    strFile = pDatabase ? pDatabase->m_strValue : CString();
    return true;
}

CString MakeSQLiteConnectString(const CString& strFile)
{
    return BuildConnectString({{CString(u"Driver"), CString(u"QelSQLite")}, {CString(u"Database"), strFile}});
}

CString DefaultConnectString(const CString& strDataFolder, const CString& strDatabaseName)
{
    // "/data" and "main" give the file "/data/main.db". With an empty folder no '/' is added and
    // the path stays relative.
    CString strPath = strDataFolder;
    if (!strPath.IsEmpty() && strPath[strPath.GetLength() - 1] != u'/') strPath += u'/';
    strPath += strDatabaseName;
    strPath += u".db";
    return MakeSQLiteConnectString(strPath);
}

CString WithoutConnectStringPassword(CString strText, const CString& strConnect)
{
    // The search uses the value as read, not as quoted: PWD={ab}}c} looks for ab}c, which at four
    // units is just long enough.
    for (const CConnectStringPart& part : ParseConnectString(strConnect)) {
        // A very short password would match ordinary words; the masked form of the string is what we
        // pass around anyway, so only a real echo is worth cutting out.
        if (IsConnectStringPasswordKey(part.m_strKey.view()) && part.m_strValue.GetLength() >= 4)
            strText.Replace(part.m_strValue, CString(u"***"));
    }
    return strText;
}
