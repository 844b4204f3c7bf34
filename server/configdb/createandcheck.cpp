#include "server/configdb/createandcheck.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "db/dbconnection.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "server/app/qelmessages.h"
#include "server/app/splashwindow.h"
#include "server/configdb/configschema.h"
#include "server/configdb/qeldbodbc.h"

namespace {

std::u16string Lower(const CString& str)
{
    std::u16string s = str.str();
    for (char16_t& ch : s)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
    return s;
}

bool SameName(const CString& a, const CString& b) { return Lower(a) == Lower(b); }

bool IsNowDefault(const char16_t* pszDefault)
{
    const CString str(pszDefault);
    return SameName(str, CString(u"getdate()")) || SameName(str, CString(u"getutcdate()"));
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

void CConfigDbCreateAndCheck::Report(const CString& strLine, bool bWarning)
{
    m_report.push_back(strLine);
    if (CAppLog* pLog = GetAppLog()) {
        if (bWarning)
            pLog->LogWarning(u"%s", strLine);
        else
            pLog->LogInfo(u"%s", strLine);
    }
}

bool CConfigDbCreateAndCheck::Exec(const CString& strSql)
{
    try {
        m_pConn->Execute(strSql);
        ++m_nChanges;
        return true;
    } catch (const CDBException& e) {
        m_db.LogDbException(e, CString(kScriptName));
    }
    return false;
}

bool CConfigDbCreateAndCheck::Run()
{
    if (!m_db.CheckConnection()) return false;
    try {
        m_pConn = &m_db.GetDatabase().GetConnection();
        m_pDialect = &m_pConn->GetDialect();
        m_bSQLite = m_pDialect->GetKind() == DbDialectKind::SQLite;
        m_existingTables.clear();
        m_created.clear();
        auto pTables = m_pConn->Prepare(m_pDialect->TablesQuery());
        pTables->Execute();
        while (pTables->Fetch()) {
            const CString strName = pTables->GetText(0);
            m_existingTables[Lower(strName)] = strName;
        }
        m_existingColumns.clear();
        m_existingKeys.clear();
        auto pColumns = m_pConn->Prepare(m_pDialect->AllColumnDetailsQuery());
        pColumns->Execute();
        while (pColumns->Fetch()) {
            CExistingColumn c;
            c.m_strName = pColumns->GetText(1);
            c.m_strType = pColumns->GetText(2);
            c.m_bNullable = pColumns->GetInt(3) != 0;
            m_existingColumns[Lower(pColumns->GetText(0))].push_back(std::move(c));
        }
        auto pKeys = m_pConn->Prepare(m_pDialect->AllPrimaryKeysQuery());
        pKeys->Execute();
        while (pKeys->Fetch()) m_existingKeys[Lower(pKeys->GetText(0))].push_back(pKeys->GetText(1));

        std::vector<CTableDecl> tables;
        for (const CConfigColumnDecl& decl : GetConfigColumnDecls()) {
            if (tables.empty() || tables.back().m_strName != decl.m_pszTable) tables.push_back({CString(decl.m_pszTable), {}});
            tables.back().m_columns.push_back(&decl);
        }
        for (const CTableDecl& table : tables) CheckTable(table);
        AddDefaultRows();
        CheckIndexes();
        ConvertSettings();
    } catch (const CDBException& e) {
        m_db.LogDbException(e, CString(kScriptName));
    }
    Report(CString(u"****************************************"));
    Report(CString(u"*          Qel tables checked          *"));
    Report(CString(u"****************************************"));
    return true;
}

// Columns and keys

CString CConfigDbCreateAndCheck::ColumnTypeOf(const CConfigColumnDecl& decl) const
{
    const std::u16string type = Lower(CString(decl.m_pszType));
    DbColumnType eType = DbColumnType::TextNoCase;
    if (type == u"int" || type == u"smallint" || type == u"tinyint") eType = DbColumnType::Int;
    else if (type == u"bigint") eType = DbColumnType::BigInt;
    else if (type == u"bit") eType = DbColumnType::Bit;
    else if (type == u"float" || type == u"real") eType = DbColumnType::Double;
    else if (type == u"datetime" || type == u"date" || type == u"time") eType = DbColumnType::DateTime;
    else if (type == u"varbinary" || type == u"binary" || type == u"image") eType = DbColumnType::Blob;
    return m_pDialect->ColumnType(eType);
}

// A number as a binary value, as the original converts it: four bytes, most significant first.
CString CConfigDbCreateAndCheck::BinaryLiteral(const char16_t* pszNumber) const
{
    const uint32_t n = static_cast<uint32_t>(std::stol(CString(pszNumber).ToUtf8()));
    char szHex[9];
    std::snprintf(szHex, sizeof(szHex), "%08x", n);
    const CString strHex = CString::FromUtf8(szHex);
    if (m_bSQLite) return CString(u"X'") + strHex + u"'";
    return CString(u"'\\x") + strHex + u"'::bytea";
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
    if (decl.m_pszDefault && *decl.m_pszDefault) {
        // The stamps of the original default to the server's clock; both dialects keep UTC.
        if (IsNowDefault(decl.m_pszDefault))
            strDef += CString(u" DEFAULT (") + m_pDialect->UtcNow() + u")";
        else if (ColumnTypeOf(decl) == m_pDialect->ColumnType(DbColumnType::Blob) && decl.m_pszDefault[0] != u'\'')
            strDef += CString(u" DEFAULT ") + BinaryLiteral(decl.m_pszDefault);
        else
            strDef += CString(u" DEFAULT ") + decl.m_pszDefault;
    }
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

CString CConfigDbCreateAndCheck::KeyText(const std::vector<CString>& columns)
{
    CString out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += u",";
        out += CString(u"[") + columns[i] + u"]";
    }
    return out;
}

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
    if (!bSoleKey && !key.empty()) {
        CString strCols;
        for (const CString& k : key) strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(k);
        strBody += CString(u", CONSTRAINT ") + Q(CString(u"PK_") + table.m_strName) + u" PRIMARY KEY (" + strCols + u")";
    }
    return strBody;
}

void CConfigDbCreateAndCheck::CreateTable(const CTableDecl& table)
{
    const bool bOk = Exec(CString(u"CREATE TABLE ") + Q(table.m_strName) + u" (" + TableBody(table) + u")");
    Report(CString(u"ADDED: Table ") + table.m_strName + u" created.");
    for (const CConfigColumnDecl* p : table.m_columns)
        Report(CString(u"ADDED: Column ") + p->m_pszColumn + u" created in table " + table.m_strName + u".");
    // The declared key of several columns that holds the identity: a unique index of the key's name.
    const std::vector<CString> declared = DeclaredKey(table);
    if (bOk && declared.size() > 1 && PhysicalKey(table) != declared) {
        CString strCols;
        for (const CString& k : declared) strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(k);
        Exec(CString(u"CREATE UNIQUE INDEX ") + Q(CString(u"PK_") + table.m_strName) + u" ON " + Q(table.m_strName) + u" (" +
             strCols + u")");
    }
    if (bOk) {
        m_existingTables[Lower(table.m_strName)] = table.m_strName;
        m_created[Lower(table.m_strName)] = true;
    }
}

std::vector<CConfigDbCreateAndCheck::CExistingColumn> CConfigDbCreateAndCheck::ReadColumns(const CString& strTable)
{
    std::vector<CExistingColumn> out;
    auto pStmt = m_pConn->Prepare(m_pDialect->ColumnDetailsQuery());
    pStmt->BindText(0, strTable.view());
    pStmt->Execute();
    while (pStmt->Fetch()) {
        CExistingColumn c;
        c.m_strName = pStmt->GetText(0);
        c.m_strType = pStmt->GetText(1);
        c.m_bNullable = pStmt->GetInt(2) != 0;
        out.push_back(std::move(c));
    }
    return out;
}

void CConfigDbCreateAndCheck::ReportColumnCheck(const CTableDecl& table, const CConfigColumnDecl& decl,
                                                const CExistingColumn& existing)
{
    std::vector<CString> problems;
    // The type family: the first word of the dialect's type for the declaration.
    CString strExpected = ColumnTypeOf(decl);
    const int nBlank = strExpected.Find(u' ');
    if (nBlank > 0) strExpected = strExpected.Left(nBlank);
    const bool bIdentity = decl.m_nIdentity > 0;
    if (Lower(existing.m_strType).rfind(Lower(strExpected), 0) != 0)
        problems.push_back(CString(u"\t\tColumn type:    ") + existing.m_strType + u"     (Should be: " + decl.m_pszType + u" )");
    // A key column is never NULL, whatever its declaration says.
    const bool bDeclaredNullable = decl.m_nNullAllowed > 0 && decl.m_nPrimaryKey == 0 && !bIdentity;
    const bool bNullable = existing.m_bNullable;
    if (bDeclaredNullable != bNullable && !(decl.m_nPrimaryKey != 0 && !bNullable))
        problems.push_back(CString(u"\t\tNulls allowed:  ") + (bNullable ? u"1" : u"0") + u"     (Should be: " +
                           (bDeclaredNullable ? u"1" : u"0") + u" )");
    if (problems.empty()) return;
    Report(kRule, true);
    Report(CString(u"TO CHECK: Column ") + decl.m_pszColumn + u" from table " + table.m_strName, true);
    Report(CString(u"  Problems: "), true);
    for (const CString& line : problems) Report(line, true);
    Report(kRule, true);
}

void CConfigDbCreateAndCheck::CheckTable(const CTableDecl& table)
{
    const auto it = m_existingTables.find(Lower(table.m_strName));
    if (it == m_existingTables.end()) return CreateTable(table);
    m_created[Lower(table.m_strName)] = false;
    const CString strActual = it->second;

    const std::vector<CExistingColumn> existing = m_existingColumns[Lower(strActual)];
    std::vector<CString> added;
    bool bRebuild = false;
    for (const CConfigColumnDecl* p : table.m_columns) {
        const CString strColumn(p->m_pszColumn);
        const auto found = std::find_if(existing.begin(), existing.end(),
                                        [&](const CExistingColumn& c) { return SameName(c.m_strName, strColumn); });
        if (found != existing.end()) {
            ReportColumnCheck(table, *p, *found);
            continue;
        }
        added.push_back(strColumn);
        if (!IsAddableColumn(*p)) {
            bRebuild = true;
            continue;
        }
        Exec(CString(u"ALTER TABLE ") + Q(strActual) + u" ADD COLUMN " + ColumnDefinition(*p, false));
        Report(CString(u"ADDED: Column ") + strColumn + u" created in table " + table.m_strName + u".");
    }

    const std::vector<CString> expected = PhysicalKey(table);
    // Columns added just now can change the key only in PostgreSQL, where the key pass follows anyway.
    const std::vector<CString> current = m_existingKeys[Lower(strActual)];
    bool bKeyChanged = current.size() != expected.size();
    for (size_t i = 0; !bKeyChanged && i < current.size(); ++i) bKeyChanged = !SameName(current[i], expected[i]);

    if (m_bSQLite && (bRebuild || bKeyChanged)) {
        // SQLite neither adds such a column nor changes a key in place: the table is copied into a new one.
        const std::vector<CExistingColumn> now = ReadColumns(strActual);
        std::vector<CString> pending;
        for (const CString& c : added)
            if (std::none_of(now.begin(), now.end(), [&](const CExistingColumn& e) { return SameName(e.m_strName, c); }))
                pending.push_back(c);
        return RebuildSQLiteTable(table, strActual, now, pending, bKeyChanged);
    }
    if (!bKeyChanged || expected.empty()) return;

    const CString strKey = KeyText(DeclaredKey(table));
    auto pName = m_pConn->Prepare(CString(u"SELECT constraint_name FROM information_schema.table_constraints WHERE "
                                          u"table_schema = current_schema() AND table_name = ? AND constraint_type = 'PRIMARY KEY'"));
    pName->BindText(0, strActual.view());
    pName->Execute();
    if (pName->Fetch()) {
        const CString strDrop = CString(u"ALTER TABLE ") + Q(strActual) + u" DROP CONSTRAINT " + Q(pName->GetText(0));
        Report(strDrop);
        Exec(strDrop);
    }
    CString strCols;
    for (const CString& k : expected) strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(k);
    if (Exec(CString(u"ALTER TABLE ") + Q(strActual) + u" ADD CONSTRAINT " + Q(CString(u"PK_") + table.m_strName) +
             u" PRIMARY KEY (" + strCols + u")")) {
        Report(CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " + strKey + u".");
    } else {
        Report(kRule, true);
        Report(CString(u"TO CHECK: Check primary key for table ") + table.m_strName + u".", true);
        Report(CString(u"  Expected values are: "), true);
        Report(CString(u" \t\tConstraint primary key on ") + strKey + u".", true);
    }
}

void CConfigDbCreateAndCheck::RebuildSQLiteTable(const CTableDecl& table, const CString& strActual,
                                                 const std::vector<CExistingColumn>& existing,
                                                 const std::vector<CString>& added, bool bKeyChanged)
{
    const CString strNew = strActual + u"_qel_rebuild";
    CString strBody = TableBody(table);
    std::vector<CString> common;
    for (const CExistingColumn& c : existing) {
        const bool bDeclared = std::any_of(table.m_columns.begin(), table.m_columns.end(),
                                           [&](auto* p) { return SameName(CString(p->m_pszColumn), c.m_strName); });
        common.push_back(c.m_strName);
        // Columns of older layouts stay, as they are.
        if (!bDeclared) strBody += CString(u", ") + Q(c.m_strName) + (c.m_strType.IsEmpty() ? CString() : CString(u" ") + c.m_strType);
    }
    CString strCols;
    for (const CString& c : common) strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(c);
    try {
        m_pConn->BeginTrans();
        m_pConn->Execute(CString(u"DROP TABLE IF EXISTS ") + Q(strNew));
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(strNew) + u" (" + strBody + u")");
        m_pConn->Execute(CString(u"INSERT INTO ") + Q(strNew) + u" (" + strCols + u") SELECT " + strCols + u" FROM " + Q(strActual));
        m_pConn->Execute(CString(u"DROP TABLE ") + Q(strActual));
        m_pConn->Execute(CString(u"ALTER TABLE ") + Q(strNew) + u" RENAME TO " + Q(strActual));
        m_pConn->CommitTrans();
        ++m_nChanges;
    } catch (const CDBException& e) {
        if (m_pConn->InTransaction()) m_pConn->Rollback();
        m_db.LogDbException(e, CString(kScriptName));
        return;
    }
    for (const CString& c : added) Report(CString(u"ADDED: Column ") + c + u" created in table " + table.m_strName + u".");
    if (bKeyChanged)
        Report(CString(u"ADDED: primary key constraint created for table ") + table.m_strName + u": " +
               KeyText(DeclaredKey(table)) + u".");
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
        CString strCols, strMarks;
        for (const CString& f : fields) {
            strCols += (strCols.IsEmpty() ? CString() : CString(u", ")) + Q(f);
            strMarks += strMarks.IsEmpty() ? CString(u"?") : CString(u", ?");
        }
        try {
            auto pStmt = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(CString(data.m_pszTable)) + u" (" + strCols + u") VALUES (" +
                                          strMarks + u")");
            for (size_t i = 0; i < values.size(); ++i) pStmt->Bind(static_cast<int>(i), values[i]);
            pStmt->Execute();
            ++m_nChanges;
        } catch (const CDBException& e) {
            m_db.LogDbException(e, CString(kScriptName));
        }
        Report(CString(u"ADDED DATA: Default data with ID ") + IntText(data.m_nDataId) + u" in table " + data.m_pszTable + u".");
    }
}

void CConfigDbCreateAndCheck::CheckIndexes()
{
    const auto decls = GetConfigIndexDecls();
    for (size_t i = 0; i < decls.size();) {
        const CString strTable(decls[i].m_pszTable);
        const CString strIndex(decls[i].m_pszIndex);
        bool bUnique = false;
        std::vector<CString> columns;
        CString strColumnList;
        size_t j = i;
        for (; j < decls.size() && strTable == decls[j].m_pszTable && strIndex == decls[j].m_pszIndex; ++j) {
            if (!decls[j].m_pszColumn) {
                bUnique = decls[j].m_nProperty == 1 || decls[j].m_nProperty == 3;
                continue;
            }
            // The declared spelling of the column, which the catalogue of a case-sensitive dialect needs.
            CString strColumn(decls[j].m_pszColumn);
            for (const CConfigColumnDecl& c : GetConfigColumnDecls())
                if (SameName(CString(c.m_pszTable), strTable) && SameName(CString(c.m_pszColumn), strColumn))
                    strColumn = c.m_pszColumn;
            columns.push_back(strColumn);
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
        auto pStmt = m_pConn->Prepare(m_pDialect->IndexesQuery());
        pStmt->BindText(0, table->second.view());
        pStmt->Execute();
        while (pStmt->Fetch()) {
            if (!SameName(pStmt->GetText(0), strPhysical)) continue;
            bFound = true;
            bCurrentUnique = pStmt->GetInt(2) != 0;
            current.push_back(pStmt->GetText(3));
        }
        bool bSame = bFound && bCurrentUnique == bUnique && current.size() == columns.size();
        for (size_t k = 0; bSame && k < columns.size(); ++k) bSame = SameName(current[k], columns[k]);
        if (bSame) continue;

        if (bFound) Exec(CString(u"DROP INDEX ") + Q(strPhysical));
        CString strCols;
        for (size_t k = 0; k < columns.size(); ++k) strCols += (k ? CString(u", ") : CString()) + Q(columns[k]);
        Exec(CString(u"CREATE ") + (bUnique ? u"UNIQUE " : u"") + u"INDEX " + Q(strPhysical) + u" ON " + Q(table->second) + u" (" +
             strCols + u")");
        Report(CString(bFound ? u"REPLACED INDEX: " : u"CREATED INDEX: ") + strIndex + u" for table " + strTable + u": (" +
               strColumnList + u").");
    }
}

void CConfigDbCreateAndCheck::ConvertSettings()
{
    if (m_existingTables.find(Lower(CString(u"GeneralSettings"))) == m_existingTables.end()) return;
    // The recording-exchange times were kept in local time under 106 and 107; 108 and 109 hold them in UTC.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t nUtcMinusLocal = -static_cast<int64_t>(local.tm_gmtoff);
    const CString strTable = Q(CString(u"GeneralSettings"));
    const CString strId = Q(CString(u"ID"));
    for (const auto& [nOld, nNew] : {std::pair<int, int>{106, 108}, std::pair<int, int>{107, 109}}) {
        auto pCount = m_pConn->Prepare(CString(u"SELECT count(*) FROM ") + strTable + u" WHERE " + strId + u" = ?");
        pCount->BindInt(0, nOld);
        pCount->Execute();
        const bool bOld = pCount->Fetch() && pCount->GetInt(0) > 0;
        pCount->BindInt(0, nNew);
        pCount->Execute();
        const bool bNew = pCount->Fetch() && pCount->GetInt(0) > 0;
        if (!bOld || bNew) continue;
        try {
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
        }
    }
}

void RunCreateAndCheckScript(CSplashWindow* pSplashWindow, std::function<CString(const CString&)> passwordSource)
{
    const CString strText(u"Running QELCreateAndCheck.sql");
    if (CAppLog* pLog = GetAppLog()) pLog->LogWarning(u"%s", strText);
    if (pSplashWindow) pSplashWindow->AddText(strText, false);
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    if (!pDb->IsConnected()) return;  // the instance has reported why
    CConfigDbCreateAndCheck check(*pDb);
    check.SetInitialPasswordSource(std::move(passwordSource));
    check.Run();
}
