/*
 * Changes the type and nullability of one column of a SQLite table by rebuilding the table. The
 * text half works on the stored CREATE TABLE statement: it splits it into items, finds the column,
 * and splices in a new definition while copying the rest as written, so all offsets refer to one
 * unmodified string. The database half first reads the table's schema, indexes, triggers and
 * sequence value, then creates a copy under a spare name, moves the rows, drops the original and
 * renames the copy. Connection settings changed on the way are put back on success and on failure.
 */
#include "db/sqlite/sqlitetable.h"

#include <string>
#include <vector>

#include "db/dbtext.h"
#include "db/sqltokens.h"

namespace {

using Sv = std::u16string_view;

// Looks at the first character alone, so it also recognises a whole parenthesised unit by its "(".
bool IsSymbol(Sv s, const SqlToken& t, char16_t ch) { return t.m_eKind == SqlTokenKind::Symbol && s[t.m_nBegin] == ch; }

// The significant tokens of s[nBegin, nEnd) with each parenthesised group taken as one token (kind
// Symbol, from its "(" to past its ")").
std::vector<SqlToken> Units(Sv s, size_t nBegin, size_t nEnd)
{
    std::vector<SqlToken> units;
    // The scanner gets a prefix of s rather than the bare slice, so token offsets stay valid in s
    // itself.
    CSqlScanner scanner(s.substr(0, nEnd), nBegin);
    SqlToken t;
    int nDepth = 0;
    while (scanner.Next(t)) {
        if (!t.IsSignificant()) continue;
        if (nDepth > 0) {
            if (IsSymbol(s, t, u'(')) ++nDepth;
            else if (IsSymbol(s, t, u')')) --nDepth;
            // Tokens inside a group only stretch it. The NOT NULL in CHECK (a IS NOT NULL) is
            // therefore never seen as a constraint of the column.
            units.back().m_nEnd = t.m_nEnd;
            continue;
        }
        if (IsSymbol(s, t, u'(')) nDepth = 1;
        units.push_back(t);
    }
    return units;
}

// Keywords that end a column's type name and begin its constraints.
bool IsConstraintStart(Sv s, const SqlToken& t)
{
    for (const char16_t* psz : {u"CONSTRAINT", u"PRIMARY", u"NOT", u"NULL", u"UNIQUE", u"CHECK", u"DEFAULT", u"COLLATE",
                                u"REFERENCES", u"GENERATED", u"AS"})
        if (IsSqlKeyword(s, t, psz)) return true;
    return false;
}

// One column definition with the new type and nullability: the name as written, the type replaced, every
// constraint but NOT NULL and NULL (with a name and a conflict clause of their own) kept.
std::u16string RewriteColumn(Sv s, size_t nBegin, size_t nEnd, const CString& strType, bool bNullable)
{
    const std::vector<SqlToken> units = Units(s, nBegin, nEnd);
    // Unit 0 is the column name, so the caller must pass an item with at least one unit. A column
    // without a type keeps nTypeEnd at the end of its name, and the new type is simply inserted
    // there.
    size_t i = 1;
    size_t nTypeEnd = units[0].m_nEnd;
    while (i < units.size() && units[i].m_eKind == SqlTokenKind::Word && !IsConstraintStart(s, units[i]))
        nTypeEnd = units[i++].m_nEnd;
    // With i still 1 there was no type word, so a group here is not a size and is left in place.
    if (i < units.size() && i > 1 && IsSymbol(s, units[i], u'(')) nTypeEnd = units[i++].m_nEnd;  // (size)

    // Ranges of s to leave out. They come out ascending and without overlap because i only moves
    // forward, and the copy loop at the end relies on that.
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t nNamed = Sv::npos;  // where a "CONSTRAINT name" before the current constraint starts
    auto kw = [&](size_t k, const char16_t* psz) { return k < units.size() && IsSqlKeyword(s, units[k], psz); };
    while (i < units.size()) {
        // Skips the name as well, so a name that looks like a keyword is not read as a constraint.
        // The start is remembered because the name must go together with a NOT NULL that is cut.
        if (kw(i, u"CONSTRAINT")) {
            nNamed = units[i].m_nBegin;
            i += 2;
            continue;
        }
        const bool bNotNull = kw(i, u"NOT") && kw(i + 1, u"NULL");
        if (bNotNull || kw(i, u"NULL")) {
            size_t j = i + (bNotNull ? 2 : 1);
            // Takes in the three units of, say, ON CONFLICT IGNORE; left behind, they would attach
            // to whatever constraint precedes them.
            if (kw(j, u"ON") && kw(j + 1, u"CONFLICT") && j + 2 < units.size()) j += 3;
            cuts.emplace_back(nNamed != Sv::npos ? nNamed : units[i].m_nBegin, units[j - 1].m_nEnd);
            nNamed = Sv::npos;
            i = j;
            continue;
        }
        // The name belongs to a constraint that stays, so a later NOT NULL must not cut from
        // there.
        nNamed = Sv::npos;
        // The operand of DEFAULT (a signed number is two), COLLATE and a foreign key's SET NULL or SET
        // DEFAULT is no constraint of its own.
        if (kw(i, u"DEFAULT")) {
            const bool bSign = i + 1 < units.size() && (IsSymbol(s, units[i + 1], u'-') || IsSymbol(s, units[i + 1], u'+'));
            i += bSign ? 3 : 2;
        } else if (kw(i, u"COLLATE") || kw(i, u"SET")) {
            i += 2;
        } else {
            ++i;
        }
    }

    // Constraints may stand in any order: NOT NULL goes right after the type, before anything that could
    // end the line (a comment).
    std::u16string out(s.substr(nBegin, units[0].m_nEnd - nBegin));  // leading blanks and the name
    out += u" ";
    out += strType.view();
    if (!bNullable) out += u" NOT NULL";
    // For "p DECIMAL(10,2) NOT NULL DEFAULT 0" with type NUMERIC and bNullable false, copying
    // starts after "(10,2)", skips the old NOT NULL and gives "p NUMERIC NOT NULL", then the
    // blanks and DEFAULT 0.
    size_t nAt = nTypeEnd;
    for (const auto& [nCut, nCutEnd] : cuts) {
        out += s.substr(nAt, nCut - nAt);
        nAt = nCutEnd;
    }
    out += s.substr(nAt, nEnd - nAt);
    return out;
}

}  // namespace

// Returns the statement with a new table name and one changed column. strQuotedName goes in
// verbatim, so it must already be quoted; strColumn is the plain name.
CString RewriteCreateTableColumn(const CString& strCreate, const CString& strQuotedName, const CString& strColumn,
                                 const CString& strType, bool bNullable)
{
    const Sv s = strCreate.view();
    auto refuse = [&](const char16_t* pszWhy) {
        ThrowDbRefused(u"0A000", CString(u"The column \"") + strColumn + u"\" cannot be changed: " + pszWhy);
    };
    // CREATE [TEMP | TEMPORARY] TABLE <name> ( <items> ) [options]
    CSqlScanner scanner(s);
    SqlToken t;
    std::vector<SqlToken> words;
    size_t nOpen = Sv::npos;
    while (scanner.Next(t)) {
        if (IsSymbol(s, t, u'(')) {
            nOpen = t.m_nBegin;
            break;
        }
        // Three words are enough to tell CREATE TEMP TABLE from CREATE VIRTUAL TABLE, whose
        // parentheses hold module arguments instead of columns.
        if (t.m_eKind == SqlTokenKind::Word && words.size() < 3) words.push_back(t);
    }
    const bool bTable = words.size() >= 2 && IsSqlKeyword(s, words[0], u"CREATE") &&
                        (IsSqlKeyword(s, words[1], u"TABLE") ||
                         (words.size() == 3 && (IsSqlKeyword(s, words[1], u"TEMP") || IsSqlKeyword(s, words[1], u"TEMPORARY")) &&
                          IsSqlKeyword(s, words[2], u"TABLE")));
    if (!bTable || nOpen == Sv::npos) refuse(u"its table is no plain table");

    // The items between the parentheses, split at commas outside nested ones.
    std::vector<std::pair<size_t, size_t>> items;
    size_t nItem = nOpen + 1;
    size_t nClose = Sv::npos;
    int nDepth = 0;
    while (nClose == Sv::npos && scanner.Next(t)) {
        if (IsSymbol(s, t, u'(')) {
            ++nDepth;
        } else if (IsSymbol(s, t, u')')) {
            // The parenthesis at nOpen was consumed before this loop, so its partner is the one
            // met at depth 0. In "(a INT, b DECIMAL(10,2))" the comma between 10 and 2 is at depth
            // 1 and does not split.
            if (nDepth-- == 0) nClose = t.m_nBegin;
        } else if (IsSymbol(s, t, u',') && nDepth == 0) {
            items.emplace_back(nItem, t.m_nBegin);
            nItem = t.m_nEnd;
        }
    }
    if (nClose == Sv::npos) refuse(u"the statement that made its table is incomplete");
    // The last item ends at the closing parenthesis, not at a comma.
    items.emplace_back(nItem, nClose);

    for (const auto& [nBegin, nEnd] : items) {
        const std::vector<SqlToken> units = Units(s, nBegin, nEnd);
        if (units.empty()) continue;
        bool bConstraint = false;
        // An item that starts with one of these words is a table constraint and must not be
        // matched as a column.
        for (const char16_t* psz : {u"CONSTRAINT", u"PRIMARY", u"UNIQUE", u"CHECK", u"FOREIGN"})
            bConstraint = bConstraint || IsSqlKeyword(s, units[0], psz);
        if (bConstraint || !DbEqualsNoCase(SqlNameOf(s, units[0]), strColumn.view())) continue;
        std::u16string out = u"CREATE TABLE ";
        out += strQuotedName.view();
        out += u" ";
        out += s.substr(nOpen, nBegin - nOpen);
        out += RewriteColumn(s, nBegin, nEnd, strType, bNullable);
        // Carries over the remaining items, the closing parenthesis and table options such as
        // WITHOUT ROWID.
        out += s.substr(nEnd);
        return CString(std::move(out));
    }
    refuse(u"the statement that made its table has no such column");
    return CString();
}

namespace {

std::vector<CString> Texts(CDbConnection& conn, const char16_t* pszSql, const CString& strParam)
{
    // Collects the first column of each row, with NULL as an empty string. Reading to the end
    // matters: SQLite refuses to drop a table while a SELECT is still pending.
    std::vector<CString> out;
    auto pStmt = conn.Prepare(CString(pszSql));
    if (pStmt->GetParamCount() > 0) pStmt->BindText(0, strParam.view());
    pStmt->Execute();
    while (pStmt->Fetch()) out.push_back(pStmt->IsNull(0) ? CString() : pStmt->GetText(0));
    return out;
}

}  // namespace

// The procedure SQLite documents for schema changes it cannot make in place.
void RebuildSQLiteTableColumn(CDbConnection& conn, const CString& strTable, const CString& strColumn,
                              const CString& strType, bool bNullable)
{
    const CDbDialect& d = conn.GetDialect();
    // This comparison is case-sensitive, so strTable must be spelled as it is stored.
    const std::vector<CString> create = Texts(conn, u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", strTable);
    if (create.empty()) ThrowDbRefused(u"42P01", CString(u"There is no table \"") + strTable + u"\"");
    CString strTemp = strTable + u"_qel_rebuild";
    // Tries the suffixes _qel_rebuild, _qel_rebuild2, _qel_rebuild3 and so on until no table,
    // index, view or trigger has the name, ignoring case as SQLite does.
    for (int n = 2; !Texts(conn, u"SELECT name FROM sqlite_master WHERE name = ? COLLATE NOCASE", strTemp).empty(); ++n)
        strTemp = strTable + u"_qel_rebuild" + CString::FromUtf8(std::to_string(n));
    const CString strQuotedTemp = d.QuoteIdentifier(strTemp);
    const CString strQuoted = d.QuoteIdentifier(strTable);
    const CString strCreate = RewriteCreateTableColumn(create[0], strQuotedTemp, strColumn, strType, bNullable);
    // Generated columns are computed again, not copied.
    const CString strColumns = d.QuoteIdentifiers(Texts(conn, u"SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0 ORDER BY cid", strTable));
    // Must be read before the DROP, which deletes these entries. Indexes with NULL sql are those
    // SQLite makes for UNIQUE and PRIMARY KEY; the new CREATE TABLE brings them back.
    const std::vector<CString> again = Texts(
        conn, u"SELECT sql FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE AND type IN ('index', 'trigger') AND sql IS NOT NULL",
        strTable);
    // sqlite_sequence exists only once a table with AUTOINCREMENT has been created, and selecting
    // from it before that would be an error.
    const std::vector<CString> seq =
        conn.QueryValue(CString(u"SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")).IsNull()
            ? std::vector<CString>()
            : Texts(conn, u"SELECT seq FROM sqlite_sequence WHERE name = ?", strTable);
    const std::vector<CString> referring = Texts(
        conn, u"SELECT DISTINCT m.name FROM sqlite_master AS m JOIN pragma_foreign_key_list(m.name) AS f "
              u"WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE",
        strTable);

    const bool bOwn = !conn.InTransaction();
    const bool bForeignKeys = conn.GetSetting(DbConnectionSetting::ForeignKeys);
    const bool bLegacy = conn.GetSetting(DbConnectionSetting::LegacyAlterTable);
    // SQLite ignores a change of foreign_keys inside a transaction, so enforcement could not be
    // switched off here. DROP TABLE would then act as a delete of every row and set off the
    // referring tables' actions, such as ON DELETE CASCADE.
    if (!bOwn && bForeignKeys && !referring.empty())
        ThrowDbRefused(u"25001", CString(u"The column \"") + strColumn + u"\" of \"" + strTable +
                                     u"\" cannot be changed inside a transaction while foreign keys are enforced: \"" +
                                     referring[0] + u"\" refers to the table; change it outside a transaction");
    try {
        // Has to come before BeginTrans, after which the setting no longer takes effect.
        if (bOwn && bForeignKeys) conn.SetSetting(DbConnectionSetting::ForeignKeys, false);
        if (bOwn) conn.BeginTrans();
        // Views and triggers that name the table stay as written while it is briefly missing.
        conn.SetSetting(DbConnectionSetting::LegacyAlterTable, true);
        conn.Execute(strCreate);
        // A NULL in a column that becomes NOT NULL makes this fail, and the handler below takes
        // over.
        conn.Execute(CString(u"INSERT INTO ") + strQuotedTemp + u" (" + strColumns + u") SELECT " + strColumns + u" FROM " + strQuoted);
        conn.Execute(CString(u"DROP TABLE ") + strQuoted);
        conn.Execute(CString(u"ALTER TABLE ") + strQuotedTemp + u" RENAME TO " + strQuoted);
        // The copy set the counter from the rows present. If rows go up to 5 but the old value was
        // 9, the next id would be 6 again without this.
        if (!seq.empty()) {
            auto pSeq = conn.Prepare(CString(u"UPDATE sqlite_sequence SET seq = ? WHERE name = ?"));
            pSeq->BindInt(0, CDbValue(seq[0].str()).AsInt64());
            pSeq->BindText(1, strTable.view());
            pSeq->Execute();
        }
        // Only after the rename, since these statements name the original table. Triggers created
        // now also did not fire for the copied rows.
        for (const CString& strSql : again) conn.Execute(strSql);
        // Enforcement was off during the rebuild, so the table and those referring to it are
        // checked here, while a rollback can still undo the change.
        if (bOwn && bForeignKeys) {
            std::vector<CString> check = referring;
            check.push_back(strTable);
            for (const CString& str : check)
                if (!Texts(conn, u"SELECT \"table\" FROM pragma_foreign_key_check(?)", str).empty())
                    throw CDBException(CString(u"23503"), 0,
                                       CString(u"The change of column \"") + strColumn + u"\" of \"" + strTable +
                                           u"\" breaks a foreign key of \"" + str + u"\"; nothing was changed",
                                       CString(u"[qel]"));
        }
        conn.SetSetting(DbConnectionSetting::LegacyAlterTable, bLegacy);
        if (bOwn) conn.CommitTrans();
    } catch (...) {
        try {
            // Rollback goes first because foreign_keys cannot be restored inside a transaction. A
            // transaction the caller opened is left open, with the statements that already ran in
            // it, for the caller to roll back.
            if (bOwn && conn.InTransaction()) conn.Rollback();
            conn.SetSetting(DbConnectionSetting::LegacyAlterTable, bLegacy);
            if (bOwn && bForeignKeys) conn.SetSetting(DbConnectionSetting::ForeignKeys, true);
        } catch (const CDBException&) {
            // The connection may be gone; the rebuild's own error is the one to report.
        }
        // The inner handler has finished by now, so this rethrows the rebuild's error and not one
        // from the cleanup.
        throw;
    }
    if (bOwn && bForeignKeys) conn.SetSetting(DbConnectionSetting::ForeignKeys, true);
}
