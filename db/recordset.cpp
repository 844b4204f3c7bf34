/*
 * Opens a database connection and runs one table or SELECT through it, holding the whole result in
 * memory as rows that the caller walks, edits, adds to and deletes. A derived class lists its
 * members in DoFieldExchange; a pass over that list registers them, loads them from the current
 * row or resets them to pseudo-null values. AddNew or Edit takes a snapshot of the members, the
 * caller assigns new values, and Update writes those that differ. Edit and Delete find their row
 * by primary key, so they need a source that is one plain table. Failures are thrown as
 * CDBException.
 */
#include "db/recordset.h"
#include "db/dbtext.h"

#include "platform/oledatetime.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Members of an added row start at values no caller assigns, so that Update can tell which ones were set.
constexpr LONG kIntPseudoNull = INT32_MIN;
constexpr int64_t kBigIntPseudoNull = INT64_MIN;
// Has to be compared by its bits, as RawMember and MemberValue do: a NaN is not equal even to
// itself. A NaN with any other payload is not taken for NULL.
constexpr uint64_t kDoublePseudoNullBits = 0x7FF8000051454C00ull;  // a quiet NaN with a payload of our own
constexpr uint32_t kSinglePseudoNullBits = 0x7FC0514Cu;


// kw must be in lower case, since only the text is folded before the comparison.
bool StartsWithKeyword(const CString& str, std::u16string_view kw)
{
    const std::u16string& s = str.str();
    // Opening parentheses are skipped like blanks, so "(SELECT ..." counts as a SELECT.
    const size_t b = s.find_first_not_of(u" \t\r\n(");
    if (b == std::u16string::npos || s.size() - b < kw.size()) return false;
    for (size_t i = 0; i < kw.size(); ++i)
        if (DbLowerAscii(s[b + i]) != kw[i]) return false;
    // The keyword must end there: "Selection" does not start with select and can still be a table
    // name. A character beyond ASCII is replaced by 'x', so it counts as a letter and isalnum gets
    // no value outside its range.
    return s.size() == b + kw.size() || !std::isalnum(static_cast<unsigned char>(s[b + kw.size()] < 0x80 ? s[b + kw.size()] : 'x'));
}

// "[Agents]", "[dbo].[Agents]", "Agents" → Agents; anything more complex is no single table.
bool PlainTableName(const CString& strText, CString& strTable)
{
    std::u16string s = strText.str();
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
    size_t b = s.find_first_not_of(u" \t");
    if (b == std::u16string::npos) return false;
    s = s.substr(b);
    // The schema prefix is recognised in lower case only. With any other schema the dot remains
    // and the name is refused further down.
    if (s.rfind(u"[dbo].", 0) == 0) s = s.substr(6);
    else if (s.rfind(u"dbo.", 0) == 0) s = s.substr(4);
    if (s.size() >= 2 && s.front() == u'[' && s.back() == u']') {
        std::u16string name;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            if (s[i] == u']') {
                // A doubled bracket stands for one inside the name: "[a]]b]" gives a]b. A single
                // one before the end means that more follows the first name, as in "[a].[b]", and
                // that is refused.
                if (i + 2 < s.size() && s[i + 1] == u']') {
                    name += u']';
                    ++i;
                    continue;
                }
                return false;
            }
            name += s[i];
        }
        strTable = CString(std::move(name));
        return true;
    }
    // Without brackets only ASCII letters, digits and underscores pass, so a name with a blank or
    // a dot is refused instead of being quoted as one odd identifier.
    for (char16_t ch : s)
        if (!(ch == u'_' || (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')))
            return false;
    strTable = CString(std::move(s));
    return true;
}

// Takes the brackets off a bound or requested column name and undoes doubled closing ones, so
// "[Order]" becomes Order. The result can be compared with key and result column names and quoted
// afresh for the dialect.
CString ColumnOf(const char16_t* pszName)
{
    std::u16string s(pszName);
    if (s.size() >= 2 && s.front() == u'[' && s.back() == u']') {
        std::u16string name;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            name += s[i];
            // The first bracket of the pair has just been copied; this step passes over the
            // second.
            if (s[i] == u']' && i + 2 < s.size() && s[i + 1] == u']') ++i;
        }
        return CString(std::move(name));
    }
    return CString(std::move(s));
}

// "SELECT TOP n ..." of the original → "SELECT ..." and n, for a LIMIT both dialects take.
bool TakeTopLimit(std::u16string& s, int64_t& nTop)
{
    // Callers pass an i no greater than s.size(), which blanks guarantees; beyond that the
    // subtraction would wrap around.
    auto word = [&](size_t i, std::u16string_view kw) {
        if (s.size() - i < kw.size()) return false;
        for (size_t k = 0; k < kw.size(); ++k)
            if (DbLowerAscii(s[i + k]) != kw[k]) return false;
        return true;
    };
    auto blanks = [&](size_t i) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
        return i;
    };
    const size_t nSelect = blanks(0);
    if (!word(nSelect, u"select")) return false;
    const size_t nTopAt = blanks(nSelect + 6);
    // At least one blank is required after the keyword, so "selecttop" is no match.
    if (nTopAt == nSelect + 6 || !word(nTopAt, u"top")) return false;
    size_t i = blanks(nTopAt + 3);
    if (i == nTopAt + 3 || i >= s.size() || s[i] < u'0' || s[i] > u'9') return false;
    nTop = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        nTop = nTop * 10 + (s[i] - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
        if (nTop > INT32_MAX) return false;
    }
    // Digits that run straight into other text are not a plain count. The statement is then left
    // as it was, but nTop has already changed.
    if (i < s.size() && s[i] != u' ' && s[i] != u'\t' && s[i] != u'\r' && s[i] != u'\n') return false;
    // "SELECT TOP 10 Name" becomes "SELECT Name" with nTop 10; the blank after the number is kept
    // as the separator.
    s = s.substr(0, nSelect + 6) + s.substr(i);
    return true;
}

// Never returns, so code after a check may rely on it, as IsFieldNull does when it dereferences
// the field it has found. The first argument is a five-character SQLSTATE.
[[noreturn]] void ThrowState(const char16_t* pszState, const char16_t* pszMessage)
{
    throw CDBException(CString(pszState), 0, CString(pszMessage), CString(u"[qel]"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CDatabase

CDatabase::CDatabase() = default;
CDatabase::~CDatabase() = default;

// The old connection is closed first, so when opening fails the database is left closed, not on
// its former connection. Failure shows as an exception; the result is never FALSE.
BOOL CDatabase::OpenEx(const CString& strConnect, DWORD dwOptions)
{
    Close();
    CDbOpenOptions options = m_options;
    // Set in a copy, so read-only applies to this opening and does not stay in m_options for the
    // next one. The flag in dwOptions replaces whatever m_options held.
    options.m_bReadOnly = (dwOptions & openReadOnly) != 0;
    m_pConn = CDbConnection::Open(strConnect, options);
    m_pConn->SetQueryTimeout(m_nQueryTimeout);
    m_bReadOnly = options.m_bReadOnly;
    return TRUE;
}

void CDatabase::Close() { m_pConn.reset(); }

CString CDatabase::GetConnect() const { return IsOpen() ? m_pConn->GetConnect() : CString(); }

// May be called before OpenEx: the value is remembered and given to every connection opened later,
// and to the present one if there is one.
void CDatabase::SetQueryTimeout(DWORD nSeconds)
{
    m_nQueryTimeout = nSeconds;
    if (m_pConn) m_pConn->SetQueryTimeout(nSeconds);
}

// ExecuteSQL and the transaction calls reach the connection through here, so on a closed database
// they throw 08003 instead of using a null pointer.
CDbConnection& CDatabase::GetConnection() const
{
    if (!m_pConn) ThrowState(u"08003", u"The database is not open");
    return *m_pConn;
}

void CDatabase::ExecuteSQL(const CString& strSql) { GetConnection().ExecuteScript(strSql); }

// The BOOL of this and the next two methods is always TRUE; callers must watch for exceptions, not
// test the result.
BOOL CDatabase::BeginTrans()
{
    GetConnection().BeginTrans();
    return TRUE;
}

BOOL CDatabase::CommitTrans()
{
    GetConnection().CommitTrans();
    return TRUE;
}

BOOL CDatabase::Rollback()
{
    GetConnection().Rollback();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Field exchange

void CRecordset::ExchangeField(CFieldExchange* pFX, const char16_t* pszName, void* pv, FieldKind eKind)
{
    // Calls made while the field type is something other than outputColumn are passed over without
    // being counted, so they do not shift the positions of the columns.
    if (pFX->m_nFieldType != CFieldExchange::outputColumn) return;
    // The position in the calls is the field's identity in later passes. DoFieldExchange must
    // therefore name the same columns in the same order each time, or values land in the wrong
    // members.
    const int nField = pFX->m_nField++;
    if (pFX->m_nOperation == CFieldExchange::Name) {
        Field f;
        f.m_strColumn = ColumnOf(pszName);
        f.m_pv = pv;
        f.m_eKind = eKind;
        m_fields.push_back(std::move(f));
        return;
    }
    Field& f = m_fields[static_cast<size_t>(nField)];
    f.m_pv = pv;
    switch (pFX->m_nOperation) {
    case CFieldExchange::Load: {
        const Row& row = m_rows[m_nCur];
        // Columns are matched to members by position, not by name, which matters for a SELECT of
        // the caller's own. When the row has fewer columns than there are members, the remaining
        // members become NULL.
        SetMember(f, static_cast<size_t>(nField) < row.m_values.size() ? row.m_values[static_cast<size_t>(nField)] : CDbValue());
        break;
    }
    case CFieldExchange::SetPseudoNull: SetMemberPseudoNull(f); break;
    default: break;
    }
}

// Like the RFX functions below, hands on the member's address without its type. The kind must
// match the real type, because SetMember, RawMember and MemberValue cast the pointer back by it.
void RFX_Long(CFieldExchange* pFX, const char16_t* pszName, LONG& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Long);
}
void RFX_Int(CFieldExchange* pFX, const char16_t* pszName, int& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Int);
}
void RFX_BigInt(CFieldExchange* pFX, const char16_t* pszName, int64_t& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::BigInt);
}
void RFX_Bool(CFieldExchange* pFX, const char16_t* pszName, BOOL& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Bool);
}
// The unnamed length, column type and scale are ignored: text is neither cut nor checked against a
// maximum here.
void RFX_Text(CFieldExchange* pFX, const char16_t* pszName, CString& value, int, int, short)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Text);
}
void RFX_Double(CFieldExchange* pFX, const char16_t* pszName, double& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Double);
}
void RFX_Single(CFieldExchange* pFX, const char16_t* pszName, float& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Single);
}
void RFX_Date(CFieldExchange* pFX, const char16_t* pszName, CDbDateTime& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Date);
}
void RFX_Date(CFieldExchange* pFX, const char16_t* pszName, COleDateTime& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::OleDate);
}
void RFX_Binary(CFieldExchange* pFX, const char16_t* pszName, std::vector<BYTE>& value, int)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::Binary);
}
void RFX_LongBinary(CFieldExchange* pFX, const char16_t* pszName, CLongBinary& value)
{
    pFX->m_prs->ExchangeField(pFX, pszName, &value, CRecordset::FieldKind::LongBinary);
}

// Loads a value from the database, so the field starts out clean. m_bNull keeps what a plain
// number cannot show, namely that the column was NULL.
void CRecordset::SetMember(Field& f, const CDbValue& v)
{
    f.m_bNull = v.IsNull();
    f.m_bDirty = false;
    switch (f.m_eKind) {
    case FieldKind::Long: *static_cast<LONG*>(f.m_pv) = static_cast<LONG>(v.AsInt64()); break;
    case FieldKind::Int: *static_cast<int*>(f.m_pv) = static_cast<int>(v.AsInt64()); break;
    case FieldKind::BigInt: *static_cast<int64_t*>(f.m_pv) = v.AsInt64(); break;
    // A BOOL has three states here: 0, 1 and 2 for NULL. Code that tests the member for truth
    // alone takes NULL as true.
    case FieldKind::Bool: *static_cast<BOOL*>(f.m_pv) = v.IsNull() ? 2 : (v.AsInt64() != 0 ? 1 : 0); break;
    case FieldKind::Text: *static_cast<CString*>(f.m_pv) = CString(v.AsText()); break;
    case FieldKind::Double: *static_cast<double*>(f.m_pv) = v.AsDouble(); break;
    case FieldKind::Single: *static_cast<float*>(f.m_pv) = static_cast<float>(v.AsDouble()); break;
    case FieldKind::Date: *static_cast<CDbDateTime*>(f.m_pv) = v.AsDateTime(); break;
    case FieldKind::OleDate: *static_cast<COleDateTime*>(f.m_pv) = ToOleDateTime(v.AsDateTime()); break;
    case FieldKind::Binary: *static_cast<std::vector<BYTE>*>(f.m_pv) = v.AsBlob(); break;
    case FieldKind::LongBinary: {
        auto* p = static_cast<CLongBinary*>(f.m_pv);
        p->m_hData = v.AsBlob();
        p->m_dwDataLength = p->m_hData.size();
        break;
    }
    }
}

// Puts the member at the value that stands for "not set". This clears the dirty mark, so a caller
// that wants NULL written must set the mark afterwards, as SetFieldNull does.
void CRecordset::SetMemberPseudoNull(Field& f)
{
    f.m_bNull = true;
    f.m_bDirty = false;
    switch (f.m_eKind) {
    case FieldKind::Long: *static_cast<LONG*>(f.m_pv) = kIntPseudoNull; break;
    case FieldKind::Int: *static_cast<int*>(f.m_pv) = kIntPseudoNull; break;
    case FieldKind::BigInt: *static_cast<int64_t*>(f.m_pv) = kBigIntPseudoNull; break;
    case FieldKind::Bool: *static_cast<BOOL*>(f.m_pv) = 2; break;
    case FieldKind::Text: static_cast<CString*>(f.m_pv)->Empty(); break;
    case FieldKind::Double: *static_cast<double*>(f.m_pv) = std::bit_cast<double>(kDoublePseudoNullBits); break;
    case FieldKind::Single: *static_cast<float*>(f.m_pv) = std::bit_cast<float>(kSinglePseudoNullBits); break;
    case FieldKind::Date: *static_cast<CDbDateTime*>(f.m_pv) = CDbDateTime::Null(); break;
    case FieldKind::OleDate: static_cast<COleDateTime*>(f.m_pv)->SetStatus(COleDateTime::null); break;
    case FieldKind::Binary: static_cast<std::vector<BYTE>*>(f.m_pv)->clear(); break;
    case FieldKind::LongBinary: *static_cast<CLongBinary*>(f.m_pv) = CLongBinary(); break;
    }
}

// The member as it stands, compared bit for bit to tell an assignment.
CDbValue CRecordset::RawMember(const Field& f) const
{
    switch (f.m_eKind) {
    case FieldKind::Long: return CDbValue(*static_cast<const LONG*>(f.m_pv));
    case FieldKind::Int: return CDbValue(*static_cast<const int*>(f.m_pv));
    case FieldKind::BigInt: return CDbValue(*static_cast<const int64_t*>(f.m_pv));
    case FieldKind::Bool: return CDbValue(*static_cast<const BOOL*>(f.m_pv));
    case FieldKind::Text: return CDbValue(static_cast<const CString*>(f.m_pv)->str());
    // The bits are compared, not the number: the pseudo-null NaN would otherwise differ from its
    // own snapshot and look assigned.
    case FieldKind::Double: return CDbValue(std::bit_cast<int64_t>(*static_cast<const double*>(f.m_pv)));
    case FieldKind::Single: return CDbValue(std::bit_cast<int32_t>(*static_cast<const float*>(f.m_pv)));
    case FieldKind::Date: return CDbValue(*static_cast<const CDbDateTime*>(f.m_pv));
    case FieldKind::OleDate: {
        // Status and value both count: assigning a valid date over a null one is a change.
        const auto* p = static_cast<const COleDateTime*>(f.m_pv);
        // The status becomes the first character and the bits of the date follow as text, so one
        // comparison covers both.
        return CDbValue(std::u16string(1, static_cast<char16_t>(p->GetStatus() + 2)) +
                        CDbValue(std::bit_cast<int64_t>(p->m_dt)).AsText());
    }
    case FieldKind::Binary: return CDbValue(*static_cast<const std::vector<BYTE>*>(f.m_pv));
    case FieldKind::LongBinary: {
        const auto* p = static_cast<const CLongBinary*>(f.m_pv);
        // Only the first m_dwDataLength bytes count, and never more than the buffer holds, so a
        // buffer larger than its data does no harm.
        return CDbValue(std::vector<BYTE>(p->m_hData.begin(), p->m_hData.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min(p->m_dwDataLength, p->m_hData.size()))));
    }
    }
    return CDbValue();
}

// The value Update writes: NULL for a field marked NULL, a date with the null status, an empty text or
// binary value, a NULL bit (2) or a member still at its pseudo-null value.
CDbValue CRecordset::MemberValue(const Field& f) const
{
    // The NULL mark holds only while the member is untouched. After SetFieldNull on a LONG and
    // then an assignment of 7, the member differs from its snapshot and 7 is written.
    if (f.m_bNull && RawMember(f) == f.m_snapshot) return CDbValue();
    switch (f.m_eKind) {
    case FieldKind::Long:
    case FieldKind::Int: {
        const LONG n = f.m_eKind == FieldKind::Long ? *static_cast<const LONG*>(f.m_pv) : *static_cast<const int*>(f.m_pv);
        // The smallest 32-bit integer is reserved: a bound member that holds it is written as
        // NULL, after Edit as well as after AddNew.
        return n == kIntPseudoNull ? CDbValue() : CDbValue(n);
    }
    case FieldKind::BigInt: {
        const int64_t n = *static_cast<const int64_t*>(f.m_pv);
        return n == kBigIntPseudoNull ? CDbValue() : CDbValue(n);
    }
    case FieldKind::Bool: {
        const BOOL b = *static_cast<const BOOL*>(f.m_pv);
        // Any value other than 0 and 2 is stored as 1.
        return b == 2 ? CDbValue() : CDbValue(int64_t(b != 0 ? 1 : 0));
    }
    case FieldKind::Text: {
        const CString& s = *static_cast<const CString*>(f.m_pv);
        return s.IsEmpty() ? CDbValue() : CDbValue(s.str());
    }
    case FieldKind::Double: {
        const double d = *static_cast<const double*>(f.m_pv);
        return std::bit_cast<uint64_t>(d) == kDoublePseudoNullBits ? CDbValue() : CDbValue(d);
    }
    case FieldKind::Single: {
        const float d = *static_cast<const float*>(f.m_pv);
        return std::bit_cast<uint32_t>(d) == kSinglePseudoNullBits ? CDbValue() : CDbValue(static_cast<double>(d));
    }
    case FieldKind::Date: return CDbValue(*static_cast<const CDbDateTime*>(f.m_pv));
    case FieldKind::OleDate: return CDbValue(ToDbDateTime(*static_cast<const COleDateTime*>(f.m_pv)));
    case FieldKind::Binary:
    case FieldKind::LongBinary: {
        CDbValue v = RawMember(f);
        return v.AsBlob().empty() ? CDbValue() : v;
    }
    }
    return CDbValue();
}

// ---------------------------------------------------------------------------------------------------------
// CRecordset

CRecordset::CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CRecordset::~CRecordset() = default;

void CRecordset::Exchange(CFieldExchange::Operation eOp)
{
    CFieldExchange fx;
    fx.m_nOperation = eOp;
    fx.m_prs = this;
    DoFieldExchange(&fx);
}

// Registers the members once in the life of the object; Close keeps the list, and later openings
// use it again.
void CRecordset::CollectFields()
{
    if (m_bFieldsCollected) return;
    m_fields.clear();
    Exchange(CFieldExchange::Name);
    m_bFieldsCollected = true;
}

BOOL CRecordset::Open(UINT nOpenType, const char16_t* pszSql, DWORD)
{
    if (m_bOpen) Close();
    if (!m_pDatabase) ThrowState(u"08003", u"The recordset has no database");
    CollectFields();
    m_nOpenType = nOpenType == useDefaultType ? m_nDefaultType : nOpenType;
    m_strSql = pszSql ? CString(pszSql) : CString();
    m_bTableSource = false;
    // Clears the keys of an earlier table, so that a SELECT opened afterwards is not taken for
    // updatable by CanUpdate.
    m_writer = CDbRowWriter();
    m_keyPos.clear();
    const CString strSource = m_strSql.IsEmpty() ? GetDefaultSQL() : m_strSql;
    // Whatever does not begin with SELECT or WITH has to be a plain table name, for which Run
    // builds the column list itself.
    if (!StartsWithKeyword(strSource, u"select") && !StartsWithKeyword(strSource, u"with")) {
        if (!PlainTableName(strSource, m_strTable))
            ThrowState(u"42601", u"The recordset's source is neither a table name nor a SELECT statement");
        m_strSql.Empty();
        m_bTableSource = true;
        m_writer = CDbRowWriter(Conn(), m_strTable);
    } else {
        m_strSql = strSource;
    }
    m_bOpen = true;
    try {
        Run();
    } catch (...) {
        m_bOpen = false;
        throw;
    }
    return TRUE;
}

// Builds the statement, runs it and reads all rows into memory. Open and Requery share it, so
// changes to the filter, the sort order or the parameters take effect at the next Requery.
void CRecordset::Run()
{
    const CDbDialect& dialect = Conn().GetDialect();
    CString strSql;
    if (m_bTableSource) {
        strSql = CString(u"SELECT ");
        std::vector<CString> columns;
        for (const Field& f : m_fields) columns.push_back(f.m_strColumn);
        m_keyPos.clear();
        // Records where each key column stands in a row. With Name and City bound and the key Id
        // not bound, the statement reads Name, City, Id and m_keyPos is {2}. Added keys go behind
        // the bound columns, so a field's index is also its column index.
        for (const CString& k : m_writer.GetKeys()) {
            int nPos = -1;
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i] == k) nPos = static_cast<int>(i);
            if (nPos < 0) {
                nPos = static_cast<int>(columns.size());
                columns.push_back(k);  // read along, to find the row again
            }
            m_keyPos.push_back(nPos);
        }
        if (columns.empty()) ThrowState(u"42601", u"The recordset binds no columns");
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) strSql += u", ";
            strSql += dialect.QuoteIdentifier(columns[i]);
        }
        strSql += u" FROM ";
        strSql += dialect.QuoteIdentifier(m_strTable);
    }
    // -1 means no limit; 0 is a real limit and gives an empty result.
    int64_t nTop = -1;
    if (!m_bTableSource) {
        std::u16string s = dialect.TranslateFragment(m_strSql).str();
        // A failed attempt can leave a number behind: "TOP 99999999999" stops at 9999999999,
        // beyond the 32-bit range. Without the reset, that would become a LIMIT.
        if (!TakeTopLimit(s, nTop)) nTop = -1;
        strSql = CString(std::move(s));
    }
    if (!m_strFilter.IsEmpty()) strSql += CString(u" WHERE (") + dialect.TranslateFragment(m_strFilter) + u")";
    if (!m_strSort.IsEmpty()) strSql += CString(u" ORDER BY ") + dialect.TranslateFragment(m_strSort);
    // LIMIT has to come last, after WHERE and ORDER BY, so the count applies to the filtered and
    // sorted rows.
    if (nTop >= 0) strSql += CString(u" LIMIT ") + CString::FromUtf8(std::to_string(nTop));

    auto pStmt = Conn().Prepare(strSql);
    if (pStmt->GetParamCount() != static_cast<int>(m_filterParams.size()))
        ThrowState(u"07002", u"The filter's parameter markers and its values differ in number");
    for (size_t i = 0; i < m_filterParams.size(); ++i) pStmt->Bind(static_cast<int>(i), m_filterParams[i]);
    pStmt->Execute();
    // The old rows are dropped only after the new statement has run, so a Requery that fails
    // before this point still has them.
    m_rows.clear();
    m_columnNames.clear();
    const int nColumns = pStmt->GetColumnCount();
    for (int i = 0; i < nColumns; ++i) m_columnNames.push_back(pStmt->GetColumnInfo(i).m_strName);
    while (pStmt->Fetch()) {
        Row row;
        row.m_values.reserve(static_cast<size_t>(nColumns));
        for (int i = 0; i < nColumns; ++i) row.m_values.push_back(pStmt->GetValue(i));
        m_rows.push_back(std::move(row));
    }
    m_eEdit = EditMode::None;
    m_nCur = 0;
    // An empty result sets both flags, and the bound members keep the values they had.
    m_bBOF = m_bEOF = m_rows.empty();
    if (!m_rows.empty()) LoadCurrent();
}

void CRecordset::LoadCurrent()
{
    // A recordset without bound members is allowed on a SELECT; its values are read with
    // GetFieldValue.
    if (!m_fields.empty()) Exchange(CFieldExchange::Load);
}

void CRecordset::Close()
{
    m_bOpen = false;
    m_rows.clear();
    m_columnNames.clear();
    m_bEOF = m_bBOF = true;
    m_eEdit = EditMode::None;
}

BOOL CRecordset::Requery()
{
    if (!m_bOpen) ThrowState(u"HY010", u"The recordset is not open");
    Run();
    return TRUE;
}

void CRecordset::SetEOF()
{
    // One past the last row, so that MovePrev from the end lands on the last one: with 3 rows it
    // goes from 3 to 2.
    m_nCur = m_rows.size();
    m_bEOF = true;
}

// Stepping off the last row is normal and sets EOF; only a further call throws. Like the other
// moves, it drops a pending Edit or AddNew without writing it.
void CRecordset::MoveNext()
{
    if (!m_bOpen || m_bEOF) ThrowState(u"HY109", u"Attempt to move past the end of the recordset");
    m_eEdit = EditMode::None;
    size_t n = m_nCur + 1;
    while (n < m_rows.size() && m_rows[n].m_bDeleted) ++n;
    m_bBOF = false;
    if (n >= m_rows.size()) {
        SetEOF();
        return;
    }
    m_nCur = n;
    LoadCurrent();
}

void CRecordset::MovePrev()
{
    if (!m_bOpen || m_bBOF) ThrowState(u"HY109", u"Attempt to move before the start of the recordset");
    m_eEdit = EditMode::None;
    size_t n = m_nCur;
    while (n > 0 && m_rows[n - 1].m_bDeleted) --n;
    if (n == 0) {
        m_bBOF = true;
        return;
    }
    m_nCur = n - 1;
    m_bEOF = false;
    LoadCurrent();
}

// Skips rows deleted in this recordset. If none is left, both flags are set, as for an empty
// result.
void CRecordset::MoveFirst()
{
    if (!m_bOpen) ThrowState(u"HY010", u"The recordset is not open");
    m_eEdit = EditMode::None;
    size_t n = 0;
    while (n < m_rows.size() && m_rows[n].m_bDeleted) ++n;
    m_bBOF = m_bEOF = n >= m_rows.size();
    if (m_bEOF) return SetEOF();
    m_nCur = n;
    LoadCurrent();
}

// Also the way to a row just added, since Update appends it at the end whatever the sort order.
void CRecordset::MoveLast()
{
    if (!m_bOpen) ThrowState(u"HY010", u"The recordset is not open");
    m_eEdit = EditMode::None;
    size_t n = m_rows.size();
    while (n > 0 && m_rows[n - 1].m_bDeleted) --n;
    m_bBOF = m_bEOF = n == 0;
    if (m_bEOF) return SetEOF();
    m_nCur = n - 1;
    LoadCurrent();
}

BOOL CRecordset::CanUpdate() const
{
    return m_bOpen && m_bTableSource && !m_writer.GetKeys().empty() && m_pDatabase->CanUpdate();
}

void CRecordset::AddNew()
{
    // No primary key is asked for, unlike in Edit and Delete, because there is no existing row to
    // find again.
    if (!m_bOpen || !m_bTableSource) ThrowState(u"HY092", u"Rows can be added only to a recordset on one table");
    m_nSavedCur = m_nCur;
    m_bSavedEOF = m_bEOF;
    m_bSavedBOF = m_bBOF;
    Exchange(CFieldExchange::SetPseudoNull);
    // Taken after the reset, so Update can leave out members that were not assigned and the
    // database fills in their defaults. An empty text assigned here equals its snapshot and is
    // left out as well.
    for (Field& f : m_fields) f.m_snapshot = RawMember(f);
    m_eEdit = EditMode::AddNew;
}

void CRecordset::Edit()
{
    if (!CanUpdate()) ThrowState(u"HY092", u"The recordset cannot be updated: it is not on one table with a primary key");
    // The flags are tested before the row is indexed: at EOF, m_nCur is one past the last row.
    if (m_bEOF || m_bBOF || m_rows[m_nCur].m_bDeleted) ThrowState(u"24000", u"There is no current row to edit");
    for (Field& f : m_fields) {
        f.m_snapshot = RawMember(f);
        // Marks set before Edit are dropped, so SetFieldNull and SetFieldDirty must be called
        // after it.
        f.m_bDirty = false;
    }
    m_eEdit = EditMode::Edit;
}

void CRecordset::CancelUpdate()
{
    if (m_eEdit == EditMode::AddNew) {
        m_nCur = m_nSavedCur;
        m_bEOF = m_bSavedEOF;
        m_bBOF = m_bSavedBOF;
    }
    m_eEdit = EditMode::None;
    // Reloading overwrites what the caller had assigned. With no current row there is nothing to
    // load, and the members keep those values.
    if (!m_bEOF && !m_bBOF && m_nCur < m_rows.size()) LoadCurrent();
}

BOOL CRecordset::Update()
{
    if (m_eEdit == EditMode::None) ThrowState(u"HY010", u"Update without AddNew or Edit");
    std::vector<CString> columns;
    std::vector<CDbValue> values;
    std::vector<size_t> dirty;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        // A field is written if it was marked or if its member differs from the snapshot;
        // assigning the value it already had writes nothing.
        if (!f.m_bDirty && RawMember(f) == f.m_snapshot) continue;
        dirty.push_back(i);
        columns.push_back(f.m_strColumn);
        values.push_back(MemberValue(f));
    }

    if (m_eEdit == EditMode::AddNew) {
        // The new row comes back whole: its identity, its defaults, its key.
        std::vector<CString> returned;
        for (const Field& f : m_fields) returned.push_back(f.m_strColumn);
        const auto& keys = m_writer.GetKeys();
        // Unbound keys follow the bound columns in the same order as in Run, so m_keyPos fits the
        // added row too.
        for (size_t k = 0; k < keys.size(); ++k)
            if (static_cast<size_t>(m_keyPos[k]) >= m_fields.size()) returned.push_back(keys[k]);
        Row row;
        // If the insert throws, the recordset is still in AddNew mode, so the caller can correct
        // the members and call Update again, or call CancelUpdate.
        row.m_values = m_writer.Insert(Conn(), columns, values, returned);
        m_rows.push_back(std::move(row));
        // Back to where the recordset stood; MoveLast reaches the new row.
        m_eEdit = EditMode::None;
        m_nCur = m_nSavedCur;
        m_bEOF = m_bSavedEOF;
        m_bBOF = m_bSavedBOF;
        // The saved end position now points at the new row: with 3 rows it was 3, and it has to
        // become 4 to be past the end again.
        if (m_bEOF) m_nCur = m_rows.size();
        if (!m_bEOF && !m_bBOF) LoadCurrent();
        return TRUE;
    }

    // Edit mode ends before the write, so after a failure Edit must be called again, unlike with
    // AddNew.
    m_eEdit = EditMode::None;
    if (dirty.empty()) return FALSE;
    Row& row = m_rows[m_nCur];
    std::vector<CDbValue> keyValues;
    // The key comes from the row as last read or written, not from the members, so the row is
    // found even when the caller has changed a key field.
    for (int nPos : m_keyPos) keyValues.push_back(row.m_values[static_cast<size_t>(nPos)]);
    if (m_writer.Update(Conn(), columns, values, keyValues) == 0)
        ThrowState(u"01001", u"The row to update was not found: another user changed or deleted it");
    // The row in memory takes the values sent, a new key included, so the next Update finds it.
    // What the database itself altered on writing shows only after Requery.
    for (size_t i = 0; i < dirty.size(); ++i) row.m_values[dirty[i]] = values[i];
    LoadCurrent();
    return TRUE;
}

void CRecordset::Delete()
{
    if (!CanUpdate()) ThrowState(u"HY092", u"The recordset cannot be updated: it is not on one table with a primary key");
    if (m_bEOF || m_bBOF || m_rows[m_nCur].m_bDeleted) ThrowState(u"24000", u"There is no current row to delete");
    Row& row = m_rows[m_nCur];
    std::vector<CDbValue> keyValues;
    for (int nPos : m_keyPos) keyValues.push_back(row.m_values[static_cast<size_t>(nPos)]);
    m_writer.Delete(Conn(), keyValues);
    // The row is marked, not removed, so the positions of the others stay valid. It remains
    // current until the caller moves, and Edit and Delete refuse it meanwhile.
    row.m_bDeleted = true;
    m_eEdit = EditMode::None;
}

// Fields are identified by the address of the bound member, so callers must pass that address and
// not one of a copy.
CRecordset::Field* CRecordset::FindField(const void* pv)
{
    for (Field& f : m_fields)
        if (f.m_pv == pv) return &f;
    return nullptr;
}

const CRecordset::Field* CRecordset::FindField(const void* pv) const
{
    for (const Field& f : m_fields)
        if (f.m_pv == pv) return &f;
    return nullptr;
}

// With a null pointer, tells whether all fields are NULL, which is also TRUE when none are bound.
// The answer reflects the last load or SetFieldNull; assigning to the member does not change it.
BOOL CRecordset::IsFieldNull(const void* pv) const
{
    if (!pv) {
        for (const Field& f : m_fields)
            if (!f.m_bNull) return FALSE;
        return TRUE;
    }
    const Field* f = FindField(pv);
    if (!f) ThrowState(u"HY000", u"The member is not a bound field");
    return f->m_bNull ? TRUE : FALSE;
}

// A null pointer means every field, and an address that is not bound is ignored. With bNull FALSE
// only the NULL mark is removed; the value and the dirty mark stay.
void CRecordset::SetFieldNull(const void* pv, BOOL bNull)
{
    for (Field& f : m_fields) {
        if (pv && f.m_pv != pv) continue;
        f.m_bNull = bNull != FALSE;
        if (bNull) {
            SetMemberPseudoNull(f);
            f.m_bNull = true;
            f.m_bDirty = true;
            // The snapshot now equals the member, so only the dirty mark makes Update write the
            // NULL, and a later assignment still shows as a difference.
            f.m_snapshot = RawMember(f);
        }
    }
}

// Setting the mark forces an unchanged field to be written. Clearing it does not hold back a
// changed one, since Update also compares with the snapshot.
void CRecordset::SetFieldDirty(const void* pv, BOOL bDirty)
{
    for (Field& f : m_fields)
        if (!pv || f.m_pv == pv) f.m_bDirty = bDirty != FALSE;
}

// The index counts from 0. The value comes from the row in memory, so assignments not yet written
// by Update are not seen, while key columns read along can be.
void CRecordset::GetFieldValue(short nIndex, CDbValue& value) const
{
    if (m_bEOF || m_bBOF || m_nCur >= m_rows.size()) ThrowState(u"24000", u"There is no current row");
    const Row& row = m_rows[m_nCur];
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= row.m_values.size()) ThrowState(u"07009", u"Invalid column index");
    value = row.m_values[static_cast<size_t>(nIndex)];
}

// Matches the result's column names without regard to ASCII case, with or without brackets around
// the name. If two columns share a name, the first is taken.
void CRecordset::GetFieldValue(const CString& strName, CDbValue& value) const
{
    const CString strColumn = ColumnOf(strName.GetString());
    for (size_t i = 0; i < m_columnNames.size(); ++i) {
        const std::u16string& a = m_columnNames[i].str();
        const std::u16string& b = strColumn.str();
        if (a.size() != b.size()) continue;
        bool bSame = true;
        for (size_t j = 0; j < a.size() && bSame; ++j) bSame = DbLowerAscii(a[j]) == DbLowerAscii(b[j]);
        if (bSame) return GetFieldValue(static_cast<short>(i), value);
    }
    ThrowState(u"42703", u"No such column in the recordset");
}
