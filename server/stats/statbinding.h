// The bases of the statistics table bindings. A binding names its table and lists its columns once, in
// binding order, each with its member (BindColumns); everything else comes from the table's declaration
// (statschema.h): the table text, each column's type and length, which exchange moves it on either side.
//
// CStatBinding is a CRecordset. CStatDualBinding is also a CADORecordset_qel: the same members, table text,
// filter and sort serve both sides. Used by its own name a dual binding is the CRecordset side; the ADO side
// is used through its CADORecordset_qel base. A column the table does not declare, in another place, or a
// member that cannot hold the declared type is refused when the binding first exchanges its fields.
//
// Filters that hold a date or a text carry it as a value bound to a "?" marker (m_filterParams), on both
// sides: outside values never become SQL text.
#pragma once

#include <initializer_list>
#include <vector>

#include "db/ado/adorecordsetqel.h"
#include "db/recordset.h"
#include "platform/oledatetime.h"
#include "server/stats/statschema.h"

// The starting value of a binding's date members: no date.
inline COleDateTime StatNullDate()
{
    COleDateTime dt;
    dt.SetStatus(COleDateTime::null);
    return dt;
}

class CStatBinding;

// One pass over a binding's columns: the CRecordset exchange, the ADO exchange, or a visit.
class CStatExchange {
public:
    class CVisitor {
    public:
        virtual ~CVisitor() = default;
        // pMember points at the member the declaration's type implies: LONG (Long, Int, Bool), CString,
        // COleDateTime, double or CLongBinary.
        virtual void Column(const CStatColumnDecl& decl, void* pMember) = 0;
    };

    // A LONG member holds a Long, Int or Bool column.
    void Column(const char16_t* pszColumn, LONG& value);
    void Column(const char16_t* pszColumn, CString& value);
    void Column(const char16_t* pszColumn, COleDateTime& value);
    void Column(const char16_t* pszColumn, double& value);
    void Column(const char16_t* pszColumn, CLongBinary& value);

private:
    friend class CStatBinding;
    friend class CStatDualBinding;
    enum class Mode { Odbc, Ado, Visit };
    CStatExchange(CStatBinding& binding, Mode eMode) : m_binding(binding), m_eMode(eMode) {}

    // The declaration of the column at this place; refuses a column out of place or of another type.
    const CStatColumnDecl& Next(const char16_t* pszColumn, std::initializer_list<StatBind> types);
    [[noreturn]] void Refuse(const CString& strMessage) const;
    void Visit(const CStatColumnDecl& decl, void* pMember);

    CStatBinding& m_binding;
    Mode m_eMode;
    CFieldExchange* m_pFX = nullptr;  // Odbc
    CADORecordset_qel* m_pAdo = nullptr;  // Ado
    bool m_bSave = false;                 // Ado
    CVisitor* m_pVisitor = nullptr;       // Visit
    UINT m_nIndex = 0;
};

class CStatBinding : public CRecordset {
public:
    ~CStatBinding() override;

    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;

    // Each bound column with its member, in binding order.
    void VisitColumns(CStatExchange::CVisitor& visitor);
    const CStatTableDecl& GetTableDecl() const { return *m_pTable; }

protected:
    // m_nFields becomes the number of the table's declared columns.
    CStatBinding(CDatabase* pDatabase, const char16_t* pszTable);

    // One Column call per bound column, in binding order.
    virtual void BindColumns(CStatExchange& x) = 0;
    void Run(CStatExchange& x);

    // Sets the filter and its values; then the result of Requery when the CRecordset side is open, else TRUE
    // (the filter applies at the next open of either side).
    BOOL SetFilter(const CString& strFilter, std::vector<CDbValue> params = {});
    // The filter text with its numbers filled in (a number is no outside text: it is written as it is).
    template <class... Args>
    static CString FormatFilter(const char16_t* pszFormat, const Args&... args)
    {
        CString strFilter;
        strFilter.Format(pszFormat, args...);
        return strFilter;
    }
    static CDbValue DateParam(const COleDateTime& dt) { return CDbValue(ToDbDateTime(dt)); }
    static CDbValue TextParam(const CString& str) { return CDbValue(str.str()); }

private:
    const CStatTableDecl* m_pTable;
};

class CStatDualBinding : public CStatBinding, public CADORecordset_qel {
public:
    using CStatBinding::AddNew;
    using CStatBinding::Close;
    using CStatBinding::GetFieldValue;
    using CStatBinding::IsEOF;
    using CStatBinding::IsOpen;
    using CStatBinding::MoveNext;
    using CStatBinding::Open;
    using CStatBinding::Update;

    // One table text for both sides.
    CString GetDefaultSQL() override;
    void ExchangeFields(bool bSave) override;
    CString& GetFilter() override { return m_strFilter; }
    CString& GetSort() override { return m_strSort; }
    const std::vector<CDbValue>& GetFilterParams() override { return m_filterParams; }

protected:
    CStatDualBinding(CDatabase* pDatabase, const char16_t* pszTable) : CStatBinding(pDatabase, pszTable) {}
};
