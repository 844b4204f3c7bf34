/*
 * Produces the SQL text in which SQLite and PostgreSQL differ; nothing here runs a statement, the
 * callers receive strings or lists of statements to execute in list order. Two shared objects
 * differ in one field, the dialect kind, and the methods branch on it. Names pass through
 * QuoteIdentifier, and fixed text through SqlLiteral or QuoteText, before they are joined into a
 * statement. Arguments that are already SQL (expressions, conditions, trigger bodies, type names)
 * are inserted as given, so their callers answer for their syntax. Input that cannot be expressed
 * is refused through ThrowDbRefused before a statement is returned.
 */
#include "db/dialect.h"

#include <cctype>

#include "db/dbconnection.h"
#include "db/dbvalue.h"

namespace {

// The separator goes in front of the items after the first, so one item comes back bare and an
// empty list gives an empty string.
CString Join(const std::vector<CString>& items, const char16_t* pszSep)
{
    CString out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += pszSep;
        out += items[i];
    }
    return out;
}

// Counts the bytes the text would take in UTF-8 without converting it: "aé€" gives 1 + 2 + 3 = 6.
// A high surrogate counts 4 for the pair and skips its second half, so the text must already be
// checked for lone surrogates, as QuoteIdentifier does first.
size_t Utf8Length(std::u16string_view sv)
{
    size_t n = 0;
    for (size_t i = 0; i < sv.size(); ++i) {
        const char16_t ch = sv[i];
        if (ch < 0x80) n += 1;
        else if (ch < 0x800) n += 2;
        else if (ch >= 0xD800 && ch < 0xDC00) n += 4, ++i;
        else n += 3;
    }
    return n;
}

// A text literal of a catalog statement (names of our own tables): quotes doubled.
CString SqlLiteral(const CString& strText)
{
    CString strQuoted = strText;
    strQuoted.Replace(CString(u"'"), CString(u"''"));
    return CString(u"'") + strQuoted + u"'";
}

}  // namespace

// Both objects are function-local statics, built on the first call and kept until the program
// ends, so callers may hold the reference. A kind other than SQLite gets the PostgreSQL object.
const CDbDialect& CDbDialect::Get(DbDialectKind eKind)
{
    static const CDbDialect s_sqlite(DbDialectKind::SQLite);
    static const CDbDialect s_pgsql(DbDialectKind::PgSql);
    return eKind == DbDialectKind::SQLite ? s_sqlite : s_pgsql;
}

const char16_t* CDbDialect::GetName() const { return m_eKind == DbDialectKind::SQLite ? u"sqlite" : u"pgsql"; }

// The limit counts bytes, not characters; 0 switches off the length check in QuoteIdentifier.
int CDbDialect::GetMaxIdentifierBytes() const { return m_eKind == DbDialectKind::PgSql ? 63 : 0; }

CString CDbDialect::QuoteIdentifier(const CString& strName) const
{
    if (strName.IsEmpty()) ThrowDbRefused(u"42602", CString(u"An identifier cannot be empty"));
    // Receives a position from the check; the message does not use it.
    size_t nBad = 0;
    if (!IsStorableText(strName.view(), nBad))
        ThrowDbRefused(u"42602", CString(u"The identifier holds U+0000 or a lone surrogate"));
    // The length is measured before quoting, since the surrounding and doubled quotes are not part
    // of the stored name. 32 letters "é" make 64 bytes and are refused by PostgreSQL's limit of
    // 63, though they are only 32 characters.
    const int nMax = GetMaxIdentifierBytes();
    if (nMax > 0 && Utf8Length(strName.view()) > static_cast<size_t>(nMax)) {
        ThrowDbRefused(u"42622", CString(u"The identifier \"") + strName + u"\" is " +
                                     CString::FromUtf8(std::to_string(Utf8Length(strName.view()))) +
                                     u" bytes long; this database keeps at most " +
                                     CString::FromUtf8(std::to_string(nMax)) + u" and would cut it short");
    }
    std::u16string out;
    out.reserve(static_cast<size_t>(strName.GetLength()) + 2);
    out += u'"';
    // Doubling an embedded quote keeps it from ending the identifier: a"b becomes "a""b".
    for (char16_t ch : strName.view()) {
        out += ch;
        if (ch == u'"') out += u'"';
    }
    out += u'"';
    return CString(std::move(out));
}

CString CDbDialect::QuoteIdentifiers(const std::vector<CString>& names) const
{
    CString out;
    // An empty result marks the first name. That test holds because a quoted name has at least
    // three characters, the empty name being refused.
    for (const CString& str : names) out += (out.IsEmpty() ? CString() : CString(u", ")) + QuoteIdentifier(str);
    return out;
}

CString CDbDialect::QuoteQualified(const CString& strSchema, const CString& strName) const
{
    if (strSchema.IsEmpty()) return QuoteIdentifier(strName);
    // The parts are quoted one by one, so a dot inside a name stays part of that name and the
    // length limit applies to each part separately.
    return QuoteIdentifier(strSchema) + u"." + QuoteIdentifier(strName);
}

// One pass from left to right in which each branch consumes a whole token and moves i past it. For
// example, [dbo].[Orders] WHERE [a]]b] = N'x' becomes "Orders" WHERE "a]b" = 'x'.
CString CDbDialect::TranslateFragment(const CString& strFragment) const
{
    const std::u16string& s = strFragment.str();
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    // True until something other than a dropped schema prefix has been consumed. At the start
    // [dbo]. is dropped whatever follows the dot; later a bracket must follow, so that [dbo].x in
    // the middle keeps its qualifier.
    bool bAtStart = true;
    while (i < s.size()) {
        const char16_t ch = s[i];
        // Quoted runs are copied whole, so brackets or an N inside a literal or a quoted
        // identifier are not rewritten.
        if (ch == u'\'' || ch == u'"') {
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == ch) {
                    // A doubled quote is an escaped one and does not end the run: 'it''s' is a
                    // single token.
                    if (j + 1 < s.size() && s[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // If the closing quote is missing, j equals the size and the count is one too many;
            // append cuts it to what is left, and the new i ends the loop.
            out.append(s, i, j + 1 - i);
            i = j + 1;
        } else if (ch == u'[') {
            size_t j = i + 1;
            std::u16string name;
            while (j < s.size()) {
                if (s[j] == u']') {
                    // Inside brackets "]]" stands for one "]", which needs no escape once the name
                    // is in double quotes.
                    if (j + 1 < s.size() && s[j + 1] == u']') {
                        name += u']';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += s[j++];
            }
            // Without a closing bracket the rest of the fragment has been taken as the name, and
            // this ends the loop.
            i = j + 1;
            // A schema prefix of the original database, also inside a statement ("FROM [dbo].[t]"): the
            // connection's schema takes its place.
            if (name == u"dbo" && i < s.size() && s[i] == u'.' && (bAtStart || (i + 1 < s.size() && s[i + 1] == u'['))) {
                // Skips the dot. The continue also leaves bAtStart as it was, because a dropped
                // prefix does not count as content.
                ++i;
                continue;
            }
            // The name is checked like other identifiers, so an empty [] or an overlong name makes
            // the whole translation throw.
            out += QuoteIdentifier(CString(std::move(name))).str();
        } else if ((ch == u'N' || ch == u'n') && i + 1 < s.size() && s[i + 1] == u'\'' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1] < 0x80 ? s[i - 1] : 'x')) || s[i - 1] == u'_'))) {
            // Only the N is skipped; the next round copies the literal. The character before it
            // must not belong to a word, or the last letter of an identifier would be lost;
            // characters beyond ASCII count as letters for this test.
            ++i;  // N'..' is a plain literal in both dialects
        } else {
            out += ch;
            ++i;
        }
        bAtStart = false;
    }
    return CString(std::move(out));
}

CString CDbDialect::QuoteText(const CString& strText) const
{
    size_t nBad = 0;
    if (!IsStorableText(strText.view(), nBad))
        ThrowDbRefused(u"22021", CString(u"The text holds U+0000 or a lone surrogate"));
    // A backslash is an ordinary character in a SQLite literal, so doubling the quotes is enough
    // there.
    if (m_eKind == DbDialectKind::SQLite) return SqlLiteral(strText);
    CString strQuoted = strText;
    // Inside E'..' a backslash starts an escape and must be doubled as well: a\b'c becomes
    // E'a\\b''c'. The two replacements do not touch each other's characters, so their order is
    // free.
    strQuoted.Replace(CString(u"\\"), CString(u"\\\\"));
    strQuoted.Replace(CString(u"'"), CString(u"''"));
    return CString(u"E'") + strQuoted + u"'";
}

CString CDbDialect::DateTimeLiteral(double dtOle) const
{
    // SQLite keeps date-times as this text, which sorts as it compares.
    const CString strText = CString::FromUtf8(FormatDbDateTime(dtOle));
    if (m_eKind == DbDialectKind::SQLite) return SqlLiteral(strText);
    // The cast makes PostgreSQL compare timestamps, not text. Day count 2.5 gives CAST('1900-01-01
    // 12:00:00.000' AS timestamp(3)).
    return CString(u"CAST(") + SqlLiteral(strText) + u" AS timestamp(3))";
}

CString CDbDialect::ColumnType(DbColumnType eType) const
{
    // SQLite has one integer storage class of up to 64 bits, so three of the column types share
    // INTEGER and cannot be told apart from the declared type later. On the other side, citext
    // comes from a PostgreSQL extension that must be installed in the database before such a
    // column is created.
    const bool bLite = m_eKind == DbDialectKind::SQLite;
    switch (eType) {
    case DbColumnType::Int: return CString(bLite ? u"INTEGER" : u"integer");
    case DbColumnType::BigInt: return CString(bLite ? u"INTEGER" : u"bigint");
    case DbColumnType::Bit: return CString(bLite ? u"INTEGER" : u"smallint");
    case DbColumnType::Double: return CString(bLite ? u"REAL" : u"double precision");
    case DbColumnType::Text: return CString(bLite ? u"TEXT" : u"text");
    case DbColumnType::TextNoCase: return CString(bLite ? u"TEXT COLLATE NOCASE" : u"citext");
    // SQLite: TEXT affinity (the name holds "TEXT", not "INT"), and "DATE" marks the column for the reader.
    case DbColumnType::DateTime: return CString(bLite ? u"DATETIME TEXT" : u"timestamp(3)");
    case DbColumnType::Blob: return CString(bLite ? u"BLOB" : u"bytea");
    }
    // Reached only by a value outside the enumeration; the empty type then ends up in the caller's
    // statement.
    return CString();
}

CString CDbDialect::TypedParameter(DbColumnType eType) const
{
    // SQLite keeps the value as bound; a cast would give a date-time text numeric affinity.
    if (m_eKind == DbDialectKind::SQLite) return CString(u"?");
    // A DateTime parameter becomes CAST(? AS timestamp(3)). It is still one marker, so the binding
    // order is the same in both dialects.
    return CString(u"CAST(? AS ") + ColumnType(eType) + u")";
}

CString CDbDialect::IdentityColumn(const CString& strName) const
{
    // AUTOINCREMENT keeps ids from being reused after a delete, as identity columns never are.
    if (m_eKind == DbDialectKind::SQLite) return QuoteIdentifier(strName) + u" INTEGER PRIMARY KEY AUTOINCREMENT";
    // BY DEFAULT lets a statement insert explicit ids, which ALWAYS would refuse. Such ids do not
    // move the counter, so RaiseIdentity has to follow them.
    return QuoteIdentifier(strName) + u" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
}

CString CDbDialect::DropTableIfExists(const CString& strTable) const
{
    return CString(u"DROP TABLE IF EXISTS ") + QuoteIdentifier(strTable);
}

std::vector<CString> CDbDialect::RaiseIdentity(const CString& strTable, const CString& strColumn, int64_t nMinimum) const
{
    CString strMinimum;
    strMinimum.Format(u"%lld", static_cast<long long>(nMinimum));
    if (m_eKind == DbDialectKind::SQLite) {
        // AUTOINCREMENT numbers after the largest seq of sqlite_sequence, which holds a row per table once
        // the table had a row.
        const CString strName = SqlLiteral(strTable);
        // The first statement raises an existing lower counter, the second adds the row for a
        // table that has none yet. With a minimum of 1000, a seq of 40 becomes 1000 and the next
        // id is 1001, while a seq of 2000 stays. NOT EXISTS does the check because sqlite_sequence
        // has no unique key that ON CONFLICT could use.
        return {CString(u"UPDATE sqlite_sequence SET seq = ") + strMinimum + u" WHERE name = " + strName + u" AND seq < " + strMinimum,
                CString(u"INSERT INTO sqlite_sequence (name, seq) SELECT ") + strName + u", " + strMinimum +
                    u" WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " + strName + u")"};
    }
    // pg_get_serial_sequence reads its first argument as an identifier and folds it to lower case
    // unless it is quoted, but takes the second literally. Hence the table is quoted as an
    // identifier inside the literal and the column is not: '"Orders"', 'Id'.
    const CString strSequence = CString(u"pg_get_serial_sequence(") + SqlLiteral(QuoteIdentifier(strTable)) + u", " + SqlLiteral(strColumn) + u")";
    // setval marks the given value as used, so the next id is one higher. The last value is NULL
    // before the first use, which COALESCE turns into 0. When the counter is already high enough
    // the WHERE yields no row and setval is not called, so the counter cannot go backwards.
    return {CString(u"SELECT setval(") + strSequence + u", " + strMinimum + u") WHERE COALESCE(pg_sequence_last_value(" + strSequence +
            u"::regclass), 0) < " + strMinimum};
}

CString CDbDialect::CurrentIdentityQuery(const CString& strTable, const CString& strColumn) const
{
    if (m_eKind == DbDialectKind::SQLite) return CString(u"SELECT seq FROM sqlite_sequence WHERE name = ") + SqlLiteral(strTable);
    return CString(u"SELECT pg_sequence_last_value(pg_get_serial_sequence(") + SqlLiteral(QuoteIdentifier(strTable)) + u", " +
           SqlLiteral(strColumn) + u")::regclass)";
}

// Parameters are bound keys first, then the other columns. Table t with key id and column name
// gives INSERT INTO "t" ("id", "name") VALUES (?, ?) ON CONFLICT ("id") DO UPDATE SET "name" =
// excluded."name". A column must not stand in both lists, or the INSERT would name it twice.
CString CDbDialect::Upsert(const CString& strTable, const std::vector<CString>& keys,
                           const std::vector<CString>& columns) const
{
    // Both dialects accept the same text; excluded."col" names the row that was refused.
    std::vector<CString> quoted, marks, quotedKeys, sets;
    for (const CString& k : keys) {
        quoted.push_back(QuoteIdentifier(k));
        quotedKeys.push_back(QuoteIdentifier(k));
        marks.emplace_back(u"?");
    }
    for (const CString& c : columns) {
        const CString q = QuoteIdentifier(c);
        quoted.push_back(q);
        marks.emplace_back(u"?");
        sets.push_back(q + u" = excluded." + q);
    }
    CString out = CString(u"INSERT INTO ") + QuoteIdentifier(strTable) + u" (" + Join(quoted, u", ") + u") VALUES (" +
                  Join(marks, u", ") + u") ON CONFLICT (" + Join(quotedKeys, u", ") + u") DO ";
    // With key columns alone there is nothing to update, and an empty SET list would be a syntax
    // error; an existing row is then left as it is.
    out += sets.empty() ? CString(u"NOTHING") : CString(u"UPDATE SET ") + Join(sets, u", ");
    return out;
}

// Returns the unit as a quoted lower-case literal and leaves abbreviations unexpanded: DD becomes
// 'dd', so the helper functions in the database must know the short forms too.
CString CDbDialect::ValidateUnit(const CString& strUnit) const
{
    static const char16_t* const s_units[] = {u"year", u"yy", u"yyyy", u"quarter", u"qq", u"q", u"month", u"mm",
                                              u"m", u"dayofyear", u"dy", u"y", u"day", u"dd", u"d", u"week", u"wk",
                                              u"ww", u"hour", u"hh", u"minute", u"mi", u"n", u"second", u"ss", u"s",
                                              u"millisecond", u"ms"};
    std::u16string lower = strUnit.str();
    // Folds ASCII letters only, which keeps the result independent of the locale.
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
    for (const char16_t* psz : s_units)
        if (lower == psz) return CString(u"'") + CString(std::move(lower)) + u"'";
    // ThrowDbRefused has to leave by exception: no return value follows it.
    ThrowDbRefused(u"22023", CString(u"Unknown date part \"") + strUnit + u"\"");
}

CString CDbDialect::TruncateToInt(const CString& strNumberSql) const
{
    if (m_eKind == DbDialectKind::SQLite) return CString(u"CAST(") + strNumberSql + u" AS INTEGER)";
    // TRUNC turns 2.7 into 2 and -2.7 into -2 before the cast, which alone would give 3 and -3.
    // INTEGER has 32 bits here, so a larger result is an error in PostgreSQL while SQLite accepts
    // up to 64 bits.
    return CString(u"CAST(TRUNC(") + strNumberSql + u") AS INTEGER)";
}

// Number and date are SQL expressions, not values. Unit Day, number 7 and date "due" give
// qel_dateadd('day', 7, "due"); an unknown unit throws before any text is returned. The qel_
// functions must exist on the connection that runs the statement.
CString CDbDialect::DateAdd(const CString& strUnit, const CString& strNumberSql, const CString& strDateSql) const
{
    return CString(u"qel_dateadd(") + ValidateUnit(strUnit) + u", " + strNumberSql + u", " + strDateSql + u")";
}

CString CDbDialect::DateDiff(const CString& strUnit, const CString& strStartSql, const CString& strEndSql) const
{
    return CString(u"qel_datediff(") + ValidateUnit(strUnit) + u", " + strStartSql + u", " + strEndSql + u")";
}

CString CDbDialect::UtcNow() const { return CString(u"qel_utcnow()"); }

CString CDbDialect::RebuildIndex(const CString& strIndex) const
{
    // PostgreSQL wants the kind of object after REINDEX, while SQLite takes the bare name.
    return (m_eKind == DbDialectKind::SQLite ? CString(u"REINDEX ") : CString(u"REINDEX INDEX ")) + QuoteIdentifier(strIndex);
}

// Masking also clears the sign, so the SQLite numerator runs from 0 to 2^53 - 1 and the quotient
// stays below 1. The divisor needs its ".0": an integer division would give 0 each time.
CString CDbDialect::RandomFraction() const
{
    // SQLite's random() is a 64-bit integer: its low 53 bits over 2^53 fill a double's precision.
    if (m_eKind == DbDialectKind::SQLite) return CString(u"((random() & 9007199254740991) / 9007199254740992.0)");
    return CString(u"random()");
}

CString CDbDialect::TableExistsQuery() const
{
    // SQLite treats table names without regard to case, hence NOCASE here; the PostgreSQL query
    // needs the name exactly as stored.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    return CString(u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?");
}

CString CDbDialect::ColumnsQuery() const
{
    if (m_eKind == DbDialectKind::SQLite) return CString(u"SELECT name FROM pragma_table_info(?) ORDER BY cid");
    return CString(u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                   u"AND table_name = ? ORDER BY ordinal_position");
}

CString CDbDialect::PrimaryKeyQuery() const
{
    // pk is 0 for a column outside the key and otherwise its position in the key, counted from 1,
    // so the order can differ from the table's column order.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    // PostgreSQL keeps constraint names unique per table, not per schema, so the join compares the
    // table name as well.
    return CString(u"SELECT k.column_name FROM information_schema.table_constraints c "
                   u"JOIN information_schema.key_column_usage k ON k.constraint_schema = c.constraint_schema "
                   u"AND k.constraint_name = c.constraint_name AND k.table_name = c.table_name "
                   u"WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_schema = current_schema() "
                   u"AND c.table_name = ? ORDER BY k.ordinal_position");
}

CString CDbDialect::TablesQuery() const
{
    // An underscore is a wildcard in LIKE, so it is escaped; the filter then removes SQLite's
    // internal tables, such as sqlite_sequence, but keeps a table called sqlitex.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       u"ORDER BY name");
    return CString(u"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                   u"AND table_type = 'BASE TABLE' ORDER BY table_name");
}

CString CDbDialect::ColumnDetailsQuery() const
{
    // A key column is reported as not nullable even without a NOT NULL of its own. "notnull" is
    // quoted because it is also an SQLite keyword.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT name, type, CASE WHEN \"notnull\" = 0 AND pk = 0 THEN 1 ELSE 0 END "
                       u"FROM pragma_table_info(?) ORDER BY cid");
    // System columns have negative numbers, and dropped columns stay in pg_attribute with a mark,
    // so both are filtered out. The cast gives the parameter a definite type.
    return CString(u"SELECT a.attname, format_type(a.atttypid, a.atttypmod), CASE WHEN a.attnotnull THEN 0 ELSE 1 END "
                   u"FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                   u"WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) AND c.relname = CAST(? AS text) "
                   u"AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
}

CString CDbDialect::IndexesQuery() const
{
    // Gives one row for each index column, so an index over two columns takes two rows that repeat
    // its name and flags.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT il.name, CASE WHEN il.origin = 'pk' THEN 1 ELSE 0 END, il.\"unique\", ii.name "
                       u"FROM pragma_index_list(?) AS il JOIN pragma_index_info(il.name) AS ii "
                       u"ORDER BY il.name, ii.seqno");
    // WITH ORDINALITY numbers the key columns so that they can be sorted by position in the index.
    // An expression in the index has column number 0, matches no attribute and gives no row.
    return CString(u"SELECT ic.relname, CASE WHEN i.indisprimary THEN 1 ELSE 0 END, CASE WHEN i.indisunique THEN 1 ELSE 0 END, "
                   u"a.attname FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid "
                   u"JOIN pg_class tc ON tc.oid = i.indrelid "
                   u"CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
                   u"JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                   u"WHERE tc.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) AND tc.relname = CAST(? AS text) "
                   u"ORDER BY ic.relname, k.n");
}

CString CDbDialect::AllColumnDetailsQuery() const
{
    // SQLite numbers rows without reuse only through a sole INTEGER key declared AUTOINCREMENT.
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT m.name, p.name, p.type, CASE WHEN p.\"notnull\" = 0 AND p.pk = 0 THEN 1 ELSE 0 END, p.dflt_value, "
                       u"CASE WHEN p.pk = 1 AND upper(p.type) = 'INTEGER' AND m.sql LIKE '%AUTOINCREMENT%' "
                       u"AND (SELECT count(*) FROM pragma_table_info(m.name) AS k WHERE k.pk > 0) = 1 THEN 1 ELSE 0 END "
                       u"FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
                       u"WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, p.cid");
    // The identity flag covers both identity columns and columns whose default draws from a
    // sequence through nextval, as serial columns do. The LEFT JOIN keeps columns that have no
    // default.
    return CString(u"SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), CASE WHEN a.attnotnull THEN 0 ELSE 1 END, "
                   u"pg_get_expr(d.adbin, d.adrelid), "
                   u"CASE WHEN a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN 1 ELSE 0 END "
                   u"FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                   u"LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                   u"WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                   u"AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum");
}

// A table without a primary key contributes no row, so a reader has to take its absence as "no
// key".
CString CDbDialect::AllPrimaryKeysQuery() const
{
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT m.name, p.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
                       u"WHERE m.type = 'table' AND p.pk > 0 ORDER BY m.name, p.pk");
    return CString(u"SELECT tc.relname, a.attname FROM pg_index i JOIN pg_class tc ON tc.oid = i.indrelid "
                   u"CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
                   u"JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                   u"WHERE i.indisprimary AND tc.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                   u"ORDER BY tc.relname, k.n");
}

// In SQLite a table keyed by INTEGER PRIMARY KEY gives no row although it has a key, because the
// row id serves as that key and no index exists for it.
CString CDbDialect::PrimaryKeyConstraintQuery() const
{
    // SQLite names no key constraint; the index that holds a key other than the row id stands for it.
    if (m_eKind == DbDialectKind::SQLite) return CString(u"SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'");
    return CString(u"SELECT constraint_name FROM information_schema.table_constraints WHERE table_schema = current_schema() "
                   u"AND table_name = ? AND constraint_type = 'PRIMARY KEY'");
}

CString CDbDialect::TriggerQuery() const
{
    if (m_eKind == DbDialectKind::SQLite)
        return CString(u"SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    // A PostgreSQL trigger only names its function, so the function's source is appended to make
    // the work visible. tgisinternal filters out the triggers that the server creates for
    // constraints such as foreign keys.
    return CString(u"SELECT c.relname, pg_get_triggerdef(t.oid) || ' ' || p.prosrc FROM pg_trigger t "
                   u"JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_proc p ON p.oid = t.tgfoid WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) AND NOT t.tgisinternal "
                   u"AND t.tgname = CAST(? AS text)");
}

CString CDbDialect::ViewExistsQuery() const
{
    if (m_eKind == DbDialectKind::SQLite) return CString(u"SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?");
    return CString(u"SELECT 1 FROM information_schema.views WHERE table_schema = current_schema() AND table_name = ?");
}

std::vector<CString> CDbDialect::AlterColumn(const CString& strTable, const CString& strColumn, const CString& strType,
                                             bool bNullable) const
{
    if (m_eKind == DbDialectKind::SQLite) ThrowDbRefused(u"0A000", CString(u"SQLite cannot alter a column in place"));
    const CString strCol = QuoteIdentifier(strColumn);
    // Both changes stand in one ALTER TABLE, so they succeed or fail together. USING spells out
    // the cast, without which PostgreSQL refuses conversions it does not do by assignment, such as
    // text to integer. SET NOT NULL fails when the column holds a NULL.
    return {CString(u"ALTER TABLE ") + QuoteIdentifier(strTable) + u" ALTER COLUMN " + strCol + u" TYPE " + strType +
            u" USING " + strCol + u"::" + strType + u", ALTER COLUMN " + strCol +
            (bNullable ? CString(u" DROP NOT NULL") : CString(u" SET NOT NULL"))};
}

CString CDbDialect::TriggerEvent(bool bInsert, const std::vector<CString>& updateColumns) const
{
    // The column list has no meaning for an insert and is ignored.
    if (bInsert) return CString(u"INSERT");
    std::vector<CString> cols;
    for (const CString& c : updateColumns) cols.push_back(QuoteIdentifier(c));
    return cols.empty() ? CString(u"UPDATE") : CString(u"UPDATE OF ") + Join(cols, u", ");
}

// The body comes without its final semicolon, which is added here. In PostgreSQL the function is
// called after the trigger with "_fn" added, and those three bytes count toward the limit, so
// trigger names over 60 bytes are refused.
std::vector<CString> CDbDialect::CreateAfterRowTrigger(const CString& strName, const CString& strTable, bool bInsert,
                                                       const std::vector<CString>& updateColumns,
                                                       const CString& strBody) const
{
    const CString strTrigger = QuoteIdentifier(strName);
    const CString strOn = QuoteIdentifier(strTable);
    const CString strEvent = TriggerEvent(bInsert, updateColumns);
    if (m_eKind == DbDialectKind::SQLite) {
        return {CString(u"CREATE TRIGGER ") + strTrigger + u" AFTER " + strEvent + u" ON " + strOn +
                u" FOR EACH ROW BEGIN " + strBody + u"; END"};
    }
    // A trigger function per trigger, named after it; the body never holds "$qel$".
    const CString strFunction = QuoteIdentifier(strName + u"_fn");
    // The function must exist before the trigger that names it, so the order of the two statements
    // matters. Dollar quoting lets the body keep its single quotes undoubled. The result of an
    // AFTER row trigger is ignored, so NULL will do.
    return {CString(u"CREATE OR REPLACE FUNCTION ") + strFunction +
                u"() RETURNS trigger LANGUAGE plpgsql AS $qel$ BEGIN " + strBody + u"; RETURN NULL; END $qel$",
            CString(u"CREATE TRIGGER ") + strTrigger + u" AFTER " + strEvent + u" ON " + strOn +
                u" FOR EACH ROW EXECUTE FUNCTION " + strFunction + u"()"};
}

std::vector<CString> CDbDialect::DropTrigger(const CString& strName, const CString& strTable) const
{
    if (m_eKind == DbDialectKind::SQLite) return {CString(u"DROP TRIGGER IF EXISTS ") + QuoteIdentifier(strName)};
    // The trigger goes first, because PostgreSQL does not drop a function that a trigger still
    // depends on. The function name must be formed as in the two Create methods.
    return {CString(u"DROP TRIGGER IF EXISTS ") + QuoteIdentifier(strName) + u" ON " + QuoteIdentifier(strTable),
            CString(u"DROP FUNCTION IF EXISTS ") + QuoteIdentifier(strName + u"_fn") + u"()"};
}

// The SQLite form needs at least one assignment, since WHEN and SET would otherwise be empty.
// There the key column must also identify a single row, or the UPDATE would reach other rows with
// the same key value.
std::vector<CString> CDbDialect::CreateComputeRowTrigger(const CString& strName, const CString& strTable, bool bInsert,
                                                         const std::vector<CString>& updateColumns,
                                                         const std::vector<SRowAssignment>& assignments,
                                                         const CString& strKeyColumn) const
{
    const CString strTrigger = QuoteIdentifier(strName);
    const CString strOn = QuoteIdentifier(strTable);
    const CString strEvent = TriggerEvent(bInsert, updateColumns);
    if (m_eKind == DbDialectKind::SQLite) {
        // Filled in step: sets holds what the UPDATE writes, differs the tests that decide whether
        // it runs at all.
        std::vector<CString> sets, differs;
        for (const SRowAssignment& a : assignments) {
            const CString strCol = QuoteIdentifier(a.strColumn);
            const CString strDiffers = CString(u"NEW.") + strCol + u" IS DISTINCT FROM (" + a.strExpression + u")";
            if (a.strCondition.IsEmpty()) {
                sets.push_back(strCol + u" = " + a.strExpression);
                differs.push_back(strDiffers);
            } else {
                // One UPDATE serves all assignments, so a column whose condition fails is written
                // back with its own value.
                sets.push_back(strCol + u" = CASE WHEN " + a.strCondition + u" THEN " + a.strExpression + u" ELSE " +
                               strCol + u" END");
                // A difference counts only where the condition holds; otherwise the trigger would
                // run for a column it then leaves unchanged. AND binds tighter than OR, so these
                // terms can be joined without outer parentheses.
                differs.push_back(CString(u"(") + a.strCondition + u") AND " + strDiffers);
            }
        }
        const CString strKey = QuoteIdentifier(strKeyColumn);
        // With total computed as 2 * 3, a new row whose total is NULL differs from 6 and is
        // updated; if that update fires the trigger again, 6 meets 6 and it stops. IS DISTINCT
        // FROM treats two NULLs as equal, where <> would give NULL.
        return {CString(u"CREATE TRIGGER ") + strTrigger + u" AFTER " + strEvent + u" ON " + strOn +
                u" FOR EACH ROW WHEN " + Join(differs, u" OR ") + u" BEGIN UPDATE " + strOn + u" SET " +
                Join(sets, u", ") + u" WHERE " + strKey + u" = NEW." + strKey + u"; END"};
    }
    CString strBody;
    // The assignments run in list order on the same NEW record, so a later expression sees the
    // values set by earlier ones. Each piece ends in a semicolon, which lets RETURN follow
    // directly.
    for (const SRowAssignment& a : assignments) {
        const CString strSet = CString(u"NEW.") + QuoteIdentifier(a.strColumn) + u" := " + a.strExpression + u"; ";
        strBody += a.strCondition.IsEmpty() ? strSet : CString(u"IF ") + a.strCondition + u" THEN " + strSet + u"END IF; ";
    }
    const CString strFunction = QuoteIdentifier(strName + u"_fn");
    // A BEFORE trigger stores the row it returns, so RETURN NEW carries the computed values into
    // the table; returning NULL would skip the write. No second UPDATE is needed, and the key
    // column is not used here.
    return {CString(u"CREATE OR REPLACE FUNCTION ") + strFunction + u"() RETURNS trigger LANGUAGE plpgsql AS $qel$ BEGIN " +
                strBody + u"RETURN NEW; END $qel$",
            CString(u"CREATE TRIGGER ") + strTrigger + u" BEFORE " + strEvent + u" ON " + strOn +
                u" FOR EACH ROW EXECUTE FUNCTION " + strFunction + u"()"};
}
