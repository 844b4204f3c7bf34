// A field type of the report filters: how a filter's value is entered and compared. Negative Ids are the
// built-in types (dates, times, ranges, plain values and references to objects), positive Ids those that
// administrators define. The Description is the type's display name; the Name stays empty. Kept in its
// own registry.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CReportFieldType : public CQelObject, public CLFObjectMapClass<CReportFieldType, CReportFieldType> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CReportFieldType, CReportFieldType>::GetName;

    CReportFieldType();
    // SQL and Hint stay empty.
    CReportFieldType(LONG nId, const CString& strDescription, bool bNumeric, int nLength, const CString& strMask, bool bEditBox,
                     bool bAEO, bool bAMS);
    CReportFieldType(const CReportFieldType& other) = default;
    CReportFieldType& operator=(const CReportFieldType& other) = default;
    ~CReportFieldType() override = default;

    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CReportFieldType> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;

    const CString& GetSQL() const { return m_strSQL; }
    void SetSQL(const CString& str) { m_strSQL = str; }
    int GetLength() const { return m_nLength; }
    void SetLength(int n) { m_nLength = n; }
    const CString& GetMask() const { return m_strMask; }
    void SetMask(const CString& str) { m_strMask = str; }
    bool IsNumeric() const { return m_bNumeric; }
    void SetNumeric(bool b) { m_bNumeric = b; }
    const CString& GetHint() const { return m_strHint; }
    void SetHint(const CString& str) { m_strHint = str; }
    bool IsEditBox() const { return m_bEditBox; }
    void SetEditBox(bool b) { m_bEditBox = b; }
    // Comparisons beyond equality are offered.
    bool GetAEO() const { return m_bAEO; }
    void SetAEO(bool b) { m_bAEO = b; }
    // Several values may be chosen.
    bool GetAMS() const { return m_bAMS; }
    void SetAMS(bool b) { m_bAMS = b; }

private:
    CString m_strSQL;
    int m_nLength = 0;
    CString m_strMask;
    bool m_bNumeric = false;
    CString m_strHint;
    bool m_bEditBox = false;
    bool m_bAEO = false;
    bool m_bAMS = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CReportFieldType>;
extern template class CLFObjectMapAccess<CReportFieldType>;
extern template class CLFObjectLoop<CReportFieldType>;
extern template class CLFObjectEdit<CReportFieldType>;
extern template class CLFObjectMapClassBase<CReportFieldType, CReportFieldType>;
extern template class CLFObjectMapClass<CReportFieldType, CReportFieldType>;
