/*
 * Brings a database in line with declared tables, columns, keys, indexes and rows, and reports
 * what was done or differs. Run reads the catalogue into maps keyed by lower-case table name,
 * walks the declared tables, then adds rows and checks indexes; the later steps rely on
 * m_existingTables and m_created as the table step leaves them. The first change opens a
 * transaction that Run commits at the end. A step that fails records its line and throws
 * CRunFailed, which Run catches, and Finish then rolls back and writes the report.
 */
#include "db/schemacheck.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "db/dberror.h"
#include "db/dbconnection.h"
#include "db/dbtext.h"
#include "db/dialect.h"

namespace {

std::u16string Lower(const CString& str) { return DbLowerAscii(str.view()); }

bool SameName(const CString& a, const CString& b) { return DbEqualsNoCase(a.view(), b.view()); }

// Order counts, since these lists are keys and indexes: (a, b) and (b, a) differ. The size test
// comes first because std::equal reads as many names from b as a has.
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
    // find gives npos, the largest size_t, for a character that is absent, so min picks the one
    // that comes first and a name with neither stays whole. "timestamp(3) without time zone"
    // becomes "timestamp" and "double precision" becomes "double".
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
    // At least one digit must follow the parenthesis and a closing one must come right after the
    // digits: NVARCHAR(50) gives 50, while varchar(max) and char(10,2) give -1.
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
    // Each pass takes off one layer, a cast or a pair of parentheses, and the loop ends when a
    // pass finds none. "('0'::integer)" loses its parentheses, then the cast, and the quoted
    // number left over is unquoted below to 0.
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        while (!s.empty() && s.back() == u' ') s.pop_back();
        while (!s.empty() && s.front() == u' ') s.erase(0, 1);
        // Only a cast at the very end is cut. A quote after the :: means it may lie inside a text,
        // as in 'a::b', and a parenthesis after it means it belongs to an inner expression.
        const size_t nCast = s.rfind(u"::");
        if (nCast != std::u16string::npos && s.find(u'\'', nCast) == std::u16string::npos && s.find(u')', nCast) == std::u16string::npos) {
            s.erase(nCast);
            bChanged = true;
            continue;
        }
        if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
            // The first parenthesis must be closed by the last character before the pair may go.
            // In (a)+(b) the depth returns to 0 at the third character, so the text stays as it
            // is; ((0)) becomes (0) and then 0.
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
    // The minimum length of 3 leaves the empty text '' alone. '-1' becomes -1, so it equals a
    // declared -1, while 'x' keeps its quotes and can't match a bare word x.
    if (s.size() >= 3 && s.front() == u'\'' && s.back() == u'\'') {
        const std::u16string inner = s.substr(1, s.size() - 2);
        const bool bNumber = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char16_t ch) {
            return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.';
        });
        if (bNumber) return inner;
    }
    return s;
}

bool IsTextDecl(const CSchemaColumnDecl& decl)
{
    return IsOneOf(Lower(CString(decl.m_pszType)), {u"nvarchar", u"varchar", u"nchar", u"char", u"ntext", u"text"});
}

bool IsBinaryDecl(const CSchemaColumnDecl& decl)
{
    return IsOneOf(Lower(CString(decl.m_pszType)), {u"varbinary", u"binary", u"image"});
}

// SQLite's rule for a declared type: BLOB affinity when it names no integer, text or floating type and
// holds "BLOB" (or is empty); otherwise values written as text may be converted.
bool HasBlobAffinity(const CString& strType)
{
    const std::u16string s = Lower(strType);
    const auto has = [&](std::u16string_view part) { return s.find(part) != std::u16string::npos; };
    // The integer, character and text parts are looked for first, as they outrank BLOB in SQLite's
    // rule. BLOB(16) has the affinity, while VARBINARY(16) holds none of the parts and so does
    // not.
    if (has(u"int") || has(u"char") || has(u"clob") || has(u"text")) return false;
    return has(u"blob") || s.empty();
}

// "a,[b],c" -> a, b, c
std::vector<CString> SplitFields(const char16_t* pszFields)
{
    std::vector<CString> out;
    std::u16string cur;
    for (const char16_t* p = pszFields;; ++p) {
        // The terminating zero ends a name just as a comma does, so the last name is kept too.
        // Empty names are dropped, and brackets and spaces are removed wherever they stand, so a
        // column name that contains a space can't be declared here.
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
std::vector<CDbValue> ParseLiterals(const char16_t* pszValues, std::vector<bool>& now)
{
    // out and now grow together, one entry for each literal, because InsertRow reads both by
    // position. "'it''s',2.5,getdate()" gives it's, 2.5 and an empty value, with now set for the
    // third only.
    std::vector<CDbValue> out;
    now.clear();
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
            now.push_back(false);
        } else {
            std::string number;
            while (i < s.size() && s[i] != u',') number += static_cast<char>(s[i++]);
            while (!number.empty() && number.back() == ' ') number.pop_back();
            // A stamp leaves an empty value in its place so that later positions stay right. Other
            // unquoted text must start with a number: std::stod and std::stoll throw otherwise,
            // and as that is not a CDBException it ends the run in Run's last handler.
            now.push_back(IsNowDefault(CString::FromUtf8(number).GetString()));
            if (now.back())
                out.emplace_back();
            else if (number.find('.') != std::string::npos)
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

CString SchemaIndexName(const CString& strTable, const CString& strIndex) { return strTable + u"_" + strIndex; }

CSchemaCheck::CSchemaCheck(CSchemaDecls decls, ISchemaCheckLog& log) : m_decls(std::move(decls)), m_log(log)
{
    // Phase of the original before the column pass: a DataId column, int, nulls allowed, default 0.
    for (const CSchemaDataDecl& data : m_decls.m_data) {
        // A table named by data of another type gets one DataId column, however many rows are
        // declared for it; AddConfigurationRows finds its rows again by that column.
        // AddDefaultRows adds no DataId, so its rows ask for none.
        if (data.m_nDataType == CSchemaDataDecl::DEFAULT_DATA) continue;
        if (std::any_of(m_dataIdColumns.begin(), m_dataIdColumns.end(),
                        [&](const CSchemaColumnDecl& c) { return DbEqualsNoCase(c.m_pszTable, data.m_pszTable); }))
            continue;
        m_dataIdColumns.push_back({data.m_pszTable, u"DataId", u"int", 0, 1, u"0", 0, 0});
    }
}

const CSchemaColumnDecl* CSchemaCheck::FindColumnDecl(std::span<const CSchemaColumnDecl> decls, std::u16string_view table,
                                                      std::u16string_view column)
{
    for (const CSchemaColumnDecl& decl : decls)
        if (DbEqualsNoCase(decl.m_pszTable, table) && DbEqualsNoCase(decl.m_pszColumn, column)) return &decl;
    return nullptr;
}

bool CSchemaCheck::HasTable(const CString& strTable) const { return m_existingTables.count(Lower(strTable)) != 0; }

// Quoted names keep their case in PostgreSQL, so statements must use the spelling the catalogue
// holds rather than the declared one. A table not in the map comes back as given.
CString CSchemaCheck::ActualName(const CString& strTable) const
{
    const auto it = m_existingTables.find(Lower(strTable));
    return it == m_existingTables.end() ? strTable : it->second;
}

// Never returns: CRunFailed leaves the calling step and ends in Run, so what follows a caller's
// try block, such as the ADDED DATA report, runs only when the statement succeeded.
void CSchemaCheck::FailWith(const CDBException& e, const CString& strFailure)
{
    m_log.LogDbException(e, CString(m_decls.m_pszScriptName));
    Fail(strFailure);
    throw CRunFailed{};  // Fail has thrown already
}

// Groups neighbouring declarations, so the columns of a table must stand together and spell its
// name alike: A, A, B gives two tables, but A, B, A gives three. The pointers lead into m_decls
// and m_dataIdColumns, which must not change while the result is in use.
std::vector<CSchemaCheck::CTableDecl> CSchemaCheck::DeclaredTables() const
{
    std::vector<CTableDecl> tables;
    for (const CSchemaColumnDecl& decl : m_decls.m_columns) {
        if (tables.empty() || tables.back().m_strName != decl.m_pszTable) tables.push_back({CString(decl.m_pszTable), {}});
        tables.back().m_columns.push_back(&decl);
    }
    for (const CSchemaColumnDecl& decl : m_dataIdColumns)
        for (CTableDecl& table : tables)
            if (SameName(table.m_strName, CString(decl.m_pszTable))) table.m_columns.push_back(&decl);
    return tables;
}

CString CSchemaCheck::Q(const CString& strName) const { return m_pDialect->QuoteIdentifier(strName); }

// The run

bool CSchemaCheck::Run(CDbConnection& conn)
{
    m_lines.clear();
    m_keyLines.clear();
    m_report.clear();
    m_nChanges = 0;
    // Becomes true only after the commit has gone through; every earlier exit leaves it false, and
    // Finish then undoes the run.
    bool bKept = false;
    m_pConn = &conn;
    try {
        m_pDialect = &m_pConn->GetDialect();
        m_bSQLite = m_pDialect->GetKind() == DbDialectKind::SQLite;
        // A damaged file is never reported checked: what it holds cannot be trusted, and changes to it
        // could spread the damage.
        if (const CString strDamage = m_pConn->CheckIntegrity(); !strDamage.IsEmpty())
            Fail(CString(u"FAILED: the database is damaged: ") + strDamage);
        ReadCatalogue();
        for (const CTableDecl& table : DeclaredTables()) CheckTable(table);
        // The key pass follows the column pass in the report, as in the original.
        m_lines.insert(m_lines.end(), m_keyLines.begin(), m_keyLines.end());
        // Finish appends m_keyLines itself for a run that stopped earlier; without this clear the
        // key lines would stand in the report twice.
        m_keyLines.clear();
        AddConfigurationRows();
        AddDefaultRows();
        SetConstantRows();
        // Must follow the table step: rebuilding a SQLite table drops the old one together with
        // its indexes, and this step finds the declared ones missing and makes them again.
        CheckIndexes();
        AfterIndexes();
        // Without a change there is no transaction and nothing to commit. A failed commit records
        // its line and leaves through CRunFailed, so bKept stays false.
        if (m_pConn->InTransaction()) {
            try {
                m_pConn->CommitTrans();
            } catch (const CDBException& e) {
                m_log.LogDbException(e, CString(m_decls.m_pszScriptName));
                Fail(CString(u"FAILED: the changes of this run were not written to the database."));
            }
        }
        bKept = true;
    } catch (const CRunFailed&) {
        // logged and reported where it happened
    } catch (const CDBException& e) {
        m_log.LogDbException(e, CString(m_decls.m_pszScriptName));
    } catch (...) {
        m_log.LogUnknownError(CString(m_decls.m_pszScriptName));
    }
    Finish(bKept);
    return bKept;
}

void CSchemaCheck::ReadCatalogue()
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
    // Key columns are stored in the order the query returns them, and CheckColumn and SameNames
    // take that order as the position in the key.
    auto pKeys = m_pConn->Prepare(m_pDialect->AllPrimaryKeysQuery());
    pKeys->Execute();
    while (pKeys->Fetch()) m_existingKeys[Lower(pKeys->GetText(0))].push_back(pKeys->GetText(1));
}

void CSchemaCheck::Report(const CString& strLine, LineKind eKind) { m_lines.push_back({strLine, eKind}); }

// Runs one statement inside the run's transaction and counts it only once it has succeeded. On an
// error all the failure lines are recorded before CRunFailed leaves the step, since one statement
// of a rebuild can stand for several columns and a key.
void CSchemaCheck::Change(const CString& strSql, const std::vector<CString>& failures)
{
    try {
        BeginChanges();
        m_pConn->Execute(strSql);
        ++m_nChanges;
    } catch (const CDBException& e) {
        m_log.LogDbException(e, CString(m_decls.m_pszScriptName));
        for (const CString& strFailure : failures) m_lines.push_back({strFailure, LineKind::Failure});
        throw CRunFailed{};
    }
}

// The first change opens the run's transaction, so a run over an up-to-date database takes no write lock.
void CSchemaCheck::BeginChanges()
{
    if (!m_pConn->InTransaction()) m_pConn->BeginTrans();
}

void CSchemaCheck::Fail(const CString& strFailure)
{
    m_lines.push_back({strFailure, LineKind::Failure});
    throw CRunFailed{};
}

void CSchemaCheck::Finish(bool bKept)
{
    if (!bKept) {
        m_nChanges = 0;
        // The transaction is still open when a step failed after a change was made. Its rollback
        // also takes back schema changes, as both SQLite and PostgreSQL keep those in the
        // transaction.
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
        for (const CString& strLine : m_decls.m_banner) lines.push_back({strLine, LineKind::Banner});
    } else {
        lines.push_back({CString(u"FAILED: the check stopped; no change of this run was kept."), LineKind::Failure});
    }
    for (const CLine& l : lines) {
        // What a failed run did is undone, so its lines of changes would claim what is not there.
        if (!bKept && l.m_eKind == LineKind::Change) continue;
        m_report.push_back(l.m_strText);
        m_log.LogLine(l.m_eKind, l.m_strText);
    }
}

// Types, defaults and keys

CString CSchemaCheck::ColumnTypeOf(const CSchemaColumnDecl& decl) const
{
    // In SQLite nvarchar with length 50 gives NVARCHAR(50) COLLATE NOCASE and varbinary with 16
    // gives BLOB(16). A length of 0 or below carries no number and goes on to the dialect's own
    // type.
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
CString CSchemaCheck::DefaultOf(const CSchemaColumnDecl& decl) const
{
    if (!decl.m_pszDefault || !*decl.m_pszDefault) return CString();
    if (IsNowDefault(decl.m_pszDefault)) return CString(u"(") + m_pDialect->UtcNow() + u")";
    if (IsBinaryDecl(decl) && decl.m_pszDefault[0] != u'\'') {
        // The cast to 32 bits wraps a negative number: 1 gives 00000001 and -1 gives ffffffff. The
        // buffer holds eight digits and the terminator. SQLite writes the result as X'00000001',
        // PostgreSQL as '\x00000001'::bytea. A default that starts with a quote skips this and is
        // used as it stands.
        const uint32_t n = static_cast<uint32_t>(std::stol(CString(decl.m_pszDefault).ToUtf8()));
        char szHex[9];
        std::snprintf(szHex, sizeof(szHex), "%08x", n);
        const CString strHex = CString::FromUtf8(szHex);
        return m_bSQLite ? CString(u"X'") + strHex + u"'" : CString(u"'\\x") + strHex + u"'::bytea";
    }
    return CString(decl.m_pszDefault);
}

// bWithKey tells whether the key may be written with the column itself. TableBody passes true for
// a key of one column; CheckTable passes false for ADD COLUMN, because PutKeyInPlace sets the key
// once all the columns are there.
CString CSchemaCheck::ColumnDefinition(const CSchemaColumnDecl& decl, bool bWithKey) const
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

// Sorts by the declared number, not by the place in the table: A with 2 and B with 1 give (B, A).
// Equal numbers keep their declared order.
std::vector<CString> CSchemaCheck::DeclaredKey(const CTableDecl& table) const
{
    std::vector<std::pair<int, CString>> keyed;
    for (const CSchemaColumnDecl* p : table.m_columns)
        if (p->m_nPrimaryKey != 0) keyed.emplace_back(p->m_nPrimaryKey, CString(p->m_pszColumn));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CString> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

// What the primary key is in this dialect: in SQLite an identity column is the key on its own.
std::vector<CString> CSchemaCheck::PhysicalKey(const CTableDecl& table) const
{
    if (m_bSQLite)
        for (const CSchemaColumnDecl* p : table.m_columns)
            if (p->m_nIdentity > 0) return {CString(p->m_pszColumn)};
    return DeclaredKey(table);
}

// With an identity column Id and a declared key (Id, Lang), SQLite's primary key is Id alone, so
// the pair is kept unique by an index named PK_ and the table's name. In the other dialect the
// table holds the declared key directly.
bool CSchemaCheck::NeedsKeyIndex(const CTableDecl& table) const
{
    return m_bSQLite && DeclaredKey(table).size() > 1 && !SameNames(PhysicalKey(table), DeclaredKey(table));
}

std::vector<CString> CSchemaCheck::CurrentKey(const CTableDecl& table, const CString& strActual)
{
    // For such a table the key to compare is the unique index. When that index is missing, the
    // catalogue's primary key is returned instead; if that is the identity column alone,
    // CheckTable sees that it differs from the declared key.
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

CString CSchemaCheck::KeyText(const std::vector<CString>& columns)
{
    CString out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += u",";
        out += CString(u"[") + columns[i] + u"]";
    }
    return out;
}

CString CSchemaCheck::QuotedList(const std::vector<CString>& columns) const { return m_pDialect->QuoteIdentifiers(columns); }

bool CSchemaCheck::IsAddableColumn(const CSchemaColumnDecl& decl) const
{
    if (!m_bSQLite) return true;
    // SQLite adds a column only without key or identity, with a constant default, and NOT NULL only with one.
    if (decl.m_nPrimaryKey != 0 || decl.m_nIdentity > 0) return false;
    const bool bDefault = decl.m_pszDefault && *decl.m_pszDefault;
    // SQLite refuses ADD COLUMN with a default that is computed, so a getdate() column makes
    // CheckTable rebuild the table, while an int with default 0 can be added even when it is NOT
    // NULL.
    if (bDefault && IsNowDefault(decl.m_pszDefault)) return false;
    return decl.m_nNullAllowed > 0 || bDefault;
}

CString CSchemaCheck::TableBody(const CTableDecl& table) const
{
    const std::vector<CString> key = PhysicalKey(table);
    // A sole key is written with its column only when that column has key number 1 or is an
    // identity, the cases in which ColumnDefinition writes it; any other sole key falls through to
    // the constraint below.
    const bool bSoleKey = key.size() == 1 && std::any_of(table.m_columns.begin(), table.m_columns.end(), [&](auto* p) {
                              return SameName(CString(p->m_pszColumn), key[0]) && (p->m_nPrimaryKey == 1 || p->m_nIdentity > 0);
                          });
    CString strBody;
    for (const CSchemaColumnDecl* p : table.m_columns) {
        if (!strBody.IsEmpty()) strBody += u", ";
        strBody += ColumnDefinition(*p, bSoleKey);
    }
    if (!bSoleKey && !key.empty())
        strBody += CString(u", CONSTRAINT ") + Q(CString(u"PK_") + table.m_strName) + u" PRIMARY KEY (" + QuotedList(key) + u")";
    return strBody;
}

// The table under the given name, and the unique index that stands for a declared key SQLite cannot hold.
std::vector<CString> CSchemaCheck::CreateStatements(const CTableDecl& table, const CString& strName) const
{
    // RebuildSQLiteTable relies on this order: CREATE TABLE comes first and ends with the closing
    // parenthesis, and a second entry, if there is one, is the index. Constraint and index are
    // named after the declared table even when strName is a temporary name.
    std::vector<CString> out{CString(u"CREATE TABLE ") + Q(strName) + u" (" + TableBody(table) + u")"};
    if (NeedsKeyIndex(table))
        out.push_back(CString(u"CREATE UNIQUE INDEX ") + Q(CString(u"PK_") + table.m_strName) + u" ON " + Q(strName) + u" (" +
                      QuotedList(DeclaredKey(table)) + u")");
    return out;
}

// Tables and columns

void CSchemaCheck::CreateTable(const CTableDecl& table)
{
    for (const CString& strSql : CreateStatements(table, table.m_strName))
        Change(strSql, CString(u"FAILED: Table ") + table.m_strName + u" not created.");
    Report(CString(u"ADDED: Table ") + table.m_strName + u" created.", LineKind::Change);
    for (const CSchemaColumnDecl* p : table.m_columns)
        Report(CString(u"ADDED: Column ") + p->m_pszColumn + u" created in table " + table.m_strName + u".", LineKind::Change);
    // A sole key column gets its key with the column; a key of several columns is the key pass's to report.
    const std::vector<CString> declared = DeclaredKey(table);
    if (declared.size() > 1)
        m_keyLines.push_back({CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " + KeyText(declared) + u".",
                              LineKind::Change});
    // Later steps look the table up here: HasTable and CheckIndexes now find it, and the true in
    // m_created lets AddDefaultRows fill it.
    m_existingTables[Lower(table.m_strName)] = table.m_strName;
    m_created[Lower(table.m_strName)] = true;
}

// Only reports differences and changes nothing. A problem may be noted without clearing bPasses;
// it is then shown only when another one fails the column.
void CSchemaCheck::CheckColumn(const CTableDecl& table, const CSchemaColumnDecl& decl, const CExistingColumn& existing,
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
        // A declared length of 0 means none was given, so a length found in the database is only a
        // note. With 50 found and 80 declared the column fails; a negative declared length is
        // printed as max.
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
    // Differs when only one side has a default, or when both have one and the normalised texts
    // differ: (0) in the catalogue equals a declared 0.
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
    // nPosition is 1-based, with 0 for a column outside the key. Only the last digit of the
    // declared number counts here, so 11 is compared as 1. A column declared with 0 that is in the
    // key is just a note.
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

void CSchemaCheck::CheckTable(const CTableDecl& table)
{
    const auto it = m_existingTables.find(Lower(table.m_strName));
    if (it == m_existingTables.end()) return CreateTable(table);
    // false means present before this run, so AddDefaultRows leaves the table alone; a table that
    // is not declared has no entry.
    m_created[Lower(table.m_strName)] = false;
    const CString strActual = it->second;
    const std::vector<CExistingColumn>& existing = m_existingColumns[Lower(strActual)];
    const std::vector<CString> currentKey = CurrentKey(table, strActual);

    std::vector<const CSchemaColumnDecl*> missing;
    bool bRebuild = false;
    for (const CSchemaColumnDecl* p : table.m_columns) {
        const CString strColumn(p->m_pszColumn);
        const auto found = std::find_if(existing.begin(), existing.end(),
                                        [&](const CExistingColumn& c) { return SameName(c.m_strName, strColumn); });
        if (found != existing.end()) {
            CheckColumn(table, *p, *found, currentKey);
            continue;
        }
        // Missing columns are gathered first, because one that SQLite can't add makes the whole
        // table be rebuilt, and the rebuild brings in all of them at once.
        missing.push_back(p);
        bRebuild = bRebuild || !IsAddableColumn(*p);
    }
    const std::vector<CString> declared = DeclaredKey(table);
    // A table declared without a key keeps whatever key it has. A different order of the same
    // columns counts as a different key.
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
    for (const CSchemaColumnDecl* p : missing) added.emplace_back(p->m_pszColumn);
    // In SQLite a new key always needs the rebuild, so PutKeyInPlace below is reached only with
    // the other dialect.
    if (m_bSQLite && (bRebuild || bKey)) return RebuildSQLiteTable(table, strActual, added, bKey);
    for (const CSchemaColumnDecl* p : missing) {
        Change(CString(u"ALTER TABLE ") + Q(strActual) + u" ADD COLUMN " + ColumnDefinition(*p, false),
               CString(u"FAILED: Column ") + p->m_pszColumn + u" not created in table " + table.m_strName + u".");
        Report(CString(u"ADDED: Column ") + p->m_pszColumn + u" created in table " + table.m_strName + u".", LineKind::Change);
    }
    if (bKey) PutKeyInPlace(table, strActual, currentKey);
}

// Whether the rows allow the declared key: no NULL and no value twice in its columns (a key column the
// table lacks is NULL in every row).
bool CSchemaCheck::CanMakeKey(const CTableDecl& table, const CString& strActual, const std::vector<CString>& existingNames)
{
    const std::vector<CString> declared = DeclaredKey(table);
    // A null from QueryValue is read as no row found. When a key column is missing, the key is
    // possible only if the table is empty.
    for (const CString& k : declared)
        if (std::none_of(existingNames.begin(), existingNames.end(), [&](const CString& n) { return SameName(n, k); }))
            return m_pConn->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" LIMIT 1").IsNull();
    CString strNull;
    for (const CString& k : declared) strNull += (strNull.IsEmpty() ? CString() : CString(u" OR ")) + Q(k) + u" IS NULL";
    // NULL needs its own query, because GROUP BY puts NULLs into one group like a value, and a
    // single NULL would not show up as a duplicate.
    if (!m_pConn->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" WHERE " + strNull + u" LIMIT 1").IsNull()) return false;
    // The columns count together: rows (1, a) and (1, b) are accepted for a key of two columns,
    // and a second (1, a) is not.
    return m_pConn
        ->QueryValue(CString(u"SELECT 1 FROM ") + Q(strActual) + u" GROUP BY " + QuotedList(declared) + u" HAVING count(*) > 1 LIMIT 1")
        .IsNull();
}

void CSchemaCheck::PutKeyInPlace(const CTableDecl& table, const CString& strActual, const std::vector<CString>& currentKey)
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
            // Ends the catalogue query before the same connection alters the table; strDrop
            // already holds its own text by then.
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
void CSchemaCheck::RebuildSQLiteTable(const CTableDecl& table, const CString& strActual, const std::vector<CString>& added,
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
    // strCols lists all old columns and strOld defines those no longer declared. With Id, Name,
    // Legacy in the database and Id, Name, Flag declared, the copy carries Id, Name and Legacy,
    // and strOld describes Legacy from its catalogue type, nullability and default.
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
    // Naming the columns on both sides makes their order in the new table irrelevant. Declared
    // columns the old table lacks are left out and take their default or NULL; a plain NOT NULL
    // column without a default therefore makes the copy fail as soon as there are rows.
    statements.push_back(CString(u"INSERT INTO ") + Q(strNew) + u" (" + strCols + u") SELECT " + strCols + u" FROM " + Q(strActual));
    statements.push_back(CString(u"DROP TABLE ") + Q(strActual));
    statements.push_back(CString(u"ALTER TABLE ") + Q(strNew) + u" RENAME TO " + Q(strActual));
    // Index names are unique within a SQLite database, so this waits until DROP TABLE has removed
    // an older index of the same name.
    if (!strIndex.IsEmpty()) statements.push_back(strIndex);

    std::vector<CString> failures;
    for (const CString& c : added) failures.push_back(CString(u"FAILED: Column ") + c + u" not created in table " + table.m_strName + u".");
    if (bKey)
        failures.push_back(CString(u"FAILED: primary key constraint not created for table ") + table.m_strName + u": " +
                           KeyText(DeclaredKey(table)) + u".");
    // Between the DROP and the RENAME the rows exist only in the temporary table. A failure there
    // ends the run, and the rollback in Finish brings the old table back.
    for (const CString& strSql : statements) Change(strSql, failures);

    for (const CString& c : added) Report(CString(u"ADDED: Column ") + c + u" created in table " + table.m_strName + u".", LineKind::Change);
    if (bKey)
        m_keyLines.push_back({CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " +
                                  KeyText(DeclaredKey(table)) + u".",
                              LineKind::Change});
}

// Default rows, indexes and settings

void CSchemaCheck::InsertRow(const CString& strTable, std::vector<CString> fields,
                             std::vector<CDbValue> values, const std::vector<bool>& now, const CString& strFailure)
{
    CString strMarks;
    std::vector<CDbValue> bound;
    // For three fields with now set on the second, the marks are ?, the clock expression and ?,
    // and bound holds the first and third values. Binding therefore counts along bound, not along
    // fields.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) strMarks += u", ";
        // A stamp is the database's clock, as in the original; every other value is bound.
        if (i < now.size() && now[i]) {
            strMarks += m_pDialect->UtcNow();
            continue;
        }
        strMarks += u"?";
        // A field past the end of values gets an empty CDbValue. now may be shorter than fields as
        // well: AddConfigurationRows appends DataId without an entry there, and it is bound like
        // any other value.
        bound.push_back(i < values.size() ? values[i] : CDbValue());
    }
    try {
        BeginChanges();
        auto pStmt = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(strTable) + u" (" + QuotedList(fields) + u") VALUES (" + strMarks + u")");
        for (size_t i = 0; i < bound.size(); ++i) pStmt->Bind(static_cast<int>(i), bound[i]);
        pStmt->Execute();
        ++m_nChanges;
    } catch (const CDBException& e) {
        FailWith(e, strFailure);
    }
}

void CSchemaCheck::AddConfigurationRows()
{
    for (const CSchemaDataDecl& data : m_decls.m_data) {
        if (data.m_nDataType != CSchemaDataDecl::CONFIGURATION_DATA || !HasTable(CString(data.m_pszTable))) continue;
        const CString strTable = ActualName(CString(data.m_pszTable));
        const CString strId = IntText(data.m_nDataId);
        {
            // A row with this DataId is left as it is, even if its values differ from the
            // declaration. The block ends the query before the insert starts.
            auto pStmt = m_pConn->Prepare(CString(u"SELECT count(*) FROM ") + Q(strTable) + u" WHERE " + Q(CString(u"DataId")) + u" = ?");
            pStmt->BindInt(0, data.m_nDataId);
            pStmt->Execute();
            if (pStmt->Fetch() && pStmt->GetInt(0) > 0) continue;
        }
        std::vector<CString> fields = SplitFields(data.m_pszFields);
        std::vector<bool> now;
        std::vector<CDbValue> values = ParseLiterals(data.m_pszValues, now);
        // DataId goes to the end of both lists, so the declared fields and values must be equal in
        // number; otherwise the id would be bound to another column.
        fields.emplace_back(u"DataId");
        values.emplace_back(static_cast<int64_t>(data.m_nDataId));
        InsertRow(strTable, std::move(fields), std::move(values), now,
                  CString(u"FAILED: Config data with ID ") + strId + u" not added to table " + data.m_pszTable + u".");
        Report(CString(u"ADDED DATA: Config data with ID ") + strId + u" in table " + data.m_pszTable + u".", LineKind::Change);
    }
}

void CSchemaCheck::AddDefaultRows()
{
    for (const CSchemaDataDecl& data : m_decls.m_data) {
        if (data.m_nDataType != CSchemaDataDecl::DEFAULT_DATA) continue;
        const auto created = m_created.find(Lower(CString(data.m_pszTable)));
        const auto related = m_created.find(Lower(CString(data.m_pszRelatedTable)));
        // Both the table and its related table must have been created in this run. Rows a user has
        // since deleted from an older table are therefore not put back.
        if (created == m_created.end() || !created->second || related == m_created.end() || !related->second) continue;
        std::vector<CString> fields = SplitFields(data.m_pszFields);
        std::vector<bool> now;
        std::vector<CDbValue> values = ParseLiterals(data.m_pszValues, now);
        OnDefaultRow(data, fields, values);
        const CString strId = IntText(data.m_nDataId);
        InsertRow(ActualName(CString(data.m_pszTable)), std::move(fields), std::move(values), now,
                  CString(u"FAILED: Default data with ID ") + strId + u" not added to table " + data.m_pszTable + u".");
        Report(CString(u"ADDED DATA: Default data with ID ") + strId + u" in table " + data.m_pszTable + u".", LineKind::Change);
    }
}

void CSchemaCheck::SetConstantRows()
{
    for (const CSchemaDataDecl& data : m_decls.m_data) {
        if (data.m_nDataType != CSchemaDataDecl::CONSTANT_DATA || !HasTable(CString(data.m_pszTable))) continue;
        const std::vector<CString> fields = SplitFields(data.m_pszFields);
        std::vector<bool> now;
        const std::vector<CDbValue> values = ParseLiterals(data.m_pszValues, now);
        if (fields.empty() || values.empty()) continue;
        const bool bNow = !now.empty() && now[0];
        const CString strFailure = CString(u"FAILED: Constant data with ID ") + IntText(data.m_nDataId) + u" not set in table " +
                                   data.m_pszTable + u".";
        try {
            BeginChanges();
            // Without a WHERE the column is set in every row, and this happens on each run, so it
            // counts as a change but writes no report line. Only the first field and its value are
            // used. A stamp is part of the text and leaves no marker to bind.
            auto pStmt = m_pConn->Prepare(CString(u"UPDATE ") + Q(ActualName(CString(data.m_pszTable))) + u" SET " + Q(fields[0]) + u" = " +
                                          (bNow ? m_pDialect->UtcNow() : CString(u"?")));
            if (!bNow) pStmt->Bind(0, values[0]);
            pStmt->Execute();
            ++m_nChanges;
        } catch (const CDBException& e) {
            FailWith(e, strFailure);
        }
    }
}

void CSchemaCheck::CheckIndexes()
{
    const auto decls = m_decls.m_indexes;
    for (size_t i = 0; i < decls.size();) {
        const CString strTable(decls[i].m_pszTable);
        const CString strIndex(decls[i].m_pszIndex);
        bool bUnique = false, bOptions = false;
        std::vector<CString> columns;
        CString strColumnList;
        size_t j = i;
        // Rows of one index must stand together: with T/I, T/I, T/J the inner loop stops at 2. A
        // row without a column carries the options, and for it only the properties 1 and 3 mean
        // unique.
        for (; j < decls.size() && strTable == decls[j].m_pszTable && strIndex == decls[j].m_pszIndex; ++j) {
            if (!decls[j].m_pszColumn) {
                bOptions = true;
                bUnique = decls[j].m_nProperty == 1 || decls[j].m_nProperty == 3;
                continue;
            }
            // The declared spelling of the column, which the catalogue of a case-sensitive dialect needs.
            const CSchemaColumnDecl* pColumn = FindColumnDecl(m_decls.m_columns, strTable.view(), decls[j].m_pszColumn);
            columns.emplace_back(pColumn ? pColumn->m_pszColumn : decls[j].m_pszColumn);
            if (!strColumnList.IsEmpty()) strColumnList += u",";
            strColumnList += decls[j].m_pszColumn + CString(decls[j].m_nProperty == 0 ? u" ASC" : u" DESC");
        }
        // Set before the continue below; otherwise an index of a table that is not there would be
        // read again without end.
        i = j;
        const auto table = m_existingTables.find(Lower(strTable));
        if (table == m_existingTables.end()) continue;
        // Index names are one name space per schema here, not per table: the table's name goes in front.
        const CString strPhysical = SchemaIndexName(strTable, strIndex);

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
        // The drop and the create share the run's transaction: if duplicate rows refuse a unique
        // index, the rollback brings the old index back.
        if (bFound) Change(CString(u"DROP INDEX ") + Q(strPhysical), strFailure);
        Change(CString(u"CREATE ") + (bUnique ? u"UNIQUE " : u"") + u"INDEX " + Q(strPhysical) + u" ON " + Q(table->second) + u" (" +
                   QuotedList(columns) + u")",
               strFailure);
        Report(CString(bFound ? u"REPLACED INDEX: " : u"CREATED INDEX: ") + strIndex + u" for table " + strTable + u": (" + strColumnList + u").",
               LineKind::Change);
    }
}

