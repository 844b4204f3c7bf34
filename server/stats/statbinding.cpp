/*
 * Moves the columns of a statistics table between a binding's members and the database, or shows
 * them to a visitor, from one column list. DoFieldExchange, ExchangeFields and VisitColumns each
 * build a short-lived CStatExchange with their mode and the pointer that mode uses, then call Run.
 * Run calls the binding's BindColumns, whose Column calls check place and type through Next before
 * they touch the member. The order of those calls must match the table's declaration; a difference
 * ends the pass with an exception.
 */
#include "server/stats/statbinding.h"

#include "db/ado/ado.h"
#include "db/dberror.h"

namespace {

const char16_t* BindName(StatBind e)
{
    switch (e) {
    case StatBind::Long: return u"Long";
    case StatBind::Int: return u"Int";
    case StatBind::Bool: return u"Bool";
    case StatBind::Text: return u"Text";
    case StatBind::DateTime: return u"DateTime";
    case StatBind::Double: return u"Double";
    case StatBind::Blob: return u"Blob";
    }
    // Reached by a value outside the enumerators, so that a refusal message can still be built.
    return u"?";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CStatExchange

void CStatExchange::Refuse(const CString& strMessage) const
{
    const CString strText = CString(u"The binding of ") + m_binding.GetTableDecl().m_pszText + u" " + strMessage;
    // Each side raises what its users catch.
    if (m_eMode == Mode::Ado) throw _com_error(static_cast<HRESULT>(0x800A0CC1u), CString(u"CStatBinding"), strText);
    ThrowDbRefused(u"42703", strText);
}

const CStatColumnDecl& CStatExchange::Next(const char16_t* pszColumn, std::initializer_list<StatBind> types)
{
    const std::span<const CStatColumnDecl> columns = m_binding.GetTableDecl().m_columns;
    // The place moves on before the checks, so after a full pass m_nIndex is the number of Column
    // calls, which Run compares. With three declared columns a fourth call has nIndex 3, meets 3
    // >= 3 before columns[3] is read, and is refused with "no column".
    const UINT nIndex = m_nIndex++;
    if (nIndex >= columns.size() || std::u16string_view(columns[nIndex].m_pszColumn) != pszColumn)
        Refuse(CString(u"binds [") + pszColumn + u"] where the table declares " +
               (nIndex < columns.size() ? CString(u"[") + columns[nIndex].m_pszColumn + u"]" : CString(u"no column")));
    const CStatColumnDecl& decl = columns[nIndex];
    for (StatBind e : types)
        if (e == decl.m_eBind) return decl;
    Refuse(CString(u"binds [") + pszColumn + u"], declared " + BindName(decl.m_eBind) +
           u", to a member that cannot hold it");
}

void CStatExchange::Visit(const CStatColumnDecl& decl, void* pMember) { m_pVisitor->Column(decl, pMember); }

void CStatExchange::Column(const char16_t* pszColumn, LONG& value)
{
    const CStatColumnDecl& decl = Next(pszColumn, {StatBind::Long, StatBind::Int, StatBind::Bool});
    switch (m_eMode) {
    case Mode::Odbc:
        if (decl.m_eBind == StatBind::Bool) RFX_Bool(m_pFX, pszColumn, value);
        else if (decl.m_eBind == StatBind::Int) RFX_Int(m_pFX, pszColumn, value);
        else RFX_Long(m_pFX, pszColumn, value);
        break;
    case Mode::Ado: {
        const CString strName(pszColumn);
        // The key is tested before the type, so a key column goes through ExchangeIdentity even
        // when it is declared Int.
        if (decl.m_eKey != StatKey::None) m_pAdo->ExchangeIdentity(m_bSave, strName, value);
        else if (decl.m_eBind == StatBind::Bool) m_pAdo->ExchangeBool(m_bSave, strName, value);
        else if (decl.m_eBind == StatBind::Int) m_pAdo->ExchangeSmallInt(m_bSave, strName, value);
        else m_pAdo->ExchangeLong(m_bSave, strName, value);
        break;
    }
    case Mode::Visit: Visit(decl, &value); break;
    }
}

void CStatExchange::Column(const char16_t* pszColumn, CString& value)
{
    const CStatColumnDecl& decl = Next(pszColumn, {StatBind::Text});
    switch (m_eMode) {
    // The declared length goes to the ODBC side; the ADO call gets the text without it.
    case Mode::Odbc: RFX_Text(m_pFX, pszColumn, value, decl.m_nLength); break;
    case Mode::Ado: m_pAdo->ExchangeString(m_bSave, CString(pszColumn), value); break;
    case Mode::Visit: Visit(decl, &value); break;
    }
}

void CStatExchange::Column(const char16_t* pszColumn, COleDateTime& value)
{
    const CStatColumnDecl& decl = Next(pszColumn, {StatBind::DateTime});
    switch (m_eMode) {
    case Mode::Odbc: RFX_Date(m_pFX, pszColumn, value); break;
    case Mode::Ado: m_pAdo->ExchangeDateTime(m_bSave, CString(pszColumn), value); break;
    case Mode::Visit: Visit(decl, &value); break;
    }
}

void CStatExchange::Column(const char16_t* pszColumn, double& value)
{
    const CStatColumnDecl& decl = Next(pszColumn, {StatBind::Double});
    switch (m_eMode) {
    case Mode::Odbc: RFX_Double(m_pFX, pszColumn, value); break;
    case Mode::Ado: m_pAdo->ExchangeDouble(m_bSave, CString(pszColumn), value); break;
    case Mode::Visit: Visit(decl, &value); break;
    }
}

void CStatExchange::Column(const char16_t* pszColumn, CLongBinary& value)
{
    const CStatColumnDecl& decl = Next(pszColumn, {StatBind::Blob});
    switch (m_eMode) {
    case Mode::Odbc: RFX_LongBinary(m_pFX, pszColumn, value); break;
    case Mode::Ado:
        // No break is needed: Refuse throws, so control cannot run on into the Visit case, where
        // m_pVisitor is null in this mode.
        Refuse(CString(u"binds [") + pszColumn + u"], a long binary column, which the ADO side does not exchange");
    case Mode::Visit: Visit(decl, &value); break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// CStatBinding

CStatBinding::CStatBinding(CDatabase* pDatabase, const char16_t* pszTable)
    : CRecordset(pDatabase), m_pTable(FindStatTableDecl(pszTable))
{
    // Thrown from the constructor, so no binding exists with a null m_pTable and later uses need
    // no check.
    if (!m_pTable) ThrowDbRefused(u"42P01", CString(u"No statistics table [") + pszTable + u"] is declared");
    m_nFields = static_cast<UINT>(m_pTable->m_columns.size());
    m_nDefaultType = dynaset;
}

CStatBinding::~CStatBinding() = default;

CString CStatBinding::GetDefaultSQL() { return CString(m_pTable->m_pszText); }

void CStatBinding::Run(CStatExchange& x)
{
    BindColumns(x);
    // Next catches a wrong or surplus column; this catches a list that stops early. Two Column
    // calls for three declared columns leave m_nIndex at 2 and are refused, though those two have
    // already been exchanged.
    if (x.m_nIndex != m_nFields)
        x.Refuse(CString(u"binds ") + CString::FromUtf8(std::to_string(x.m_nIndex)) + u" columns, not " +
                 CString::FromUtf8(std::to_string(m_nFields)));
}

void CStatBinding::DoFieldExchange(CFieldExchange* pFX)
{
    // Set before the first Column call, since the RFX functions act on the field type current at
    // that moment.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    CStatExchange x(*this, CStatExchange::Mode::Odbc);
    x.m_pFX = pFX;
    Run(x);
}

void CStatBinding::VisitColumns(CStatExchange::CVisitor& visitor)
{
    CStatExchange x(*this, CStatExchange::Mode::Visit);
    x.m_pVisitor = &visitor;
    Run(x);
}

BOOL CStatBinding::SetFilter(const CString& strFilter, std::vector<CDbValue> params)
{
    // Text and values are replaced together before Requery, so the markers of a new filter do not
    // meet the values of an old one; a call without params clears them.
    m_strFilter = strFilter;
    m_filterParams = std::move(params);
    return IsOpen() ? Requery() : TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// CStatDualBinding

CString CStatDualBinding::GetDefaultSQL() { return CStatBinding::GetDefaultSQL(); }

void CStatDualBinding::ExchangeFields(bool bSave)
{
    CStatExchange x(*this, CStatExchange::Mode::Ado);
    x.m_pAdo = this;
    x.m_bSave = bSave;
    Run(x);
}
