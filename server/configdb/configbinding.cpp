/*
 * Turns a table's column declarations into typed field exchanges for a recordset. A Bind overload
 * passes its column and member kind to Column, which looks up and checks the declaration, and then
 * calls the RFX function that suits it with the declared name and, where needed, the length. The
 * declarations are kept by field number, so later exchanges skip the lookup. The filter methods
 * only set the filter text and rerun or open the query.
 */
#include "server/configdb/configbinding.h"

#include <climits>
#include <string>

#include "db/dberror.h"
#include "db/dbtext.h"
#include "server/configdb/configschema.h"

namespace {

// Unsized text (ntext, nvarchar(max)) binds as long text: the most characters such a column holds.
constexpr int kLongTextLength = 0x3FFFFFFF;

}  // namespace

CConfigBinding::CConfigBinding(CDatabase* pDatabase, const CString& strTable, ETableText eText)
    : CRecordset(pDatabase), m_strTable(strTable), m_eText(eText)
{
    // Open with AFX_DB_USE_DEFAULT_TYPE takes this type, as ApplyFilterOpening does.
    m_nDefaultType = dynaset;
}

CConfigBinding::~CConfigBinding() = default;

CString CConfigBinding::GetDefaultSQL()
{
    return CString(m_eText == ETableText::Dbo ? u"[dbo].[" : u"[") + m_strTable + u"]";
}

BOOL CConfigBinding::ApplyFilter(const CString& strFilter)
{
    m_strFilter = strFilter;
    // On a closed binding nothing is queried yet; the stored filter takes effect when it is
    // opened.
    return IsOpen() ? Requery() : TRUE;
}

void CConfigBinding::ApplyFilterOpening(const CString& strFilter)
{
    m_strFilter = strFilter;
    if (IsOpen())
        Requery();
    else
        Open(AFX_DB_USE_DEFAULT_TYPE);
}

const CConfigColumnDecl& CConfigBinding::Column(CFieldExchange* pFX, const char16_t* pszColumn, Member eMember)
{
    // The exchange numbers the fields in binding order.
    const size_t nField = static_cast<size_t>(pFX->m_nField);
    // A known field is found by its position alone and pszColumn is not looked at again, so a
    // binding must bind the same columns in the same order at every exchange. A Bind call made
    // only sometimes would give later columns their neighbour's declaration.
    if (nField < m_columns.size()) return *m_columns[nField];
    const CConfigColumnDecl* pDecl = FindConfigColumnDecl(m_strTable.view(), pszColumn);
    if (!pDecl)
        ThrowDbRefused(u"42703", CString(u"The binding of [") + m_strTable + u"] names the column [" + pszColumn + u"], which the table does not declare");
    const std::u16string type = DbLowerAscii(std::u16string_view(pDecl->m_pszType));
    auto is = [&](std::initializer_list<std::u16string_view> names) {
        for (std::u16string_view n : names)
            if (type == n) return true;
        return false;
    };
    bool bHolds = false;
    switch (eMember) {
    case Member::Integer: bHolds = is({u"int", u"smallint", u"tinyint", u"bit"}); break;
    case Member::Text: bHolds = is({u"nvarchar", u"varchar", u"nchar", u"char", u"ntext", u"text"}); break;
    case Member::Date: bHolds = is({u"datetime", u"date", u"time"}); break;
    case Member::Double: bHolds = is({u"float", u"real"}); break;
    // The sign of the length separates the two binary kinds: varbinary with length 16 fits only
    // Bytes, with length -1 only Blob.
    case Member::Bytes: bHolds = is({u"varbinary", u"binary"}) && pDecl->m_nLength > 0; break;
    case Member::Blob: bHolds = is({u"image"}) || (is({u"varbinary"}) && pDecl->m_nLength < 0); break;
    }
    if (!bHolds)
        ThrowDbRefused(u"42804", CString(u"The binding of [") + m_strTable + u"] binds the column [" + pszColumn + u"] of type " +
                                     pDecl->m_pszType + u" to a member that cannot hold it");
    // Stored only after both checks have passed, so a refused column throws again at the next
    // exchange.
    m_columns.resize(nField + 1, nullptr);
    m_columns[nField] = pDecl;
    return *pDecl;
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, LONG& value)
{
    const CConfigColumnDecl& decl = Column(pFX, pszColumn, Member::Integer);
    if (DbEqualsNoCase(decl.m_pszType, u"bit"))
        RFX_Bool(pFX, decl.m_pszColumn, value);
    else
        RFX_Long(pFX, decl.m_pszColumn, value);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, CString& value)
{
    const CConfigColumnDecl& decl = Column(pFX, pszColumn, Member::Text);
    // A declared length of 50 is passed as 50; zero or a negative length gives the long text
    // limit.
    RFX_Text(pFX, decl.m_pszColumn, value, decl.m_nLength > 0 ? decl.m_nLength : kLongTextLength);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, COleDateTime& value)
{
    RFX_Date(pFX, Column(pFX, pszColumn, Member::Date).m_pszColumn, value);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, double& value)
{
    RFX_Double(pFX, Column(pFX, pszColumn, Member::Double).m_pszColumn, value);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, float& value)
{
    RFX_Single(pFX, Column(pFX, pszColumn, Member::Double).m_pszColumn, value);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, std::vector<BYTE>& value)
{
    const CConfigColumnDecl& decl = Column(pFX, pszColumn, Member::Bytes);
    // Column has already refused lengths that are not positive, so no fallback is needed here.
    RFX_Binary(pFX, decl.m_pszColumn, value, decl.m_nLength);
}

void CConfigBinding::Bind(CFieldExchange* pFX, const char16_t* pszColumn, CLongBinary& value)
{
    RFX_LongBinary(pFX, Column(pFX, pszColumn, Member::Blob).m_pszColumn, value);
}
