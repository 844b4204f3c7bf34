#include "server/configdb/createandcheck.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "db/dbconnection.h"
#include "db/dbtext.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "platform/timeutil.h"
#include "server/base/qelmessages.h"
#include "server/base/splashwindow.h"
#include "server/configdb/configschema.h"
#include "server/configdb/qeldbodbc.h"

namespace {

std::u16string Lower(const CString& str) { return DbLowerAscii(str.view()); }

bool SameName(const CString& a, const CString& b) { return DbEqualsNoCase(a.view(), b.view()); }

bool SameNames(const std::vector<CString>& a, const std::vector<CString>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const CString& x, const CString& y) { return SameName(x, y); });
}

bool IsNowDefault(const char16_t* pszDefault)
{
    const CString str(pszDefault);
    return SameName(str, CString(u"getdate()")) || SameName(str, CString(u"getutcdate()"));
}

bool IsOneOf(const std::u16string& s, std::initializer_list<std::u16string_view> names)
{
    return std::find(names.begin(), names.end(), std::u16string_view(s)) != names.end();
}

// The family of a type as either catalogue names it ("NVARCHAR(50)", "citext", "timestamp(3) without time
// zone", "double precision"): what the type check compares, since one declared type has a different name
// in each dialect.
std::u16string TypeFamily(const CString& strType)
{
    std::u16string s = Lower(strType);
    s = s.substr(0, std::min(s.find(u'('), s.find(u' ')));
    if (IsOneOf(s, {u"int", u"integer", u"int4", u"mediumint"})) return u"integer";
    if (IsOneOf(s, {u"smallint", u"int2", u"tinyint"})) return u"smallint";
    if (IsOneOf(s, {u"bigint", u"int8"})) return u"bigint";
    if (IsOneOf(s, {u"real", u"double", u"float", u"float4", u"float8"})) return u"real";
    if (IsOneOf(s, {u"text", u"ntext", u"nvarchar", u"varchar", u"nchar", u"char", u"character", u"citext", u"clob"})) return u"text";
    if (IsOneOf(s, {u"datetime", u"timestamp", u"date", u"time"})) return u"datetime";
    if (IsOneOf(s, {u"blob", u"bytea", u"varbinary", u"binary", u"image"})) return u"binary";
    return s;
}

// The character (or byte) length a text or binary type carries, -1 when it carries none.
int TypeLength(const CString& strType)
{
    const std::u16string family = TypeFamily(strType);
    if (family != u"text" && family != u"binary") return -1;
    const std::u16string& s = strType.str();
    const size_t nOpen = s.find(u'(');
    if (nOpen == std::u16string::npos) return -1;
    int n = 0;
    size_t i = nOpen + 1;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) n = n * 10 + (s[i] - u'0');
    return (i > nOpen + 1 && i < s.size() && s[i] == u')') ? n : -1;
}

CString TypeName(const CString& strType)
{
    const int nOpen = strType.Find(u'(');
    if (nOpen < 0) return strType;
    const int nClose = strType.Find(u')', nOpen);
    CString str = strType.Left(nOpen) + (nClose < 0 ? CString() : strType.Mid(nClose + 1));
    return str.Trim();
}

// A default's text as the comparison sees it: without the parentheses and casts each catalogue adds
// ("(0)", "'-1'::integer", "'x'::citext"), a quoted number unquoted, case ignored.
std::u16string NormalizeDefault(const CString& strDefault)
{
    std::u16string s = Lower(strDefault);
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        while (!s.empty() && s.back() == u' ') s.pop_back();
        while (!s.empty() && s.front() == u' ') s.erase(0, 1);
        const size_t nCast = s.rfind(u"::");
        if (nCast != std::u16string::npos && s.find(u'\'', nCast) == std::u16string::npos && s.find(u')', nCast) == std::u16string::npos) {
            s.erase(nCast);
            bChanged = true;
            continue;
        }
        if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
            int nDepth = 0;
            size_t i = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == u'(') ++nDepth;
                if (s[i] == u')' && --nDepth == 0) break;
            }
            if (i == s.size() - 1) {
                s = s.substr(1, s.size() - 2);
                bChanged = true;
            }
        }
    }
    if (s.size() >= 3 && s.front() == u'\'' && s.back() == u'\'') {
        const std::u16string inner = s.substr(1, s.size() - 2);
        const bool bNumber = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char16_t ch) {
            return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.';
        });
        if (bNumber) return inner;
    }
    return s;
}

bool IsTextDecl(const CConfigColumnDecl& decl)
{
    return IsOneOf(Lower(CString(decl.m_pszType)), {u"nvarchar", u"varchar", u"nchar", u"char", u"ntext", u"text"});
}

bool IsBinaryDecl(const CConfigColumnDecl& decl)
{
    return IsOneOf(Lower(CString(decl.m_pszType)), {u"varbinary", u"binary", u"image"});
}

// SQLite's rule for a declared type: BLOB affinity when it names no integer, text or floating type and
// holds "BLOB" (or is empty); otherwise values written as text may be converted.
bool HasBlobAffinity(const CString& strType)
{
    const std::u16string s = Lower(strType);
    const auto has = [&](std::u16string_view part) { return s.find(part) != std::u16string::npos; };
    if (has(u"int") || has(u"char") || has(u"clob") || has(u"text")) return false;
    return has(u"blob") || s.empty();
}

// "a,[b],c" -> a, b, c
std::vector<CString> SplitFields(const char16_t* pszFields)
{
    std::vector<CString> out;
    std::u16string cur;
    for (const char16_t* p = pszFields;; ++p) {
        if (*p == u',' || *p == 0) {
            if (!cur.empty()) out.emplace_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else if (*p != u'[' && *p != u']' && *p != u' ') {
            cur += *p;
        }
    }
    return out;
}

// SQL literals, comma-separated: 'text' with '' for a quote, integers and decimals.
std::vector<CDbValue> ParseLiterals(const char16_t* pszValues)
{
    std::vector<CDbValue> out;
    const std::u16string s(pszValues);
    size_t i = 0;
    while (i <= s.size()) {
        while (i < s.size() && s[i] == u' ') ++i;
        if (i < s.size() && s[i] == u'\'') {
            std::u16string text;
            ++i;
            while (i < s.size()) {
                if (s[i] == u'\'') {
                    if (i + 1 < s.size() && s[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            out.emplace_back(std::move(text));
        } else {
            std::string number;
            while (i < s.size() && s[i] != u',') number += static_cast<char>(s[i++]);
            if (number.find('.') != std::string::npos)
                out.emplace_back(std::stod(number));
            else
                out.emplace_back(static_cast<int64_t>(std::stoll(number)));
        }
        while (i < s.size() && s[i] != u',') ++i;
        if (i >= s.size()) break;
        ++i;
    }
    return out;
}

CString IntText(int64_t n) { return CString::FromUtf8(std::to_string(n)); }

const CString kRule = CString(u"----------------------------------------------------------------------");

}  // namespace

CConfigDbCreateAndCheck::CConfigDbCreateAndCheck(CQelDbODBC& db) : m_db(db) {}

CString CConfigDbCreateAndCheck::Q(const CString& strName) const { return m_pDialect->QuoteIdentifier(strName); }

// The run

bool CConfigDbCreateAndCheck::Run()
{
    m_lines.clear();
    m_keyLines.clear();
    m_report.clear();
    m_nChanges = 0;
    if (!m_db.CheckConnection()) return false;
    bool bKept = false;
    try {
        m_pConn = &m_db.GetDatabase().GetConnection();
        m_pDialect = &m_pConn->GetDialect();
        m_bSQLite = m_pDialect->GetKind() == DbDialectKind::SQLite;
        // A damaged file is never reported checked: what it holds cannot be trusted, and changes to it
        // could spread the damage.
        if (const CString strDamage = m_pConn->CheckIntegrity(); !strDamage.IsEmpty())
            Fail(CString(u"FAILED: the database is damaged: ") + strDamage);
        ReadCatalogue();
        std::vector<CTableDecl> tables;
        for (const CConfigColumnDecl& decl : GetConfigColumnDecls()) {
            if (tables.empty() || tables.back().m_strName != decl.m_pszTable) tables.push_back({CString(decl.m_pszTable), {}});
            tables.back().m_columns.push_back(&decl);
        }
        for (const CTableDecl& table : tables) CheckTable(table);
        // The key pass follows the column pass in the report, as in the original.
        m_lines.insert(m_lines.end(), m_keyLines.begin(), m_keyLines.end());
        m_keyLines.clear();
        AddDefaultRows();
        CheckIndexes();
        ConvertSettings();
        if (m_pConn->InTransaction()) {
            try {
                m_pConn->CommitTrans();
            } catch (const CDBException& e) {
                m_db.LogDbException(e, CString(kScriptName));
                Fail(CString(u"FAILED: the changes of this run were not written to the database."));
            }
        }
        bKept = true;
    } catch (const CRunFailed&) {
        // logged and reported where it happened
    } catch (const CDBException& e) {
        m_db.LogDbException(e, CString(kScriptName));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(kScriptName));
    }
    Finish(bKept);
    return bKept;
}

void CConfigDbCreateAndCheck::ReadCatalogue()
{
    m_existingTables.clear();
    m_created.clear();
    m_existingColumns.clear();
    m_existingKeys.clear();
    auto pTables = m_pConn->Prepare(m_pDialect->TablesQuery());
    pTables->Execute();
    while (pTables->Fetch()) {
        const CString strName = pTables->GetText(0);
        m_existingTables[Lower(strName)] = strName;
    }
    auto pColumns = m_pConn->Prepare(m_pDialect->AllColumnDetailsQuery());
    pColumns->Execute();
    while (pColumns->Fetch()) {
        CExistingColumn c;
        c.m_strName = pColumns->GetText(1);
        c.m_strType = pColumns->GetText(2);
        c.m_bNullable = pColumns->GetInt(3) != 0;
        c.m_bHasDefault = !pColumns->IsNull(4);
        if (c.m_bHasDefault) c.m_strDefault = pColumns->GetText(4);
        c.m_bIdentity = pColumns->GetInt(5) != 0;
        m_existingColumns[Lower(pColumns->GetText(0))].push_back(std::move(c));
    }
    auto pKeys = m_pConn->Prepare(m_pDialect->AllPrimaryKeysQuery());
    pKeys->Execute();
    while (pKeys->Fetch()) m_existingKeys[Lower(pKeys->GetText(0))].push_back(pKeys->GetText(1));
}

void CConfigDbCreateAndCheck::Report(const CString& strLine, LineKind eKind) { m_lines.push_back({strLine, eKind}); }

void CConfigDbCreateAndCheck::Change(const CString& strSql, const std::vector<CString>& failures)
{
    try {
        BeginChanges();
        m_pConn->Execute(strSql);
        ++m_nChanges;
    } catch (const CDBException& e) {
        m_db.LogDbException(e, CString(kScriptName));
        for (const CString& strFailure : failures) m_lines.push_back({strFailure, LineKind::Failure});
        throw CRunFailed{};
    }
}

// The first change opens the run's transaction, so a run over an up-to-date database takes no write lock.
void CConfigDbCreateAndCheck::BeginChanges()
{
    if (!m_pConn->InTransaction()) m_pConn->BeginTrans();
}

void CConfigDbCreateAndCheck::Fail(const CString& strFailure)
{
    m_lines.push_back({strFailure, LineKind::Failure});
    throw CRunFailed{};
}

void CConfigDbCreateAndCheck::Finish(bool bKept)
{
    if (!bKept) {
        m_nChanges = 0;
        if (m_pConn && m_pConn->InTransaction()) {
            try {
                m_pConn->Rollback();
            } catch (const CDBException&) {
                // a connection that is gone has kept nothing either
            }
        }
    }
    // Failures close the report, after what the run found; the key lines of a run that stopped during its
    // column pass come before them.
    std::vector<CLine> lines;
    for (const CLine& l : m_lines)
        if (l.m_eKind != LineKind::Failure) lines.push_back(l);
    lines.insert(lines.end(), m_keyLines.begin(), m_keyLines.end());
    for (const CLine& l : m_lines)
        if (l.m_eKind == LineKind::Failure) lines.push_back(l);
    if (bKept) {
        for (const char16_t* psz : {u"****************************************", u"*          Qel tables checked          *",
                                    u"****************************************"})
            lines.push_back({CString(psz), LineKind::Banner});
    } else {
        lines.push_back({CString(u"FAILED: the check stopped; no change of this run was kept."), LineKind::Failure});
    }
    CAppLog* pLog = GetAppLog();
    for (const CLine& l : lines) {
        // What a failed run did is undone, so its lines of changes would claim what is not there.
        if (!bKept && l.m_eKind == LineKind::Change) continue;
        m_report.push_back(l.m_strText);
        if (!pLog) continue;
        if (l.m_eKind == LineKind::Failure)
            pLog->LogError(u"%s", l.m_strText);
        else if (l.m_eKind == LineKind::ToCheck)
            pLog->LogWarning(u"%s", l.m_strText);
        else
            pLog->LogInfo(u"%s", l.m_strText);
    }
}

// Types, defaults and keys

CString CConfigDbCreateAndCheck::ColumnTypeOf(const CConfigColumnDecl& decl) const
{
    const std::u16string type = Lower(CString(decl.m_pszType));
    // SQLite keeps a declared type's name and length as written, so a sized text or binary type carries its
    // length there; PostgreSQL's case-insensitive text and its bytea carry none. A binary type is spelt
    // BLOB: SQLite would read VARBINARY as a number type and store a value written as digits as a number.
    if (m_bSQLite && decl.m_nLength > 0 && IsTextDecl(decl))
        return CString(decl.m_pszType).MakeUpper() + u"(" + IntText(decl.m_nLength) + u") COLLATE NOCASE";
    if (m_bSQLite && decl.m_nLength > 0 && IsBinaryDecl(decl)) return CString(u"BLOB(") + IntText(decl.m_nLength) + u")";
    DbColumnType eType = DbColumnType::TextNoCase;
    if (type == u"int" || type == u"smallint" || type == u"tinyint") eType = DbColumnType::Int;
    else if (type == u"bigint") eType = DbColumnType::BigInt;
    else if (type == u"bit") eType = DbColumnType::Bit;
    else if (type == u"float" || type == u"real") eType = DbColumnType::Double;
    else if (type == u"datetime" || type == u"date" || type == u"time") eType = DbColumnType::DateTime;
    else if (IsBinaryDecl(decl)) eType = DbColumnType::Blob;
    return m_pDialect->ColumnType(eType);
}

// The default as the statements write it: the stamps of the original default to the server's clock, both
// dialects keep UTC; a number for a binary column is four bytes, most significant first, as the original
// converts it.
CString CConfigDbCreateAndCheck::DefaultOf(const CConfigColumnDecl& decl) const
{
    if (!decl.m_pszDefault || !*decl.m_pszDefault) return CString();
    if (IsNowDefault(decl.m_pszDefault)) return CString(u"(") + m_pDialect->UtcNow() + u")";
    if (IsBinaryDecl(decl) && decl.m_pszDefault[0] != u'\'') {
        const uint32_t n = static_cast<uint32_t>(std::stol(CString(decl.m_pszDefault).ToUtf8()));
        char szHex[9];
        std::snprintf(szHex, sizeof(szHex), "%08x", n);
        const CString strHex = CString::FromUtf8(szHex);
        return m_bSQLite ? CString(u"X'") + strHex + u"'" : CString(u"'\\x") + strHex + u"'::bytea";
    }
    return CString(decl.m_pszDefault);
}

CString CConfigDbCreateAndCheck::ColumnDefinition(const CConfigColumnDecl& decl, bool bWithKey) const
{
    const CString strName(decl.m_pszColumn);
    if (decl.m_nIdentity > 0) {
        // SQLite numbers rows only through its one integer key, so there the identity is the key even when
        // the declared key has more columns (those get a unique index of the key's name instead).
        if (m_bSQLite || (bWithKey && decl.m_nPrimaryKey == 1)) return m_pDialect->IdentityColumn(strName);
        return Q(strName) + u" integer GENERATED BY DEFAULT AS IDENTITY";
    }
    CString strDef = Q(strName) + u" " + ColumnTypeOf(decl);
    if (decl.m_nNullAllowed <= 0) strDef += u" NOT NULL";
    const CString strDefault = DefaultOf(decl);
    if (!strDefault.IsEmpty()) strDef += CString(u" DEFAULT ") + strDefault;
    if (bWithKey && decl.m_nPrimaryKey == 1) strDef += u" PRIMARY KEY";
    return strDef;
}

std::vector<CString> CConfigDbCreateAndCheck::DeclaredKey(const CTableDecl& table) const
{
    std::vector<std::pair<int, CString>> keyed;
    for (const CConfigColumnDecl* p : table.m_columns)
        if (p->m_nPrimaryKey != 0) keyed.emplace_back(p->m_nPrimaryKey, CString(p->m_pszColumn));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CString> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

// What the primary key is in this dialect: in SQLite an identity column is the key on its own.
std::vector<CString> CConfigDbCreateAndCheck::PhysicalKey(const CTableDecl& table) const
{
    if (m_bSQLite)
        for (const CConfigColumnDecl* p : table.m_columns)
            if (p->m_nIdentity > 0) return {CString(p->m_pszColumn)};
    return DeclaredKey(table);
}

bool CConfigDbCreateAndCheck::NeedsKeyIndex(const CTableDecl& table) const
{
    return m_bSQLite && DeclaredKey(table).size() > 1 && !SameNames(PhysicalKey(table), DeclaredKey(table));
}

std::vector<CString> CConfigDbCreateAndCheck::CurrentKey(const CTableDecl& table, const CString& strActual)
{
    if (NeedsKeyIndex(table)) {
        std::vector<CString> columns;
        auto pStmt = m_pConn->Prepare(m_pDialect->IndexesQuery());
        pStmt->BindText(0, strActual.view());
        pStmt->Execute();
        while (pStmt->Fetch())
            if (SameName(pStmt->GetText(0), CString(u"PK_") + table.m_strName) && pStmt->GetInt(2) != 0) columns.push_back(pStmt->GetText(3));
        if (!columns.empty()) return columns;
    }
    return m_existingKeys[Lower(strActual)];
}

CString CConfigDbCreateAndCheck::KeyText(const std::vector<CString>& columns)
{
    CString out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += u",";
        out += CString(u"[") + columns[i] + u"]";
    }
    return out;
}

CString CConfigDbCreateAndCheck::QuotedList(const std::vector<CString>& columns) const { return m_pDialect->QuoteIdentifiers(columns); }

bool CConfigDbCreateAndCheck::IsAddableColumn(const CConfigColumnDecl& decl) const
{
    if (!m_bSQLite) return true;
    // SQLite adds a column only without key or identity, with a constant default, and NOT NULL only with one.
    if (decl.m_nPrimaryKey != 0 || decl.m_nIdentity > 0) return false;
    const bool bDefault = decl.m_pszDefault && *decl.m_pszDefault;
    if (bDefault && IsNowDefault(decl.m_pszDefault)) return false;
    return decl.m_nNullAllowed > 0 || bDefault;
}

CString CConfigDbCreateAndCheck::TableBody(const CTableDecl& table) const
{
    const std::vector<CString> key = PhysicalKey(table);
    const bool bSoleKey = key.size() == 1 && std::any_of(table.m_columns.begin(), table.m_columns.end(), [&](auto* p) {
                              return SameName(CString(p->m_pszColumn), key[0]) && (p->m_nPrimaryKey == 1 || p->m_nIdentity > 0);
                          });
    CString strBody;
    for (const CConfigColumnDecl* p : table.m_columns) {
        if (!strBody.IsEmpty()) strBody += u", ";
        strBody += ColumnDefinition(*p, bSoleKey);
    }
    if (!bSoleKey && !key.empty())
        strBody += CString(u", CONSTRAINT ") + Q(CString(u"PK_") + table.m_strName) + u" PRIMARY KEY (" + QuotedList(key) + u")";
    return strBody;
}

// The table under the given name, and the unique index that stands for a declared key SQLite cannot hold.
std::vector<CString> CConfigDbCreateAndCheck::CreateStatements(const CTableDecl& table, const CString& strName) const
{
    std::vector<CString> out{CString(u"CREATE TABLE ") + Q(strName) + u" (" + TableBody(table) + u")"};
    if (NeedsKeyIndex(table))
        out.push_back(CString(u"CREATE UNIQUE INDEX ") + Q(CString(u"PK_") + table.m_strName) + u" ON " + Q(strName) + u" (" +
                      QuotedList(DeclaredKey(table)) + u")");
    return out;
}

// Tables and columns

void CConfigDbCreateAndCheck::CreateTable(const CTableDecl& table)
{
    for (const CString& strSql : CreateStatements(table, table.m_strName))
        Change(strSql, CString(u"FAILED: Table ") + table.m_strName + u" not created.");
    Report(CString(u"ADDED: Table ") + table.m_strName + u" created.", LineKind::Change);
    for (const CConfigColumnDecl* p : table.m_columns)
        Report(CString(u"ADDED: Column ") + p->m_pszColumn + u" created in table " + table.m_strName + u".", LineKind::Change);
    // A sole key column gets its key with the column; a key of several columns is the key pass's to report.
    const std::vector<CString> declared = DeclaredKey(table);
    if (declared.size() > 1)
        m_keyLines.push_back({CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " + KeyText(declared) + u".",
                              LineKind::Change});
    m_existingTables[Lower(table.m_strName)] = table.m_strName;
    m_created[Lower(table.m_strName)] = true;
}

void CConfigDbCreateAndCheck::CheckColumn(const CTableDecl& table, const CConfigColumnDecl& decl, const CExistingColumn& existing,
                                          const std::vector<CString>& currentKey)
{
    bool bPasses = true;
    std::vector<CString> problems;
    if (TypeFamily(existing.m_strType) != TypeFamily(ColumnTypeOf(decl))) {
        bPasses = false;
        problems.push_back(CString(u"\t\tColumn type:    ") + TypeName(existing.m_strType) + u"     (Should be: " + decl.m_pszType + u" )");
    } else if (m_bSQLite && IsBinaryDecl(decl) && !HasBlobAffinity(existing.m_strType)) {
        // Made by an older declaration: its bytes are kept, a value written as text may turn into a number.
        bPasses = false;
        problems.push_back(CString(u"\t\tColumn type:    ") + TypeName(existing.m_strType) + u"     (Should be: " +
                           TypeName(ColumnTypeOf(decl)) + u" )");
    }
    const int nLength = TypeLength(existing.m_strType);
    if (nLength >= 0 && nLength != decl.m_nLength) {
        if (decl.m_nLength != 0) bPasses = false;
        problems.push_back(CString(u"\t\tColumn length:  ") + IntText(nLength) + u"     (Should be: " +
                           (decl.m_nLength < 0 ? CString(u"max") : IntText(decl.m_nLength)) + u" )");
    }
    const bool bDeclaredNullable = decl.m_nNullAllowed > 0;
    if (bDeclaredNullable != existing.m_bNullable) {
        bPasses = false;
        problems.push_back(CString(u"\t\tNulls allowed:  ") + (existing.m_bNullable ? u"1" : u"0") + u"     (Should be: " +
                           (bDeclaredNullable ? u"1" : u"0") + u" )");
    }
    const CString strExpectedDefault = DefaultOf(decl);
    if (existing.m_bHasDefault != !strExpectedDefault.IsEmpty() ||
        (existing.m_bHasDefault && NormalizeDefault(existing.m_strDefault) != NormalizeDefault(strExpectedDefault))) {
        bPasses = false;
        problems.push_back(CString(u"\t\tDefault value:  '") + existing.m_strDefault + u"'     (Should be: '" + decl.m_pszDefault + u"' )");
    }
    if (existing.m_bIdentity != (decl.m_nIdentity > 0)) {
        bPasses = false;
        problems.push_back(CString(existing.m_bIdentity ? u"\t\tIdentity not needed" : u"\t\tIdentity needed"));
    }
    int nPosition = 0;
    for (size_t i = 0; i < currentKey.size(); ++i)
        if (SameName(currentKey[i], CString(decl.m_pszColumn))) nPosition = static_cast<int>(i) + 1;
    if (nPosition != decl.m_nPrimaryKey % 10) {
        if (decl.m_nPrimaryKey != 0) bPasses = false;
        problems.push_back(CString(u"\t\tPrimary key:    ") + (nPosition ? IntText(nPosition) : CString(u"-")) + u"     (Should be: " +
                           IntText(decl.m_nPrimaryKey) + u" )");
    }
    if (bPasses) return;
    Report(kRule, LineKind::ToCheck);
    Report(CString(u"TO CHECK: Column ") + decl.m_pszColumn + u" from table " + table.m_strName, LineKind::ToCheck);
    Report(CString(u"  Problems: "), LineKind::ToCheck);
    for (const CString& line : problems) Report(line, LineKind::ToCheck);
    Report(kRule, LineKind::ToCheck);
}

void CConfigDbCreateAndCheck::CheckTable(const CTableDecl& table)
{
    const auto it = m_existingTables.find(Lower(table.m_strName));
    if (it == m_existingTables.end()) return CreateTable(table);
    m_created[Lower(table.m_strName)] = false;
    const CString strActual = it->second;
    const std::vector<CExistingColumn>& existing = m_existingColumns[Lower(strActual)];
    const std::vector<CString> currentKey = CurrentKey(table, strActual);

    std::vector<const CConfigColumnDecl*> missing;
    bool bRebuild = false;
    for (const CConfigColumnDecl* p : table.m_columns) {
        const CString strColumn(p->m_pszColumn);
        const auto found = std::find_if(existing.begin(), existing.end(),
                                        [&](const CExistingColumn& c) { return SameName(c.m_strName, strColumn); });
        if (found != existing.end()) {
            CheckColumn(table, *p, *found, currentKey);
            continue;
        }
        missing.push_back(p);
        bRebuild = bRebuild || !IsAddableColumn(*p);
    }
    const std::vector<CString> declared = DeclaredKey(table);
    bool bKey = !declared.empty() && !SameNames(currentKey, declared);
    if (bKey) {
        std::vector<CString> names;
        for (const CExistingColumn& c : existing) names.push_back(c.m_strName);
        if (!CanMakeKey(table, strActual, names)) {
            // Rows the declared key would refuse: the table keeps the key it has.
            for (const CString& strLine : {kRule, CString(u"TO CHECK: Check primary key for table ") + table.m_strName + u".",
                                           CString(u"  Expected values are: "),
                                           CString(u" \t\tConstraint primary key on ") + KeyText(declared) + u"."})
                m_keyLines.push_back({strLine, LineKind::ToCheck});
            bKey = false;
        }
    }

    std::vector<CString> added;
    for (const CConfigColumnDecl* p : missing) added.emplace_back(p->m_pszColumn);
    if (m_bSQLite && (bRebuild || bKey)) return RebuildSQLiteTable(table, strActual, added, bKey);
    for (const CConfigColumnDecl* p : missing) {
        Change(CString(u"ALTER TABLE ") + Q(strActual) + u" ADD COLUMN " + ColumnDefinition(*p, false),
               CString(u"FAILED: Column ") + p->m_pszColumn + u" not created in table " + table.m_strName + u".");
        Report(CString(u"ADDED: Column ") + p->m_pszColumn + u" created in table " + table.m_strName + u".", LineKind::Change);
    }
    if (bKey) PutKeyInPlace(table, strActual, currentKey);
}

// Whether the rows allow the declared key: no NULL and no value twice in its columns (a key column the
// table lacks is NULL in every row).
bool CConfigDbCreateAndCheck::CanMakeKey(const CTableDecl& table, const CString& strActual, const std::vector<CString>& existingNames)
{
    const std::vector<CString> declared = DeclaredKey(table);
    for (const CString& k : declared)
        if (std::none_of(existingNames.begin(), existingNames.end(), [&](const CString& n) { return SameName(n, k); }))
            return m_pConn->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" LIMIT 1").IsNull();
    CString strNull;
    for (const CString& k : declared) strNull += (strNull.IsEmpty() ? CString() : CString(u" OR ")) + Q(k) + u" IS NULL";
    if (!m_pConn->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" WHERE " + strNull + u" LIMIT 1").IsNull()) return false;
    return m_pConn
        ->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" GROUP BY " + QuotedList(declared) + u" HAVING count(*) > 1 LIMIT 1")
        .IsNull();
}

void CConfigDbCreateAndCheck::PutKeyInPlace(const CTableDecl& table, const CString& strActual, const std::vector<CString>& currentKey)
{
    const std::vector<CString> declared = DeclaredKey(table);
    const CString strFailure = CString(u"FAILED: primary key constraint not created for table ") + table.m_strName + u": " +
                               KeyText(declared) + u".";
    if (!currentKey.empty()) {
        auto pName = m_pConn->Prepare(m_pDialect->PrimaryKeyConstraintQuery());
        pName->BindText(0, strActual.view());
        pName->Execute();
        if (pName->Fetch()) {
            const CString strDrop = CString(u"ALTER TABLE ") + Q(strActual) + u" DROP CONSTRAINT " + Q(pName->GetText(0));
            pName.reset();
            m_keyLines.push_back({strDrop, LineKind::Change});
            Change(strDrop, strFailure);
        }
    }
    Change(CString(u"ALTER TABLE ") + Q(strActual) + u" ADD CONSTRAINT " + Q(CString(u"PK_") + table.m_strName) + u" PRIMARY KEY (" +
               QuotedList(declared) + u")",
           strFailure);
    m_keyLines.push_back(
        {CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " + KeyText(declared) + u".", LineKind::Change});
}

// SQLite neither adds such a column nor changes a key in place: the table is copied into a new one made from
// the declarations, keeping the columns of older layouts.
void CConfigDbCreateAndCheck::RebuildSQLiteTable(const CTableDecl& table, const CString& strActual, const std::vector<CString>& added,
                                                 bool bKey)
{
    const std::vector<CExistingColumn>& existing = m_existingColumns[Lower(strActual)];
    const CString strNew = strActual + u"_qel_rebuild";
    std::vector<CString> statements = CreateStatements(table, strNew);
    CString strIndex;
    if (statements.size() > 1) {
        // The index keeps its name through the rename, so it is made on the table under its final name.
        strIndex = statements.back();
        strIndex.Replace(Q(strNew), Q(strActual));
        statements.pop_back();
    }
    CString strOld, strCols;
    for (const CExistingColumn& c : existing) {
        strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(c.m_strName);
        if (std::any_of(table.m_columns.begin(), table.m_columns.end(), [&](auto* p) { return SameName(CString(p->m_pszColumn), c.m_strName); }))
            continue;
        strOld += CString(u", ") + Q(c.m_strName) + (c.m_strType.IsEmpty() ? CString() : CString(u" ") + c.m_strType) +
                  (c.m_bNullable ? CString() : CString(u" NOT NULL")) + (c.m_bHasDefault ? CString(u" DEFAULT ") + c.m_strDefault : CString());
    }
    statements.front().Insert(statements.front().GetLength() - 1, strOld.GetString());
    statements.insert(statements.begin(), CString(u"DROP TABLE IF EXISTS ") + Q(strNew));
    statements.push_back(CString(u"INSERT INTO ") + Q(strNew) + u" (" + strCols + u") SELECT " + strCols + u" FROM " + Q(strActual));
    statements.push_back(CString(u"DROP TABLE ") + Q(strActual));
    statements.push_back(CString(u"ALTER TABLE ") + Q(strNew) + u" RENAME TO " + Q(strActual));
    if (!strIndex.IsEmpty()) statements.push_back(strIndex);

    std::vector<CString> failures;
    for (const CString& c : added) failures.push_back(CString(u"FAILED: Column ") + c + u" not created in table " + table.m_strName + u".");
    if (bKey)
        failures.push_back(CString(u"FAILED: primary key constraint not created for table ") + table.m_strName + u": " +
                           KeyText(DeclaredKey(table)) + u".");
    for (const CString& strSql : statements) Change(strSql, failures);

    for (const CString& c : added) Report(CString(u"ADDED: Column ") + c + u" created in table " + table.m_strName + u".", LineKind::Change);
    if (bKey)
        m_keyLines.push_back({CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " +
                                  KeyText(DeclaredKey(table)) + u".",
                              LineKind::Change});
}

// Default rows, indexes and settings

void CConfigDbCreateAndCheck::AddDefaultRows()
{
    for (const CConfigDataDecl& data : GetConfigDataDecls()) {
        const auto created = m_created.find(Lower(CString(data.m_pszTable)));
        const auto related = m_created.find(Lower(CString(data.m_pszRelatedTable)));
        if (created == m_created.end() || !created->second || related == m_created.end() || !related->second) continue;
        std::vector<CString> fields = SplitFields(data.m_pszFields);
        std::vector<CDbValue> values = ParseLiterals(data.m_pszValues);
        if (SameName(CString(data.m_pszTable), CString(u"Agents")) && m_passwordSource) {
            const auto name = std::find_if(fields.begin(), fields.end(), [](const CString& f) { return SameName(f, CString(u"Name")); });
            if (name != fields.end()) {
                const CString strPassword = m_passwordSource(CString(values[static_cast<size_t>(name - fields.begin())].AsText()));
                if (!strPassword.IsEmpty()) {
                    fields.emplace_back(u"EncryptedPassword");
                    values.emplace_back(strPassword.str());
                }
            }
        }
        CString strMarks;
        for (size_t i = 0; i < fields.size(); ++i) strMarks += i ? CString(u", ?") : CString(u"?");
        const CString strId = IntText(data.m_nDataId);
        try {
            // Its table was created in this run, so the transaction is open.
            auto pStmt = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(CString(data.m_pszTable)) + u" (" + QuotedList(fields) +
                                          u") VALUES (" + strMarks + u")");
            for (size_t i = 0; i < values.size(); ++i) pStmt->Bind(static_cast<int>(i), values[i]);
            pStmt->Execute();
            ++m_nChanges;
        } catch (const CDBException& e) {
            m_db.LogDbException(e, CString(kScriptName));
            Fail(CString(u"FAILED: Default data with ID ") + strId + u" not added to table " + data.m_pszTable + u".");
        }
        Report(CString(u"ADDED DATA: Default data with ID ") + strId + u" in table " + data.m_pszTable + u".", LineKind::Change);
    }
}

void CConfigDbCreateAndCheck::CheckIndexes()
{
    const auto decls = GetConfigIndexDecls();
    for (size_t i = 0; i < decls.size();) {
        const CString strTable(decls[i].m_pszTable);
        const CString strIndex(decls[i].m_pszIndex);
        bool bUnique = false, bOptions = false;
        std::vector<CString> columns;
        CString strColumnList;
        size_t j = i;
        for (; j < decls.size() && strTable == decls[j].m_pszTable && strIndex == decls[j].m_pszIndex; ++j) {
            if (!decls[j].m_pszColumn) {
                bOptions = true;
                bUnique = decls[j].m_nProperty == 1 || decls[j].m_nProperty == 3;
                continue;
            }
            // The declared spelling of the column, which the catalogue of a case-sensitive dialect needs.
            const CConfigColumnDecl* pColumn = FindConfigColumnDecl(strTable.view(), decls[j].m_pszColumn);
            columns.emplace_back(pColumn ? pColumn->m_pszColumn : decls[j].m_pszColumn);
            if (!strColumnList.IsEmpty()) strColumnList += u",";
            strColumnList += decls[j].m_pszColumn + CString(decls[j].m_nProperty == 0 ? u" ASC" : u" DESC");
        }
        i = j;
        const auto table = m_existingTables.find(Lower(strTable));
        if (table == m_existingTables.end()) continue;
        // Index names are one name space per schema here, not per table: the table's name goes in front.
        const CString strPhysical = strTable + u"_" + strIndex;

        std::vector<CString> current;
        bool bCurrentUnique = false, bFound = false;
        {
            auto pStmt = m_pConn->Prepare(m_pDialect->IndexesQuery());
            pStmt->BindText(0, table->second.view());
            pStmt->Execute();
            while (pStmt->Fetch()) {
                if (!SameName(pStmt->GetText(0), strPhysical)) continue;
                bFound = true;
                bCurrentUnique = pStmt->GetInt(2) != 0;
                current.push_back(pStmt->GetText(3));
            }
        }
        // An index declared without its options row is checked for its columns only.
        if (bFound && (!bOptions || bCurrentUnique == bUnique) && SameNames(current, columns)) continue;

        const CString strFailure = CString(u"FAILED: Index ") + strIndex + u" for table " + strTable + u" not created: (" + strColumnList + u").";
        if (bFound) Change(CString(u"DROP INDEX ") + Q(strPhysical), strFailure);
        Change(CString(u"CREATE ") + (bUnique ? u"UNIQUE " : u"") + u"INDEX " + Q(strPhysical) + u" ON " + Q(table->second) + u" (" +
                   QuotedList(columns) + u")",
               strFailure);
        Report(CString(bFound ? u"REPLACED INDEX: " : u"CREATED INDEX: ") + strIndex + u" for table " + strTable + u": (" + strColumnList + u").",
               LineKind::Change);
    }
}

void CConfigDbCreateAndCheck::ConvertSettings()
{
    if (m_existingTables.find(Lower(CString(u"GeneralSettings"))) == m_existingTables.end()) return;
    // The recording-exchange times were kept in local time under 106 and 107; 108 and 109 hold them in UTC.
    const std::time_t now = static_cast<std::time_t>(GetWallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t nUtcMinusLocal = -static_cast<int64_t>(local.tm_gmtoff);
    const CString strTable = Q(CString(u"GeneralSettings"));
    const CString strId = Q(CString(u"ID"));
    for (const auto& [nOld, nNew] : {std::pair<int, int>{106, 108}, std::pair<int, int>{107, 109}}) {
        bool bOld = false, bNew = false;
        {
            auto pCount = m_pConn->Prepare(CString(u"SELECT count(*) FROM ") + strTable + u" WHERE " + strId + u" = ?");
            pCount->BindInt(0, nOld);
            pCount->Execute();
            bOld = pCount->Fetch() && pCount->GetInt(0) > 0;
            pCount->BindInt(0, nNew);
            pCount->Execute();
            bNew = pCount->Fetch() && pCount->GetInt(0) > 0;
        }
        if (!bOld || bNew) continue;
        try {
            BeginChanges();
            auto pInsert = m_pConn->Prepare(
                CString(u"INSERT INTO ") + strTable + u" (" + strId + u", " + Q(CString(u"Description")) + u", " +
                Q(CString(u"Value")) + u", " + Q(CString(u"StringValue")) + u", " + Q(CString(u"DateTimeValue")) + u") SELECT ?, " +
                Q(CString(u"Description")) + u", " + Q(CString(u"Value")) + u", " + Q(CString(u"StringValue")) + u", " +
                m_pDialect->DateAdd(CString(u"second"), CString(u"CAST(? AS integer)"), Q(CString(u"DateTimeValue"))) + u" FROM " +
                strTable + u" WHERE " + strId + u" = ?");
            pInsert->BindInt(0, nNew);
            pInsert->BindInt(1, nUtcMinusLocal);
            pInsert->BindInt(2, nOld);
            pInsert->Execute();
            ++m_nChanges;
        } catch (const CDBException& e) {
            m_db.LogDbException(e, CString(kScriptName));
            Fail(CString(u"FAILED: General setting ") + IntText(nNew) + u" not added from setting " + IntText(nOld) + u".");
        }
    }
}

bool RunCreateAndCheckScript(CSplashWindow* pSplashWindow, std::function<CString(const CString&)> passwordSource)
{
    const CString strText(u"Running QELCreateAndCheck.sql");
    if (CAppLog* pLog = GetAppLog()) pLog->LogWarning(u"%s", strText);
    if (pSplashWindow) pSplashWindow->AddText(strText, false);
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    if (!pDb->IsConnected()) return false;  // the instance has reported why
    CConfigDbCreateAndCheck check(*pDb);
    check.SetInitialPasswordSource(std::move(passwordSource));
    return check.Run();
}
